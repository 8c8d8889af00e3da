#pragma once
// The 80 x 25 colour text console: a screen of character and attribute cells, a cursor and the
// current colours, with the console's rules for writing, wrapping and scrolling.
//
// Attribute byte: bits 0-3 foreground (0-15), bits 4-6 background (0-7), bit 7 blink (always off
// here). Characters are code page 437 bytes and are shown as their glyphs, except the four bytes
// the console acts on: 7 beeps, 8 moves one column left (not past column 1), 10 moves one row
// down, 13 moves to column 1. Writing into column 80 moves the cursor at once to column 1 of the
// next row; on row 25 that move, like a line feed there, scrolls the screen up one row and fills
// the new row with blanks in the current colours.

#include <array>
#include <cstdint>
#include <string_view>

#include "machine/key_code.h"
#include "machine/short_text.h"

namespace vexlor {

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;

struct Cell {
  std::uint8_t character = ' ';
  std::uint8_t attribute = 0x07;
  friend bool operator==(const Cell&, const Cell&) = default;
};

[[nodiscard]] constexpr std::uint8_t Attribute(int foreground, int background) {
  return static_cast<std::uint8_t>(((background & 0x07) << 4) | (foreground & 0x0F));
}
[[nodiscard]] constexpr int ForegroundOf(std::uint8_t attribute) { return attribute & 0x0F; }
[[nodiscard]] constexpr int BackgroundOf(std::uint8_t attribute) { return (attribute >> 4) & 0x07; }

struct ConsoleModel {
  std::array<Cell, kScreenColumns * kScreenRows> cells{};
  int cursorColumn = 1;           // 1 to 80
  int cursorRow = 1;              // 1 to 25
  std::uint8_t attribute = 0x07;  // the current colours

  // Column and row counted from 1.
  [[nodiscard]] Cell& At(int column, int row) {
    return cells[(row - 1) * kScreenColumns + column - 1];
  }
  [[nodiscard]] const Cell& At(int column, int row) const {
    return cells[(row - 1) * kScreenColumns + column - 1];
  }
};

// The one console of the running program.
ConsoleModel& Console();
// Blank screen in light grey on black, cursor at column 1 of row 1.
void ResetConsole();
// One row down on that console; on row 25 the screen scrolls up one row and the new row is
// blank in its current colours.
void LineFeedOn(ConsoleModel& model);

// Coordinates outside the screen are ignored.
void MoveCursor(int column, int row);
// Colour 0-15; blinking off.
void SetForeground(int colour);
// Colour 0-7.
void SetBackground(int colour);
// Blanks in the current colours; the cursor goes to column 1, row 1.
void ClearScreen();
void WriteChar(char character);
void WriteText(std::string_view text);
template <std::size_t Capacity>
void WriteText(BasicShortText<Capacity> text) {
  WriteText(text.View());
}
// Decimal, with a minus sign when negative and nothing else around the digits.
void WriteInteger(long value);
// CR LF.
void WriteLineBreak();
// Waits for a key and returns one byte of it.
KeyCode ReadKey();
// A pending Ctrl-Break ends the program here, as the console ends it: the keyboard buffer
// emptied, "^C" and a line break written, exit status 255. Every console write and key read
// looks; so does any other operation that can take long, such as reading a huge file.
void CheckBreak();
void PauseMs(unsigned pauseMs);

}  // namespace vexlor

#pragma once
// Every escape sequence the reader sends to a terminal, in one place. Rows and columns count
// from 0 here; the sequences count from 1.
//
//   CSI n m       SGR: 0 reset, 7 reverse, 22 normal intensity, 30-37/90-97 and 40-47/100-107
//                 the 16 colours, 38;5;n / 48;5;n the 256-colour palette, 38;2;r;g;b /
//                 48;2;r;g;b 24-bit colour
//   CSI r;c H     the cursor to row r, column c (both left out where 1)
//   CSI n A/B/C/D up, down, right, left by n; CSI n G to column n
//   CSI 2 J       erase the whole terminal (in the pen's background where the terminal has bce)
//   CSI ?25 l/h   hide, show the cursor
//   CSI 8;r;c t   the xterm window operation that asks for a size of r rows and c columns
//   OSC 12;#rrggbb BEL, OSC 112 BEL   the cursor's colour, and back to the terminal's own
//   ESC ] P n rrggbb, ESC ] R         the Linux console's palette entry n, and its own palette
//   BEL           the bell
// The line-drawing set is switched on and off by the terminal's own smacs and rmacs (terminfo).

#include <string>
#include <string_view>

namespace vexlor::sequences {

inline constexpr std::string_view kCsi = "\x1b[";
inline constexpr std::string_view kResetAttributes = "\x1b[0m";
inline constexpr std::string_view kReverse = "\x1b[0;7m";
inline constexpr std::string_view kEraseAll = "\x1b[2J";
inline constexpr std::string_view kHome = "\x1b[H";
inline constexpr std::string_view kHideCursor = "\x1b[?25l";
inline constexpr std::string_view kShowCursor = "\x1b[?25h";
inline constexpr std::string_view kCursorColourPrefix = "\x1b]12;#";
inline constexpr std::string_view kCursorColourBack = "\x1b]112\a";
inline constexpr std::string_view kConsolePalettePrefix = "\x1b]P";
inline constexpr std::string_view kConsolePaletteBack = "\x1b]R";
inline constexpr char kBell = '\a';
inline constexpr char kOscEnd = '\a';

inline std::string CursorTo(int row, int column) {
  return std::string(kCsi) + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
}

inline std::string SizeRequest(int rows, int columns) {
  return std::string(kCsi) + "8;" + std::to_string(rows) + ";" + std::to_string(columns) + "t";
}

}  // namespace vexlor::sequences

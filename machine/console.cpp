/*
 * Keeps the single screen model and turns written bytes into cells, cursor moves, beeps and
 * scrolling. Characters, texts, integers and line breaks all end in PutByte, after a look for a
 * pending break. PutByte itself does not look, which lets CheckBreak print through it. Cursor,
 * colour and clearing calls change the model without looking for a break.
 */
#include "machine/console.h"

#include <algorithm>
#include <cstdio>

#include "machine/host.h"
#include "machine/keyboard.h"
#include "machine/run_error.h"

namespace vexlor {
namespace {

ConsoleModel console;

void LineFeed() { LineFeedOn(console); }

void PutByte(std::uint8_t byte) {
  switch (byte) {
    case 7:
      CurrentHost().Beep();
      return;
    case 8:
      console.cursorColumn = std::max(1, console.cursorColumn - 1);
      return;
    case 10:
      LineFeed();
      return;
    case 13:
      console.cursorColumn = 1;
      return;
    default:
      console.At(console.cursorColumn, console.cursorRow) = Cell{byte, console.attribute};
      if (++console.cursorColumn > kScreenColumns) {
        console.cursorColumn = 1;
        LineFeed();
      }
  }
}

}  // namespace

// "^C" and its line break are written in light grey on black, since the colours in force may
// hide them (a parked cursor leaves the foreground black).
void CheckBreak() {
  if (!BreakRequested()) return;
  // Cleared before the throw, or the next write or key read would end on the same request again.
  ClearBreak();
  ClearKeyboard();
  console.attribute = Attribute(7, 0);
  for (const std::uint8_t byte : {'^', 'C', '\r', '\n'}) PutByte(byte);
  throw ProgramExit{kExitBreak, {}};
}

ConsoleModel& Console() { return console; }

void LineFeedOn(ConsoleModel& model) {
  if (model.cursorRow < kScreenRows) {
    ++model.cursorRow;
    return;
  }
  // The ranges overlap, which std::copy allows here because the destination starts before the
  // source. Row 2 lands on row 1, and row 25 is left for the fill.
  std::copy(model.cells.begin() + kScreenColumns, model.cells.end(), model.cells.begin());
  std::fill(model.cells.end() - kScreenColumns, model.cells.end(), Cell{' ', model.attribute});
}
void ResetConsole() { console = ConsoleModel{}; }

void MoveCursor(int column, int row) {
  if (column < 1 || column > kScreenColumns || row < 1 || row > kScreenRows) return;
  console.cursorColumn = column;
  console.cursorRow = row;
}

void SetForeground(int colour) {
  console.attribute = Attribute(colour, BackgroundOf(console.attribute));
}

void SetBackground(int colour) {
  console.attribute = Attribute(ForegroundOf(console.attribute), colour);
}

void ClearScreen() {
  console.cells.fill(Cell{' ', console.attribute});
  console.cursorColumn = 1;
  console.cursorRow = 1;
}

void WriteChar(char character) {
  CheckBreak();
  PutByte(static_cast<std::uint8_t>(character));
}

void WriteText(std::string_view text) {
  CheckBreak();
  for (const char character : text) PutByte(static_cast<std::uint8_t>(character));
}

void WriteInteger(long value) {
  // A 64-bit long needs at most 21 bytes: a sign, 19 digits and the terminating zero.
  char digits[24];
  const int length = std::snprintf(digits, sizeof digits, "%ld", value);
  WriteText(std::string_view(digits, static_cast<std::size_t>(length)));
}

void WriteLineBreak() { WriteText("\r\n"); }

KeyCode ReadKey() {
  Host& host = CurrentHost();
  host.BeforeKeyRead();
  CheckBreak();
  while (!KeyPending()) {
    host.WaitForInput();
    // The wait may have brought a break instead of a key; without this look the loop would wait
    // again.
    CheckBreak();
  }
  return PopKey();
}

void PauseMs(unsigned pauseMs) { CurrentHost().Pause(pauseMs); }

}  // namespace vexlor

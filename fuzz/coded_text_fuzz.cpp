// Fuzzes the colour-code writer on the console model: arbitrary texts written with WriteCoded
// and WriteCodedLine from arbitrary cursor positions and colours. Input: a start byte
// (attribute), a column and a row byte, then texts, each a length byte, a mode byte and that
// many characters.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "machine/console.h"
#include "machine/host.h"
#include "machine/power.h"
#include "magazine/display/coded_text.h"
#include "testing/test_support.h"

namespace {

using vexlor::Cell;
using vexlor::ConsoleModel;

[[noreturn]] void Finding(const char* what) {
  std::fprintf(stderr, "coded text finding: %s\n", what);
  std::abort();
}

std::optional<int> BackgroundCode(char c) {
  if (c >= '0' && c <= '7') return c - '0';
  return std::nullopt;
}
std::optional<int> ForegroundCode(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return std::nullopt;
}

// The cells a text puts on the screen, in order, as the colour code rules say, for a start in
// the given colours.
std::vector<Cell> ExpectedCells(std::string_view text, std::uint8_t attribute) {
  std::vector<Cell> cells;
  int foreground = vexlor::ForegroundOf(attribute);
  int background = vexlor::BackgroundOf(attribute);
  const auto put = [&](char c) {
    cells.push_back(Cell{static_cast<std::uint8_t>(c), vexlor::Attribute(foreground, background)});
  };
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '@' && i + 1 < text.size() && text[i + 1] == 'X') {
      if (i + 2 < text.size()) background = BackgroundCode(text[i + 2]).value_or(background);
      if (i + 3 < text.size()) foreground = ForegroundCode(text[i + 3]).value_or(foreground);
      i += 4;
    } else if (text[i] == '@' && i + 1 < text.size()) {
      put(text[i]);
      put(text[i + 1]);
      i += 2;
    } else {
      put(text[i]);
      i += 1;
    }
  }
  return cells;
}

bool MovesTheCursor(const std::vector<Cell>& cells) {
  for (const Cell& cell : cells) {
    if (cell.character == 7 || cell.character == 8 || cell.character == 10 || cell.character == 13)
      return true;
  }
  return false;
}

void CheckConsole(const ConsoleModel& console) {
  if (console.cursorColumn < 1 || console.cursorColumn > vexlor::kScreenColumns)
    Finding("cursor column off screen");
  if (console.cursorRow < 1 || console.cursorRow > vexlor::kScreenRows)
    Finding("cursor row off screen");
  if (console.attribute != 0x07) Finding("colours not light grey on black after a write");
  for (const Cell& cell : console.cells) {
    if ((cell.attribute & 0x80) != 0) Finding("blink bit set in a cell");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  vexlor::testing::QuietHost host;
  vexlor::PowerOn(host);
  ConsoleModel& console = vexlor::Console();
  console.attribute = data[0] & 0x7F;
  vexlor::MoveCursor(1 + data[1] % vexlor::kScreenColumns, 1 + data[2] % vexlor::kScreenRows);

  std::size_t position = 3;
  while (position + 2 <= size) {
    const std::size_t length = std::min<std::size_t>(data[position], size - position - 2);
    const bool asLine = (data[position + 1] & 1) != 0;
    const std::string_view text(reinterpret_cast<const char*>(data + position + 2), length);
    position += 2 + length;

    const ConsoleModel before = console;
    if (asLine) {
      vexlor::WriteCodedLine(text);
    } else {
      vexlor::WriteCoded(text);
    }
    CheckConsole(console);
    if (asLine) continue;

    // Without cursor controls and without reaching the last cell (which scrolls), the cells run
    // on from the cursor exactly as the codes say, and the cursor stands after them.
    const std::vector<Cell> expected = ExpectedCells(text, before.attribute);
    const int start = (before.cursorRow - 1) * vexlor::kScreenColumns + before.cursorColumn - 1;
    if (MovesTheCursor(expected) ||
        start + static_cast<int>(expected.size()) >= static_cast<int>(console.cells.size())) {
      continue;
    }
    for (std::size_t i = 0; i < console.cells.size(); ++i) {
      const int offset = static_cast<int>(i) - start;
      const Cell wanted = offset >= 0 && offset < static_cast<int>(expected.size())
                              ? expected[offset]
                              : before.cells[i];
      if (!(console.cells[i] == wanted)) Finding("cell differs from what the colour codes say");
    }
    const int end = start + static_cast<int>(expected.size());
    if (console.cursorColumn != end % vexlor::kScreenColumns + 1 ||
        console.cursorRow != end / vexlor::kScreenColumns + 1) {
      Finding("cursor not after the written text");
    }
    // The next text starts from these colours again.
    console.attribute = data[0] & 0x7F;
  }
  return 0;
}

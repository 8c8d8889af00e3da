/*
 * Reads the console row by row into lines of UTF-8, with ShowsText deciding which cells count as
 * writing and which become spaces.
 */
#include "frontends/web/screen_text.h"

#include <cstdint>
#include <string_view>

#include "machine/cp437.h"

namespace vexlor {
namespace {

constexpr std::uint8_t kFirstPicture = 0xB0;  // shades, line graphics and blocks
constexpr std::uint8_t kLastPicture = 0xDF;

bool ShowsText(Cell cell) {
  const std::uint8_t character = cell.character;
  if (ForegroundOf(cell.attribute) == BackgroundOf(cell.attribute)) return false;
  return character != 0 && character != ' ' && character != 0xFF &&
         (character < kFirstPicture || character > kLastPicture);
}

}  // namespace

std::string ScreenText(const ConsoleModel& console) {
  std::string text;
  bool blankBefore = false;
  for (int row = 1; row <= kScreenRows; ++row) {
    std::string line;
    std::size_t kept = 0;
    for (int column = 1; column <= kScreenColumns; ++column) {
      const Cell cell = console.At(column, row);
      if (!ShowsText(cell)) {
        line += ' ';
        continue;
      }
      line += Cp437Utf8(cell.character);
      // Counted in bytes, since a character may take several; the resize below then cuts just
      // after the last one shown.
      kept = line.size();
    }
    line.resize(kept);
    if (line.empty()) {
      // A blank row is only noted here and written once a later row has text, so three in a row
      // give one and those at the bottom none.
      blankBefore = !text.empty();
      continue;
    }
    if (blankBefore) text += '\n';
    blankBefore = false;
    text += line;
    text += '\n';
  }
  return text;
}

}  // namespace vexlor

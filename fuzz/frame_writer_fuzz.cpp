// Fuzzes the terminal front end's frame writer: arbitrary console contents, palettes, cursor
// positions and terminal sizes, frame after frame. The output goes into libvterm, whose screen
// must then show every cell of the model with its glyph and colours; and the output holds no
// control byte but those of the writer's own sequences and cursor moves.
//
// Input: a start byte (bits 0-1: the colour depth: 24-bit, 256 colours, 16 colours, the Linux
// console's palette), two size bytes, then operations, each an operation byte and its operands.
// The Linux console's palette sequences are taken out before libvterm sees the bytes, and the
// palette they set is what the cells are checked against.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "frontends/terminal/frame_writer.h"
#include "frontends/terminal/terminal_profile.h"
#include "machine/console.h"
#include "machine/cp437.h"
#include "machine/dac.h"
#include "testing/console_palette.h"
#include "testing/pty_screen.h"
#include "testing/terminal_output.h"

namespace {

using vexlor::Cell;
using vexlor::ColourDepth;
using vexlor::ConsoleModel;
using vexlor::Rgb;

// The kinds of terminal: the colour depths, and the Linux console with its palette.
enum class Kind : std::uint8_t { kTrueColour, kPalette256, kPalette16, kConsolePalette };

vexlor::TerminalAbilities AbilitiesOf(Kind kind) {
  vexlor::TerminalAbilities abilities;
  abilities.colours = kind == Kind::kTrueColour   ? ColourDepth::kTrueColour
                      : kind == Kind::kPalette256 ? ColourDepth::kPalette256
                                                  : ColourDepth::kPalette16;
  abilities.setsConsolePalette = kind == Kind::kConsolePalette;
  abilities.cursorColour = kind != Kind::kConsolePalette;
  return abilities;
}

[[noreturn]] void Finding(const std::string& what) {
  std::fprintf(stderr, "frame writer finding: %s\n", what.c_str());
  std::abort();
}

void CheckControlBytes(std::string_view out) {
  // Cursor moves are the only bare control bytes a frame may hold.
  if (const std::string stray = vexlor::testing::StrayControlByte(out, "\r\n\b"); !stray.empty())
    Finding(stray);
}

class Checker {
 public:
  explicit Checker(Kind kind) : writer_(AbilitiesOf(kind)), depth_(kind) {}

  void Resize(int rows, int columns) {
    screen_.Resize(rows, columns);
    writer_.SetTerminalSize(vexlor::TerminalSize{rows, columns});
  }
  void Invalidate() { writer_.Invalidate(); }

  void RenderAndCheck(const ConsoleModel& console) {
    std::string out;
    if (!writer_.ScreenFits()) {
      writer_.AppendSizeNotice(out);
      if (depth_ == Kind::kConsolePalette) out = consolePalette_.Filter(out);
      CheckControlBytes(out);
      screen_.Feed(out);
      if (!screen_.Contains("enlarge")) Finding("the size notice is not shown");
      return;
    }
    const vexlor::ScreenPalette palette = vexlor::ScreenColours(vexlor::Dac());
    writer_.AppendFrame(console, palette, out);
    if (depth_ == Kind::kConsolePalette) out = consolePalette_.Filter(out);
    CheckControlBytes(out);
    screen_.Feed(out);
    for (int row = 1; row <= vexlor::kScreenRows; ++row) {
      for (int column = 1; column <= vexlor::kScreenColumns; ++column)
        CheckCell(console, palette, column, row);
    }
    const Cell& cursorCell = console.At(console.cursorColumn, console.cursorRow);
    const bool cursorShown = !SameOnScreen(palette[vexlor::ForegroundOf(cursorCell.attribute)],
                                           palette[vexlor::BackgroundOf(cursorCell.attribute)]);
    if (screen_.CursorVisible() != cursorShown) Finding("cursor visibility differs from the model");
    if (cursorShown &&
        (screen_.Cursor().row != writer_.OriginRow() + console.cursorRow - 1 ||
         screen_.Cursor().col != writer_.OriginColumn() + console.cursorColumn - 1)) {
      Finding("cursor elsewhere than the model's");
    }
  }

 private:
  bool SameOnScreen(Rgb a, Rgb b) const {
    switch (depth_) {
      case Kind::kPalette256:
        return vexlor::NearestPaletteIndex(a) == vexlor::NearestPaletteIndex(b);
      case Kind::kPalette16:
        return vexlor::NearestStandardColour(a) == vexlor::NearestStandardColour(b);
      default:
        return a == b;
    }
  }
  bool Shows(VTermColor shown, Rgb wanted) const {
    switch (depth_) {
      case Kind::kPalette256:
        return VTERM_COLOR_IS_INDEXED(&shown) &&
               shown.indexed.idx == vexlor::NearestPaletteIndex(wanted);
      case Kind::kPalette16:
        return VTERM_COLOR_IS_INDEXED(&shown) &&
               shown.indexed.idx == vexlor::AnsiColourOf(vexlor::NearestStandardColour(wanted));
      case Kind::kConsolePalette:
        return VTERM_COLOR_IS_INDEXED(&shown) && shown.indexed.idx < 16 &&
               consolePalette_.Entry(shown.indexed.idx) == wanted;
      case Kind::kTrueColour:
        break;
    }
    return VTERM_COLOR_IS_RGB(&shown) && screen_.ToRgb(shown) == wanted;
  }

  void CheckCell(const ConsoleModel& console, const vexlor::ScreenPalette& palette, int column,
                 int row) const {
    const Cell& cell = console.At(column, row);
    const Rgb foreground = palette[vexlor::ForegroundOf(cell.attribute)];
    const Rgb background = palette[vexlor::BackgroundOf(cell.attribute)];
    const auto shown =
        screen_.At(writer_.OriginRow() + row - 1, writer_.OriginColumn() + column - 1);
    const std::string where = "column " + std::to_string(column) + " row " + std::to_string(row);
    if (!Shows(shown.background, background)) Finding("wrong background at " + where);
    const bool blankGlyph =
        cell.character == 0x00 || cell.character == ' ' || cell.character == 0xFF;
    const bool shownBlank = shown.character == U' ' || shown.character == 0;
    if (blankGlyph || SameOnScreen(foreground, background)) {
      // On the Linux console a glyph in its background's colour is hidden by the palette.
      const bool hiddenByPalette =
          !blankGlyph && depth_ == Kind::kConsolePalette && Shows(shown.foreground, foreground);
      if (!shownBlank && !hiddenByPalette) Finding("a glyph where a blank belongs at " + where);
      return;
    }
    if (shown.character != vexlor::Cp437CodePoint(cell.character))
      Finding("wrong glyph at " + where);
    if (!Shows(shown.foreground, foreground)) Finding("wrong foreground at " + where);
  }

  vexlor::FrameWriter writer_;
  Kind depth_;
  vexlor::testing::VirtualScreen screen_{vexlor::kScreenRows, vexlor::kScreenColumns};
  vexlor::testing::ConsolePalette consolePalette_;
};

struct Reader {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t position = 0;
  bool More() const { return position < size; }
  std::uint8_t Next() { return position < size ? data[position++] : 0; }
};

void SetSize(Checker& checker, std::uint8_t rowsByte, std::uint8_t columnsByte) {
  // Mostly sizes that hold the screen; now and then one too small for it.
  if ((rowsByte & 0x80) != 0 && (columnsByte & 0x80) != 0) {
    checker.Resize(10 + rowsByte % 15, 40 + columnsByte % 40);
  } else {
    checker.Resize(vexlor::kScreenRows + rowsByte % 16, vexlor::kScreenColumns + columnsByte % 41);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  Reader in{data, size};
  const auto depth = static_cast<Kind>(in.Next() & 3);
  vexlor::ResetDac();
  Checker checker(depth);
  const std::uint8_t rows = in.Next();
  SetSize(checker, rows, in.Next());
  ConsoleModel console;

  while (in.More()) {
    switch (in.Next() % 7) {
      case 0: {  // one cell
        const int index = (in.Next() << 8 | in.Next()) % static_cast<int>(console.cells.size());
        const std::uint8_t character = in.Next();
        console.cells[index] = Cell{character, static_cast<std::uint8_t>(in.Next() & 0x7F)};
        break;
      }
      case 1: {  // a run of one cell
        const int start = (in.Next() << 8 | in.Next()) % static_cast<int>(console.cells.size());
        const int length = in.Next();
        const Cell cell{in.Next(), static_cast<std::uint8_t>(in.Next() & 0x7F)};
        for (int i = start; i < start + length && i < static_cast<int>(console.cells.size()); ++i)
          console.cells[i] = cell;
        break;
      }
      case 2: {  // a DAC entry of the text colours
        vexlor::PortOut(vexlor::kPortDacWriteIndex, in.Next() % 64);
        for (int component = 0; component < 3; ++component)
          vexlor::PortOut(vexlor::kPortDacData, in.Next());
        break;
      }
      case 3:
        console.cursorColumn = 1 + in.Next() % vexlor::kScreenColumns;
        console.cursorRow = 1 + in.Next() % vexlor::kScreenRows;
        break;
      case 4:
        checker.RenderAndCheck(console);
        break;
      case 5: {
        const std::uint8_t newRows = in.Next();
        SetSize(checker, newRows, in.Next());
        break;
      }
      default:
        checker.Invalidate();
        break;
    }
  }
  checker.RenderAndCheck(console);
  return 0;
}

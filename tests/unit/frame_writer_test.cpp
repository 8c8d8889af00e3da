/*
 * Checks the writer that turns a ConsoleModel of 80 by 25 cells and a palette into terminal bytes.
 * The parameterised tests feed each frame to an emulated terminal and compare what it shows with
 * the console, cell by cell, for four kinds of terminal; the later tests look at the bytes
 * themselves, their number, their form and what must be absent. A writer remembers what it has
 * sent, so its first frame draws everything and later ones only differences, and several tests
 * render once just to reach that state. Colours come from the DAC, which is shared by the whole
 * process, so tests that touch or read it reset it first.
 */
#include "frontends/terminal/frame_writer.h"

#include <random>
#include <string>

#include <gtest/gtest.h>

#include "frontends/terminal/terminal_profile.h"
#include "machine/cp437.h"
#include "testing/console_palette.h"
#include "testing/pty_screen.h"

namespace vexlor {

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// a depth is added. The final return is reached only by a value outside the enumeration.
const char* DepthName(ColourDepth depth) {
  switch (depth) {
    case ColourDepth::kTrueColour:
      return "TrueColour";
    case ColourDepth::kPalette256:
      return "Palette256";
    case ColourDepth::kPalette16:
      return "Palette16";
    case ColourDepth::kNone:
      return "NoColours";
  }
  return "?";
}

// Test lists name a depth in words, found by argument-dependent lookup beside ColourDepth.
void PrintTo(ColourDepth depth, std::ostream* out) { *out << DepthName(depth); }

namespace {

using testing::ConsolePalette;
using testing::VirtualScreen;

// The kinds of terminal the writer is tried on: the colour depths, and the Linux console with its
// palette set to the screen's colours.
enum class Kind : std::uint8_t { kTrueColour, kPalette256, kPalette16, kConsolePalette };

// These names also become the last part of the parameterised tests' names, where GoogleTest
// accepts only letters, digits and underscores. A new kind needs a name of that form; the question
// mark would be refused.
const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::kTrueColour:
      return "TrueColour";
    case Kind::kPalette256:
      return "Palette256";
    case Kind::kPalette16:
      return "Palette16";
    case Kind::kConsolePalette:
      return "ConsolePalette";
  }
  return "?";
}
// GoogleTest finds this by argument-dependent lookup, so a failing parameter is printed as a word
// and not as a raw number.
void PrintTo(Kind kind, std::ostream* out) { *out << KindName(kind); }

// Builds the abilities by hand, without asking terminfo or the environment, so the tests do not
// depend on the terminal they run in. Passing false for erasesInPenColour gives a terminal whose
// erase leaves its default colours, where the writer has to paint the margins with spaces.
TerminalAbilities AbilitiesOf(Kind kind, bool erasesInPenColour = true) {
  TerminalAbilities abilities;
  abilities.erasesInPenColour = erasesInPenColour;
  switch (kind) {
    case Kind::kTrueColour:
      abilities.colours = ColourDepth::kTrueColour;
      break;
    case Kind::kPalette256:
      abilities.colours = ColourDepth::kPalette256;
      break;
    case Kind::kPalette16:
      abilities.colours = ColourDepth::kPalette16;
      break;
    // This kind has the same sixteen colour codes as kPalette16, but the writer may redefine the
    // entries behind them, and it has no sequence for a cursor colour.
    case Kind::kConsolePalette:
      abilities.colours = ColourDepth::kPalette16;
      abilities.setsConsolePalette = true;
      abilities.cursorColour = false;
      break;
  }
  return abilities;
}

// Computed once from the standard DAC values and not from the current ones, so a fade or a changed
// entry in a test leaves this reference as it was.
const ScreenPalette& StandardScreenColours() {
  static const ScreenPalette colours = ScreenColours(StandardDac());
  return colours;
}

// In code page 437 the bytes 0x00, 0x20 and 0xFF all draw an empty cell, so swapping one for
// another changes nothing on the screen.
bool IsBlank(std::uint8_t character) {
  return character == 0x00 || character == ' ' || character == 0xFF;
}

// The index is written once and the three components follow in the order red, green, blue, as the
// VGA DAC expects; the entry is complete only after the third data write. Components run from 0 to
// 63.
void SetDacEntry(int entry, DacColour colour) {
  PortOut(kPortDacWriteIndex, static_cast<std::uint8_t>(entry));
  PortOut(kPortDacData, colour.red);
  PortOut(kPortDacData, colour.green);
  PortOut(kPortDacData, colour.blue);
}

// The text mode colours at level 0 (black) to 63 (full), as a fade sets them.
void SetFadeLevel(int level) {
  // Each component is multiplied before it is divided; level / 63 alone would be 0 for every level
  // below 63. The division rounds down: at level 60 a component of 42 becomes 2520 / 63 = 40, and
  // at level 40 a component of 21 becomes 840 / 63 = 13.
  for (int entry = 0; entry < 64; ++entry) {
    const DacColour full = StandardTextColour(entry);
    SetDacEntry(entry, DacColour{static_cast<std::uint8_t>(full.red * level / 63),
                                 static_cast<std::uint8_t>(full.green * level / 63),
                                 static_cast<std::uint8_t>(full.blue * level / 63)});
  }
}

// Columns and rows count from 1, and each byte of the text takes one cell. Nothing wraps or clips
// here, so the caller must keep the text inside its row.
void WriteAt(ConsoleModel& console, int column, int row, std::string_view text,
             std::uint8_t attribute) {
  for (const char c : text)
    console.At(column++, row) = Cell{static_cast<std::uint8_t>(c), attribute};
}

// A screen like the program's: text in a few colours on black, a framed box on blue.
ConsoleModel TypicalScreen() {
  // The text colours run through 9 to 15 by row: row 6 gets 6 + 9 = 15 and row 7 gets 0 + 9 = 9.
  // Neighbouring rows therefore differ in colour, and the writer has to change its pen between
  // them.
  ConsoleModel console;
  console.cells.fill(Cell{' ', Attribute(7, 0)});
  for (int row = 1; row <= 25; ++row) {
    WriteAt(console, 3, row, "The issue's articles run on here, line after line of text, row",
            Attribute(row % 7 + 9, 0));
  }
  for (int row = 6; row <= 21; ++row) {
    for (int column = 20; column <= 60; ++column) {
      // The frame is drawn with the full block 0xDB, which takes three bytes in UTF-8, while the
      // inside is spaces on the same blue.
      const bool edge = row == 6 || row == 21 || column == 20 || column == 60;
      console.At(column, row) =
          Cell{static_cast<std::uint8_t>(edge ? 0xDB : ' '), Attribute(15, 1)};
    }
    // The entries fill rows 8 to 19, which leaves an empty line inside the frame above and below
    // them. Tests that look for this text on the terminal, or recolour rows 9 and 10, rely on
    // these positions.
    if (row > 7 && row < 20) WriteAt(console, 24, row, "Menu entry of the issue", Attribute(14, 1));
  }
  console.cursorColumn = 1;
  console.cursorRow = 20;
  return console;
}

// Every byte in every colour pair somewhere, hidden text included.
ConsoleModel PatternScreen() {
  ConsoleModel console;
  // The factor 7 shares no divisor with 256, nor 13 with 128, so 256 neighbouring cells hold each
  // byte once and 128 neighbouring cells hold each attribute once. Taking the attribute modulo 128
  // keeps its top bit clear.
  for (std::size_t i = 0; i < console.cells.size(); ++i) {
    console.cells[i] =
        Cell{static_cast<std::uint8_t>(i * 7 % 256), static_cast<std::uint8_t>(i * 13 % 128)};
  }
  console.cursorColumn = 40;
  console.cursorRow = 12;
  return console;
}

// Holds the console, the writer and the emulated terminal for one kind. A test changes console_ or
// the DAC, calls Render, then compares with ExpectScreenShowsConsole. The DAC is reset on both
// sides of a test, so neither an earlier test's colours nor this one's leak into another.
class FrameWriterTest : public ::testing::TestWithParam<Kind> {
 protected:
  FrameWriterTest() { ResetDac(); }
  ~FrameWriterTest() override { ResetDac(); }

  // Emulator and writer have to learn the same size together; otherwise the writer would centre
  // the screen for one terminal while the checks read another.
  void UseTerminal(int rows, int columns) {
    screen_.Resize(rows, columns);
    writer_.SetTerminalSize(TerminalSize{rows, columns});
  }

  // The frame, as the terminal got it; on the Linux console, without its palette sequences.
  std::string Render() {
    // The palette sequences are taken out before the emulator sees the bytes, and Filter records
    // them in consolePalette_, which ShowsColour reads afterwards. Each frame must pass through
    // here, even where the returned bytes are ignored, or the emulator falls behind what the
    // writer believes it has shown.
    std::string out;
    writer_.AppendFrame(console_, ScreenColours(Dac()), out);
    if (GetParam() == Kind::kConsolePalette) out = consolePalette_.Filter(out);
    screen_.Feed(out);
    return out;
  }

  // Whether the terminal's colour is the one the writer should have sent for rgb.
  bool ShowsColour(VTermColor shown, Rgb wanted) const {
    // With a palette the terminal must hold exactly the index the writer should have picked, not
    // merely a similar colour. For kPalette16 the nearest standard colour is turned into the
    // terminal's numbering: blue is 1 on the console and has to arrive as 4. True colour falls out
    // of the switch to the exact RGB comparison.
    switch (GetParam()) {
      case Kind::kPalette256:
        return VTERM_COLOR_IS_INDEXED(&shown) && shown.indexed.idx == NearestPaletteIndex(wanted);
      case Kind::kPalette16:
        return VTERM_COLOR_IS_INDEXED(&shown) &&
               shown.indexed.idx == AnsiColourOf(NearestStandardColour(wanted));
      case Kind::kConsolePalette:
        // Exact: the console's palette entry holds the colour itself.
        return VTERM_COLOR_IS_INDEXED(&shown) && shown.indexed.idx < 16 &&
               consolePalette_.Entry(shown.indexed.idx) == wanted;
      case Kind::kTrueColour:
        break;
    }
    return VTERM_COLOR_IS_RGB(&shown) && screen_.ToRgb(shown) == wanted;
  }
  // Two different colours can become one when the terminal has few. With sixteen colours (0,0,0)
  // and (30,30,30) both turn into black, so text in one on the other cannot be seen and counts as
  // blank in the checks.
  bool SameOnScreen(Rgb a, Rgb b) const {
    switch (GetParam()) {
      case Kind::kPalette256:
        return NearestPaletteIndex(a) == NearestPaletteIndex(b);
      case Kind::kPalette16:
        return NearestStandardColour(a) == NearestStandardColour(b);
      default:
        return a == b;
    }
  }

  // Compares the whole visible state with the console: each cell's glyph and colours, then the
  // cursor. It reads the palette from the DAC again, so the DAC must not change between Render and
  // this call. It expects all 25 rows on the terminal and does not suit the 24-row view.
  void ExpectScreenShowsConsole() {
    const ScreenPalette palette = ScreenColours(Dac());
    int failures = 0;
    // Both loops stop after five wrong cells, because one misplaced cursor move can spoil the
    // whole screen and would otherwise report up to 2000 failures.
    for (int row = 1; row <= kScreenRows && failures < 5; ++row) {
      for (int column = 1; column <= kScreenColumns && failures < 5; ++column) {
        const Cell& cell = console_.At(column, row);
        const Rgb foreground = palette[ForegroundOf(cell.attribute)];
        const Rgb background = palette[BackgroundOf(cell.attribute)];
        // The origin counts from 0 and the console's rows and columns from 1, hence the minus one:
        // with the origin at row 2, screen row 1 is read from terminal row 2.
        const VirtualScreen::ShownCell shown =
            screen_.At(writer_.OriginRow() + row - 1, writer_.OriginColumn() + column - 1);
        const bool blank = IsBlank(cell.character) || SameOnScreen(foreground, background);
        // The background has to be right in blank cells too. The foreground is compared only where
        // a glyph can be seen, which leaves the writer free to keep any pen colour for blanks.
        bool right = ShowsColour(shown.background, background);
        // The emulator reports character 0 for a cell that was erased and never written, and a
        // space for one that was written blank; both look the same.
        const bool shownBlank = shown.character == U' ' || shown.character == 0;
        if (blank && GetParam() == Kind::kConsolePalette && !IsBlank(cell.character)) {
          // The console's palette hides the glyph: its colour is the background's.
          right = right && (shownBlank || ShowsColour(shown.foreground, foreground));
        } else if (blank) {
          right = right && shownBlank;
        } else {
          right = right && shown.character == Cp437CodePoint(cell.character) &&
                  ShowsColour(shown.foreground, foreground);
        }
        if (!right) {
          ++failures;
          ADD_FAILURE() << "column " << column << " row " << row << ": byte " << int{cell.character}
                        << " attribute " << int{cell.attribute} << " shows U+" << std::hex
                        << static_cast<unsigned>(shown.character);
        }
      }
    }
    const Cell& cursorCell = console_.At(console_.cursorColumn, console_.cursorRow);
    // A cursor takes its cell's foreground colour, so it is expected to be hidden where that
    // equals the background as the terminal shows them. This holds for a blank cell as well, since
    // the cell's byte plays no part.
    const bool cursorShown = !SameOnScreen(palette[ForegroundOf(cursorCell.attribute)],
                                           palette[BackgroundOf(cursorCell.attribute)]);
    EXPECT_EQ(screen_.CursorVisible(), cursorShown);
    if (cursorShown) {
      EXPECT_EQ(screen_.Cursor().row, writer_.OriginRow() + console_.cursorRow - 1);
      EXPECT_EQ(screen_.Cursor().col, writer_.OriginColumn() + console_.cursorColumn - 1);
    }
  }

  // Every cell of the terminal outside the screen: blank and black.
  void ExpectBlackMargins() {
    int failures = 0;
    for (int row = 0; row < screen_.Rows() && failures < 5; ++row) {
      for (int column = 0; column < screen_.Columns() && failures < 5; ++column) {
        // The screen covers a half-open range of rows and columns from the origin; whatever lies
        // outside it is margin.
        const bool inside = row >= writer_.OriginRow() && row < writer_.OriginRow() + kScreenRows &&
                            column >= writer_.OriginColumn() &&
                            column < writer_.OriginColumn() + kScreenColumns;
        if (inside) continue;
        const VirtualScreen::ShownCell cell = screen_.At(row, column);
        if ((cell.character == 0 || cell.character == U' ') &&
            ShowsColour(cell.background, Rgb{0, 0, 0}))
          continue;
        ++failures;
        ADD_FAILURE() << "margin at row " << row << " column " << column << " shows U+" << std::hex
                      << static_cast<unsigned>(cell.character);
      }
    }
  }

  ConsoleModel console_;
  VirtualScreen screen_{kScreenRows, kScreenColumns};
  ConsolePalette consolePalette_;
  FrameWriter writer_{AbilitiesOf(GetParam())};
};

TEST_P(FrameWriterTest, FullFrameShowsEveryCell) {
  // Invalidate makes the writer forget the screen before, so the second console is drawn in full
  // as well and not as a difference from the first.
  for (const ConsoleModel& console : {PatternScreen(), TypicalScreen()}) {
    console_ = console;
    writer_.Invalidate();
    Render();
    ExpectScreenShowsConsole();
  }
}

TEST_P(FrameWriterTest, DifferencesKeepTheScreenRight) {
  // The fixed seed gives the same numbers on each run, so a failing round can be repeated.
  std::mt19937 random(20240611);
  // The first size fits the screen exactly. The second leaves margins, with the origin at row (31
  // - 25) / 2 = 3 and column (97 - 80) / 2 = 8, so the cursor moves of a difference are tried with
  // an offset too.
  for (const TerminalSize size : {TerminalSize{25, 80}, TerminalSize{31, 97}}) {
    UseTerminal(size.rows, size.columns);
    console_ = TypicalScreen();
    // The new size makes this frame a full one. It is rendered outside the loop so that each frame
    // inside the loop has to be a difference, without the sequence that clears the terminal.
    Render();
    for (int round = 0; round < 150; ++round) {
      // Zero changes are possible, and then a frame may consist of a cursor move alone.
      const int changes = static_cast<int>(random() % 40);
      for (int change = 0; change < changes; ++change) {
        Cell& cell = console_.cells[random() % console_.cells.size()];
        cell = Cell{static_cast<std::uint8_t>(random() % 256),
                    static_cast<std::uint8_t>(random() % 128)};
      }
      // In about one round of four a DAC entry changes as well. That can recolour cells whose
      // bytes and attributes stayed the same, which the writer must notice from the palette.
      if (random() % 4 == 0) {
        SetDacEntry(static_cast<int>(random() % 64),
                    DacColour{static_cast<std::uint8_t>(random() % 64),
                              static_cast<std::uint8_t>(random() % 64),
                              static_cast<std::uint8_t>(random() % 64)});
      }
      console_.cursorColumn = 1 + static_cast<int>(random() % kScreenColumns);
      console_.cursorRow = 1 + static_cast<int>(random() % kScreenRows);
      const std::string out = Render();
      EXPECT_EQ(out.find("\x1b[2J"), std::string::npos) << "a difference redrew the whole screen";
      ExpectScreenShowsConsole();
      // Each round builds on the screen the last one left, so after one failure the later rounds
      // would only repeat it.
      if (HasFailure()) return;
    }
  }
}

TEST_P(FrameWriterTest, FadeOutAndInKeepsTheScreenRight) {
  console_ = TypicalScreen();
  Render();
  // At level 0 all colours are black: the text is hidden and so is the cursor. The way back up
  // must bring both into sight again from that state.
  for (int level = 63; level >= 0; --level) {
    SetFadeLevel(level);
    Render();
    ExpectScreenShowsConsole();
  }
  // Steps of 3 start at 0 and end exactly at 63, so the last frame is checked in the full colours.
  for (int level = 0; level <= 63; level += 3) {
    SetFadeLevel(level);
    Render();
    ExpectScreenShowsConsole();
  }
}

TEST_P(FrameWriterTest, ScreenIsCentredInBlackMarginsAndAResizeRedrawsIt) {
  console_ = PatternScreen();
  UseTerminal(30, 100);
  // The spare rows and columns are halved and rounded down: (30 - 25) / 2 = 2 rows above and 3
  // below, (100 - 80) / 2 = 10 columns on each side. For 41 by 121 the same sum gives 8 and 20.
  EXPECT_EQ(writer_.OriginRow(), 2);
  EXPECT_EQ(writer_.OriginColumn(), 10);
  Render();
  ExpectScreenShowsConsole();
  ExpectBlackMargins();

  UseTerminal(41, 121);
  const std::string out = Render();
  // After a change of size the old contents are of no use as a base for differences, so the frame
  // has to clear the terminal and draw everything again.
  EXPECT_NE(out.find("\x1b[2J"), std::string::npos);
  EXPECT_EQ(writer_.OriginRow(), 8);
  EXPECT_EQ(writer_.OriginColumn(), 20);
  ExpectScreenShowsConsole();
  // The old screen's place is margin now.
  ExpectBlackMargins();

  // A terminal that erases in its default colours gets the margins written over.
  writer_ = FrameWriter(AbilitiesOf(GetParam(), false));
  // The writer was replaced, so it has to be told the size again. It also remembers nothing of the
  // screen and sends a full frame.
  UseTerminal(30, 100);
  const std::string written = Render();
  // A run of 100 spaces is as wide as the terminal, while a screen row has 80 cells and a side
  // margin 10, so it can only come from a margin row written out in full.
  EXPECT_NE(written.find(std::string(100, ' ')), std::string::npos);
  ExpectScreenShowsConsole();
  ExpectBlackMargins();
}

// Every byte below 0x20 that the writer sends must belong to its own controls: ESC starting a
// CSI or OSC sequence, BEL ending an OSC, and CR, LF, BS as cursor moves.
void ExpectOnlyOwnControls(std::string_view out) {
  // The scan steps over one whole sequence at a time, leaving i on its last byte for the loop to
  // pass. A failed ASSERT leaves only this helper; the calling test goes on to its own checks.
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto byte = static_cast<unsigned char>(out[i]);
    // CR, LF and BS pass here even if they came raw from a cell, as does 0x7F. Such a byte is
    // caught by the comparison of the screen that follows, because its glyph would be missing.
    if (byte >= 0x20 || byte == '\r' || byte == '\n' || byte == '\b') continue;
    ASSERT_EQ(byte, 0x1B) << "raw control byte " << int{byte} << " at " << i;
    ASSERT_LT(i + 1, out.size());
    if (out[i + 1] == '[') {
      // A CSI is accepted as parameter bytes 0x30 to 0x3F followed by one final byte 0x40 to 0x7E.
      // In ESC [ ? 2 5 l the scan passes "?25" and ends on the l.
      std::size_t end = i + 2;
      while (end < out.size() && static_cast<unsigned char>(out[end]) >= 0x30 &&
             static_cast<unsigned char>(out[end]) <= 0x3F) {
        ++end;
      }
      ASSERT_LT(end, out.size());
      ASSERT_TRUE(out[end] >= 0x40 && out[end] <= 0x7E) << "broken CSI at " << i;
      i = end;
    } else {
      ASSERT_EQ(out[i + 1], ']') << "ESC that starts nothing of ours at " << i;
      // An OSC must end in BEL, and its contents may hold no control byte, so a cell's byte can
      // neither end it early nor start another sequence within it.
      const std::size_t end = out.find('\a', i);
      ASSERT_NE(end, std::string_view::npos);
      for (std::size_t inside = i + 2; inside < end; ++inside)
        ASSERT_GE(static_cast<unsigned char>(out[inside]), 0x20);
      i = end;
    }
  }
}

TEST_P(FrameWriterTest, ControlBytesInCellsAreShownAsTheirGlyphs) {
  // Sent raw, 0x1B would start an escape sequence and swallow the characters after it. In code
  // page 437 its glyph is a left arrow, U+2190, which is what the first cell must show below.
  console_.cells.fill(Cell{0x1B, Attribute(15, 1)});
  for (int byte = 0; byte < 32; ++byte)
    console_.At(byte + 1, 3) = Cell{static_cast<std::uint8_t>(byte), Attribute(14, 0)};
  console_.At(40, 3) = Cell{0x7F, Attribute(14, 0)};
  std::string out = Render();
  ExpectOnlyOwnControls(out);
  ExpectScreenShowsConsole();
  EXPECT_EQ(screen_.At(0, 0).character, U'\u2190');

  // The same bytes once more, now as changes to a screen already shown, so that the path for
  // differences is checked as well as the full frame.
  for (int byte = 0; byte < 32; ++byte)
    console_.At(byte + 41, 7) = Cell{static_cast<std::uint8_t>(byte), Attribute(12, 2)};
  out = Render();
  ExpectOnlyOwnControls(out);
  ExpectScreenShowsConsole();
}

TEST_P(FrameWriterTest, CursorIsShownInItsCellsColourOrHidden) {
  console_.cells.fill(Cell{' ', Attribute(7, 0)});
  console_.At(10, 5) = Cell{'x', Attribute(14, 1)};
  // A full block, black on black: the byte is not blank, yet the cursor has to be hidden here
  // because the cell's two colours are the same.
  console_.At(1, 20) = Cell{0xDB, Attribute(0, 0)};
  struct Step {
    int column;
    int row;
    bool shown;
    Rgb colour;
  };
  const Rgb yellow{0xFF, 0xFF, 0x55};
  const Rgb grey{0xAA, 0xAA, 0xAA};
  // The steps go from shown to hidden and back, and visit the yellow cell twice. A writer that
  // remembered a stale cursor colour or a stale visibility would fail on the later steps.
  for (const Step& step :
       {Step{10, 5, true, yellow}, Step{1, 20, false, {}}, Step{30, 1, true, grey},
        Step{10, 5, true, yellow}, Step{1, 20, false, {}}, Step{80, 25, true, grey}}) {
    console_.cursorColumn = step.column;
    console_.cursorRow = step.row;
    Render();
    ExpectScreenShowsConsole();
    EXPECT_EQ(screen_.CursorVisible(), step.shown) << step.column << "," << step.row;
    if (!step.shown) continue;
    if (GetParam() == Kind::kConsolePalette) {
      // The console's cursor takes its cell's colour by itself, and knows no cursor colour.
      EXPECT_EQ(screen_.CursorColour(), "");
      continue;
    }
    // The cursor colour goes out as an RGB text, but it has to match the text as the terminal
    // draws it, so it is first reduced like a cell's colour. With 256 colours, yellow (255,255,85)
    // becomes entry 227, and the cursor is set to #ffff5f.
    Rgb sent = step.colour;
    if (GetParam() == Kind::kPalette256)
      sent = PaletteIndexColour(NearestPaletteIndex(step.colour));
    if (GetParam() == Kind::kPalette16)
      sent = StandardScreenColours()[NearestStandardColour(step.colour)];
    // Room for the hash sign, six hexadecimal digits and the closing zero.
    char expected[8];
    std::snprintf(expected, sizeof expected, "#%02x%02x%02x", sent.red, sent.green, sent.blue);
    EXPECT_EQ(screen_.CursorColour(), expected) << step.column << "," << step.row;
  }
}

// A terminal of 24 rows shows 24 of the 25: the view moves by one row to keep the shown cursor's
// row, else the edge row that changed last, in sight; the last cell of the edge row beside the
// hidden row is an arrow towards it.
TEST_P(FrameWriterTest, ViewOfTwentyFourRowsFollowsTheCursorAndTheLatestChange) {
  UseTerminal(24, 80);
  // 24 rows already count as enough for the screen; below that the size notice takes its place.
  ASSERT_TRUE(writer_.ScreenFits());
  // A label names its row, so the text on the terminal tells which screen row is shown there; the
  // version letter makes the text differ from step to step.
  const auto label = [](int row, char version) {
    return "row " + std::to_string(row) + " " + std::string(1, version);
  };
  console_.cells.fill(Cell{' ', Attribute(7, 0)});
  for (int row = 1; row <= 25; ++row) WriteAt(console_, 1, row, label(row, 'a'), Attribute(14, 1));
  // Hidden: black on black.
  console_.At(60, 12) = Cell{' ', Attribute(0, 0)};
  struct Step {
    const char* what;
    int changedRow;  // 0: none
    int cursorRow;   // the cursor shown on this row; 0: hidden
    int firstShown;  // the screen row on the terminal's first row
  };
  // The order matters, because each step starts from the view the step before left. The fourth,
  // for example, shows only that a change on row 7 does not move a view that already starts at row
  // 2.
  const Step steps[] = {
      {"the first frame changes both edges: the top stays in sight", 0, 0, 1},
      {"a change in the middle moves nothing", 12, 0, 1},
      {"a change on row 25 brings it into sight", 25, 0, 2},
      {"and the view stays there", 7, 0, 2},
      {"a change on row 1 brings it back", 1, 0, 1},
      {"the shown cursor on row 25 wins over a change on row 1", 1, 25, 2},
      {"the shown cursor on row 1", 0, 1, 1},
  };
  char version = 'a';
  for (const Step& step : steps) {
    // Without a new letter the row would be written with the text it already had, and the writer
    // would see no change to follow.
    ++version;
    if (step.changedRow != 0)
      WriteAt(console_, 1, step.changedRow, label(step.changedRow, version), Attribute(14, 1));
    // The writer has no switch for hiding the cursor: it is hidden by standing on the
    // black-on-black cell at column 60, row 12.
    if (step.cursorRow != 0) {
      console_.cursorRow = step.cursorRow;
      console_.cursorColumn = 40;
    } else {
      console_.cursorRow = 12;
      console_.cursorColumn = 60;
    }
    Render();
    for (int terminalRow = 0; terminalRow < 24; ++terminalRow) {
      const int screenRow = step.firstShown + terminalRow;
      const std::string shown = screen_.RowText(terminalRow);
      const Cell& first = console_.At(1, screenRow);
      // This has to stop the test, because std::stoi below throws when it finds no number. The two
      // characters it reads may be a digit and a space, as in "7 ", and still give 7.
      ASSERT_EQ(shown.substr(0, 4), "row ") << step.what << ": terminal row " << terminalRow;
      EXPECT_EQ(std::stoi(shown.substr(4, 2)), screenRow) << step.what;
      EXPECT_TRUE(ShowsColour(screen_.At(terminalRow, 0).foreground,
                              ScreenColours(Dac())[ForegroundOf(first.attribute)]))
          << step.what;
    }
    // With rows 1 to 24 in sight, row 25 is hidden and the arrow stands at the end of the last
    // terminal row, pointing down. With rows 2 to 25 it stands at the end of the first, pointing
    // up.
    const int markRow = step.firstShown == 1 ? 23 : 0;
    const VirtualScreen::ShownCell mark = screen_.At(markRow, 79);
    EXPECT_EQ(mark.character, step.firstShown == 1 ? U'\u25BC' : U'\u25B2') << step.what;
    EXPECT_TRUE(ShowsColour(mark.background, StandardScreenColours()[7])) << step.what;
    EXPECT_TRUE(ShowsColour(mark.foreground, StandardScreenColours()[0])) << step.what;
    // The opposite edge must show its own blank cell, so an arrow left over from before the view
    // moved is caught here.
    EXPECT_EQ(screen_.At(23 - markRow, 79).character, U' ') << step.what;
    EXPECT_EQ(writer_.HiddenRow(), step.firstShown == 1 ? 25 : 1) << step.what;
    EXPECT_EQ(screen_.CursorVisible(), step.cursorRow != 0) << step.what;
    if (step.cursorRow != 0) {
      // With the view starting at row 2, a cursor on row 25 stands on terminal row 25 - 2 = 23,
      // the last one.
      EXPECT_EQ(screen_.Cursor().row, step.cursorRow - step.firstShown) << step.what;
      EXPECT_EQ(screen_.Cursor().col, 39) << step.what;
    }
  }
  // Grown to 25 rows, the whole screen and no mark.
  UseTerminal(25, 80);
  Render();
  ExpectScreenShowsConsole();
  EXPECT_EQ(writer_.HiddenRow(), 0);
}

INSTANTIATE_TEST_SUITE_P(Depths, FrameWriterTest,
                         ::testing::Values(Kind::kTrueColour, Kind::kPalette256, Kind::kPalette16,
                                           Kind::kConsolePalette),
                         [](const ::testing::TestParamInfo<Kind>& kind) {
                           // Tests are then listed with the kind as a word, such as
                           // Depths/FrameWriterTest.FullFrameShowsEveryCell/TrueColour.
                           return KindName(kind.param);
                         });

// For tests about the bytes alone: there is no emulator, and Render returns what the writer
// appended. The first call gives the full frame, so tests about differences make it and drop the
// result before they change anything.
class FrameWriterBytes : public ::testing::Test {
 protected:
  FrameWriterBytes() { ResetDac(); }
  ~FrameWriterBytes() override { ResetDac(); }

  std::string Render() {
    std::string out;
    writer_.AppendFrame(console_, ScreenColours(Dac()), out);
    return out;
  }

  FrameWriter writer_{ColourDepth::kTrueColour};
  ConsoleModel console_ = TypicalScreen();
};

// What a size can cost is bounded: a terminal that erases in the pen's colour gets its margins
// by one erase, whatever its size; a claimed size beyond the largest is taken as the largest.
TEST(FrameWriterSize, MarginsCostOneEraseAndAnEnormousSizeIsCapped) {
  ResetDac();
  const ConsoleModel console = TypicalScreen();
  // The full frame at the writer's initial size is the yardstick for the larger terminals below.
  std::string small;
  {
    FrameWriter writer(ColourDepth::kTrueColour);
    writer.AppendFrame(console, ScreenColours(Dac()), small);
  }
  for (const TerminalSize claimed :
       {TerminalSize{65535, 65535}, TerminalSize{20000, 20000}, TerminalSize{1000, 1000}}) {
    // A new writer for each size, so that each frame is a full one and can be compared with the
    // yardstick.
    FrameWriter writer(ColourDepth::kTrueColour);
    writer.SetTerminalSize(claimed);
    EXPECT_EQ(writer.Size(), (TerminalSize{1000, 1000})) << claimed.rows;
    std::string out;
    writer.AppendFrame(console, ScreenColours(Dac()), out);
    // The same cells, moves of a few more digits, one erase in black.
    EXPECT_LT(out.size(), small.size() + 2000) << claimed.rows;
  }
  // Without bce the margins are written over, cell by cell, within the cap.
  FrameWriter writer(AbilitiesOf(Kind::kTrueColour, false));
  writer.SetTerminalSize(TerminalSize{65535, 65535});
  std::string out;
  writer.AppendFrame(console, ScreenColours(Dac()), out);
  // Of the 1,000,000 cells, 2000 belong to the screen, so at least 998,000 margin cells have to be
  // written with a byte or more each. The upper bound leaves twice the small frame for the screen
  // and the moves around it.
  EXPECT_GE(out.size(), std::size_t{1000} * 1000 - 2000);
  EXPECT_LT(out.size(), std::size_t{1000} * 1000 + 2 * small.size());
}

TEST_F(FrameWriterBytes, CellsThatLookAlikeAreNotSentAgain) {
  console_.At(5, 2) = Cell{'h', Attribute(4, 4)};  // hidden text
  (void)Render();
  console_.At(1, 1) = Cell{' ', Attribute(12, 0)};   // a blank's foreground shows nowhere
  console_.At(70, 1) = Cell{0x00, Attribute(7, 0)};  // NUL and no-break space show as blanks
  console_.At(71, 1) = Cell{0xFF, Attribute(9, 0)};
  console_.At(5, 2) = Cell{'w', Attribute(4, 4)};
  // This cell held the space between the first two words. A black letter on black looks just like
  // it, although byte and attribute both differ.
  console_.At(6, 2) = Cell{'q', Attribute(0, 0)};
  // Not even a cursor move or a colour may be sent when the picture is the same.
  EXPECT_EQ(Render(), "");
}

TEST_F(FrameWriterBytes, OneColourChangeIsOneSequenceForBothColours) {
  // One colour pair for the whole screen: yellow is (255,255,85) and blue (0,0,170), so a single
  // sequence has to set both.
  console_.cells.fill(Cell{'#', Attribute(14, 1)});
  const std::string out = Render();
  EXPECT_NE(out.find("\x1b[38;2;255;255;85;48;2;0;0;170m"), std::string::npos);
  // The first and the last match being at the same place means there is exactly one.
  EXPECT_EQ(out.find("\x1b[38"), out.rfind("\x1b[38"));
  EXPECT_EQ(out.find("\x1b[48"), std::string::npos);
}

// The UTF-8 bytes of the glyphs whose look changed between two frames: the measure of how much
// a terminal had to be told.
double ChangedGlyphBytes(const ConsoleModel& before, const ScreenPalette& beforePalette,
                         const ConsoleModel& after, const ScreenPalette& afterPalette) {
  // Returns 0 when nothing changed, and the callers divide by the result, so there has to be a
  // visible change between the two states.
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < after.cells.size(); ++i) {
    const Cell& old = before.cells[i];
    const Cell& now = after.cells[i];
    const bool wasBlank = IsBlank(old.character);
    const bool isBlank = IsBlank(now.character);
    const bool backgroundChanged =
        beforePalette[BackgroundOf(old.attribute)] != afterPalette[BackgroundOf(now.attribute)];
    const bool foregroundChanged =
        beforePalette[ForegroundOf(old.attribute)] != afterPalette[ForegroundOf(now.attribute)];
    // A blank's foreground and the particular blank byte do not count, but its background does.
    // Text in its background's colour is still treated as a glyph here.
    const bool changed = wasBlank != isBlank || backgroundChanged ||
                         (!isBlank && (old.character != now.character || foregroundChanged));
    if (changed) bytes += Cp437Utf8(isBlank ? ' ' : now.character).size();
  }
  return static_cast<double>(bytes);
}

TEST_F(FrameWriterBytes, FadeStepAndSmallChangesCostFewBytesPerGlyph) {
  (void)Render();
  ConsoleModel before = console_;
  ScreenPalette beforePalette = ScreenColours(Dac());

  // One small step of a fade alters each colour that is not black, for example 42 to 40, so text
  // and blue cells have to be sent again while blanks on black stay.
  SetFadeLevel(60);
  const double fadeBytes = static_cast<double>(Render().size());
  EXPECT_LE(fadeBytes / ChangedGlyphBytes(before, beforePalette, console_, ScreenColours(Dac())),
            2.0);

  // Brings the DAC and the writer back to the full colours, so that the next measurement holds the
  // moved bar and nothing of the fade.
  ResetDac();
  (void)Render();
  before = console_;
  beforePalette = ScreenColours(Dac());
  // The menu's highlight bar moves down one entry.
  for (const auto& [row, attribute] :
       {std::pair{9, Attribute(14, 1)}, std::pair{10, Attribute(1, 7)}}) {
    for (int column = 21; column <= 59; ++column) console_.At(column, row).attribute = attribute;
  }
  // Row 9 already was yellow text on blue, so only the unseen foreground of its blanks changed.
  // Row 10 changes in all 39 cells, each one byte, so the limit of 3.0 allows 117 bytes for
  // colours, moves and text together.
  const double moveBytes = static_cast<double>(Render().size());
  EXPECT_LE(moveBytes / ChangedGlyphBytes(before, beforePalette, console_, beforePalette), 3.0);
}

TEST(NearestPaletteIndex, KnownColours) {
  struct Case {
    Rgb colour;
    int index;
  };
  // Entry numbers start at 16, past the sixteen colours that terminals let users redefine. The
  // cube's steps are 0, 95, 135, 175, 215 and 255: (0,0,170) is nearest to blue 175, entry 16 + 3
  // = 19. (170,170,170) is nearer to the grey ramp's 168, entry 232 + 16 = 248.
  for (const Case& c :
       {Case{{0, 0, 0}, 16}, Case{{255, 255, 255}, 231}, Case{{0, 0, 170}, 19},
        Case{{170, 170, 170}, 248}, Case{{85, 85, 85}, 240}, Case{{255, 85, 85}, 203},
        Case{{8, 8, 8}, 232}, Case{{238, 238, 238}, 255}, Case{{255, 0, 0}, 196}}) {
    EXPECT_EQ(NearestPaletteIndex(c.colour), c.index)
        << int{c.colour.red} << "," << int{c.colour.green} << "," << int{c.colour.blue};
  }
}

TEST(NearestPaletteIndex, NoOtherEntryIsNearer) {
  std::mt19937 random(7);
  // The byte components are promoted to int before the subtraction, so negative differences are
  // kept, and the largest sum, 3 * 255 * 255 = 195075, fits easily.
  const auto distance = [](Rgb a, Rgb b) {
    return (a.red - b.red) * (a.red - b.red) + (a.green - b.green) * (a.green - b.green) +
           (a.blue - b.blue) * (a.blue - b.blue);
  };
  for (int i = 0; i < 2000; ++i) {
    const Rgb colour{static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
                     static_cast<std::uint8_t>(random())};
    const int chosen = distance(colour, PaletteIndexColour(NearestPaletteIndex(colour)));
    // Compares the choice with all 240 entries of the cube and the grey ramp. An equal distance
    // passes, so this does not fix which of two equally near entries is chosen.
    for (int index = 16; index < 256; ++index)
      ASSERT_LE(chosen, distance(colour, PaletteIndexColour(index))) << index;
  }
}

TEST(NearestStandardColour, StandardColoursAreThemselvesAndNoOtherIsNearer) {
  const ScreenPalette& standard = StandardScreenColours();
  for (int colour = 0; colour < 16; ++colour)
    EXPECT_EQ(NearestStandardColour(standard[colour]), colour) << colour;
  struct Case {
    Rgb colour;
    int nearest;
  };
  // For example, (30,30,30) lies 3 * 30^2 = 2700 from black and 3 * 55^2 = 9075 from dark grey
  // (85,85,85), so it becomes black.
  for (const Case& c :
       {Case{{30, 30, 30}, 0}, Case{{100, 100, 100}, 8}, Case{{200, 0, 0}, 4},
        Case{{60, 60, 255}, 9}, Case{{170, 100, 0}, 6}, Case{{250, 250, 250}, 15}}) {
    EXPECT_EQ(NearestStandardColour(c.colour), c.nearest)
        << int{c.colour.red} << "," << int{c.colour.green} << "," << int{c.colour.blue};
  }
  // Ties go to the earlier colour. (0,0,85) lies 85^2 = 7225 from black (0,0,0) and from blue
  // (0,0,170), 14450 from dark grey, further from the rest; (0,85,170) lies 7225 from blue and
  // from cyan (0,170,170), 14450 from light blue (85,85,255) and dark grey.
  for (const Case& c : {Case{{0, 0, 85}, 0}, Case{{0, 85, 170}, 1}}) {
    EXPECT_EQ(NearestStandardColour(c.colour), c.nearest)
        << "tie: " << int{c.colour.red} << "," << int{c.colour.green} << "," << int{c.colour.blue};
  }
  const auto distance = [](Rgb a, Rgb b) {
    return (a.red - b.red) * (a.red - b.red) + (a.green - b.green) * (a.green - b.green) +
           (a.blue - b.blue) * (a.blue - b.blue);
  };
  std::mt19937 random(11);
  for (int i = 0; i < 2000; ++i) {
    const Rgb colour{static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
                     static_cast<std::uint8_t>(random())};
    const int chosen = distance(colour, standard[NearestStandardColour(colour)]);
    // Equal distances pass here; the rule for ties is held by the two cases above.
    for (int other = 0; other < 16; ++other) ASSERT_LE(chosen, distance(colour, standard[other]));
  }
}

TEST(AnsiColourOf, RedAndBlueChangePlaces) {
  // The terminal's order: black, red, green, yellow, blue, magenta, cyan, white.
  const int expected[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  // The two orders differ in having the bits for red and blue exchanged, while green and the
  // bright bit stay: 1 becomes 4, 3 becomes 6, and 9 becomes 12. The second check makes sure that
  // ConsoleColourOf undoes the step for all sixteen colours.
  for (int colour = 0; colour < 16; ++colour) {
    EXPECT_EQ(AnsiColourOf(colour), expected[colour]) << colour;
    EXPECT_EQ(ConsoleColourOf(AnsiColourOf(colour)), colour) << colour;
  }
}

// Where the locale's codeset is not UTF-8, every byte is ASCII: the box and block characters that
// the terminal's line-drawing set has go out in that set (here VT100's, through shift-out and
// shift-in, as its terminfo entry says), the rest as the nearest ASCII.
TEST(NonUtf8Terminal, GetsItsLineDrawingSetAndTheNearestAscii) {
  ResetDac();
  // The abilities come from the system's terminfo entry for vt100, which must be installed for
  // this test. The last argument is the name glibc gives the codeset of the plain C locale.
  const TerminalAbilities abilities =
      ProfileOf("vt100", nullptr, ReadTerminfo("vt100"), "ANSI_X3.4-1968").abilities;
  ASSERT_FALSE(abilities.utf8);
  FrameWriter writer(abilities);
  ConsoleModel console;
  console.cells.fill(Cell{' ', Attribute(7, 0)});
  // A box of single and double lines, a shade, a full block (which VT100's set lacks), letters.
  const std::uint8_t box[] = {0xDA, 0xC4, 0xBF, 0xC9, 0xCD, 0xBB, 0xB3, 0xBA, 0xC0, 0xD9, 0xC5,
                              0xB1, 0xDB, 0x82, 0xFE, 0xDC, 0xDF, 'A',  0x18, 0x10, 0xF8, 0x9C};
  for (std::size_t i = 0; i < sizeof box; ++i)
    console.At(static_cast<int>(i) + 1, 1) = Cell{box[i], Attribute(7, 0)};
  console.cursorColumn = 1;
  console.cursorRow = 3;
  std::string out;
  writer.AppendFrame(console, ScreenColours(Dac()), out);
  for (const char byte : out)
    ASSERT_LT(static_cast<unsigned char>(byte), 0x80) << "a byte above ASCII";
  // What a VT100 shows: the line-drawing set where it has the glyph (the doubles drawn single),
  // the nearest ASCII elsewhere, and the set switched off at the end of the frame.
  VirtualScreen screen(25, 80);
  // The set-up string has to reach the terminal before the frame, since it prepares the set that
  // shift-out then selects.
  screen.Feed(abilities.lineDrawingSetUp);
  screen.Feed(out);
  // One character for each of the 22 cells. The text is compared as UTF-8, so size() and substr
  // both count bytes and not columns.
  const std::string shown = "┌─┐┌─┐││└┘┼▒#e#_-A^>°£";
  EXPECT_EQ(screen.RowText(0).substr(0, shown.size()), shown);
  // Finding no shift-out at all would fail here too, so this also shows that the line-drawing set
  // was used.
  EXPECT_GT(out.rfind('\x0f'), out.rfind('\x0e')) << "the line-drawing set left on";
}

// A terminal without colours gets no colour sequence at all: text in its own colours, reverse
// video where the background is not black, and text in its background's colour hidden.
TEST(ColourlessTerminal, GetsAttributesOnly) {
  ResetDac();
  const TerminalAbilities abilities =
      ProfileOf("vt100", nullptr, ReadTerminfo("vt100"), "UTF-8").abilities;
  ASSERT_EQ(abilities.colours, ColourDepth::kNone);
  FrameWriter writer(abilities);
  ConsoleModel console;
  console.cells.fill(Cell{' ', Attribute(7, 0)});
  WriteAt(console, 1, 1, "plain", Attribute(14, 0));
  WriteAt(console, 1, 2, "CHOSEN", Attribute(15, 4));
  WriteAt(console, 1, 3, "hidden", Attribute(4, 4));
  WriteAt(console, 10, 3, "after", Attribute(7, 0));
  console.cursorColumn = 1;
  console.cursorRow = 3;
  std::string out;
  writer.AppendFrame(console, ScreenColours(Dac()), out);
  for (const std::string_view colour :
       {"\x1b[3", "\x1b[4", "\x1b[9", "\x1b[10", "38;", "48;", "\x1b]"})
    EXPECT_EQ(out.find(colour), std::string::npos) << "a colour sequence in a colourless terminal";
  // One sequence clears earlier attributes and turns on reverse video, directly before the text.
  EXPECT_NE(out.find("\x1b[0;7mCHOSEN"), std::string::npos) << out;
  EXPECT_EQ(out.find("hidden"), std::string::npos);
  VirtualScreen screen(25, 80);
  screen.Feed(out);
  EXPECT_EQ(screen.RowText(0).substr(0, 5), "plain");
  EXPECT_EQ(screen.RowText(1).substr(0, 6), "CHOSEN");
  // The six hidden letters and the three cells after them show as nine blanks, and the next word
  // still starts at column 10.
  EXPECT_EQ(screen.RowText(2).substr(0, 14), "         after");
  const VirtualScreen::ShownCell plain = screen.At(0, 0);
  EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_FG(&plain.foreground));
  EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&plain.background));
}

// The writer is passed in and not held by the fixture, so one test can send the same console
// through writers for different kinds.
class SixteenColourBytes : public ::testing::Test {
 protected:
  SixteenColourBytes() { ResetDac(); }
  ~SixteenColourBytes() override { ResetDac(); }

  std::string Render(FrameWriter& writer) {
    std::string out;
    writer.AppendFrame(console_, ScreenColours(Dac()), out);
    return out;
  }

  ConsoleModel console_;
};

TEST_F(SixteenColourBytes, BrightColoursUseTheirOwnCodesAndNeverLeaveBoldBehind) {
  for (const Kind kind : {Kind::kPalette16, Kind::kConsolePalette}) {
    FrameWriter writer(AbilitiesOf(kind));
    console_.cells.fill(Cell{' ', Attribute(7, 0)});
    // Colour 14 is the bright form of 6, which is 3 in the terminal's order, so its code is 90 + 3
    // = 93. The blue background, 1, is the terminal's 4 and gives 44. Colour 4 is the terminal's 1
    // and gives 31.
    console_.At(1, 1) = Cell{'Y', Attribute(14, 1)};
    console_.At(2, 1) = Cell{'r', Attribute(4, 1)};
    const std::string out = Render(writer);
    // Yellow on blue, then red: the Linux console shows 90-97 as bold, which 31 alone keeps.
    EXPECT_NE(out.find("\x1b[93;44mY"), std::string::npos) << KindName(kind);
    // The 22 ends the bold that a bright colour may have turned on. The background is the same in
    // both cells and must not be sent again.
    EXPECT_NE(out.find("\x1b[22;31mr"), std::string::npos) << KindName(kind);
    EXPECT_EQ(out.find("38;"), std::string::npos) << KindName(kind);
  }
}

// The bytes without their control sequences: what the terminal shows as text.
std::string WithoutControlSequences(std::string_view bytes) {
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Only CSI sequences are removed. Other bytes, an OSC included, are kept as text, so a test
    // that expects an empty result would notice them.
    if (bytes[i] != '\x1b' || i + 1 >= bytes.size() || bytes[i + 1] != '[') {
      text += bytes[i];
      continue;
    }
    i += 2;
    // Stops on the final byte, which the outer loop then steps over. A sequence cut off at the end
    // simply ends the text.
    while (i < bytes.size() && (static_cast<unsigned char>(bytes[i]) < 0x40 ||
                                static_cast<unsigned char>(bytes[i]) > 0x7E)) {
      ++i;
    }
  }
  return text;
}

// Render returns the frame with its palette sequences still inside. A test has to pass the bytes
// through palette_.Filter for palette_ to follow what the console would hold.
class ConsolePaletteBytes : public ::testing::Test {
 protected:
  ConsolePaletteBytes() { ResetDac(); }
  ~ConsolePaletteBytes() override { ResetDac(); }

  std::string Render() {
    std::string out;
    writer_.AppendFrame(console_, ScreenColours(Dac()), out);
    return out;
  }

  FrameWriter writer_{AbilitiesOf(Kind::kConsolePalette)};
  ConsoleModel console_ = TypicalScreen();
  ConsolePalette palette_;
};

TEST_F(ConsolePaletteBytes, PaletteHoldsTheScreenColoursAndAFadeSendsOnlyThePalette) {
  const std::string first = palette_.Filter(Render());
  // The first frame sets all sixteen entries, even though they turn out equal to the console's
  // standard ones.
  EXPECT_EQ(palette_.Sets(), 16);
  // The standard text colours are the console's own standard palette.
  EXPECT_TRUE(palette_.IsStandard());
  EXPECT_NE(first.find("Menu entry of the issue"), std::string::npos);

  // At level 0 all sixteen entries are black and the text disappears, yet no cell may be sent: the
  // colour indices in the cells stay valid whatever the entries hold.
  for (const int level : {40, 0, 63}) {
    SetFadeLevel(level);
    const std::string out = Render();
    // Only the cursor may come and go, as its cell's colours meet.
    EXPECT_EQ(WithoutControlSequences(palette_.Filter(out)), "")
        << "level " << level << ": cells sent again";
    const ScreenPalette screen = ScreenColours(Dac());
    // Entry 1 of the console is red, entry 4 blue, entry 6 cyan, 3 brown.
    EXPECT_EQ(palette_.Entry(1), screen[4]) << level;
    EXPECT_EQ(palette_.Entry(4), screen[1]) << level;
    EXPECT_EQ(palette_.Entry(6), screen[3]) << level;
    EXPECT_EQ(palette_.Entry(3), screen[6]) << level;
    EXPECT_EQ(palette_.Entry(14), screen[11]) << level;
  }
  EXPECT_EQ(Render(), "") << "an unchanged palette is sent again";
}

TEST_F(ConsolePaletteBytes, SizeNoticePutsTheConsolePaletteBack) {
  // With the palette faded to black, text in any of the sixteen colours would be invisible, so the
  // notice has to reset the palette before it can be read.
  SetFadeLevel(0);
  palette_.Filter(Render());
  writer_.SetTerminalSize(TerminalSize{20, 60});
  std::string notice;
  writer_.AppendSizeNotice(notice);
  palette_.Filter(notice);
  EXPECT_EQ(palette_.Resets(), 1);
  EXPECT_TRUE(palette_.IsStandard()) << "the notice would be black on black";
  writer_.SetTerminalSize(TerminalSize{25, 80});
  palette_.Filter(Render());
  // Entry 7 is black again only if the writer has taken note that its own notice replaced the
  // palette, and sends the faded one once more.
  EXPECT_EQ(palette_.Entry(7), (Rgb{0, 0, 0})) << "the faded palette is not set again";
}

TEST(SizeNotice, NamesBothSizesWithinTheTerminal) {
  const std::string fullText = "vexlor needs a terminal of at least 80 x 24; this one is ";
  // Too small in both directions, one column short, one row short, and very small. At 24 columns
  // the notice is 83 characters long and needs at least four lines.
  for (const TerminalSize size :
       {TerminalSize{20, 70}, TerminalSize{25, 79}, TerminalSize{23, 80}, TerminalSize{6, 24}}) {
    FrameWriter writer(ColourDepth::kTrueColour);
    writer.SetTerminalSize(size);
    ASSERT_FALSE(writer.ScreenFits());
    VirtualScreen screen(size.rows, size.columns);
    std::string out;
    writer.AppendSizeNotice(out);
    screen.Feed(out);
    // Joins the trimmed lines with single spaces, which undoes centring and wrapping. A word
    // broken across two lines, or cut off at the edge, would leave a different text.
    std::string words;
    for (int row = 0; row < size.rows; ++row) {
      std::string line = screen.RowText(row);
      const std::size_t first = line.find_first_not_of(' ');
      if (first == std::string::npos) continue;
      line = line.substr(first, line.find_last_not_of(' ') - first + 1);
      words += (words.empty() ? "" : " ") + line;
    }
    EXPECT_EQ(words, fullText + std::to_string(size.columns) + " x " + std::to_string(size.rows) +
                         ". Please enlarge it.");
    EXPECT_FALSE(screen.CursorVisible());
  }
}

TEST(SizeNotice, ScreenComesBackWhenTheTerminalIsLargeEnough) {
  ResetDac();
  FrameWriter writer(ColourDepth::kTrueColour);
  VirtualScreen screen(20, 70);
  writer.SetTerminalSize(TerminalSize{20, 70});
  std::string out;
  writer.AppendSizeNotice(out);
  screen.Feed(out);
  // The emulator grows with the notice still on it, so the next frame has to remove the notice as
  // well as draw the screen.
  screen.Resize(25, 80);
  writer.SetTerminalSize(TerminalSize{25, 80});
  ConsoleModel console = TypicalScreen();
  out.clear();
  writer.AppendFrame(console, ScreenColours(Dac()), out);
  screen.Feed(out);
  EXPECT_FALSE(screen.Contains("enlarge"));
  // Terminal row 7 is screen row 8, the first one in the box that carries an entry.
  EXPECT_NE(screen.RowText(7).find("Menu entry of the issue"), std::string::npos);
}

}  // namespace
}  // namespace vexlor

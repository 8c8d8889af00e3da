#include "frontends/terminal/frame_writer.h"

#include <random>
#include <string>

#include <gtest/gtest.h>

#include "machine/cp437.h"
#include "testing/pty_screen.h"

namespace vexlor {

// Test lists name a depth in words, found by argument-dependent lookup beside ColourDepth.
void PrintTo(ColourDepth depth, std::ostream* out) {
  *out << (depth == ColourDepth::kTrueColour ? "24-bit colour" : "256 colours");
}

namespace {

using testing::VirtualScreen;

bool IsBlank(std::uint8_t character) {
  return character == 0x00 || character == ' ' || character == 0xFF;
}

void SetDacEntry(int entry, DacColour colour) {
  PortOut(kPortDacWriteIndex, static_cast<std::uint8_t>(entry));
  PortOut(kPortDacData, colour.red);
  PortOut(kPortDacData, colour.green);
  PortOut(kPortDacData, colour.blue);
}

// The text mode colours at level 0 (black) to 63 (full), as a fade sets them.
void SetFadeLevel(int level) {
  for (int entry = 0; entry < 64; ++entry) {
    const DacColour full = StandardTextColour(entry);
    SetDacEntry(entry, DacColour{static_cast<std::uint8_t>(full.red * level / 63),
                                 static_cast<std::uint8_t>(full.green * level / 63),
                                 static_cast<std::uint8_t>(full.blue * level / 63)});
  }
}

void WriteAt(ConsoleModel& console, int column, int row, std::string_view text,
             std::uint8_t attribute) {
  for (const char c : text)
    console.At(column++, row) = Cell{static_cast<std::uint8_t>(c), attribute};
}

// A screen like the program's: text in a few colours on black, a framed box on blue.
ConsoleModel TypicalScreen() {
  ConsoleModel console;
  console.cells.fill(Cell{' ', Attribute(7, 0)});
  for (int row = 1; row <= 25; ++row) {
    WriteAt(console, 3, row, "The issue's articles run on here, line after line of text, row",
            Attribute(row % 7 + 9, 0));
  }
  for (int row = 6; row <= 21; ++row) {
    for (int column = 20; column <= 60; ++column) {
      const bool edge = row == 6 || row == 21 || column == 20 || column == 60;
      console.At(column, row) =
          Cell{static_cast<std::uint8_t>(edge ? 0xDB : ' '), Attribute(15, 1)};
    }
    if (row > 7 && row < 20) WriteAt(console, 24, row, "Menu entry of the issue", Attribute(14, 1));
  }
  console.cursorColumn = 1;
  console.cursorRow = 20;
  return console;
}

// Every byte in every colour pair somewhere, hidden text included.
ConsoleModel PatternScreen() {
  ConsoleModel console;
  for (std::size_t i = 0; i < console.cells.size(); ++i) {
    console.cells[i] =
        Cell{static_cast<std::uint8_t>(i * 7 % 256), static_cast<std::uint8_t>(i * 13 % 128)};
  }
  console.cursorColumn = 40;
  console.cursorRow = 12;
  return console;
}

class FrameWriterTest : public ::testing::TestWithParam<ColourDepth> {
 protected:
  FrameWriterTest() { ResetDac(); }
  ~FrameWriterTest() override { ResetDac(); }

  void UseTerminal(int rows, int columns) {
    screen_.Resize(rows, columns);
    writer_.SetTerminalSize(TerminalSize{rows, columns});
  }

  std::string Render() {
    std::string out;
    writer_.AppendFrame(console_, ScreenColours(Dac()), out);
    screen_.Feed(out);
    return out;
  }

  // Whether the terminal's colour is the one the writer should have sent for rgb.
  bool ShowsColour(VTermColor shown, Rgb wanted) const {
    if (GetParam() == ColourDepth::kPalette256) {
      return VTERM_COLOR_IS_INDEXED(&shown) && shown.indexed.idx == NearestPaletteIndex(wanted);
    }
    return VTERM_COLOR_IS_RGB(&shown) && screen_.ToRgb(shown) == wanted;
  }
  bool SameOnScreen(Rgb a, Rgb b) const {
    return GetParam() == ColourDepth::kPalette256 ? NearestPaletteIndex(a) == NearestPaletteIndex(b)
                                                  : a == b;
  }

  void ExpectScreenShowsConsole() {
    const ScreenPalette palette = ScreenColours(Dac());
    int failures = 0;
    for (int row = 1; row <= kScreenRows && failures < 5; ++row) {
      for (int column = 1; column <= kScreenColumns && failures < 5; ++column) {
        const Cell& cell = console_.At(column, row);
        const Rgb foreground = palette[ForegroundOf(cell.attribute)];
        const Rgb background = palette[BackgroundOf(cell.attribute)];
        const VirtualScreen::ShownCell shown =
            screen_.At(writer_.OriginRow() + row - 1, writer_.OriginColumn() + column - 1);
        const bool blank = IsBlank(cell.character) || SameOnScreen(foreground, background);
        bool right = ShowsColour(shown.background, background);
        if (blank) {
          right = right && (shown.character == U' ' || shown.character == 0);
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
    const bool cursorShown = !SameOnScreen(palette[ForegroundOf(cursorCell.attribute)],
                                           palette[BackgroundOf(cursorCell.attribute)]);
    EXPECT_EQ(screen_.CursorVisible(), cursorShown);
    if (cursorShown) {
      EXPECT_EQ(screen_.Cursor().row, writer_.OriginRow() + console_.cursorRow - 1);
      EXPECT_EQ(screen_.Cursor().col, writer_.OriginColumn() + console_.cursorColumn - 1);
    }
  }

  ConsoleModel console_;
  VirtualScreen screen_{kScreenRows, kScreenColumns};
  FrameWriter writer_{GetParam()};
};

TEST_P(FrameWriterTest, FullFrameShowsEveryCell) {
  for (const ConsoleModel& console : {PatternScreen(), TypicalScreen()}) {
    console_ = console;
    writer_.Invalidate();
    Render();
    ExpectScreenShowsConsole();
  }
}

TEST_P(FrameWriterTest, DifferencesKeepTheScreenRight) {
  std::mt19937 random(20240611);
  for (const TerminalSize size : {TerminalSize{25, 80}, TerminalSize{31, 97}}) {
    UseTerminal(size.rows, size.columns);
    console_ = TypicalScreen();
    Render();
    for (int round = 0; round < 150; ++round) {
      const int changes = static_cast<int>(random() % 40);
      for (int change = 0; change < changes; ++change) {
        Cell& cell = console_.cells[random() % console_.cells.size()];
        cell = Cell{static_cast<std::uint8_t>(random() % 256),
                    static_cast<std::uint8_t>(random() % 128)};
      }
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
      if (HasFailure()) return;
    }
  }
}

TEST_P(FrameWriterTest, FadeOutAndInKeepsTheScreenRight) {
  console_ = TypicalScreen();
  Render();
  for (int level = 63; level >= 0; --level) {
    SetFadeLevel(level);
    Render();
    ExpectScreenShowsConsole();
  }
  for (int level = 0; level <= 63; level += 3) {
    SetFadeLevel(level);
    Render();
    ExpectScreenShowsConsole();
  }
}

TEST_P(FrameWriterTest, ScreenIsCentredAndAResizeRedrawsIt) {
  console_ = PatternScreen();
  UseTerminal(30, 100);
  EXPECT_EQ(writer_.OriginRow(), 2);
  EXPECT_EQ(writer_.OriginColumn(), 10);
  Render();
  ExpectScreenShowsConsole();
  for (const VTermPos margin :
       {VTermPos{0, 0}, VTermPos{1, 50}, VTermPos{27, 50}, VTermPos{15, 9}, VTermPos{15, 90}}) {
    const VirtualScreen::ShownCell cell = screen_.At(margin.row, margin.col);
    EXPECT_EQ(cell.character, 0u) << margin.row << "," << margin.col;
    EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&cell.background)) << margin.row << "," << margin.col;
  }

  UseTerminal(41, 121);
  const std::string out = Render();
  EXPECT_NE(out.find("\x1b[2J"), std::string::npos);
  EXPECT_EQ(writer_.OriginRow(), 8);
  EXPECT_EQ(writer_.OriginColumn(), 20);
  ExpectScreenShowsConsole();
  EXPECT_EQ(screen_.At(2, 10).character, 0u) << "the old screen was left behind";
}

// Every byte below 0x20 that the writer sends must belong to its own controls: ESC starting a
// CSI or OSC sequence, BEL ending an OSC, and CR, LF, BS as cursor moves.
void ExpectOnlyOwnControls(std::string_view out) {
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto byte = static_cast<unsigned char>(out[i]);
    if (byte >= 0x20 || byte == '\r' || byte == '\n' || byte == '\b') continue;
    ASSERT_EQ(byte, 0x1B) << "raw control byte " << int{byte} << " at " << i;
    ASSERT_LT(i + 1, out.size());
    if (out[i + 1] == '[') {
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
      const std::size_t end = out.find('\a', i);
      ASSERT_NE(end, std::string_view::npos);
      for (std::size_t inside = i + 2; inside < end; ++inside)
        ASSERT_GE(static_cast<unsigned char>(out[inside]), 0x20);
      i = end;
    }
  }
}

TEST_P(FrameWriterTest, ControlBytesInCellsAreShownAsTheirGlyphs) {
  console_.cells.fill(Cell{0x1B, Attribute(15, 1)});
  for (int byte = 0; byte < 32; ++byte)
    console_.At(byte + 1, 3) = Cell{static_cast<std::uint8_t>(byte), Attribute(14, 0)};
  console_.At(40, 3) = Cell{0x7F, Attribute(14, 0)};
  std::string out = Render();
  ExpectOnlyOwnControls(out);
  ExpectScreenShowsConsole();
  EXPECT_EQ(screen_.At(0, 0).character, U'\u2190');

  for (int byte = 0; byte < 32; ++byte)
    console_.At(byte + 41, 7) = Cell{static_cast<std::uint8_t>(byte), Attribute(12, 2)};
  out = Render();
  ExpectOnlyOwnControls(out);
  ExpectScreenShowsConsole();
}

TEST_P(FrameWriterTest, CursorIsShownInItsCellsColourOrHidden) {
  console_.cells.fill(Cell{' ', Attribute(7, 0)});
  console_.At(10, 5) = Cell{'x', Attribute(14, 1)};
  console_.At(1, 20) = Cell{0xDB, Attribute(0, 0)};
  struct Step {
    int column;
    int row;
    bool shown;
    Rgb colour;
  };
  const Rgb yellow{0xFF, 0xFF, 0x55};
  const Rgb grey{0xAA, 0xAA, 0xAA};
  for (const Step& step :
       {Step{10, 5, true, yellow}, Step{1, 20, false, {}}, Step{30, 1, true, grey},
        Step{10, 5, true, yellow}, Step{1, 20, false, {}}, Step{80, 25, true, grey}}) {
    console_.cursorColumn = step.column;
    console_.cursorRow = step.row;
    Render();
    ExpectScreenShowsConsole();
    EXPECT_EQ(screen_.CursorVisible(), step.shown) << step.column << "," << step.row;
    if (!step.shown) continue;
    const Rgb sent = GetParam() == ColourDepth::kPalette256
                         ? PaletteIndexColour(NearestPaletteIndex(step.colour))
                         : step.colour;
    char expected[8];
    std::snprintf(expected, sizeof expected, "#%02x%02x%02x", sent.red, sent.green, sent.blue);
    EXPECT_EQ(screen_.CursorColour(), expected) << step.column << "," << step.row;
  }
}

INSTANTIATE_TEST_SUITE_P(Depths, FrameWriterTest,
                         ::testing::Values(ColourDepth::kTrueColour, ColourDepth::kPalette256),
                         [](const ::testing::TestParamInfo<ColourDepth>& depth) {
                           return depth.param == ColourDepth::kTrueColour ? "TrueColour"
                                                                          : "Palette256";
                         });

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

TEST_F(FrameWriterBytes, CellsThatLookAlikeAreNotSentAgain) {
  console_.At(5, 2) = Cell{'h', Attribute(4, 4)};  // hidden text
  (void)Render();
  console_.At(1, 1) = Cell{' ', Attribute(12, 0)};   // a blank's foreground shows nowhere
  console_.At(70, 1) = Cell{0x00, Attribute(7, 0)};  // NUL and no-break space show as blanks
  console_.At(71, 1) = Cell{0xFF, Attribute(9, 0)};
  console_.At(5, 2) = Cell{'w', Attribute(4, 4)};
  console_.At(6, 2) = Cell{'q', Attribute(0, 0)};
  EXPECT_EQ(Render(), "");
}

TEST_F(FrameWriterBytes, OneColourChangeIsOneSequenceForBothColours) {
  console_.cells.fill(Cell{'#', Attribute(14, 1)});
  const std::string out = Render();
  EXPECT_NE(out.find("\x1b[38;2;255;255;85;48;2;0;0;170m"), std::string::npos);
  EXPECT_EQ(out.find("\x1b[38"), out.rfind("\x1b[38"));
  EXPECT_EQ(out.find("\x1b[48"), std::string::npos);
}

// The UTF-8 bytes of the glyphs whose look changed between two frames: the measure of how much
// a terminal had to be told.
double ChangedGlyphBytes(const ConsoleModel& before, const ScreenPalette& beforePalette,
                         const ConsoleModel& after, const ScreenPalette& afterPalette) {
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

  SetFadeLevel(60);
  const double fadeBytes = static_cast<double>(Render().size());
  EXPECT_LE(fadeBytes / ChangedGlyphBytes(before, beforePalette, console_, ScreenColours(Dac())),
            2.0);

  ResetDac();
  (void)Render();
  before = console_;
  beforePalette = ScreenColours(Dac());
  // The menu's highlight bar moves down one entry.
  for (const auto& [row, attribute] :
       {std::pair{9, Attribute(14, 1)}, std::pair{10, Attribute(1, 7)}}) {
    for (int column = 21; column <= 59; ++column) console_.At(column, row).attribute = attribute;
  }
  const double moveBytes = static_cast<double>(Render().size());
  EXPECT_LE(moveBytes / ChangedGlyphBytes(before, beforePalette, console_, beforePalette), 3.0);
}

TEST(NearestPaletteIndex, KnownColours) {
  struct Case {
    Rgb colour;
    int index;
  };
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
  const auto distance = [](Rgb a, Rgb b) {
    return (a.red - b.red) * (a.red - b.red) + (a.green - b.green) * (a.green - b.green) +
           (a.blue - b.blue) * (a.blue - b.blue);
  };
  for (int i = 0; i < 2000; ++i) {
    const Rgb colour{static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
                     static_cast<std::uint8_t>(random())};
    const int chosen = distance(colour, PaletteIndexColour(NearestPaletteIndex(colour)));
    for (int index = 16; index < 256; ++index)
      ASSERT_LE(chosen, distance(colour, PaletteIndexColour(index))) << index;
  }
}

TEST(ColourDepthFor, OnlyAnnouncedTrueColourGetsIt) {
  EXPECT_EQ(ColourDepthFor("truecolor"), ColourDepth::kTrueColour);
  EXPECT_EQ(ColourDepthFor("24bit"), ColourDepth::kTrueColour);
  for (const char* value : {static_cast<const char*>(nullptr), "", "yes", "256"}) {
    EXPECT_EQ(ColourDepthFor(value), ColourDepth::kPalette256) << (value ? value : "unset");
  }
}

TEST(SizeNotice, NamesBothSizesWithinTheTerminal) {
  const std::string fullText = "vexlor needs a terminal of at least 80 x 25; this one is ";
  for (const TerminalSize size :
       {TerminalSize{20, 70}, TerminalSize{25, 79}, TerminalSize{24, 80}, TerminalSize{6, 24}}) {
    FrameWriter writer(ColourDepth::kTrueColour);
    writer.SetTerminalSize(size);
    ASSERT_FALSE(writer.ScreenFits());
    VirtualScreen screen(size.rows, size.columns);
    std::string out;
    writer.AppendSizeNotice(out);
    screen.Feed(out);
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
  screen.Resize(25, 80);
  writer.SetTerminalSize(TerminalSize{25, 80});
  ConsoleModel console = TypicalScreen();
  out.clear();
  writer.AppendFrame(console, ScreenColours(Dac()), out);
  screen.Feed(out);
  EXPECT_FALSE(screen.Contains("enlarge"));
  EXPECT_NE(screen.RowText(7).find("Menu entry of the issue"), std::string::npos);
}

}  // namespace
}  // namespace vexlor

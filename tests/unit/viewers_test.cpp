// The page viewer and the article viewer, run on the script host: each key's effect is read off
// the screen at the next key read.

#include <cstdio>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "headless/script_host.h"
#include "magazine/display/article_viewer.h"
#include "magazine/display/page_viewer.h"
#include "testing/test_support.h"

namespace vexlor {
namespace {

using testing::RowText;

std::string NumberedLine(int number) {
  char text[24];
  std::snprintf(text, sizeof text, "line %04d", number);
  return text;
}

void WriteNumberedFile(int lines) {
  std::string text;
  for (int line = 1; line <= lines; ++line) text += NumberedLine(line) + "\r\n";
  testing::WriteFile("text", text);
}

// The number of the file line on the row, or 0 for a row without one.
int LineOnRow(const ConsoleModel& console, int row) {
  int number = 0;
  return std::sscanf(RowText(console, row).c_str(), "line %d", &number) == 1 ? number : 0;
}

void RunPages() { ViewPages("text", FileTag::kOther); }
void RunArticle() { ViewArticle("text", FileTag::kOther, "an author", "a title"); }

// Presses the scan codes one after another, then leaves; returns the screens at the reads of
// the keys' first bytes: the first page, then the page after each key.
std::vector<ConsoleModel> ScreensAfter(ProgramEntry viewer, const std::vector<KeyCode>& scanCodes) {
  ScriptHost host;
  for (const KeyCode scanCode : scanCodes) host.Press(scanCode);
  host.Type("q");
  EXPECT_EQ(host.Run(viewer).status, 0);
  std::vector<ConsoleModel> screens;
  for (std::size_t read = 0; read < host.KeyReads().size(); read += 2)
    screens.push_back(host.KeyReads()[read].console);
  return screens;
}

struct OffsetCase {
  std::string_view name;
  int lines;
  std::vector<KeyCode> keys;
  std::vector<int>
      topOffsets;  // shown, from the first page on: the first page, then after each key
};

TEST(PageViewer, MovesByTheOffsetRules) {
  const OffsetCase cases[] = {
      {"24 lines: nothing moves",
       24,
       {kScanDown, kScanRight, kScanPageDown, kScanEnd, kScanHome},
       {0, 0, 0, 0, 0, 0}},
      {"25 lines: one step",
       25,
       {kScanDown, kScanDown, kScanUp, kScanPageDown, kScanPageUp, kScanPageDown, kScanHome},
       {0, 1, 1, 0, 1, 0, 1, 0}},
      {"100 lines: pages down",
       100,
       {kScanPageDown, kScanPageDown, kScanPageDown, kScanPageDown, kScanPageDown, kScanEnd},
       {0, 24, 48, 72, 76, 76, 76}},
      {"100 lines: pages up",
       100,
       {kScanEnd, kScanPageUp, kScanPageUp, kScanPageUp, kScanPageUp, kScanPageUp, kScanUp},
       {0, 76, 52, 28, 4, 0, 0, 0}},
      {"100 lines: lines",
       100,
       {kScanDown, kScanRight, kScanLeft, kScanUp, kScanUp},
       {0, 1, 2, 1, 0, 0}},
      // Up stops at the top: the Ups past it leave nothing for Down to make up.
      {"100 lines: up, up, down", 100, {kScanUp, kScanUp, kScanDown}, {0, 0, 0, 1}},
      {"fewer lines than a page",
       10,
       {kScanEnd, kScanDown, kScanUp, kScanPageDown},
       {0, 0, 0, 0, 0}},
      {"empty file", 0, {kScanDown, kScanEnd, kScanHome}, {0, 0, 0, 0}},
  };
  for (const OffsetCase& c : cases) {
    testing::WorkingFolder directory;
    WriteNumberedFile(c.lines);
    const std::vector<ConsoleModel> screens = ScreensAfter(RunPages, c.keys);
    ASSERT_EQ(screens.size(), c.topOffsets.size()) << c.name;
    for (std::size_t i = 0; i < screens.size(); ++i) {
      const int top = c.topOffsets[i];
      for (int row = 1; row <= 24; ++row) {
        const int expected = top + row <= c.lines ? top + row : 0;
        ASSERT_EQ(LineOnRow(screens[i], row), expected)
            << c.name << ", screen " << i << ", row " << row;
      }
      EXPECT_EQ(RowText(screens[i], 25), std::string(80, ' ')) << c.name;
    }
  }
}

// Any drawing of the rows would show: the last text row holds a line that fills all 80 columns,
// so that each drawing scrolls the whole screen (the article's header with it), and every line
// above it is longer than the one before, so that a row written over a longer one keeps its tail.
TEST(Viewers, IgnoredKeysDoNotRedraw) {
  struct Case {
    std::string_view name;
    ProgramEntry viewer;
    int rows;
  };
  const Case cases[] = {{"page viewer", RunPages, 24}, {"article viewer", RunArticle, 17}};
  // Plain letters that are scan codes of moving keys, keys of no meaning, and extended keys whose
  // scan codes are none of the eight moving keys, those equal to the leave keys' bytes included.
  constexpr std::string_view kPlainKeys = "PMHKIOGx 1";
  const KeyCode extendedKeys[] = {kScanF1, 68,        kScanInsert, kScanDelete, 'q',
                                  'x',     kKeyEnter, kKeyEscape,  1,           255};
  for (const Case& c : cases) {
    testing::WorkingFolder directory;
    std::string text;
    for (int line = 1; line < c.rows; ++line) {
      const std::string number = NumberedLine(line);
      text += number + std::string(static_cast<std::size_t>(2 * line), '.') + "\r\n";
    }
    text += std::string(80, '#') + "\r\n";
    for (int line = c.rows + 1; line <= 40; ++line) text += NumberedLine(line) + "\r\n";
    testing::WriteFile("text", text);
    ScriptHost host;
    host.Type(kPlainKeys);
    for (const KeyCode scanCode : extendedKeys) host.Press(scanCode);
    host.Press(kScanDown).Type("q");
    ASSERT_EQ(host.Run(c.viewer).status, 0) << c.name;
    const auto& reads = host.KeyReads();
    const std::size_t ignoredReads = kPlainKeys.size() + 2 * std::size(extendedKeys);
    // Down's two bytes, then q.
    ASSERT_EQ(reads.size(), 1 + ignoredReads + 2) << c.name;
    for (std::size_t read = 1; read <= ignoredReads + 1; ++read)
      ASSERT_EQ(reads[read].console.cells, reads[0].console.cells) << c.name << ", read " << read;
    // A moving key redraws, which this screen shows.
    EXPECT_NE(reads.back().console.cells, reads[0].console.cells) << c.name;
  }
}

// A viewer opens the file its caller names, and its report names the file by the caller's tag.
TEST(Viewers, AMissingFileIsReportedWithTheCallersTag) {
  struct Case {
    std::string_view name;
    ProgramEntry viewer;
  };
  const Case cases[] = {
      {"page viewer", [] { ViewPages("missing", FileTag{0x0002}); }},
      {"article viewer", [] { ViewArticle("missing", FileTag{0x0002}, "an author", "a title"); }},
  };
  for (const Case& c : cases) {
    testing::WorkingFolder directory;
    ScriptHost host;
    const ProgramExit outcome = host.Run(c.viewer);
    EXPECT_EQ(outcome.status, 2) << c.name;
    EXPECT_EQ(outcome.report, "Runtime error 002 at 0002:0001.\r\n") << c.name;
  }
}

TEST(PageViewer, EveryLeaveKeyLeavesWithTheScreenClearedAndThePaletteBlack) {
  for (const std::string_view key : {"q", "Q", "\x1B", "\r"}) {
    testing::WorkingFolder directory;
    WriteNumberedFile(30);
    ScriptHost host;
    host.Type(key);
    ASSERT_EQ(host.Run(RunPages).status, 0);
    for (const Cell& cell : Console().cells) ASSERT_EQ(cell.character, ' ');
    for (int entry = 0; entry < 64; ++entry) ASSERT_EQ(Dac().entries[entry], DacColour{}) << entry;
    EXPECT_EQ(host.KeyReads().size(), 1u);
  }
}

TEST(PageViewer, RowsAreNotClearedBeforeTheyAreWritten) {
  testing::WorkingFolder directory;
  std::string text = testing::DosLines(
      {"a long first line here", "short", "@X1Ecoloured", std::string(80, '#'), "next"});
  for (int line = 6; line <= 30; ++line) text += NumberedLine(line) + "\r\n";
  testing::WriteFile("text", text);
  ScriptHost host;
  host.Press(kScanDown).Type("q");
  ASSERT_EQ(host.Run(RunPages).status, 0);
  const ConsoleModel& first = host.KeyReads()[0].console;
  EXPECT_EQ(first.At(1, 3), (Cell{'c', 0x1E}));
  // A line that fills column 80 moves the cursor on by itself; the next row is placed anew.
  EXPECT_EQ(RowText(first, 4), std::string(80, '#'));
  EXPECT_EQ(RowText(first, 5, 1, 4), "next");
  // After Down, row 1 shows "short" over the tail of the longer line.
  EXPECT_EQ(RowText(host.KeyReads()[2].console, 1, 1, 22), "shortg first line here");
}

TEST(PageViewer, AFullLineOnRowTwentyFourScrollsTheScreen) {
  testing::WorkingFolder directory;
  std::string text;
  for (int line = 1; line <= 23; ++line) text += NumberedLine(line) + "\r\n";
  text += std::string(80, '#') + "\r\n";
  testing::WriteFile("text", text);
  ScriptHost host;
  host.Type("q");
  ASSERT_EQ(host.Run(RunPages).status, 0);
  const ConsoleModel& shown = host.KeyReads()[0].console;
  EXPECT_EQ(LineOnRow(shown, 1), 2);
  EXPECT_EQ(RowText(shown, 23), std::string(80, '#'));
  EXPECT_EQ(RowText(shown, 24), std::string(80, ' '));
}

TEST(ArticleViewer, MovesPositionAndOffsetByTheRules) {
  struct ArticleCase {
    OffsetCase offsets;
    std::vector<std::string> positionLines;  // row 5 from column 13
  };
  const ArticleCase cases[] = {
      {{"17 lines", 17, {kScanDown, kScanRight, kScanPageDown, kScanEnd}, {0, 0, 0, 0, 0}},
       {"1 of 1 ]", "1 of 1 ]", "1 of 1 ]", "1 of 1 ]", "1 of 1 ]"}},
      {{"18 lines", 18, {kScanDown, kScanDown, kScanUp}, {0, 1, 1, 0}},
       {"1 of 2 ]", "2 of 2 ]", "2 of 2 ]", "1 of 2 ]"}},
      {{"100 lines: pages down",
        100,
        {kScanPageDown, kScanPageDown, kScanPageDown, kScanPageDown, kScanPageDown, kScanPageDown,
         kScanEnd},
        {0, 17, 34, 51, 68, 83, 83, 83}},
       {"1 of 84 ]", "18 of 84 ]", "35 of 84 ]", "52 of 84 ]", "69 of 84 ]", "84 of 84 ]",
        "84 of 84 ]", "84 of 84 ]"}},
      {{"100 lines: pages up",
        100,
        {kScanEnd, kScanPageUp, kScanPageUp, kScanPageUp, kScanPageUp, kScanPageUp, kScanHome,
         kScanUp},
        {0, 83, 66, 49, 32, 15, 0, 0, 0}},
       {"1 of 84 ]", "84 of 84 ]", "67 of 84 ]", "50 of 84 ]", "33 of 84 ]", "16 of 84 ]",
        "1 of 84 ]", "1 of 84 ]", "1 of 84 ]"}},
      {{"100 lines: up, up, down", 100, {kScanUp, kScanUp, kScanDown}, {0, 0, 0, 1}},
       {"1 of 84 ]", "1 of 84 ]", "1 of 84 ]", "2 of 84 ]"}},
      {{"short article", 5, {kScanEnd, kScanUp, kScanDown}, {0, 0, 0, 0}},
       {"1 of 1 ]", "1 of 1 ]", "1 of 1 ]", "1 of 1 ]"}},
      {{"empty article", 0, {kScanDown}, {0, 0}}, {"1 of 1 ]", "1 of 1 ]"}},
  };
  for (const ArticleCase& c : cases) {
    testing::WorkingFolder directory;
    WriteNumberedFile(c.offsets.lines);
    const std::vector<ConsoleModel> screens = ScreensAfter(RunArticle, c.offsets.keys);
    ASSERT_EQ(screens.size(), c.offsets.topOffsets.size()) << c.offsets.name;
    for (std::size_t i = 0; i < screens.size(); ++i) {
      const int top = c.offsets.topOffsets[i];
      for (int row = 8; row <= 24; ++row) {
        const int line = top + row - 7;
        ASSERT_EQ(LineOnRow(screens[i], row), line <= c.offsets.lines ? line : 0)
            << c.offsets.name << ", screen " << i << ", row " << row;
      }
      const std::string& position = c.positionLines[i];
      EXPECT_EQ(RowText(screens[i], 5, 13, 12 + static_cast<int>(position.size())), position)
          << c.offsets.name << ", screen " << i;
    }
  }
}

TEST(ArticleViewer, PositionLineColoursAndShorterNumbers) {
  testing::WorkingFolder directory;
  WriteNumberedFile(100);
  std::vector<KeyCode> keys(9, kScanDown);
  keys.push_back(kScanUp);
  const std::vector<ConsoleModel> screens = ScreensAfter(RunArticle, keys);
  const ConsoleModel& at10 = screens[9];
  EXPECT_EQ(RowText(at10, 5, 11, 26), "[ 10 of 84 ]    ");
  const ConsoleModel& at9 = screens[10];
  EXPECT_EQ(RowText(at9, 5, 11, 26), "[ 9 of 84 ]     ");
  EXPECT_EQ(at9.At(13, 5).attribute, 0x07);
  EXPECT_EQ(at9.At(15, 5).attribute, 0x07);  // " of "
  EXPECT_EQ(at9.At(21, 5), (Cell{']', 0x0F}));
  EXPECT_EQ(at9.At(11, 5), (Cell{'[', 0x0F}));
}

// The box as it must look, cell by cell: every cell not listed is a blank, all on black.
TEST(ArticleViewer, HeaderBoxCellByCell) {
  struct Run {
    int row;
    int firstColumn;
    int lastColumn;
    std::string_view characters;  // one character for the whole run, or one per column
    int foreground;
  };
  constexpr char kH = '\xC4';
  const std::string h(1, kH);
  const Run runs[] = {
      {1, 1, 1, "\xDA", 8},   {1, 2, 4, h, 8},         {1, 5, 13, h, 7},
      {1, 14, 78, h, 15},     {1, 79, 79, "\xBF", 15}, {2, 1, 1, "\xB3", 8},
      {2, 79, 79, "\xB3", 7}, {3, 1, 1, "\xB3", 7},    {3, 3, 9, "Author:", 7},
      {3, 11, 11, "[", 15},   {3, 58, 58, "]", 15},    {3, 79, 79, "\xB3", 7},
      {4, 1, 1, "\xB3", 7},   {4, 3, 8, "Title:", 7},  {4, 11, 11, "[", 15},
      {4, 58, 58, "]", 15},   {4, 79, 79, "\xB3", 7},  {5, 1, 1, "\xB3", 7},
      {5, 3, 8, "Lines:", 7}, {5, 11, 11, "[", 15},    {5, 79, 79, "\xB3", 7},
      {6, 1, 1, "\xB3", 7},   {6, 79, 79, "\xB3", 8},  {7, 1, 1, "\xC0", 15},
      {7, 2, 67, h, 15},      {7, 68, 75, h, 7},       {7, 76, 78, h, 8},
      {7, 79, 79, "\xD9", 8},
  };
  testing::WorkingFolder directory;
  WriteNumberedFile(0);
  ScriptHost host;
  host.Type("q");
  ASSERT_EQ(host.Run([] { ViewArticle("text", FileTag::kOther, "", ""); }).status, 0);
  ConsoleModel expected;
  for (int row = 1; row <= 7; ++row) {
    for (int column = 1; column <= 80; ++column) expected.At(column, row) = Cell{' ', 0};
  }
  for (const Run& run : runs) {
    for (int column = run.firstColumn; column <= run.lastColumn; ++column) {
      const std::size_t i =
          run.characters.size() == 1 ? 0 : static_cast<std::size_t>(column - run.firstColumn);
      expected.At(column, run.row) = Cell{static_cast<std::uint8_t>(run.characters[i]),
                                          static_cast<std::uint8_t>(run.foreground)};
    }
  }
  const ConsoleModel& shown = host.KeyReads()[0].console;
  for (int row = 1; row <= 7; ++row) {
    for (int column = 1; column <= 79; ++column) {
      const Cell want = expected.At(column, row);
      const Cell got = shown.At(column, row);
      if (row == 5 && column >= 13 && column <= 20) continue;  // the position line
      EXPECT_EQ(got.character, want.character) << "row " << row << " column " << column;
      if (want.character != ' ') {
        EXPECT_EQ(got.attribute, want.attribute) << "row " << row << " column " << column;
      } else {
        EXPECT_EQ(BackgroundOf(got.attribute), 0) << "row " << row << " column " << column;
      }
    }
    EXPECT_EQ(shown.At(80, row).character, ' ') << row;
  }
}

TEST(ArticleViewer, AuthorAndTitleArePlainTextAndRowEightStartsWhite) {
  testing::WorkingFolder directory;
  testing::WriteFile("text", testing::DosLines({"first", "second", "@X04third"}));
  ScriptHost host;
  host.Type("q");
  ASSERT_EQ(
      host.Run([] { ViewArticle("text", FileTag::kOther, "@X0Eme", "the @X12 title"); }).status, 0);
  const ConsoleModel& shown = host.KeyReads()[0].console;
  EXPECT_EQ(RowText(shown, 3, 11, 18), "[ @X0Eme");
  EXPECT_EQ(shown.At(13, 3).attribute, 0x07);
  EXPECT_EQ(RowText(shown, 4, 13, 26), "the @X12 title");
  EXPECT_EQ(shown.At(1, 8), (Cell{'f', 0x0F}));
  EXPECT_EQ(shown.At(1, 9), (Cell{'s', 0x07}));
  EXPECT_EQ(shown.At(1, 10), (Cell{'t', 0x04}));
}

}  // namespace
}  // namespace vexlor

/*
 * Checks how text with @X colour codes reaches the screen at three levels: WriteCoded for a bare
 * string, WriteCodedLine for a string with its line break, and ShowScreenFile for a file of such
 * lines. The tests write through free functions and read the cells, cursor and attribute back from
 * the one console that Console() returns. Because that state is shared, the tests that loop over a
 * table of cases call ResetConsole at the start of each round. The failure path, a file that does
 * not exist, arrives as a thrown ProgramExit.
 */
#include "magazine/display/coded_text.h"

#include <gtest/gtest.h>

#include "machine/power.h"
#include "machine/run_error.h"
#include "testing/test_support.h"

namespace vexlor {
namespace {

using testing::RowText;

// The console lives outside the fixture, so the tests count on PowerOn for their start: cursor at
// column 1 of row 1, light grey on black.
class CodedTextTest : public ::testing::Test {
 protected:
  void SetUp() override { PowerOn(host_); }
  // The characters and attributes written from column 1 of row 1, up to the cursor.
  static std::vector<Cell> Written() {
    const ConsoleModel& console = Console();
    // Holds only while the text stays short of column 80: a full row wraps the cursor to column 1,
    // and the result would be empty. After "ab" the cursor is at column 3, which yields the two
    // cells of columns 1 and 2.
    return {console.cells.begin(), console.cells.begin() + (console.cursorColumn - 1)};
  }
  testing::QuietHost host_;
};

struct CodedCase {
  std::string_view name;
  std::string_view text;
  std::vector<Cell> cells;  // from a start in yellow (14) on blue (1)
};

// An attribute holds the background in its high hex digit and the foreground in its low one. The
// two digits of a code count separately: in @X8C the 8 is dropped, so blue stays, and the C is
// taken, giving 0x1C; in @X2a the 2 is taken and yellow stays, giving 0x2E.
TEST_F(CodedTextTest, ActsOnColourCodes) {
  constexpr std::uint8_t kStart = 0x1E;
  const CodedCase cases[] = {
      {"empty text", "", {}},
      {"no codes keeps the caller's colours", "ab", {{'a', kStart}, {'b', kStart}}},
      {"background and foreground", "@X4Ax", {{'x', 0x4A}}},
      {"capital hex digits", "@X0Fa@X09b", {{'a', 0x0F}, {'b', 0x09}}},
      {"text ending with a complete code", "@X0F[@X07", {{'[', 0x0F}}},
      {"background 8 or 9 is no background", "@X8Cx@X9Dy", {{'x', 0x1C}, {'y', 0x1D}}},
      {"a small letter is no foreground", "@X2ax", {{'x', 0x2E}}},
      {"both characters out of range", "@Xzzx", {{'x', kStart}}},
      {"@ not followed by X", "@xyz", {{'@', kStart}, {'x', kStart}, {'y', kStart}, {'z', kStart}}},
      {"the character after @ is not looked at again",
       "@@X12",
       {{'@', kStart}, {'@', kStart}, {'X', kStart}, {'1', kStart}, {'2', kStart}}},
      {"@ then a last character", "a@b", {{'a', kStart}, {'@', kStart}, {'b', kStart}}},
      {"a lone @ at the end", "a@", {{'a', kStart}, {'@', kStart}}},
      {"cut after @X", "a@X", {{'a', kStart}}},
      {"cut after the background", "a@X3", {{'a', kStart}}},
  };
  for (const CodedCase& c : cases) {
    ResetConsole();
    // Needed in every round, since WriteCoded leaves 0x07 behind even for an empty text.
    SetForeground(14);
    SetBackground(1);
    WriteCoded(c.text);
    EXPECT_EQ(Written(), c.cells) << c.name;
    EXPECT_EQ(Console().attribute, 0x07) << c.name;
    EXPECT_EQ(Console().cursorRow, 1) << c.name;
  }
}

TEST_F(CodedTextTest, CodedLineEndsWithALineBreakInLightGreyOnBlack) {
  // From row 24 the break steps down to row 25 without a scroll, so the h is still where it was
  // written.
  MoveCursor(10, 24);
  WriteCodedLine("@X1Fhi");
  EXPECT_EQ(Console().cursorRow, 25);
  EXPECT_EQ(Console().cursorColumn, 1);
  EXPECT_EQ(Console().At(10, 24), (Cell{'h', 0x1F}));
}

// The colours are set back before the line break: a break on the last row scrolls in a row of
// blanks in light grey on black, whatever the caller's colours and the text's codes were.
TEST_F(CodedTextTest, TheLineBreakTakesNoneOfTheLinesColours) {
  struct Case {
    std::string_view text;
    Cell written;  // the first character, on row 24 after the scroll
  };
  // "plain" has no code and keeps the caller's yellow on red, 0x4E. The empty text writes no cell,
  // so the blank that ResetConsole left on row 25 moves up.
  const Case cases[] = {{"@X1Fhi", {'h', 0x1F}}, {"plain", {'p', 0x4E}}, {"", {' ', 0x07}}};
  for (const Case& c : cases) {
    ResetConsole();
    SetForeground(14);
    SetBackground(4);
    MoveCursor(1, 25);
    WriteCodedLine(c.text);
    EXPECT_EQ(Console().cursorRow, 25) << c.text;
    EXPECT_EQ(Console().cursorColumn, 1) << c.text;
    EXPECT_EQ(Console().At(1, 24), c.written) << c.text;
    for (int column = 1; column <= kScreenColumns; ++column)
      ASSERT_EQ(Console().At(column, 25), (Cell{' ', 0x07})) << c.text << ", column " << column;
  }
}

class ScreenFileTest : public CodedTextTest {
 protected:
  testing::WorkingFolder directory_;
};

TEST_F(ScreenFileTest, WritesEveryLineStartingInTheCallersColours) {
  testing::WriteFile("screen", testing::DosLines({"first", "@X02second", "third"}) + "\x1A");
  SetForeground(12);
  ShowScreenFile("screen", FileTag::kOther);
  EXPECT_EQ(Console().At(1, 1), (Cell{'f', 0x0C}));
  EXPECT_EQ(Console().At(1, 2), (Cell{'s', 0x02}));
  // Only the first line gets the caller's colour 12. The break after each line sets 0x07, so a
  // later line without a code starts in light grey.
  EXPECT_EQ(Console().At(1, 3), (Cell{'t', 0x07}));
  EXPECT_EQ(Console().cursorRow, 4);
}

TEST_F(ScreenFileTest, ScreenHeightsAndFullRows) {
  struct Case {
    std::string_view name;
    int lines;
    std::string line;
    std::string_view rowOneStarts;
    int cursorRow;
  };
  // Every line is followed by a break, the last one too: 24 lines leave the cursor on the empty
  // row 25, while the break after a 25th scrolls, and the second line, "x", becomes row 1.
  const Case cases[] = {
      {"24 lines fit", 24, "row", "row", 25},
      {"a 25th line scrolls the first away", 25, "row", "x  ", 25},
  };
  for (const Case& c : cases) {
    ResetConsole();
    std::string text;
    for (int i = 0; i < c.lines; ++i) text += (i == 0 ? c.line : std::string("x")) + "\r\n";
    testing::WriteFile("screen", text);
    ShowScreenFile("screen", FileTag::kOther);
    EXPECT_EQ(RowText(Console(), 1, 1, 3), c.rowOneStarts) << c.name;
    EXPECT_EQ(Console().cursorRow, c.cursorRow) << c.name;
  }
  // A line that fills all 80 columns is followed by an empty row.
  ResetConsole();
  // The 80th character already wraps the cursor to row 2, and the line's own break then moves it
  // on to row 3.
  testing::WriteFile("screen", testing::DosLines({std::string(80, '#'), "next"}));
  ShowScreenFile("screen", FileTag::kOther);
  EXPECT_EQ(RowText(Console(), 2, 1, 4), "    ");
  EXPECT_EQ(RowText(Console(), 3, 1, 4), "next");
}

// The report names the file by the tag its caller gave.
TEST_F(ScreenFileTest, EmptyFileWritesNothingAndMissingFileIsError2) {
  testing::WriteFile("empty", "");
  ShowScreenFile("empty", FileTag::kOther);
  EXPECT_EQ(Console().cursorRow, 1);
  try {
    // The tag 0x0002 comes back as the first half of the address in the report.
    ShowScreenFile("missing", FileTag{0x0002});
    ADD_FAILURE() << "no error";
  } catch (const ProgramExit& exit) {
    EXPECT_EQ(exit.status, 2);
    EXPECT_EQ(exit.report, "Runtime error 002 at 0002:0001.\r\n");
  }
}

}  // namespace
}  // namespace vexlor

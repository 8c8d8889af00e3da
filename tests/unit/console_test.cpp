/*
 * Checks the text console and the keyboard buffer beneath the reader: where a character lands, in
 * which attribute, how the cursor wraps and scrolls, and in what form keys come out. The tests act
 * through free functions on state outside the fixture, which SetUp prepares with PowerOn and which
 * the table-driven tests reset before each case. Console and keyboard meet in the break request,
 * which both writing and key reading must notice and turn into a thrown ProgramExit.
 */
#include "machine/console.h"

#include <gtest/gtest.h>

#include "machine/host.h"
#include "machine/keyboard.h"
#include "machine/power.h"
#include "machine/run_error.h"
#include "testing/test_support.h"

namespace vexlor {
namespace {

using testing::RowText;

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override { PowerOn(host_); }
  testing::QuietHost host_;
};

TEST_F(ConsoleTest, WritesInTheCurrentColoursAndMovesOn) {
  SetForeground(14);
  SetBackground(1);
  MoveCursor(5, 3);
  WriteText("ab");
  EXPECT_EQ(Console().At(5, 3), (Cell{'a', 0x1E}));
  EXPECT_EQ(Console().At(6, 3), (Cell{'b', 0x1E}));
  EXPECT_EQ(Console().cursorColumn, 7);
  WriteInteger(-407);
  WriteInteger(0);
  // The number follows the text without padding: -407 fills columns 7 to 10, 0 fills column 11,
  // and column 12 is still blank.
  EXPECT_EQ(RowText(Console(), 3, 5, 12), "ab-4070 ");
}

// The foreground keeps its low four bits, 0x8F to 0xF, and the background its low three, 0x0E to
// 6. Together they give 0x6F, with the top bit, blink, clear.
TEST_F(ConsoleTest, ColourSettersKeepTheirRangesAndBlinkOff) {
  SetForeground(0x8F);
  SetBackground(0x0E);
  EXPECT_EQ(Console().attribute, 0x6F);
}

TEST_F(ConsoleTest, MoveCursorIgnoresPlacesOffTheScreen) {
  MoveCursor(10, 10);
  // Each pair lies one step beyond one edge. The move is dropped whole, not clamped: for column 0,
  // row 5 the valid row is not taken either.
  for (const auto& [column, row] : {std::pair{0, 5}, {81, 5}, {5, 0}, {5, 26}}) {
    MoveCursor(column, row);
    EXPECT_EQ(Console().cursorColumn, 10);
    EXPECT_EQ(Console().cursorRow, 10);
  }
}

TEST_F(ConsoleTest, ColumnEightyWrapsAtOnceAndRowTwentyFiveScrolls) {
  MoveCursor(80, 24);
  WriteChar('x');
  EXPECT_EQ(Console().cursorColumn, 1);
  EXPECT_EQ(Console().cursorRow, 25);
  MoveCursor(1, 1);
  WriteText("top");
  MoveCursor(80, 25);
  SetBackground(4);
  // Filling the last cell scrolls at once, without waiting for another character. The new row
  // takes the background just set, 4, with the foreground still 7, hence 0x47.
  WriteChar('y');
  // The screen moved up one row: 'x' is now on row 23, 'y' on row 24, and row 25 is new blanks
  // in the current colours.
  EXPECT_EQ(Console().At(80, 23).character, 'x');
  EXPECT_EQ(Console().At(80, 24).character, 'y');
  EXPECT_EQ(Console().At(1, 25), (Cell{' ', 0x47}));
  EXPECT_EQ(Console().At(80, 25), (Cell{' ', 0x47}));
  EXPECT_EQ(Console().cursorRow, 25);
  EXPECT_EQ(Console().cursorColumn, 1);
  EXPECT_NE(RowText(Console(), 1, 1, 3), "top");
}

TEST_F(ConsoleTest, ControlBytesAreActedOnAndNotShown) {
  struct Case {
    std::string_view name;
    std::string_view bytes;
    int column;
    int row;
  };
  const Case cases[] = {
      {"backspace", "abc\b", 3, 5},
      {"backspace stops at column 1", "\b\b", 1, 5},
      {"carriage return", "abc\r", 1, 5},
      {"line feed keeps the column", "abc\n", 4, 6},
      {"bell", "a\a", 2, 5},
  };
  for (const Case& c : cases) {
    ResetConsole();
    MoveCursor(1, 5);
    WriteText(c.bytes);
    EXPECT_EQ(Console().cursorColumn, c.column) << c.name;
    EXPECT_EQ(Console().cursorRow, c.row) << c.name;
    // Backspace moves the cursor but erases nothing, so the c of "abc\b" may still be on screen;
    // what must not appear is a glyph for the control byte itself.
    for (int column = 1; column <= 4; ++column) {
      const std::uint8_t shown = Console().At(column, 5).character;
      EXPECT_TRUE(shown == ' ' || (shown >= 'a' && shown <= 'c')) << c.name;
    }
  }
  // The count runs over all the cases, so this also shows that a backspace held at column 1 does
  // not beep.
  EXPECT_EQ(host_.beeps, 1);
}

TEST_F(ConsoleTest, EveryOtherByteIsShownAsItsGlyph) {
  for (int byte = 0; byte < 256; ++byte) {
    // BEL, BS, LF and CR are the four bytes the console acts on.
    if (byte == 7 || byte == 8 || byte == 10 || byte == 13) continue;
    MoveCursor(1, 1);
    WriteChar(static_cast<char>(byte));
    EXPECT_EQ(Console().At(1, 1).character, byte);
    EXPECT_EQ(Console().cursorColumn, 2) << byte;
  }
}

TEST_F(ConsoleTest, LineFeedOnTheLastRowScrolls) {
  MoveCursor(1, 1);
  WriteText("first");
  MoveCursor(1, 25);
  WriteLineBreak();
  EXPECT_EQ(RowText(Console(), 1, 1, 5), "     ");
  EXPECT_EQ(Console().cursorRow, 25);
}

TEST_F(ConsoleTest, ClearScreenFillsWithTheCurrentColours) {
  // Moves the cursor off its start and dirties some cells, so that the checks below can fail.
  WriteText("junk");
  SetForeground(3);
  SetBackground(2);
  ClearScreen();
  for (const Cell& cell : Console().cells) EXPECT_EQ(cell, (Cell{' ', 0x23}));
  EXPECT_EQ(Console().cursorColumn, 1);
  EXPECT_EQ(Console().cursorRow, 1);
}

// The exit comes before the requested action: no z is written and the waiting key is not returned.
// The console shows ^C at the cursor, breaks the line, empties the keyboard buffer and clears the
// request, and the exit carries status 255 with an empty report.
TEST_F(ConsoleTest, BreakIsNoticedAtTheNextWriteOrKeyRead) {
  struct Case {
    std::string_view name;
    void (*act)();
  };
  const Case cases[] = {
      {"write", [] { WriteChar('z'); }},
      {"text", [] { WriteText("zz"); }},
      {"key read", [] { (void)ReadKey(); }},
  };
  for (const Case& c : cases) {
    ResetConsole();
    MoveCursor(1, 3);
    // Black on black would hide the ^C; the check for 0x07 shows that it is drawn in light grey
    // whatever the current colours are.
    SetForeground(0);
    PushKey('a');
    RequestBreak();
    try {
      // Without this failure a call that returned normally would skip the catch block and its
      // checks.
      c.act();
      ADD_FAILURE() << c.name << ": no exit";
    } catch (const ProgramExit& exit) {
      EXPECT_EQ(exit.status, 255) << c.name;
      EXPECT_TRUE(exit.report.empty()) << c.name;
    }
    EXPECT_EQ(RowText(Console(), 3, 1, 3), "^C ") << c.name;
    EXPECT_EQ(Console().At(1, 3).attribute, 0x07) << c.name;
    EXPECT_EQ(Console().cursorRow, 4) << c.name;
    EXPECT_EQ(Console().cursorColumn, 1) << c.name;
    EXPECT_FALSE(KeyPending()) << c.name;
    EXPECT_FALSE(BreakRequested()) << c.name;
  }
}

TEST_F(ConsoleTest, ExtendedKeysArriveAsTwoBytesAndTheBufferHoldsFifteenKeystrokes) {
  EXPECT_TRUE(PushExtendedKey(80));
  EXPECT_TRUE(PushKey('x'));
  EXPECT_EQ(ReadKey(), 0);
  EXPECT_EQ(ReadKey(), 80);
  EXPECT_EQ(ReadKey(), 'x');
  // The limit counts keystrokes, not bytes: a buffer full of extended keys gives back two bytes
  // for each, and a plain key is then refused as well.
  for (int key = 0; key < kKeyboardKeystrokes; ++key) EXPECT_TRUE(PushExtendedKey(72));
  EXPECT_FALSE(PushKey('y'));
  for (int key = 0; key < kKeyboardKeystrokes; ++key) {
    EXPECT_EQ(ReadKey(), 0);
    EXPECT_EQ(ReadKey(), 72);
  }
  EXPECT_FALSE(KeyPending());
  // Refused although the buffer is empty: a 0 byte is what announces an extended key to the caller
  // of ReadKey.
  EXPECT_FALSE(PushKey(0));
}

}  // namespace
}  // namespace vexlor

/*
 * Turns the menu's drum through its entries and checks the rows after the turns, then holds the
 * program's table of contents against the printed copy kept with the test support. Selection,
 * MenuRows and MenuRowsCopy are globals that outlive a test, so each menu test calls InitMenu
 * before its first turn. The contents tests need no such start, as they only read the two tables.
 */
#include "magazine/shell/menu.h"

#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "magazine/shell/contents.h"
#include "testing/magazine_fixture.h"

namespace vexlor {
namespace {

// MenuRows[k] must hold the label of entry ((Selection + k - 9) mod 16) + 1.
void ExpectDrumInvariant() {
  for (int k = 1; k <= 16; ++k) {
    // Slot 8 holds the selected entry: with Selection 8, (8 + 8 - 9 + 32) % 16 + 1 is 8. The 32
    // keeps the dividend positive, since % keeps its sign: Selection 1 and k 1 would leave -7,
    // where 25 gives entry 10.
    const int entry = ((Selection + k - 9 + 32) % 16) + 1;
    ASSERT_EQ(MenuRows[k], ContentsEntryNumber(entry).label) << "row slot " << k;
    ASSERT_EQ(MenuRowsCopy[k], MenuRows[k]) << k;
  }
}

TEST(Menu, TurnsKeepTheDrumInOrder) {
  InitMenu();
  EXPECT_EQ(Selection, 8);
  ExpectDrumInvariant();
  for (int turn = 1; turn <= 16; ++turn) {
    TurnMenuDown();
    // Turn 8 reaches entry 16, turn 9 wraps to 1 and turn 16 is back at 8.
    EXPECT_EQ(Selection, (7 + turn) % 16 + 1);
    ExpectDrumInvariant();
  }
  EXPECT_EQ(Selection, 8);
  for (int turn = 1; turn <= 16; ++turn) {
    TurnMenuUp();
    ExpectDrumInvariant();
  }
  EXPECT_EQ(Selection, 8);
  TurnMenuDown();
  TurnMenuUp();
  EXPECT_EQ(Selection, 8);
  ExpectDrumInvariant();
}

TEST(Menu, SelectionWrapsAtBothEnds) {
  InitMenu();
  while (Selection != 16) TurnMenuDown();
  TurnMenuDown();
  EXPECT_EQ(Selection, 1);
  TurnMenuUp();
  EXPECT_EQ(Selection, 16);
  ExpectDrumInvariant();
}

// Every text of the program's table against the table as the issue prints it.
TEST(Contents, EveryEntryIsThePrintedOne) {
  ASSERT_EQ(std::size(testing::kTableOfContents), Contents.size());
  for (const testing::PrintedEntry& printed : testing::kTableOfContents) {
    const ContentsEntry& entry = ContentsEntryNumber(printed.number);
    EXPECT_EQ(entry.number, printed.number);
    EXPECT_EQ(entry.label.View(), printed.label) << printed.number;
    EXPECT_EQ(entry.description.View(), "@X0F[@X07" + std::string(printed.caption) + "@X0F]@X07")
        << printed.number;
    EXPECT_EQ(entry.action, printed.action) << printed.number;
    EXPECT_EQ(entry.marker.View(), printed.marker) << printed.number;
    EXPECT_EQ(entry.author.View(), printed.author) << printed.number;
    EXPECT_EQ(entry.title.View(), printed.title) << printed.number;
  }
}

// The printed table's own measures, so that a slip in copying it is caught too.
TEST(Contents, ThePrintedTableHasItsMeasures) {
  for (const testing::PrintedEntry& printed : testing::kTableOfContents) {
    EXPECT_EQ(printed.label.size(), 20u) << printed.number;
    EXPECT_EQ(printed.caption.size(), 36u) << printed.number;
  }
  EXPECT_EQ(ContentsEntryNumber(1).description.View(),
            "@X0F[@X07            Introduction            @X0F]@X07");
  // The lengths begin at entry 5, so entry 10 is checked against titleLengths[5], 34 characters.
  const std::size_t titleLengths[] = {33, 25, 22, 29, 32, 34, 15, 20, 35, 33};
  for (int number = 5; number <= 14; ++number)
    EXPECT_EQ(testing::PrintedEntryNumber(number).title.size(), titleLengths[number - 5]) << number;
}

}  // namespace
}  // namespace vexlor

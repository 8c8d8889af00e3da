#include "magazine/shell/menu.h"

#include <gtest/gtest.h>

#include "magazine/shell/contents.h"
#include "testing/test_support.h"

namespace vexlor {
namespace {

// MenuRows[k] must hold the label of entry ((Selection + k - 9) mod 16) + 1.
void ExpectDrumInvariant() {
  for (int k = 1; k <= 16; ++k) {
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

TEST(Contents, TextsHaveTheirExactLengths) {
  for (const ContentsEntry& entry : Contents) {
    EXPECT_EQ(entry.label.Length(), 20u) << entry.number;
    EXPECT_EQ(entry.description.Length(), 54u) << entry.number;
    EXPECT_EQ(entry.description.View().substr(0, 9), "@X0F[@X07") << entry.number;
    EXPECT_EQ(entry.description.View().substr(45), "@X0F]@X07") << entry.number;
    EXPECT_EQ(entry.number, &entry - Contents.data() + 1);
  }
  EXPECT_EQ(Contents[0].description.View(),
            "@X0F[@X07            Introduction            @X0F]@X07");
  EXPECT_EQ(Contents[13].title.View(), "\"fear\" tutorial (see jb-fear.jpg)");
  EXPECT_EQ(Contents[14].description.View().substr(9, 36),
            "           Ansi - \"Velund\"          ");
  const std::size_t titleLengths[] = {33, 25, 22, 29, 32, 34, 15, 20, 35, 33};
  for (int number = 5; number <= 14; ++number) {
    EXPECT_EQ(ContentsEntryNumber(number).title.Length(), titleLengths[number - 5]) << number;
    EXPECT_EQ(ContentsEntryNumber(number).action, EntryAction::kArticle) << number;
  }
  for (const int number : {1, 2, 3, 4, 15})
    EXPECT_EQ(ContentsEntryNumber(number).action, EntryAction::kPages);
  EXPECT_EQ(ContentsEntryNumber(16).action, EntryAction::kQuit);
}

}  // namespace
}  // namespace vexlor

#include "magazine/shell/menu.h"

#include "machine/console.h"
#include "magazine/display/coded_text.h"
#include "magazine/shell/contents.h"

namespace vexlor {
namespace {

constexpr int kHighlightRow = 13;
constexpr int kSelectedSlot = 8;
constexpr int kQuitEntry = 16;

void WriteRow(int slot) {
  MoveCursor(kMenuColumn, kMenuFirstRow - 1 + slot);
  WriteText(MenuRows[static_cast<std::size_t>(slot)]);
}

}  // namespace

int Selection = 0;
MenuLabels MenuRows{};
MenuLabels MenuRowsCopy{};

void InitMenu() {
  Selection = 8;
  for (int k = 1; k <= kMenuRows; ++k) MenuRowsCopy[k] = ContentsEntryNumber(k).label;
  for (int k = 1; k <= kMenuRows; ++k) MenuRows[k] = ContentsEntryNumber(k).label;
}

// The rows above the highlight bar are written on the background in force, which every coloured
// write leaves black.
void DrawMenu() {
  SetForeground(8);
  WriteRow(1);
  SetForeground(7);
  WriteRow(2);
  SetForeground(7);
  WriteRow(3);
  SetForeground(15);
  for (int j = 1; j <= 4; ++j) WriteRow(3 + j);
  MoveCursor(kMenuColumn, kHighlightRow);
  SetForeground(15);
  SetBackground(Selection == kQuitEntry ? 4 : 6);
  WriteText(MenuRows[kSelectedSlot]);
  SetBackground(0);
  SetForeground(15);
  MoveCursor(40, 22);
  WriteCoded(ContentsEntryNumber(Selection).description);
  for (int j = 9; j <= 13; ++j) {
    SetForeground(15);
    WriteRow(j);
  }
  SetForeground(7);
  WriteRow(14);
  SetForeground(7);
  WriteRow(15);
  SetForeground(8);
  WriteRow(16);
}

void TurnMenuDown() {
  Selection = Selection + 1;
  if (Selection >= 17) Selection = 1;
  MenuRows[16] = MenuRowsCopy[1];
  for (int k = 2; k <= kMenuRows; ++k) MenuRows[k - 1] = MenuRowsCopy[k];
  MenuRowsCopy = MenuRows;
}

void TurnMenuUp() {
  Selection = Selection - 1;
  if (Selection == 0) Selection = 16;
  MenuRows[1] = MenuRowsCopy[16];
  for (int k = 2; k <= kMenuRows; ++k) MenuRows[k] = MenuRowsCopy[k - 1];
  MenuRowsCopy = MenuRows;
}

}  // namespace vexlor

#include "magazine/shell/menu.h"

#include <array>

#include "machine/console.h"
#include "magazine/display/coded_text.h"
#include "magazine/display/colours.h"
#include "magazine/shell/contents.h"

namespace vexlor {
namespace {

constexpr int kSelectedSlot = 8;
constexpr int kQuitEntry = 16;
constexpr int kDescriptionColumn = 40;
constexpr int kDescriptionRow = 22;

// One row of the drum: the slot of MenuRows it shows, on row kMenuFirstRow - 1 + slot, and the
// label's colour. The highlight bar's background is the selection's: red for Quit, else brown.
struct DrumRow {
  int slot = 0;
  int foreground = colour::kWhite;
};

// From the top down, in the order drawn; the description follows the highlight bar. Only the bar
// sets a background: every other row is written on the one in force, which every coloured write
// leaves black.
constexpr std::array<DrumRow, kMenuRows> kDrum = {{
    {1, colour::kDarkGrey},
    {2, colour::kLightGrey},
    {3, colour::kLightGrey},
    {4, colour::kWhite},
    {5, colour::kWhite},
    {6, colour::kWhite},
    {7, colour::kWhite},
    {kSelectedSlot, colour::kWhite},
    {9, colour::kWhite},
    {10, colour::kWhite},
    {11, colour::kWhite},
    {12, colour::kWhite},
    {13, colour::kWhite},
    {14, colour::kLightGrey},
    {15, colour::kLightGrey},
    {16, colour::kDarkGrey},
}};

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

void DrawMenu() {
  for (const DrumRow& row : kDrum) {
    SetForeground(row.foreground);
    if (row.slot != kSelectedSlot) {
      WriteRow(row.slot);
      continue;
    }
    SetBackground(Selection == kQuitEntry ? colour::kRed : colour::kBrown);
    WriteRow(row.slot);
    SetBackground(colour::kBlack);
    SetForeground(colour::kWhite);
    MoveCursor(kDescriptionColumn, kDescriptionRow);
    WriteCoded(ContentsEntryNumber(Selection).description);
  }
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

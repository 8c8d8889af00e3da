#pragma once
// The rotating menu: the labels of all sixteen entries on rows 6 to 21, the selected one always
// on the highlight row 13, and its description at column 40 of row 22. Turning moves every
// label one row, the one that leaves one end coming back at the other.

#include <array>

#include "machine/short_text.h"

namespace vexlor {

inline constexpr int kMenuRows = 16;
inline constexpr int kMenuFirstRow = 6;
inline constexpr int kMenuColumn = 9;

using MenuLabels = std::array<Label, kMenuRows + 1>;  // counted from 1; index 0 unused

// The number of the selected entry, 1 to 16.
extern int Selection;
// MenuRows[k] is drawn on row 5 + k; it holds the label of entry ((Selection + k - 9) mod 16) + 1.
extern MenuLabels MenuRows;
// Between turns the same labels as MenuRows; a turn reads the previous order from it.
extern MenuLabels MenuRowsCopy;

// Selection 8; both tables filled with the labels of entries 1 to 16 in order.
void InitMenu();
void DrawMenu();
// Down: the next entry is selected and every label moves one row up.
void TurnMenuDown();
// Up: the previous entry is selected and every label moves one row down.
void TurnMenuUp();

}  // namespace vexlor

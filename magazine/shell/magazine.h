#pragma once
// The program's whole flow: start-up with the intro screen, the main loop with the menu, and the
// shut-down with the end screen.

namespace vexlor {

// Returns after the normal end; every other end leaves through a ProgramExit.
void RunMagazine();

// Hides the cursor in column 1 of the row: a black full block is written there and the cursor
// left on it, so the cursor, which takes its cell's foreground colour, cannot be seen. The
// foreground stays black.
void ParkCursor(int row);

}  // namespace vexlor

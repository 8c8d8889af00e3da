#pragma once
// The page viewer: a text file 24 lines at a time on rows 1 to 24, moved by line and by page. The
// file is opened by name; a failure's report names it by tag.
// Keys: Down/Right and Up/Left one line, Page Down and Page Up a page, End and Home the last and
// the first page; Q, q, Esc and Enter leave.
//
// Expects the palette at full brightness on entry; returns with the file closed, the screen
// cleared and the palette black, for the caller to redraw and fade in.

#include "machine/run_error.h"
#include "machine/short_text.h"

namespace vexlor {

inline constexpr int kPageRows = 24;

void ViewPages(ShortText name, FileTag tag);

}  // namespace vexlor

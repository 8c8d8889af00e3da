#pragma once
// The screen as text, for the page's live region that screen readers read: what a person sees
// written on the screen, not its pictures.

#include <string>

#include "machine/console.h"

namespace vexlor {

// The screen's rows in UTF-8, one line each: a cell whose foreground and background colours are
// the same shows nothing; line graphics, blocks and shades (code page 437's 0xB0-0xDF) are
// blanks; trailing blanks are dropped, and so are blank lines at the top and the bottom and all
// but one of blank lines in a row.
[[nodiscard]] std::string ScreenText(const ConsoleModel& console);

}  // namespace vexlor

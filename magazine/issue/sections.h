#pragma once
// The issue file and the scratch file. The issue file is a text file of sections: a marker line,
// the section's lines, and the end marker line "=End=". To show a section its lines are copied
// into the scratch file, which a display (magazine/display) then opens by its name and tag.
//
// A marker that the file does not hold gives an empty section, and a section that runs to the
// end of the file without "=End=" gives the lines up to that end: the search and the copy stop
// at the end of the file and the program goes on.

#include <string_view>

#include "machine/run_error.h"
#include "machine/short_text.h"

namespace vexlor {

inline constexpr std::string_view kIssueFileName = "vexlor.dat";
inline constexpr std::string_view kScratchFileName = "$$$$$$$$.$$$";
inline constexpr std::string_view kEndMarker = "=End=";
// How a run-time error report names the two files.
inline constexpr FileTag kIssueFileTag{0x0001};
inline constexpr FileTag kScratchFileTag{0x0002};

// Copies the section into the scratch file, flushed, and leaves both files open.
void ExtractSection(ShortText marker);
// The section as a static screen from wherever the cursor stands.
void ShowScreenSection(ShortText marker);
// The section in the page viewer, until the reader leaves it.
void ShowPageSection(ShortText marker);
// The section in the article viewer under the author and title.
void ShowArticleSection(ShortText marker, ShortText author, ShortText title);

}  // namespace vexlor

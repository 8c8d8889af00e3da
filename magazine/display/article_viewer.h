#pragma once
// The article viewer: a text file 17 lines at a time on rows 8 to 24, beneath a header box on
// rows 1 to 7 that names the author and the title and shows the position as "n of total".
// Keys as in the page viewer, with pages of 17 lines. The file is opened by name; a failure's
// report names it by tag.
//
// Expects the palette at full brightness on entry; returns with the file closed, the screen
// cleared and the palette black, for the caller to redraw and fade in.

#include <array>
#include <string>

#include "machine/run_error.h"
#include "machine/short_text.h"

namespace vexlor {

inline constexpr int kArticleRows = 17;
inline constexpr int kArticleFirstRow = 8;
inline constexpr int kHeaderLines = 7;

// The seven coded lines of the header box, as code page 437 bytes.
[[nodiscard]] const std::array<std::string, kHeaderLines>& ArticleHeaderLines();

void ViewArticle(ShortText name, FileTag tag, ShortText author, ShortText title);

}  // namespace vexlor

#pragma once
// The notice a terminal too small for the screen shows instead of it.

#include <string>

namespace vexlor {

// Appends the bytes of a cleared terminal of rows x columns in its default colours, the cursor
// hidden, with the notice centred and its words wrapped to the width (cut to the height).
void AppendSizeNotice(int rows, int columns, std::string& out);

}  // namespace vexlor

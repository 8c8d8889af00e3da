#pragma once
// Colour-coded text. A colour code is four characters: "@X", a background character ("0"-"7"
// set background 0-7, anything else leaves it) and a foreground character ("0"-"9" and the
// capitals "A"-"F" set foreground 0-15, anything else leaves it). A code writes nothing. An "@"
// not followed by a capital "X" is written together with the character after it, which is not
// looked at again. Every writer leaves the colours at light grey (7) on black (0).

#include "machine/run_error.h"
#include "machine/short_text.h"

namespace vexlor {

// Writes the text at the cursor, acting on its colour codes, starting in the current colours.
void WriteCoded(ShortText text);
// WriteCoded, then a line break.
void WriteCodedLine(ShortText text);
// Writes every line of the named text file with WriteCodedLine, from wherever the cursor stands;
// a failure's report names the file by tag.
void ShowScreenFile(ShortText name, FileTag tag);

}  // namespace vexlor

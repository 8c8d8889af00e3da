#pragma once
// What the terminal says of itself, through its type (TERM), COLORTERM and the terminfo entry of
// its type: whether it can place the cursor at all, and the colours to write in.
//
// The colours: 24-bit where COLORTERM says "truecolor" or "24bit", the entry has the RGB or Tc
// capability or some 2^24 colours, or the type's name ends in "-direct"; else the 256-colour
// palette where the entry has 256 colours or more; else the 16 standard colours. The Linux
// console (TERM=linux) gets its own palette set to the screen's colours.
//
// A terminal that cannot place its cursor (no terminfo entry with cursor movement, as TERM=dumb,
// an unknown type or none) cannot show the screen: the reader says so and does not start.

#include <string>

#include "frontends/terminal/terminal_colours.h"

namespace vexlor {

struct TerminfoEntry {
  bool found = false;             // the terminfo database has an entry for the type
  bool cursorAddressing = false;  // the entry has cup
  bool directColour = false;      // the entry has RGB or Tc
  int colours = -1;               // the entry's colors; -1 when it has none
  bool backColourErase = false;   // the entry has bce
};

// The entry of terminal type term, through the terminfo library; not found when term is null or
// empty or the database has no such entry.
[[nodiscard]] TerminfoEntry ReadTerminfo(const char* term);

struct TerminalProfile {
  ColourDepth depth = ColourDepth::kPalette256;
  // Whether the terminal may be asked for a size (the xterm window operation); terminals that
  // do not know it ignore it. Not the Linux console, which has no window.
  bool asksForSize = true;
  // Whether the terminal erases in the pen's background colour (bce).
  bool erasesInPenColour = false;
  // Why the reader cannot run in this terminal, as a sentence for standard error; empty when
  // it can.
  std::string refusal;
};

// term and colorTerm: the variables TERM and COLORTERM, null when unset; entry: term's entry.
[[nodiscard]] TerminalProfile ProfileOf(const char* term, const char* colorTerm,
                                        const TerminfoEntry& entry);

}  // namespace vexlor

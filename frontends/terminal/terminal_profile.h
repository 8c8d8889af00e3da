#pragma once
// What the terminal says of itself, through its type (TERM), COLORTERM, the terminfo entry of
// its type and the locale's codeset: one record of abilities that the drawing code asks. A new
// kind of terminal is a new rule in ProfileOf and a row in its test.
//
// The colours: 24-bit where COLORTERM says "truecolor" or "24bit", the entry has the RGB or Tc
// capability or some 2^24 colours, or the type's name ends in "-direct"; else the 256-colour
// palette where the entry has 256 colours or more; else the 16 standard colours where it has
// any; else none (attributes only). The Linux console (TERM=linux) gets its own palette set to
// the screen's colours.
//
// The characters: UTF-8 where the locale's codeset is UTF-8; else the terminal's line-drawing
// set (acsc, smacs, rmacs) for the box and block characters it has, and the nearest ASCII for
// the rest.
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
  std::string lineDrawingPairs;   // acsc: pairs of a VT100 line-drawing character and the
                                  // character that draws it in the terminal's set
  std::string lineDrawingOn;      // smacs
  std::string lineDrawingOff;     // rmacs
  std::string lineDrawingSetUp;   // enacs
};

// The entry of terminal type term, through the terminfo library; not found when term is null or
// empty or the database has no such entry.
[[nodiscard]] TerminfoEntry ReadTerminfo(const char* term);

// The codeset of the user's locale (LC_ALL, LC_CTYPE, LANG) as the C library names it, such as
// "UTF-8" or "ANSI_X3.4-1968"; the program's own locale is left as it was.
[[nodiscard]] std::string LocaleCodeset();

struct TerminalAbilities {
  ColourDepth colours = ColourDepth::kTrueColour;
  // The Linux console: its 16 palette entries are set to the screen's colours (ESC ] P) and put
  // back at the end (ESC ] R); it knows no cursor colour.
  bool setsConsolePalette = false;
  // Takes OSC 12 and OSC 112 for the cursor's colour.
  bool cursorColour = true;
  // Erases in the pen's background colour (bce).
  bool erasesInPenColour = true;
  // May be asked for a size (the xterm window operation); terminals that do not know it ignore
  // it. Not the Linux console, which has no window.
  bool asksForSize = true;
  // The characters go out as UTF-8; else as the line-drawing set below and ASCII.
  bool utf8 = true;
  std::string lineDrawingPairs;
  std::string lineDrawingOn;
  std::string lineDrawingOff;
  std::string lineDrawingSetUp;
};

struct TerminalProfile {
  TerminalAbilities abilities;
  // Why the reader cannot run in this terminal, as a sentence for standard error; empty when
  // it can.
  std::string refusal;
};

// term and colorTerm: the variables TERM and COLORTERM, null when unset; entry: term's entry;
// codeset: the locale's.
[[nodiscard]] TerminalProfile ProfileOf(const char* term, const char* colorTerm,
                                        const TerminfoEntry& entry, std::string_view codeset);

}  // namespace vexlor

/*
 * Checks how a terminal's name, COLORTERM, terminfo entry and locale codeset turn into a set of
 * abilities or a refusal. The profile tests give ProfileOf hand-built entries in place of ones
 * read from the system. The last test calls ReadTerminfo on the installed database, and so
 * confirms values the hand-built entries assume, such as 8 colours for the Linux console and -1
 * for vt100.
 */
#include "frontends/terminal/terminal_profile.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vexlor {

// GoogleTest finds this by argument-dependent lookup when a comparison of depths fails, so it is
// declared in vexlor and not in the unnamed namespace below.
void PrintTo(ColourDepth depth, std::ostream* out);

namespace {

// Sets found and cursorAddressing so that ProfileOf has no reason to refuse the terminal; a colour
// count of -1 stands for an entry that names none.
TerminfoEntry Entry(int colours, bool directColour = false) {
  TerminfoEntry entry;
  entry.found = true;
  entry.cursorAddressing = true;
  entry.directColour = directColour;
  entry.colours = colours;
  entry.backColourErase = true;
  return entry;
}

struct Row {
  const char* name;
  const char* term;
  const char* colorTerm;
  TerminfoEntry entry;
  ColourDepth colours;
  bool consolePalette = false;
};

// The name, COLORTERM and the entry can each raise the depth: "foot-direct" gets true colour
// although its entry says 256. A count between two depths takes the lower one, so 88 gives the
// 16-colour palette. The Linux console is the exception, where COLORTERM raises nothing.
TEST(TerminalProfile, ColourDepthIsTheMostAnythingSays) {
  const std::vector<Row> rows = {
      {"COLORTERM truecolor", "xterm-256color", "truecolor", Entry(256), ColourDepth::kTrueColour},
      {"COLORTERM 24bit", "xterm-256color", "24bit", Entry(256), ColourDepth::kTrueColour},
      {"the entry's RGB or Tc", "tmux-256color", nullptr, Entry(256, true),
       ColourDepth::kTrueColour},
      {"the entry's 2^24 colours", "xterm-direct", nullptr, Entry(1 << 24, true),
       ColourDepth::kTrueColour},
      {"a -direct name alone", "foot-direct", nullptr, Entry(256), ColourDepth::kTrueColour},
      {"256 colours", "xterm-256color", nullptr, Entry(256), ColourDepth::kPalette256},
      {"COLORTERM that names no depth", "xterm-256color", "yes", Entry(256),
       ColourDepth::kPalette256},
      {"88 colours", "rxvt-88color", nullptr, Entry(88), ColourDepth::kPalette16},
      {"8 colours", "xterm", nullptr, Entry(8), ColourDepth::kPalette16},
      {"no colours named", "vt100", nullptr, Entry(-1), ColourDepth::kNone},
      {"the Linux console", "linux", nullptr, Entry(8), ColourDepth::kPalette16, true},
      {"the Linux console whatever COLORTERM says", "linux", "truecolor", Entry(8),
       ColourDepth::kPalette16, true},
  };
  for (const Row& row : rows) {
    const TerminalProfile profile = ProfileOf(row.term, row.colorTerm, row.entry, "UTF-8");
    EXPECT_EQ(profile.abilities.colours, row.colours) << row.name;
    EXPECT_EQ(profile.abilities.setsConsolePalette, row.consolePalette) << row.name;
    EXPECT_EQ(profile.refusal, "") << row.name;
  }
}

// The rest of what a terminal can do, each a rule of one place.
TEST(TerminalProfile, AbilitiesFollowTheTypeTheEntryAndTheLocale) {
  const TerminalAbilities xterm =
      ProfileOf("xterm-256color", nullptr, Entry(256), "UTF-8").abilities;
  EXPECT_TRUE(xterm.cursorColour && xterm.asksForSize && xterm.utf8 && xterm.erasesInPenColour);

  const TerminalAbilities console = ProfileOf("linux", nullptr, Entry(8), "UTF-8").abilities;
  EXPECT_FALSE(console.cursorColour) << "the console prints OSC 12";
  EXPECT_FALSE(console.asksForSize) << "the console has no window";

  // The name is not the console's here, so the cursor colour is lost for another reason: an entry
  // without colours.
  const TerminalAbilities colourless = ProfileOf("vt100", nullptr, Entry(-1), "UTF-8").abilities;
  EXPECT_FALSE(colourless.cursorColour);

  TerminfoEntry noErase = Entry(256);
  noErase.backColourErase = false;
  EXPECT_FALSE(ProfileOf("screen", nullptr, noErase, "UTF-8").abilities.erasesInPenColour);

  for (const char* codeset : {"UTF-8", "utf8", "UTF8"})
    EXPECT_TRUE(ProfileOf("xterm", nullptr, Entry(8), codeset).abilities.utf8) << codeset;
  // ANSI_X3.4-1968 is what glibc calls the codeset of the plain C locale.
  for (const char* codeset : {"ANSI_X3.4-1968", "ISO-8859-1", "KOI8-R", ""})
    EXPECT_FALSE(ProfileOf("xterm", nullptr, Entry(8), codeset).abilities.utf8) << codeset;
}

// Leaves cursorAddressing at its default, which must be false for the "dumb" case below to be
// refused.
TerminfoEntry DumbEntry() {
  TerminfoEntry entry;
  entry.found = true;
  return entry;
}

TEST(TerminalProfile, TerminalThatCannotPlaceTheCursorIsRefusedByName) {
  struct Refusal {
    const char* term;
    TerminfoEntry entry;
    std::string says;
  };
  for (const Refusal& refusal : {
           Refusal{"dumb", DumbEntry(), "\"dumb\" cannot move its cursor"},
           Refusal{"no-such-terminal", TerminfoEntry{}, "\"no-such-terminal\" is unknown here"},
           Refusal{nullptr, TerminfoEntry{}, "TERM is not set"},
           Refusal{"", TerminfoEntry{}, "TERM is not set"},
       }) {
    // COLORTERM claims true colour in every case, which must not save a terminal from refusal.
    const TerminalProfile profile = ProfileOf(refusal.term, "truecolor", refusal.entry, "UTF-8");
    // Looks for a part of the message, so the wording around it may change. The label replaces a
    // null term because streaming a null char pointer is undefined.
    EXPECT_NE(profile.refusal.find(refusal.says), std::string::npos)
        << (refusal.term ? refusal.term : "unset") << ": " << profile.refusal;
  }
}

// The terminfo database as Debian's ncurses-base and ncurses-term install it.
TEST(ReadTerminfo, ReadsTheEntriesThatMatter) {
  const TerminfoEntry direct = ReadTerminfo("xterm-direct");
  EXPECT_TRUE(direct.found && direct.cursorAddressing && direct.directColour);
  // 16,777,216 does not fit the 16-bit numbers of the older compiled terminfo format, so this also
  // covers entries stored with wider numbers.
  EXPECT_EQ(direct.colours, 1 << 24);

  const TerminfoEntry palette = ReadTerminfo("xterm-256color");
  EXPECT_TRUE(palette.found && palette.cursorAddressing);
  EXPECT_FALSE(palette.directColour);
  EXPECT_EQ(palette.colours, 256);

  const TerminfoEntry console = ReadTerminfo("linux");
  EXPECT_TRUE(console.found && console.cursorAddressing);
  EXPECT_EQ(console.colours, 8);

  const TerminfoEntry vt100 = ReadTerminfo("vt100");
  EXPECT_TRUE(vt100.found && vt100.cursorAddressing);
  EXPECT_EQ(vt100.colours, -1);
  EXPECT_FALSE(vt100.backColourErase);
  // The line-drawing set through shift-out and shift-in, G1 made the DEC set first.
  EXPECT_EQ(vt100.lineDrawingOn, "\x0e");
  EXPECT_EQ(vt100.lineDrawingOff, "\x0f");
  // ESC ( B puts ASCII in G0 and ESC ) 0 puts the DEC graphics in G1; without this set-up,
  // shift-out could select a G1 that holds some other set.
  EXPECT_EQ(vt100.lineDrawingSetUp, "\x1b(B\x1b)0");
  // Pairs hold a VT100 graphics letter, then the byte to send for it. The horizontal line, q, maps
  // to itself here.
  EXPECT_NE(vt100.lineDrawingPairs.find("qq"), std::string::npos);
  EXPECT_TRUE(palette.backColourErase);
  // This entry switches G0 itself to the DEC graphics, where vt100 shifts to G1.
  EXPECT_EQ(palette.lineDrawingOn, "\x1b(0");

  const TerminfoEntry dumb = ReadTerminfo("dumb");
  EXPECT_TRUE(dumb.found);
  EXPECT_FALSE(dumb.cursorAddressing);

  // An unknown or null name comes back as an entry that is not found, which ProfileOf then words
  // as a refusal.
  EXPECT_FALSE(ReadTerminfo("no-such-terminal").found);
  EXPECT_FALSE(ReadTerminfo(nullptr).found);
}

}  // namespace
}  // namespace vexlor

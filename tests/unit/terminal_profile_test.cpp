#include "frontends/terminal/terminal_profile.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vexlor {

void PrintTo(ColourDepth depth, std::ostream* out);

namespace {

TerminfoEntry Entry(int colours, bool directColour = false) {
  return TerminfoEntry{true, true, directColour, colours};
}

struct Row {
  const char* name;
  const char* term;
  const char* colorTerm;
  TerminfoEntry entry;
  ColourDepth depth;
};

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
      {"no colours named", "vt100", nullptr, Entry(-1), ColourDepth::kPalette16},
      {"the Linux console", "linux", nullptr, Entry(8), ColourDepth::kConsolePalette},
      {"the Linux console whatever COLORTERM says", "linux", "truecolor", Entry(8),
       ColourDepth::kConsolePalette},
  };
  for (const Row& row : rows) {
    const TerminalProfile profile = ProfileOf(row.term, row.colorTerm, row.entry);
    EXPECT_EQ(profile.depth, row.depth) << row.name;
    EXPECT_EQ(profile.refusal, "") << row.name;
  }
}

TEST(TerminalProfile, TerminalThatCannotPlaceTheCursorIsRefusedByName) {
  struct Refusal {
    const char* term;
    TerminfoEntry entry;
    std::string says;
  };
  for (const Refusal& refusal : {
           Refusal{"dumb", TerminfoEntry{true, false, false, -1},
                   "\"dumb\" cannot move its cursor"},
           Refusal{"no-such-terminal", TerminfoEntry{}, "\"no-such-terminal\" is unknown here"},
           Refusal{nullptr, TerminfoEntry{}, "TERM is not set"},
           Refusal{"", TerminfoEntry{}, "TERM is not set"},
       }) {
    const TerminalProfile profile = ProfileOf(refusal.term, "truecolor", refusal.entry);
    EXPECT_NE(profile.refusal.find(refusal.says), std::string::npos)
        << (refusal.term ? refusal.term : "unset") << ": " << profile.refusal;
  }
}

// The terminfo database as Debian's ncurses-base and ncurses-term install it.
TEST(ReadTerminfo, ReadsTheEntriesThatMatter) {
  const TerminfoEntry direct = ReadTerminfo("xterm-direct");
  EXPECT_TRUE(direct.found && direct.cursorAddressing && direct.directColour);
  EXPECT_EQ(direct.colours, 1 << 24);

  const TerminfoEntry palette = ReadTerminfo("xterm-256color");
  EXPECT_TRUE(palette.found && palette.cursorAddressing);
  EXPECT_FALSE(palette.directColour);
  EXPECT_EQ(palette.colours, 256);

  const TerminfoEntry console = ReadTerminfo("linux");
  EXPECT_TRUE(console.found && console.cursorAddressing);
  EXPECT_EQ(console.colours, 8);

  const TerminfoEntry dumb = ReadTerminfo("dumb");
  EXPECT_TRUE(dumb.found);
  EXPECT_FALSE(dumb.cursorAddressing);

  EXPECT_FALSE(ReadTerminfo("no-such-terminal").found);
  EXPECT_FALSE(ReadTerminfo(nullptr).found);
}

}  // namespace
}  // namespace vexlor

/*
 * Holds the table that ties each menu line to a section of the issue, and opens the section for a
 * chosen number. The menu takes its labels and descriptions from here by entry number, and the
 * main loop passes the selected number to OpenEntry when Enter is pressed. The table is constant,
 * so the menu's turning works on copies of the labels and leaves this order alone.
 */
#include "magazine/shell/contents.h"

#include <string>

#include "magazine/issue/sections.h"

namespace vexlor {
namespace {

ShortText Description(std::string_view caption) {
  // With a caption of 36 characters the stored text has 9 + 36 + 9 = 54 characters, of which 38
  // are shown. The caption is copied into a std::string because a string_view cannot be joined
  // with + here.
  return ShortText("@X0F[@X07" + std::string(caption) + "@X0F]@X07");
}

ContentsEntry Pages(int number, std::string_view label, std::string_view caption,
                    std::string_view marker) {
  return ContentsEntry{number, label, Description(caption), EntryAction::kPages, marker, {}, {}};
}

ContentsEntry Article(int number, std::string_view label, std::string_view caption,
                      std::string_view marker, std::string_view author, std::string_view title) {
  return ContentsEntry{number, label, Description(caption), EntryAction::kArticle, marker,
                       author, title};
}

}  // namespace

// An entry's position has to be its number less one, since lookup goes by index and does not
// compare the number field. Labels are padded to 20 characters and captions to 36: the menu writes
// them over the previous ones without clearing, so a shorter text would leave old characters
// standing.
const std::array<ContentsEntry, kContentsEntries> Contents = {
    Pages(1, "    Introduction    ", "            Introduction            ", "=Intro-01="),
    Pages(2, "        News        ", "                News                ", "=News-01="),
    Pages(3, "  Editor's Choice   ", "          Editor's Choice           ", "=Edch-01="),
    Pages(4, "        plon        ", "             #3 Credits             ", "=Credits="),
    Article(5, "      quintrel      ", "  interview with brassmothquillhorn ",
            "=Inter-01=", "quintrel", "interview with brassmothquillhorn"),
    Article(6, "     brandlewick    ", "      interview with corvenning     ",
            "=Inter-02=", "brandlewick", "interview with corvenning"),
    Article(7, "      dorvanet      ", "       interview with tindrum       ",
            "=Inter-03=", "dorvanet", "interview with tindrum"),
    Article(8, "       feltrix      ", "    interview with wexhollowbrand   ",
            "=Inter-04=", "feltrix", "interview with wexhollowbrand"),
    Article(9, "       feltrix      ", "  why groups fail & how to stop it  ",
            "=Fex-01=", "feltrix", "why groups fail & how to stop it"),
    Article(10, "       feltrix      ", " from idea to ansi (and in between) ",
            "=Fex-02=", "feltrix", "from idea to ansi (and in between)"),
    Article(11, "      sombrell      ", "          the midas touch           ",
            "=Sob-01=", "sombrell", "the midas touch"),
    Article(12, "    plinthwarbler   ", "        profit and the scene        ",
            "=Pw-01=", "plinthwarbler", "profit and the scene"),
    Article(13, "    plinthwarbler   ", " 3d studio max tutorial (see pw-*.*)",
            "=Pw-02=", "plinthwarbler", "3d studio max tutorial (see pw-*.*)"),
    Article(14, "     jundlebrook    ", "  \"fear\" tutorial (see jb-fear.jpg) ",
            "=Jb-01=", "jundlebrook", "\"fear\" tutorial (see jb-fear.jpg)"),
    Pages(15, "         oq         ", "           Ansi - \"Velund\"          ", "=Oq_vel_1="),
    ContentsEntry{16,
                  "        Quit        ",
                  Description("            Quit Program            "),
                  EntryAction::kQuit,
                  {},
                  {},
                  {}},
};

const ContentsEntry& ContentsEntryNumber(int number) {
  // The index is not checked, so callers keep to 1 to 16; Selection does so by wrapping at both
  // ends.
  return Contents[static_cast<std::size_t>(number - 1)];
}

bool OpenEntry(int number) {
  const ContentsEntry& entry = ContentsEntryNumber(number);
  switch (entry.action) {
    case EntryAction::kPages:
      ShowPageSection(entry.marker);
      return false;
    case EntryAction::kArticle:
      ShowArticleSection(entry.marker, entry.author, entry.title);
      return false;
    case EntryAction::kQuit:
      return true;
  }
  // The switch covers every enumerator; a value outside them opens nothing and keeps the menu
  // running.
  return false;
}

}  // namespace vexlor

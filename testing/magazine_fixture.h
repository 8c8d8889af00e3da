#pragma once
// The issue's table of contents as the issue prints it, letter for letter, and a small issue
// holding every section the program asks for, each easy to recognise on screen. Both are written
// out here rather than taken from the program's own table, so that a mistyped text in the
// program cannot pass as right.

#include <string>
#include <string_view>

#include "magazine/issue/sections.h"
#include "magazine/shell/contents.h"
#include "testing/issue_text.h"
#include "testing/test_support.h"

namespace vexlor::testing {

struct PrintedEntry {
  int number = 0;
  std::string_view label;    // 20 characters
  std::string_view caption;  // 36 characters, shown between a white "[" and "]"
  EntryAction action = EntryAction::kQuit;
  std::string_view marker;  // empty for the Quit entry
  std::string_view author;  // articles only
  std::string_view title;   // articles only
};

// clang-format off
inline constexpr PrintedEntry kTableOfContents[] = {
    {1, "    Introduction    ", "            Introduction            ", EntryAction::kPages, "=Intro-01=", "", ""},
    {2, "        News        ", "                News                ", EntryAction::kPages, "=News-01=", "", ""},
    {3, "  Editor's Choice   ", "          Editor's Choice           ", EntryAction::kPages, "=Edch-01=", "", ""},
    {4, "        plon        ", "             #3 Credits             ", EntryAction::kPages, "=Credits=", "", ""},
    {5, "      quintrel      ", "  interview with brassmothquillhorn ", EntryAction::kArticle, "=Inter-01=", "quintrel", "interview with brassmothquillhorn"},
    {6, "     brandlewick    ", "      interview with corvenning     ", EntryAction::kArticle, "=Inter-02=", "brandlewick", "interview with corvenning"},
    {7, "      dorvanet      ", "       interview with tindrum       ", EntryAction::kArticle, "=Inter-03=", "dorvanet", "interview with tindrum"},
    {8, "       feltrix      ", "    interview with wexhollowbrand   ", EntryAction::kArticle, "=Inter-04=", "feltrix", "interview with wexhollowbrand"},
    {9, "       feltrix      ", "  why groups fail & how to stop it  ", EntryAction::kArticle, "=Fex-01=", "feltrix", "why groups fail & how to stop it"},
    {10, "       feltrix      ", " from idea to ansi (and in between) ", EntryAction::kArticle, "=Fex-02=", "feltrix", "from idea to ansi (and in between)"},
    {11, "      sombrell      ", "          the midas touch           ", EntryAction::kArticle, "=Sob-01=", "sombrell", "the midas touch"},
    {12, "    plinthwarbler   ", "        profit and the scene        ", EntryAction::kArticle, "=Pw-01=", "plinthwarbler", "profit and the scene"},
    {13, "    plinthwarbler   ", " 3d studio max tutorial (see pw-*.*)", EntryAction::kArticle, "=Pw-02=", "plinthwarbler", "3d studio max tutorial (see pw-*.*)"},
    {14, "     jundlebrook    ", "  \"fear\" tutorial (see jb-fear.jpg) ", EntryAction::kArticle, "=Jb-01=", "jundlebrook", "\"fear\" tutorial (see jb-fear.jpg)"},
    {15, "         oq         ", "           Ansi - \"Velund\"          ", EntryAction::kPages, "=Oq_vel_1=", "", ""},
    {16, "        Quit        ", "            Quit Program            ", EntryAction::kQuit, "", "", ""},
};
// clang-format on

// The printed entry with that number (1 to 16).
[[nodiscard]] inline const PrintedEntry& PrintedEntryNumber(int number) {
  return kTableOfContents[number - 1];
}

// Screens: "<marker> screen" in yellow on row 1 (after the cursor's column). Sections: lines
// "<marker> 1" to "<marker> <lines>".
inline std::string DevelopmentIssue(int sectionLines = 40) {
  std::string issue = "outside any section\r\n";
  for (const std::string_view marker : kScreenMarkers) {
    issue += std::string(marker) + "\r\n @X0E" + std::string(marker) + " screen\r\n=End=\r\n";
  }
  for (const PrintedEntry& entry : kTableOfContents) {
    if (entry.marker.empty()) continue;
    issue += std::string(entry.marker) + "\r\n";
    for (int line = 1; line <= sectionLines; ++line) {
      issue += std::string(entry.marker) + " " + std::to_string(line) + "\r\n";
    }
    issue += "=End=\r\n";
  }
  return issue;
}

inline void WriteDevelopmentIssue(int sectionLines = 40) {
  WriteFile(kIssueFileName, DevelopmentIssue(sectionLines));
}

}  // namespace vexlor::testing

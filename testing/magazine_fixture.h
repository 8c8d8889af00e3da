#pragma once
// A small issue holding every section the program asks for, each easy to recognise on screen.

#include <string>

#include "magazine/issue/sections.h"
#include "magazine/shell/contents.h"
#include "testing/issue_text.h"
#include "testing/test_support.h"

namespace vexlor::testing {

// Screens: "<marker> screen" in yellow on row 1 (after the cursor's column). Sections: lines
// "<marker> 1" to "<marker> <lines>".
inline std::string DevelopmentIssue(int sectionLines = 40) {
  std::string issue = "outside any section\r\n";
  for (const std::string_view marker : kScreenMarkers) {
    issue += std::string(marker) + "\r\n @X0E" + std::string(marker) + " screen\r\n=End=\r\n";
  }
  for (const ContentsEntry& entry : Contents) {
    if (entry.marker.Empty()) continue;
    issue += std::string(entry.marker.View()) + "\r\n";
    for (int line = 1; line <= sectionLines; ++line) {
      issue += std::string(entry.marker.View()) + " " + std::to_string(line) + "\r\n";
    }
    issue += "=End=\r\n";
  }
  return issue;
}

inline void WriteDevelopmentIssue(int sectionLines = 40) {
  WriteFile(kIssueFileName, DevelopmentIssue(sectionLines));
}

}  // namespace vexlor::testing

// The shipped issue file, read the way the reader reads it: every section the menu and the
// screens ask for is there and closed, and every line fits the cells it is shown in.

#include <cstddef>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "machine/files.h"
#include "machine/short_text.h"

namespace vexlor {
namespace {

constexpr std::string_view kEnd = "=End=";
constexpr std::size_t kMaxVisible = 79;  // column 80 would make the viewer skip a row
constexpr std::size_t kPageRows = 24;    // rows of one screen of the page viewer

const std::vector<std::string_view> kScreens = {"=Intro=", "=Main=", "=Endscreen="};
const std::vector<std::string_view> kPages = {
    "=Intro-01=", "=News-01=", "=Edch-01=", "=Credits=", "=Oq_vel_1="};
const std::vector<std::string_view> kArticles = {
    "=Inter-01=", "=Inter-02=", "=Inter-03=", "=Inter-04=", "=Fex-01=",
    "=Fex-02=",   "=Sob-01=",   "=Pw-01=",    "=Pw-02=",    "=Jb-01="};

std::vector<std::string_view> AllMarkers() {
  std::vector<std::string_view> all = kScreens;
  all.insert(all.end(), kPages.begin(), kPages.end());
  all.insert(all.end(), kArticles.begin(), kArticles.end());
  return all;
}

std::string IssuePath() { return std::string(VEXLOR_CONTENT_DIR) + "/vexlor.dat"; }

std::vector<std::string> ReadIssueLines() {
  const std::string path = IssuePath();
  // A longer name would be cut short by ShortText and open the wrong file.
  EXPECT_LT(path.size(), ShortText::kCapacity);
  TextFile file;
  file.OpenRead(ShortText(path));
  std::vector<std::string> lines;
  while (!file.AtEnd()) {
    ShortText line;
    file.ReadLine(line);
    lines.emplace_back(line.View());
  }
  file.Close();
  return lines;
}

const std::vector<std::string>& IssueLines() {
  static const std::vector<std::string> lines = ReadIssueLines();
  return lines;
}

// The lines of a section as the reader copies them: from its first marker to the next "=End=".
// An unclosed section is returned empty, so every check on it fails loudly.
std::vector<std::string> Section(std::string_view marker) {
  const std::vector<std::string>& lines = IssueLines();
  std::size_t i = 0;
  while (i < lines.size() && lines[i] != marker) ++i;
  std::vector<std::string> body;
  for (++i; i < lines.size(); ++i) {
    if (lines[i] == kEnd) return body;
    body.push_back(lines[i]);
  }
  return {};
}

// What a coded line paints, one character per cell: a code "@X" plus two characters paints
// nothing, and any other "@" is painted together with the character after it.
std::string Visible(std::string_view line) {
  std::string cells;
  for (std::size_t i = 0; i < line.size();) {
    if (line[i] == '@' && i + 1 < line.size() && line[i + 1] == 'X') {
      i += 4;
    } else if (line[i] == '@') {
      cells += line.substr(i, 2);
      i += 2;
    } else {
      cells += line[i++];
    }
  }
  return cells;
}

// True when a colour code runs past the end of the line, which the reader would take from
// nowhere.
bool HasCutCode(std::string_view line) {
  for (std::size_t i = 0; i < line.size();) {
    if (line[i] == '@' && i + 1 < line.size() && line[i + 1] == 'X') {
      if (i + 4 > line.size()) return true;
      i += 4;
    } else {
      i += line[i] == '@' ? 2 : 1;
    }
  }
  return false;
}

char CellAt(const std::vector<std::string>& screen, std::size_t row, std::size_t column) {
  if (row > screen.size()) return ' ';
  const std::string cells = Visible(screen[row - 1]);
  return column <= cells.size() ? cells[column - 1] : ' ';
}

TEST(Content, VisibleTextFollowsTheCodeRules) {
  struct Case {
    std::string_view line;
    std::string_view cells;
  };
  for (const Case& c : {Case{"", ""}, Case{"@X1Eblue", "blue"}, Case{"@X07@X0F", ""},
                        Case{"mail@home", "mail@home"}, Case{"a@@X07", "a@@X07"},
                        Case{"@X4Cred@X07 grey", "red grey"}}) {
    EXPECT_EQ(Visible(c.line), c.cells) << c.line;
  }
  EXPECT_TRUE(HasCutCode("text@X0"));
  EXPECT_FALSE(HasCutCode("text@X0F"));
  EXPECT_FALSE(HasCutCode("a@@X0"));  // the second "@" goes out with the first
}

TEST(Content, EveryMarkerOpensExactlyOneClosedSection) {
  const std::vector<std::string>& lines = IssueLines();
  for (const std::string_view marker : AllMarkers()) {
    std::size_t uses = 0;
    std::size_t first = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i] == marker) {
        if (uses++ == 0) first = i;
      }
    }
    EXPECT_EQ(uses, 1u) << marker;
    bool closed = false;
    for (std::size_t i = first + 1; i < lines.size() && !closed; ++i) closed = lines[i] == kEnd;
    EXPECT_TRUE(closed) << marker << " has no " << kEnd << " before the end of the file";
    EXPECT_FALSE(Section(marker).empty()) << marker;
  }
}

TEST(Content, EverySectionLineFitsOneScreenRow) {
  for (const std::string_view marker : AllMarkers()) {
    const std::vector<std::string> lines = Section(marker);
    for (std::size_t n = 0; n < lines.size(); ++n) {
      const std::string& line = lines[n];
      EXPECT_LE(Visible(line).size(), kMaxVisible) << marker << " line " << n + 1 << ": " << line;
      EXPECT_FALSE(HasCutCode(line)) << marker << " line " << n + 1;
      for (const char c : line) {
        EXPECT_GE(static_cast<unsigned char>(c), 32u) << marker << " line " << n + 1;
      }
    }
  }
}

TEST(Content, ScreensStayWithinTheirRows) {
  struct Case {
    std::string_view marker;
    std::size_t maxLines;
    std::vector<std::size_t> cursorRows;  // column 1 of these rows lies under the cursor block
  };
  for (const Case& c :
       {Case{"=Intro=", 24, {1}}, Case{"=Main=", 24, {1}}, Case{"=Endscreen=", 19, {1, 16}}}) {
    const std::vector<std::string> screen = Section(c.marker);
    EXPECT_LE(screen.size(), c.maxLines) << c.marker;
    for (const std::size_t row : c.cursorRows) {
      EXPECT_EQ(CellAt(screen, row, 1), ' ') << c.marker << " row " << row;
    }
  }
}

TEST(Content, MainScreenLeavesTheMenuCellsBlank) {
  struct Area {
    std::size_t firstRow, lastRow, firstColumn, lastColumn;
  };
  const std::vector<std::string> screen = Section("=Main=");
  // The drum of sixteen labels, then the description of the selected entry.
  for (const Area& a : {Area{6, 21, 9, 28}, Area{22, 22, 40, 77}}) {
    for (std::size_t row = a.firstRow; row <= a.lastRow; ++row) {
      for (std::size_t column = a.firstColumn; column <= a.lastColumn; ++column) {
        EXPECT_EQ(CellAt(screen, row, column), ' ') << "row " << row << " column " << column;
      }
    }
  }
}

// Page Down stops at the last full screen, so a section that is not whole screens would show,
// as its last screen, the tail of the one before with the last screen's top pushed down.
TEST(Content, PageSectionsAreWholeScreens) {
  for (const std::string_view marker : kPages) {
    const std::size_t lines = Section(marker).size();
    EXPECT_GT(lines, 0u) << marker;
    EXPECT_EQ(lines % kPageRows, 0u) << marker << " has " << lines << " lines";
  }
}

// The text pages open every screen the same way: a blank row, then the issue's heading.
TEST(Content, EveryTextPageScreenHasItsHeadingOnRowTwo) {
  const std::string heading = "  \xDC\xDC\xDC  vexlor #3  ";
  for (const std::string_view marker : {"=Intro-01=", "=News-01=", "=Edch-01=", "=Credits="}) {
    const std::vector<std::string> lines = Section(marker);
    for (std::size_t top = 0; top + 1 < lines.size(); top += kPageRows) {
      EXPECT_EQ(Visible(lines[top]).find_first_not_of(' '), std::string::npos)
          << marker << " line " << top + 1;
      EXPECT_EQ(Visible(lines[top + 1]).rfind(heading, 0), 0u) << marker << " line " << top + 2;
    }
  }
  // The closing words of the credits stand apart from the list above them.
  std::vector<std::string> credits = Section("=Credits=");
  while (!credits.empty() && Visible(credits.back()).find_first_not_of(' ') == std::string::npos) {
    credits.pop_back();
  }
  ASSERT_GE(credits.size(), 2u);
  EXPECT_EQ(Visible(credits[credits.size() - 2]).find_first_not_of(' '), std::string::npos);
}

// Running text is set at the two-column margin in plain ASCII and has single spaces between its
// words. Tables, art, headings and placed lines use runs of spaces for layout; they start
// elsewhere or draw with characters beyond ASCII, and are not checked.
TEST(Content, RunningTextHasNoDoubleSpaces) {
  const auto isProse = [](const std::string& cells) {
    if (cells.size() < 3 || cells.compare(0, 2, "  ") != 0 || cells[2] == ' ') return false;
    for (const char c : cells) {
      if (static_cast<unsigned char>(c) > 126) return false;
    }
    return true;
  };
  std::vector<std::string_view> markers = kPages;
  markers.insert(markers.end(), kArticles.begin(), kArticles.end());
  std::size_t proseLines = 0;
  for (const std::string_view marker : markers) {
    const std::vector<std::string> lines = Section(marker);
    for (std::size_t n = 0; n < lines.size(); ++n) {
      const std::string cells = Visible(lines[n]);
      if (!isProse(cells)) continue;
      ++proseLines;
      const std::string text = cells.substr(2, cells.find_last_not_of(' ') - 1);
      EXPECT_EQ(text.find("  "), std::string::npos) << marker << " line " << n + 1 << ": " << text;
    }
  }
  // The check must see the articles' text, not pass because it recognised none of it.
  EXPECT_GT(proseLines, 500u);
}

// A list reads as a list: every item opens a line at the margin, and an item that wraps hangs
// its further lines under its text. An item joined to the paragraph before it shows as a dash or
// number after the end of a sentence, in the middle of a line.
TEST(Content, ListItemsStandOnTheirOwnLines) {
  struct Case {
    std::string_view marker;
    std::size_t items;  // the lists of the issue, counted in its sources
  };
  for (const Case& c : {Case{"=Fex-01=", 9}, Case{"=Fex-02=", 4 + 7}, Case{"=Pw-01=", 5},
                        Case{"=Pw-02=", 3}, Case{"=Jb-01=", 3}}) {
    const std::vector<std::string> lines = Section(c.marker);
    std::size_t items = 0;
    for (std::size_t n = 0; n < lines.size(); ++n) {
      if (Visible(lines[n]).rfind("  - ", 0) != 0) continue;
      ++items;
      if (n + 1 == lines.size()) continue;
      const std::string next = Visible(lines[n + 1]);
      const bool ends = next.find_first_not_of(' ') == std::string::npos;
      const bool nextItem = next.rfind("  - ", 0) == 0;
      const bool hung = next.size() > 4 && next.rfind("    ", 0) == 0 && next[4] != ' ';
      EXPECT_TRUE(ends || nextItem || hung) << c.marker << " line " << n + 2 << ": " << next;
    }
    EXPECT_EQ(items, c.items) << c.marker;
  }
  const std::regex joined(R"([.;:!?)] +([-*]|[0-9]+\.) +[^ ])");
  // Every section of running text; the picture's dots and stars are no list.
  std::vector<std::string_view> markers = {"=Intro-01=", "=News-01=", "=Edch-01=", "=Credits="};
  markers.insert(markers.end(), kArticles.begin(), kArticles.end());
  for (const std::string_view marker : markers) {
    const std::vector<std::string> lines = Section(marker);
    for (std::size_t n = 0; n < lines.size(); ++n) {
      const std::string cells = Visible(lines[n]);
      EXPECT_FALSE(std::regex_search(cells, joined))
          << marker << " line " << n + 1 << ": " << cells;
    }
  }
}

TEST(Content, ArticlesHaveARealLength) {
  for (const std::string_view marker : kArticles) {
    const std::size_t lines = Section(marker).size();
    EXPECT_GE(lines, 40u) << marker;
    EXPECT_LE(lines, 300u) << marker;
  }
}

TEST(Content, RawBytesUseCrLfAndFitTheLineBuffer) {
  std::ifstream in(IssuePath(), std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_FALSE(bytes.empty());
  std::size_t lineStart = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n') {
      ASSERT_TRUE(i > 0 && bytes[i - 1] == '\r') << "bare LF at byte " << i;
    } else if (bytes[i] == '\r') {
      ASSERT_TRUE(i + 1 < bytes.size() && bytes[i + 1] == '\n') << "bare CR at byte " << i;
      // The reader keeps 255 characters of a line and drops the rest.
      EXPECT_LE(i - lineStart, ShortText::kCapacity) << "line at byte " << lineStart;
      lineStart = i + 2;
    } else {
      // 0x1A would end the file for the reader; a tab has no cell width it could rely on.
      ASSERT_NE(bytes[i], '\x1a') << "byte " << i;
      ASSERT_NE(bytes[i], '\t') << "byte " << i;
    }
  }
  EXPECT_EQ(lineStart, bytes.size()) << "the last line has no CR LF";
}

}  // namespace
}  // namespace vexlor

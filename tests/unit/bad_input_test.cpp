// Issue files of every shape a careless editor or a damaged disk can give the reader: every byte
// value inside sections, over-long lines, no CR anywhere, sections that never end, empty files, a
// section of 32,767 lines, colour codes cut off at the end of a line. Each runs the whole program
// on the script host, is checked cell by cell against the text file and colour code rules, and
// every screen it drew goes through the terminal front end's frame writer, whose bytes may hold
// no control byte of the content.

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "frontends/terminal/frame_writer.h"
#include "headless/script_host.h"
#include "machine/cp437.h"
#include "magazine/display/article_viewer.h"
#include "magazine/issue/sections.h"
#include "magazine/shell/magazine.h"
#include "testing/issue_text.h"
#include "testing/pty_screen.h"
#include "testing/terminal_output.h"
#include "testing/test_support.h"

namespace vexlor {
namespace {

using testing::EndScreen;
using testing::IsBlankGlyph;
using testing::PrintableRun;
using testing::RowText;
using testing::Screens;
using testing::Section;

// Entry 1 (pages, "=Intro-01=") is seven turns up from entry 8, which the menu starts on; entry 8
// itself is an article ("=Inter-04=").
constexpr std::string_view kOpenPages = "xHHHHHHH\r";
constexpr int kFirstPagesRead = 9;  // the key reads before the page viewer's first: x, 7 x H, Enter
constexpr std::string_view kOpenArticle = "x\r";
constexpr int kFirstArticleRead = 2;

// Every screen the program waited on, drawn frame after frame by the front end's writer: no
// bare control byte but its cursor moves, and the emulated terminal shows each cell's glyph.
void ExpectFramesAreClean(const std::vector<ScriptHost::Snapshot>& snapshots, ColourDepth depth) {
  FrameWriter writer(depth);
  testing::VirtualScreen terminal(kScreenRows, kScreenColumns);
  for (std::size_t index = 0; index < snapshots.size(); ++index) {
    const ScriptHost::Snapshot& snapshot = snapshots[index];
    const ScreenPalette palette = ScreenColours(snapshot.dac);
    std::string out;
    writer.AppendFrame(snapshot.console, palette, out);
    const std::string stray = testing::StrayControlByte(out, "\r\n\b");
    ASSERT_EQ(stray, "") << "frame " << index;
    terminal.Feed(out);
    for (int row = 1; row <= kScreenRows; ++row) {
      for (int column = 1; column <= kScreenColumns; ++column) {
        const Cell& cell = snapshot.console.At(column, row);
        const bool hidden =
            IsBlankGlyph(cell.character) ||
            (depth == ColourDepth::kTrueColour
                 ? palette[ForegroundOf(cell.attribute)] == palette[BackgroundOf(cell.attribute)]
                 : NearestPaletteIndex(palette[ForegroundOf(cell.attribute)]) ==
                       NearestPaletteIndex(palette[BackgroundOf(cell.attribute)]));
        const char32_t shown = terminal.At(row - 1, column - 1).character;
        if (hidden) {
          ASSERT_TRUE(shown == U' ' || shown == 0)
              << "frame " << index << " column " << column << " row " << row;
        } else {
          ASSERT_EQ(shown, Cp437CodePoint(cell.character))
              << "frame " << index << " column " << column << " row " << row;
        }
      }
    }
  }
}

struct BadIssue {
  std::string name;
  std::function<std::string()> issue;
  std::string keys;  // typed after the intro; the program must end with status 0 after them
  std::vector<KeyCode> viewerKeys;  // extended keys pressed in the viewer before "qq"
  std::function<void(const ScriptHost&)> expect;
};

std::ostream& operator<<(std::ostream& out, const BadIssue& bad) { return out << bad.name; }

// The page viewer's screen after the k-th of its keys (0: its first page).
const ConsoleModel& PagesAfter(const ScriptHost& host, int key) {
  return host.KeyReads().at(kFirstPagesRead + 2 * key).console;
}

void ExpectLongLineCut(const ScriptHost& host) {
  const ConsoleModel& page = PagesAfter(host, 0);
  // The first 255 characters wrap over rows 1 to 4; row 2 begins with the next line, drawn after.
  std::string kept;
  for (int i = 0; i < 255; ++i) kept += static_cast<char>('!' + i % 90);
  EXPECT_EQ(RowText(page, 1), kept.substr(0, 80));
  EXPECT_EQ(RowText(page, 2), "after" + kept.substr(85, 75));
  EXPECT_EQ(RowText(page, 3), kept.substr(160, 80));
  EXPECT_EQ(RowText(page, 4), kept.substr(240, 15) + std::string(65, ' '));
  for (int row = 5; row <= kScreenRows; ++row)
    EXPECT_EQ(RowText(page, row), std::string(80, ' ')) << row;
}

std::string LongLineIssue(int length) {
  // Characters past the 255th are 'Z', which the kept part never holds.
  std::string line;
  for (int i = 0; i < length; ++i) line += i < 255 ? static_cast<char>('!' + i % 90) : 'Z';
  return Screens() + Section("=Intro-01=", {line, "after"}) + EndScreen();
}

std::string NumberedLine(int number) {
  char text[24];
  std::snprintf(text, sizeof text, "line %05d", number);
  return text;
}

std::vector<std::string> NumberedLines(int count) {
  std::vector<std::string> lines;
  lines.reserve(static_cast<std::size_t>(count));
  // All of one width: a viewer writes a line over the one shown before it without blanking it.
  for (int line = 1; line <= count; ++line) lines.push_back(NumberedLine(line));
  return lines;
}

void ExpectAllBlankBut(const ConsoleModel& console, int fromRow, int toRow) {
  for (int row = fromRow; row <= toRow; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      const Cell cell = console.At(column, row);
      // The parked cursor, a black block, is no text either.
      EXPECT_TRUE(cell.character == ' ' || cell == (Cell{0xDB, 0x00}))
          << "column " << column << " row " << row;
    }
  }
}

// Files that hold none of the sections: every screen is empty, and the menu is still the menu.
void ExpectNoSections(const ScriptHost& host) {
  const auto& reads = host.KeyReads();
  ASSERT_GE(reads.size(), 3u);
  ExpectAllBlankBut(reads[0].console, 1, kScreenRows);
  EXPECT_EQ(RowText(reads[1].console, 13, 9, 28), "       feltrix      ");
  ExpectAllBlankBut(reads[1].console, 1, 5);
  ExpectAllBlankBut(reads[kFirstArticleRead].console, kArticleFirstRow, 24);
  ExpectAllBlankBut(Console(), 1, kScreenRows);
}

std::vector<BadIssue> BadIssues() {
  std::vector<BadIssue> cases;
  cases.push_back({"EveryByteValue",
                   [] {
                     return Screens() +
                            Section(
                                "=Intro-01=",
                                {PrintableRun(0, 63), PrintableRun(64, 127), PrintableRun(128, 191),
                                 PrintableRun(192, 255), std::string("a\x07") + "b",
                                 std::string("abc\x08") + "d", std::string("nul\0nul", 7),
                                 std::string("before\x1A") + "after"}) +
                            EndScreen();
                   },
                   std::string(kOpenPages),
                   {},
                   [](const ScriptHost& host) {
                     const ConsoleModel& page = PagesAfter(host, 0);
                     for (int row = 1; row <= 4; ++row) {
                       const std::string run = PrintableRun((row - 1) * 64, row * 64 - 1);
                       EXPECT_EQ(RowText(page, row, 1, static_cast<int>(run.size())), run) << row;
                       for (int column = 1; column <= static_cast<int>(run.size()); ++column) {
                         EXPECT_EQ(page.At(column, row).attribute, 0x07) << column << "," << row;
                       }
                     }
                     EXPECT_EQ(RowText(page, 5, 1, 3), "ab ");   // BEL beeps and takes no cell
                     EXPECT_EQ(RowText(page, 6, 1, 4), "abd ");  // BS steps back over the c
                     EXPECT_EQ(RowText(page, 7, 1, 8), std::string("nul\0nul ", 8));
                     // 0x1A ends the file: the rest of the line, the section and the end screen
                     // after it are gone.
                     EXPECT_EQ(RowText(page, 8, 1, 7), "before ");
                     EXPECT_EQ(RowText(Console(), 1, 2, 19), std::string(18, ' '));
                     // BEL sounds at each drawing of the page: before its fade-in and before its
                     // first key read.
                     EXPECT_EQ(host.BeepCount(), 2);
                   }});
  for (const int length : {255, 256, 100'000}) {
    cases.push_back({"LineOf" + std::to_string(length) + "Characters",
                     [length] { return LongLineIssue(length); },
                     std::string(kOpenPages),
                     {},
                     ExpectLongLineCut});
  }
  cases.push_back({"NoCarriageReturnAnywhere",
                   [] {
                     std::string issue =
                         Screens() + Section("=Inter-04=", {"an article"}) + EndScreen();
                     std::erase(issue, '\r');
                     return issue;
                   },
                   std::string(kOpenArticle),
                   {},
                   ExpectNoSections});
  const std::pair<std::string_view, std::string_view> emptyFiles[] = {
      {"EmptyFile", ""}, {"FileOfAnEndOfFileMarkOnly", "\x1A"}, {"FileOfOneEmptyLine", "\r\n"}};
  for (const auto& [name, bytes] : emptyFiles) {
    cases.push_back({std::string(name),
                     [bytes = bytes] { return std::string(bytes); },
                     std::string(kOpenArticle),
                     {},
                     ExpectNoSections});
  }
  cases.push_back({"LastSectionRunsToTheEndOfTheFile",
                   [] {
                     // No "=End=", and no CR after the last line either.
                     std::string issue =
                         Screens() + EndScreen() + Section("=Inter-04=", NumberedLines(30), false);
                     issue.resize(issue.size() - 2);
                     return issue;
                   },
                   std::string(kOpenArticle),
                   {kScanEnd},
                   [](const ScriptHost& host) {
                     const ConsoleModel& last = host.KeyReads().at(kFirstArticleRead + 2).console;
                     EXPECT_EQ(RowText(last, 8, 1, 11), NumberedLine(14) + " ");
                     EXPECT_EQ(RowText(last, 24, 1, 11), NumberedLine(30) + " ");
                     EXPECT_EQ(RowText(last, 5, 13, 23), "14 of 14 ] ");
                   }});
  cases.push_back({"SectionWithoutEndTakesInTheNextOne",
                   [] {
                     return Section("=Intro=", {" intro line"}, false) +
                            Section("=Main=", {" main"}) + EndScreen();
                   },
                   "x",
                   {},
                   [](const ScriptHost& host) {
                     // The copy goes on over the next marker up to the first "=End="; the next
                     // section is still found by its own marker.
                     const ConsoleModel& intro = host.KeyReads().at(0).console;
                     EXPECT_EQ(RowText(intro, 1, 2, 11), "intro line");
                     EXPECT_EQ(RowText(intro, 2, 1, 7), "=Main= ");
                     EXPECT_EQ(RowText(intro, 3, 2, 6), "main ");
                     ExpectAllBlankBut(intro, 4, kScreenRows);
                     EXPECT_EQ(RowText(host.KeyReads().at(1).console, 1, 2, 6), "main ");
                   }});
  cases.push_back(
      {"SectionOf32767Lines",
       [] { return Screens() + Section("=Intro-01=", NumberedLines(32'767)) + EndScreen(); },
       std::string(kOpenPages),
       {kScanEnd, kScanDown, kScanPageUp, kScanHome},
       [](const ScriptHost& host) {
         // End, Down (nothing below the last page), Page Up, Home.
         const std::pair<int, int> tops[] = {{0, 1}, {1, 32'744}, {2, 32'744}, {3, 32'720}, {4, 1}};
         for (const auto& [key, top] : tops) {
           const ConsoleModel& page = PagesAfter(host, key);
           EXPECT_EQ(RowText(page, 1, 1, 11), NumberedLine(top) + " ") << key;
           EXPECT_EQ(RowText(page, 24, 1, 11), NumberedLine(top + 23) + " ") << key;
         }
       }});
  cases.push_back({"ColourCodesCutOffAtTheLineEnd",
                   [] {
                     return Screens() +
                            Section("=Intro-01=", {"abc@X", "abc@X1", "abc@", "@X1Eyellow@X",
                                                   "plain", "@X", "@"}) +
                            EndScreen();
                   },
                   std::string(kOpenPages),
                   {},
                   [](const ScriptHost& host) {
                     const ConsoleModel& page = PagesAfter(host, 0);
                     const std::pair<std::string_view, std::uint8_t> rows[] = {
                         {"abc ", 0x07},   {"abc ", 0x07}, {"abc@ ", 0x07}, {"yellow ", 0x1E},
                         {"plain ", 0x07}, {" ", 0x07},    {"@ ", 0x07}};
                     for (int row = 1; row <= 7; ++row) {
                       const auto& [text, attribute] = rows[row - 1];
                       EXPECT_EQ(RowText(page, row, 1, static_cast<int>(text.size())), text) << row;
                       // A cut code writes nothing, and each line starts in grey on black again.
                       for (int column = 1; column < static_cast<int>(text.size()); ++column) {
                         EXPECT_EQ(page.At(column, row).attribute, attribute)
                             << column << "," << row;
                       }
                     }
                   }});
  return cases;
}

class BadIssueTest : public ::testing::TestWithParam<BadIssue> {
 protected:
  testing::WorkingFolder directory_;
};

TEST_P(BadIssueTest, ReaderGoesOnAndDrawsByTheRules) {
  const BadIssue& bad = GetParam();
  testing::WriteFile(kIssueFileName, bad.issue());
  ScriptHost host;
  host.Type(bad.keys);
  for (const KeyCode scanCode : bad.viewerKeys) host.Press(scanCode);
  if (!bad.viewerKeys.empty() || bad.keys.size() > 1) host.Type("q");
  host.Type("q");
  const ProgramExit outcome = host.Run(RunMagazine);
  ASSERT_EQ(outcome.status, 0) << outcome.report;
  EXPECT_FALSE(std::filesystem::exists(kScratchFileName));
  bad.expect(host);
  for (const ColourDepth depth : {ColourDepth::kTrueColour, ColourDepth::kPalette256}) {
    ExpectFramesAreClean(host.KeyReads(), depth);
  }
}

// Something put in the place of the scratch file after a section was copied into it and before
// the viewer opens it (here while the viewer fades the menu out) is refused, never shown.
TEST(ScratchFileSwapped, BeforeTheViewerOpensItIsRefused) {
  class SwappingHost : public ScriptHost {
   public:
    SwappingHost(std::function<void()> swap, std::size_t afterReads)
        : swap_(std::move(swap)), afterReads_(afterReads) {}
    void Pause(unsigned pauseMs) override {
      if (swap_ && KeyReads().size() == afterReads_) {
        swap_();
        swap_ = nullptr;
      }
      ScriptHost::Pause(pauseMs);
    }

   private:
    std::function<void()> swap_;
    std::size_t afterReads_ = 0;
  };
  struct Swap {
    std::string_view name;
    std::function<void()> swap;
  };
  const std::string scratch(kScratchFileName);
  const Swap swaps[] = {
      {"a symbolic link", [&scratch] { std::filesystem::create_symlink("planted", scratch); }},
      {"a hard link", [&scratch] { std::filesystem::create_hard_link("planted", scratch); }},
      {"another file", [&scratch] { testing::WriteFile(scratch, "planted text\r\n"); }},
  };
  const std::pair<std::string_view, int> viewers[] = {{kOpenPages, kFirstPagesRead},
                                                      {kOpenArticle, kFirstArticleRead}};
  for (const Swap& swap : swaps) {
    for (const auto& [keys, reads] : viewers) {
      testing::WorkingFolder directory;
      testing::WriteFile(kIssueFileName, Screens() + Section("=Intro-01=", {"pages"}) +
                                             Section("=Inter-04=", {"article"}) + EndScreen());
      testing::WriteFile("planted", "planted text\r\n");
      SwappingHost host(
          [&scratch, &swap] {
            std::filesystem::remove(scratch);
            swap.swap();
          },
          static_cast<std::size_t>(reads));
      host.Type(keys).Type("qq");
      const ProgramExit outcome = host.Run(RunMagazine);
      EXPECT_EQ(outcome.status, 5) << swap.name << ", " << keys;
      EXPECT_EQ(outcome.report, "Runtime error 005 at 0002:0001.\r\n") << swap.name;
      EXPECT_EQ(host.KeyReads().size(), static_cast<std::size_t>(reads)) << swap.name;
      for (int row = 1; row <= kScreenRows; ++row)
        EXPECT_EQ(RowText(Console(), row).find("planted"), std::string::npos) << swap.name;
      EXPECT_EQ(testing::ReadFile("planted"), "planted text\r\n") << swap.name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Issues, BadIssueTest, ::testing::ValuesIn(BadIssues()),
                         [](const ::testing::TestParamInfo<BadIssue>& param) {
                           return param.param.name;
                         });

}  // namespace
}  // namespace vexlor

/*
 * Checks how a marked section of the issue file is copied to the scratch file and drawn on the
 * console. Each test starts on a machine powered on with a quiet host. The table test goes through
 * Extracted, which writes an issue, shows one section and reads the scratch file back. The other
 * two call ShowScreenSection themselves to look at the screen and at the error for an absent file.
 */
#include "magazine/issue/sections.h"

#include <gtest/gtest.h>

#include "machine/power.h"
#include "machine/run_error.h"
#include "testing/test_support.h"

namespace vexlor {
namespace {

using testing::DosLines;
using testing::ReadFile;
using testing::WriteFile;

class SectionsTest : public ::testing::Test {
 protected:
  void SetUp() override { PowerOn(host_); }
  // The scratch file after the section was shown as a screen.
  static std::string Extracted(std::string_view issue, std::string_view marker) {
    // All cases of the table share one folder, so the scratch file of the case before is still
    // there: an expected empty result also shows that the old text is gone.
    WriteFile(kIssueFileName, issue);
    ShowScreenSection(marker);
    return ReadFile(kScratchFileName);
  }
  testing::QuietHost host_;
  testing::WorkingFolder directory_;
};

TEST_F(SectionsTest, CopiesTheLinesBetweenMarkerAndEnd) {
  struct Case {
    std::string_view name;
    std::string issue;
    std::string_view marker;
    // The exact bytes expected. A line cut by 0x1A still gets its CR LF: "bro\x1Aken" comes out as
    // "bro\r\n", and nothing after it is read.
    std::string scratch;
  };
  // Of these 300 characters 255 are kept; the other 45 must not turn up as a line of their own.
  const std::string longLine(300, 'L');
  const Case cases[] = {
      {"plain section", "junk\r\n=A=\r\none\r\n@X0Ftwo\r\n=End=\r\nafter\r\n",
       "=A=", "one\r\n@X0Ftwo\r\n"},
      {"first marker wins", DosLines({"=A=", "first", "=End=", "=A=", "second", "=End="}),
       "=A=", "first\r\n"},
      {"later section found from the top", DosLines({"=A=", "a", "=End=", "=B=", "b", "=End="}),
       "=B=", "b\r\n"},
      {"trailing blank is another line", DosLines({"=A= ", "no", "=End=", "=A=", "yes", "=End="}),
       "=A=", "yes\r\n"},
      {"case matters for the marker", DosLines({"=a=", "no", "=End=", "=A=", "yes", "=End="}),
       "=A=", "yes\r\n"},
      {"case and blanks matter for the end", DosLines({"=A=", "=end=", "=End= ", "x", "=End="}),
       "=A=", "=end=\r\n=End= \r\nx\r\n"},
      {"an inner marker is text", DosLines({"=A=", "=B=", "text", "=End=", "=B=", "b", "=End="}),
       "=A=", "=B=\r\ntext\r\n"},
      {"end before the marker is passed over", DosLines({"=End=", "=A=", "a", "=End="}),
       "=A=", "a\r\n"},
      {"empty section", DosLines({"=A=", "=End="}), "=A=", ""},
      {"blank lines kept", DosLines({"=A=", "", "", "=End="}), "=A=", "\r\n\r\n"},
      {"long line cut", "=A=\r\n" + longLine + "\r\nnext\r\n=End=\r\n",
       "=A=", std::string(255, 'L') + "\r\nnext\r\n"},
      {"LF inside a line", "=A=\r\nup\ndown\r\n=End=\r\n", "=A=", "up\ndown\r\n"},
      {"end marker last, without CR LF", "=A=\r\nlast\r\n=End=", "=A=", "last\r\n"},
      {"0x1A ends the file", "=A=\r\nbefore\r\nbro\x1Aken\r\n=End=\r\n",
       "=A=", "before\r\nbro\r\n"},
      {"0x1A hides a later marker", "\x1A=A=\r\nx\r\n=End=\r\n", "=A=", ""},
      {"missing marker gives an empty section", DosLines({"=B=", "b", "=End="}), "=A=", ""},
      {"missing end gives the rest of the file", DosLines({"=A=", "one", "two"}),
       "=A=", "one\r\ntwo\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Extracted(c.issue, c.marker), c.scratch) << c.name;
}

TEST_F(SectionsTest, ScreenSectionIsDrawnFromTheCursorAndTheScratchFileOverwritten) {
  // Far longer than the section, so a file written over without being shortened would keep
  // question marks at its end.
  WriteFile(kScratchFileName, std::string(10000, '?'));
  WriteFile(kIssueFileName, DosLines({"=Intro=", "@X0Ehello", "world", "=End="}));
  // Column 3, row 2: "hello" fills columns 3 to 7, and "world" starts at column 1 of row 3. The
  // colour code becomes an attribute on the screen but stays as text in the scratch file.
  MoveCursor(3, 2);
  ShowScreenSection("=Intro=");
  EXPECT_EQ(testing::RowText(Console(), 2, 3, 7), "hello");
  EXPECT_EQ(Console().At(3, 2).attribute, 0x0E);
  EXPECT_EQ(testing::RowText(Console(), 3, 1, 5), "world");
  EXPECT_EQ(ReadFile(kScratchFileName), "@X0Ehello\r\nworld\r\n");
  EXPECT_EQ(ReadFile(kIssueFileName), DosLines({"=Intro=", "@X0Ehello", "world", "=End="}));
}

TEST_F(SectionsTest, MissingIssueFileIsError2) {
  try {
    ShowScreenSection("=Intro=");
    ADD_FAILURE() << "no error";
  } catch (const ProgramExit& exit) {
    EXPECT_EQ(exit.status, 2);
    EXPECT_EQ(exit.report, "Runtime error 002 at 0001:0001.\r\n");
  }
}

}  // namespace
}  // namespace vexlor

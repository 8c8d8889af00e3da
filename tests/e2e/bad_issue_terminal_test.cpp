// The issue of every byte value, as the real program on a terminal: what reaches the terminal is
// text and the front end's own sequences, with a bell for the BEL byte and nothing else raw.

#include <sys/wait.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "machine/cp437.h"
#include "magazine/issue/sections.h"
#include "testing/issue_text.h"
#include "testing/pty_harness.h"
#include "testing/terminal_output.h"
#include "testing/test_support.h"

namespace vexlor {
namespace {

using testing::EndScreen;
using testing::IsBlankGlyph;
using testing::PrintableRun;
using testing::Screens;
using testing::Section;

TEST(BadIssueOnTerminal, EveryByteValueReachesTheTerminalOnlyAsGlyphs) {
  testing::TempFolder directory;
  const std::string issue =
      Screens() +
      Section("=Intro-01=", {PrintableRun(0, 63), PrintableRun(64, 127), PrintableRun(128, 191),
                             PrintableRun(192, 255), std::string("a\x07") + "b", "the last line"}) +
      EndScreen();
  directory.Write(std::string(kIssueFileName), issue);
  testing::PtyOptions options;
  options.directory = directory.Path().string();
  testing::PtySession session(VEXLOR_PROGRAM, options);
  ASSERT_TRUE(session.Started());
  ASSERT_TRUE(session.WaitForText("=Intro= screen")) << session.Screen().Text();
  session.Send("x");
  ASSERT_TRUE(session.WaitForText("=Main= screen")) << session.Screen().Text();
  session.Send("HHHHHHH\r");
  // The frame may come in pieces and in any order of rows: wait for all four rows of bytes.
  std::vector<std::string> expectedRows;
  for (int row = 1; row <= 4; ++row) {
    std::string expected;
    for (const char byte : PrintableRun((row - 1) * 64, row * 64 - 1)) {
      const auto glyph = static_cast<std::uint8_t>(byte);
      expected += IsBlankGlyph(glyph) ? std::string_view(" ") : Cp437Utf8(glyph);
    }
    expectedRows.push_back(expected);
  }
  const auto showsEveryByte = [&](const testing::VirtualScreen& screen) {
    for (int row = 0; row < 4; ++row) {
      if (screen.RowText(row).substr(0, expectedRows[row].size()) != expectedRows[row])
        return false;
    }
    return screen.Contains("the last line");
  };
  ASSERT_TRUE(session.WaitFor(showsEveryByte)) << session.Screen().Text();
  session.Send("qq");
  const std::optional<int> status = session.WaitForExit();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
  EXPECT_EQ(testing::StrayControlByte(session.Output(), "\r\n\b\a"), "");
  EXPECT_EQ(testing::ReadFile(directory.Path() / kIssueFileName), issue);
}

}  // namespace
}  // namespace vexlor

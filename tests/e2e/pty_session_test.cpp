// The program itself on a pseudo-terminal: what a person at a terminal would see.

#include <string>

#include <gtest/gtest.h>

#include "testing/magazine_fixture.h"
#include "testing/pty_harness.h"

namespace vexlor {
namespace {

using testing::ExitStatus;
using testing::PtyOptions;
using testing::PtySession;
using testing::SameModes;
using testing::ShownIn;
using testing::TempFolder;
using testing::VirtualScreen;

// Each screen runs from its =Name= line to =End=. In an @X code the first hex digit is the
// background and the second the foreground, so @X1F is white on blue. The tests compare rendered
// RGB values with these codes, so a changed code needs its expected colour changed too.
constexpr std::string_view kIssue =
    "=Intro=\r\n"
    "@X0E VEXLOR TEST INTRO\r\n"
    "@X1FSecond intro line on blue\r\n"
    "=End=\r\n"
    "=Main=\r\n"
    "@X0A VEXLOR TEST MAIN\r\n"
    "@X02Main screen, line two\r\n"
    "=End=\r\n"
    "=Endscreen=\r\n"
    "@X0B VEXLOR TEST END\r\n"
    "@X07Thanks for reading\r\n"
    "=End=\r\n";

// Each test gets a fresh folder and its own run of the program. The session is optional because
// the folder has to be filled before the program starts.
class ProgramOnTerminal : public ::testing::Test {
 protected:
  // Without withIssue the folder stays as the test left it: empty for the missing-file case, or
  // holding an issue the test wrote beforehand.
  void Start(bool withIssue = true, int rows = 25, int columns = 80) {
    if (withIssue) directory_.Write("vexlor.dat", std::string(kIssue));
    PtyOptions options;
    options.rows = rows;
    options.columns = columns;
    options.directory = directory_.Path().string();
    session_.emplace(VEXLOR_PROGRAM, options);
    ASSERT_TRUE(session_->Started());
  }
  PtySession& Session() { return *session_; }
  void ExpectModesRestored() { testing::ExpectModesRestored(*session_); }

  // Declared before session_, so it is destroyed after it and the folder outlives the session that
  // runs in it.
  TempFolder directory_;
  std::optional<PtySession> session_;
};

TEST_F(ProgramOnTerminal, ReadsFromIntroToEndScreen) {
  Start();
  ASSERT_TRUE(Session().WaitFor(ShownIn("VEXLOR TEST INTRO", Rgb{255, 255, 85})))
      << Session().Screen().Text();
  EXPECT_EQ(Session().Screen().RowHolding("VEXLOR TEST INTRO"), 0);
  // Row 1 is the intro's second line, whose @X1F must give the blue background 0, 0, 170.
  const VirtualScreen::ShownCell blue = Session().Screen().At(1, 0);
  EXPECT_EQ(Session().Screen().ToRgb(blue.background), (Rgb{0, 0, 170}));

  Session().Send("x");
  ASSERT_TRUE(Session().WaitFor(ShownIn("VEXLOR TEST MAIN", Rgb{85, 255, 85})))
      << Session().Screen().Text();
  EXPECT_FALSE(Session().Screen().Contains("VEXLOR TEST INTRO"));

  Session().Send("q");
  ASSERT_TRUE(Session().WaitForText("VEXLOR TEST END")) << Session().Screen().Text();
  EXPECT_EQ(ExitStatus(Session().WaitForExit()), 0);
  const VirtualScreen& screen = Session().Screen();
  // The wait above matched the text alone; the colour is checked once the program has ended and
  // its output is final.
  EXPECT_TRUE(ShownIn("VEXLOR TEST END", Rgb{85, 255, 255})(screen)) << screen.Text();
  EXPECT_TRUE(screen.Contains("Thanks for reading"));
  EXPECT_FALSE(screen.Contains("VEXLOR TEST MAIN"));
  // Rows count from 0, so this is the screen's twentieth row.
  EXPECT_EQ(screen.Cursor().row, 19);
  EXPECT_EQ(screen.Cursor().col, 0);
  EXPECT_TRUE(screen.CursorVisible());
  EXPECT_FALSE(directory_.Holds("$$$$$$$$.$$$"));
  ExpectModesRestored();
}

TEST_F(ProgramOnTerminal, OpensAnArticlePagesDownAndComesBack) {
  // Written before Start(false), which then leaves it in place instead of writing kIssue over it.
  directory_.Write("vexlor.dat", testing::DevelopmentIssue());
  Start(false);
  ASSERT_TRUE(Session().WaitFor(ShownIn("=Intro= screen", Rgb{255, 255, 85})))
      << Session().Screen().Text();
  Session().Send("x");
  ASSERT_TRUE(Session().WaitFor(ShownIn("interview with wexhollowbrand", Rgb{170, 170, 170})))
      << Session().Screen().Text();
  Session().Send("\r");
  // Entry 8 is feltrix's interview: the header box names author and title above line 1.
  ASSERT_TRUE(Session().WaitFor(ShownIn("=Inter-04= 1", Rgb{255, 255, 255})))
      << Session().Screen().Text();
  const VirtualScreen& article = Session().Screen();
  EXPECT_EQ(article.RowHolding("Author: [ feltrix"), 2);
  EXPECT_EQ(article.RowHolding("Title:  [ interview with wexhollowbrand"), 3);
  EXPECT_EQ(article.RowHolding("Lines:  [ 1 of 24 ]"), 4);
  EXPECT_EQ(article.RowHolding("=Inter-04= 1"), 7);
  // The Page Down key. Text fills rows 7 to 23, which is 17 lines, so the top line goes from 1 to
  // 18 and the bottom one is 34.
  Session().Send("\x1b[6~");
  ASSERT_TRUE(Session().WaitForText("Lines:  [ 18 of 24 ]")) << Session().Screen().Text();
  EXPECT_EQ(Session().Screen().RowHolding("=Inter-04= 18"), 7);
  EXPECT_EQ(Session().Screen().RowHolding("=Inter-04= 34"), 23);
  // The first 'q' only closes the article; the one typed in the menu leads to the end screen.
  Session().Send("q");
  ASSERT_TRUE(Session().WaitFor(ShownIn("=Main= screen", Rgb{255, 255, 85})))
      << Session().Screen().Text();
  EXPECT_FALSE(Session().Screen().Contains("Author:"));
  Session().Send("q");
  ASSERT_TRUE(Session().WaitFor(ShownIn("=Endscreen= screen", Rgb{255, 255, 85})))
      << Session().Screen().Text();
  EXPECT_EQ(ExitStatus(Session().WaitForExit()), 0);
  EXPECT_FALSE(directory_.Holds("$$$$$$$$.$$$"));
  ExpectModesRestored();
}

TEST_F(ProgramOnTerminal, CtrlCIsCtrlBreak) {
  // The screen at rows 2 to 26 and columns 10 to 89.
  Start(true, 30, 100);
  ASSERT_TRUE(Session().WaitForText("VEXLOR TEST INTRO"));
  Session().Send("\x03");
  EXPECT_EQ(ExitStatus(Session().WaitForExit()), 255);
  // The "^C" went where the cursor was parked, in light grey so it can be read; the cursor is
  // handed back on a fresh line below the screen.
  EXPECT_TRUE(ShownIn("^C", Rgb{170, 170, 170})(Session().Screen())) << Session().Screen().Text();
  // Row 2, column 10 is the screen's top left cell: margins of (30 - 25) / 2 and (100 - 80) / 2.
  EXPECT_EQ(Session().Screen().RowText(2).substr(10, 2), "^C") << Session().Screen().Text();
  EXPECT_EQ(Session().Screen().Cursor().row, 27);
  EXPECT_EQ(Session().Screen().Cursor().col, 0);
  EXPECT_TRUE(Session().Screen().CursorVisible());
  ExpectModesRestored();
}

TEST_F(ProgramOnTerminal, MissingIssueFileIsARunTimeError) {
  // The screen at rows 2 to 26 and columns 10 to 89.
  Start(false, 30, 100);
  EXPECT_EQ(ExitStatus(Session().WaitForExit()), 2);
  const VirtualScreen& screen = Session().Screen();
  // The report on the line after the screen's cursor, where the console writes it; the note of
  // standard error on a fresh line below the screen.
  EXPECT_EQ(screen.RowText(3).substr(10, 31), "Runtime error 002 at 0001:0001.") << screen.Text();
  // Column 0 shows that this note ignores the centring margin, unlike the report above it.
  EXPECT_EQ(screen.RowText(27).substr(0, 19), "vexlor: no vexlor.d") << screen.Text();
  ExpectModesRestored();
}

TEST_F(ProgramOnTerminal, ResizedTerminalShowsTheScreenCentred) {
  Start();
  ASSERT_TRUE(Session().WaitForText("VEXLOR TEST INTRO"));
  Session().Resize(20, 60);
  ASSERT_TRUE(Session().WaitForText("Please enlarge it.")) << Session().Screen().Text();
  // The notice gives columns first, while Resize takes rows first.
  EXPECT_TRUE(Session().Screen().Contains("60 x 20."));
  EXPECT_FALSE(Session().Screen().Contains("VEXLOR TEST INTRO"));
  Session().Resize(29, 90);
  // The margins are now (29 - 25) / 2 = 2 rows and (90 - 80) / 2 = 5 columns; the space after @X0E
  // puts the title at column 6. Waiting on the position allows for a redraw that comes some time
  // after the resize.
  ASSERT_TRUE(Session().WaitFor([](const VirtualScreen& screen) {
    return screen.RowHolding("VEXLOR TEST INTRO") == 2 &&
           screen.RowText(2).find("VEXLOR TEST INTRO") == 6;
  })) << Session().Screen().Text();
  // In the intro 'q' is a key like any other and leads to the menu.
  Session().Send("q");
  ASSERT_TRUE(Session().WaitForText("VEXLOR TEST MAIN"));
  Session().Send("q");
  EXPECT_EQ(ExitStatus(Session().WaitForExit()), 0);
  // The prompt starts at the terminal's first column, not in the margin's width.
  EXPECT_EQ(Session().Screen().Cursor().row, 2 + 19);
  EXPECT_EQ(Session().Screen().Cursor().col, 0);
  ExpectModesRestored();
}

// Uses a plain fork instead of PtySession, since standard input and output must not be terminals
// here; standard error comes back through a pipe.
TEST(ProgramWithoutTerminal, SaysSoAndEndsWithStatusOne) {
  int errors[2] = {-1, -1};
  ASSERT_EQ(pipe(errors), 0);
  const pid_t child = fork();
  if (child == 0) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(errors[1], STDERR_FILENO);
    close(errors[0]);
    execl(VEXLOR_PROGRAM, VEXLOR_PROGRAM, static_cast<char*>(nullptr));
    // Reached only if execl fails. 127 cannot be mistaken for the expected 1, and _exit skips the
    // exit handlers and stream buffers copied from the test process.
    _exit(127);
  }
  // The parent's write end has to be closed first, or the read loop would never see the end of the
  // pipe.
  close(errors[1]);
  std::string message;
  char bytes[256];
  for (ssize_t count; (count = read(errors[0], bytes, sizeof bytes)) > 0;)
    message.append(bytes, static_cast<std::size_t>(count));
  close(errors[0]);
  int status = 0;
  // Waiting only after the pipe is drained keeps a child with a long message from blocking on a
  // full pipe.
  waitpid(child, &status, 0);
  EXPECT_EQ(ExitStatus(status), 1);
  EXPECT_NE(message.find("terminal"), std::string::npos) << message;
}

}  // namespace
}  // namespace vexlor

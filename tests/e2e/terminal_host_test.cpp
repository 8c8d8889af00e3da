#include "frontends/terminal/terminal_host.h"

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "machine/console.h"
#include "machine/fm_card.h"
#include "machine/keyboard.h"
#include "machine/program.h"
#include "machine/run_error.h"
#include "testing/job_shell.h"
#include "testing/pty_harness.h"

namespace vexlor {
namespace {

using testing::ExitStatus;
using testing::PtyOptions;
using testing::PtySession;
using testing::SameModes;
using testing::VirtualScreen;

// What main does, in the child process on the pseudo-terminal.
int RunOnTerminal(ProgramEntry entry) {
  TerminalHost host;
  if (!host.Open()) return 99;
  const ProgramExit outcome = RunProgram(host, entry);
  host.Close(outcome);
  return outcome.status;
}

// Shows the bytes of every key read until 'q'.
void EchoKeys() {
  SetForeground(14);
  SetBackground(1);
  WriteText("READY");
  for (KeyCode key = ReadKey(); key != 'q'; key = ReadKey()) {
    WriteChar(' ');
    WriteInteger(key);
  }
  MoveCursor(1, 20);
  SetForeground(7);
  SetBackground(0);
}

// Writes on the first row, and on the last after a key.
void WritesBothEdges() {
  SetForeground(14);
  SetBackground(1);
  WriteText("TOP");
  ReadKey();
  MoveCursor(1, 25);
  WriteText("BOTTOM");
  MoveCursor(1, 12);
  while (ReadKey() != 'q') {
  }
}

void FailWithAReport() {
  SetForeground(0);
  SetBackground(0);
  WriteText("hidden");
  MoveCursor(1, 20);
  RunError(kErrorFileNotFound, FileTag{0x0001}, Operation::kOpenRead);
}

// Keeps the main thread busy, as a slow file read does, looking only at the break flag; then
// writes, which takes the break. "BUSY" goes to the terminal past the front end once the
// program reads no more keys.
void BusyUntilABreak() {
  PauseMs(1);
  [[maybe_unused]] const ssize_t written = write(STDOUT_FILENO, "BUSY", 4);
  while (!BreakRequested()) {
  }
  WriteText("never shown");
}

// A sound card that says on the terminal what it is told: the order against the terminal's
// restore shows in the output.
class AnnouncingCard final : public FmCard {
 public:
  bool Detect() override { return true; }
  void StartSong(const SongImage& /*song*/) override {}
  void FadeSong() override {}
  void StopSong() override {}
  void Hold(bool held) override { Say(held ? "<HELD>" : "<RELEASED>"); }
  void Mute() noexcept override { Say("<MUTED>"); }

 private:
  static void Say(std::string_view text) {
    [[maybe_unused]] const ssize_t ignored = write(STDOUT_FILENO, text.data(), text.size());
  }
};

int RunWithAnnouncingCard(ProgramEntry entry) {
  static AnnouncingCard card;
  InstallFmCard(&card);
  return RunOnTerminal(entry);
}

void ChatterOnStandardError() {
  std::fputs("CHATTER", stderr);
  std::fflush(stderr);
  WriteText("RAN");
}

class TerminalHostTest : public ::testing::Test {
 protected:
  void Start(ProgramEntry entry, int rows = 25, int columns = 80) {
    PtyOptions options;
    options.rows = rows;
    options.columns = columns;
    session_.emplace(options, [entry]() { return RunOnTerminal(entry); });
    ASSERT_TRUE(session_->Started());
  }
  PtySession& Session() { return *session_; }

  void ExpectModesRestored() { testing::ExpectModesRestored(*session_); }

  std::optional<PtySession> session_;
};

TEST_F(TerminalHostTest, KeysArriveAsTheConsoleReadsThem) {
  Start(EchoKeys);
  ASSERT_TRUE(Session().WaitForText("READY"));
  Session().Send("\x1b[A\x1bOB\x1b[6~\x1b[[Ea\r\x7f\xc3\xa9");
  ASSERT_TRUE(Session().WaitForText("READY 0 72 0 80 0 81 0 63 97 13 8 130"));
  Session().Send("\x1b");
  // A lone ESC becomes the Esc key only once nothing followed it for a while.
  ASSERT_TRUE(Session().WaitForText(" 130 27"));
  Session().Send("q");
  EXPECT_EQ(ExitStatus(Session().WaitForExit()), 0);
  ExpectModesRestored();
}

TEST_F(TerminalHostTest, EndScreenStaysWithTheCursorAtTheModelsCursor) {
  Start(EchoKeys);
  ASSERT_TRUE(Session().WaitForText("READY"));
  Session().Send("q");
  EXPECT_EQ(ExitStatus(Session().WaitForExit()), 0);
  const VirtualScreen& screen = Session().Screen();
  EXPECT_EQ(screen.RowText(0).substr(0, 5), "READY");
  const VirtualScreen::ShownCell ready = screen.At(0, 0);
  EXPECT_EQ(screen.ToRgb(ready.foreground), (Rgb{255, 255, 85}));
  EXPECT_EQ(screen.ToRgb(ready.background), (Rgb{0, 0, 170}));
  EXPECT_EQ(screen.Cursor().row, 19);
  EXPECT_EQ(screen.Cursor().col, 0);
  EXPECT_TRUE(screen.CursorVisible());
  EXPECT_EQ(Session().Output().find("\x1b[?1049h"), std::string::npos)
      << "the alternate screen hides the end";
  const std::size_t reset = Session().Output().rfind("\x1b[0m");
  ASSERT_NE(reset, std::string::npos);
  EXPECT_NE(Session().Output().find("\x1b]112", reset), std::string::npos);
  ExpectModesRestored();
}

TEST_F(TerminalHostTest, InterruptSignalIsCtrlBreak) {
  Start(EchoKeys);
  ASSERT_TRUE(Session().WaitForText("READY"));
  kill(Session().Child(), SIGINT);
  EXPECT_EQ(ExitStatus(Session().WaitForExit()), kExitBreak);
  ExpectModesRestored();
}

TEST_F(TerminalHostTest, CtrlCReachesAProgramBusyWithoutReadingKeys) {
  Start(BusyUntilABreak, 30, 80);
  ASSERT_TRUE(Session().WaitForText("BUSY"));
  Session().Send("\x03");
  EXPECT_EQ(ExitStatus(Session().WaitForExit()), kExitBreak);
  EXPECT_TRUE(Session().Screen().Contains("^C"));
  ExpectModesRestored();
}

TEST_F(TerminalHostTest, FatalSignalSilencesTheSoundBeforeTheTerminalIsRestored) {
  PtyOptions options;
  session_.emplace(options, [] { return RunWithAnnouncingCard(EchoKeys); });
  ASSERT_TRUE(Session().WaitForText("READY"));
  kill(Session().Child(), SIGUSR1);
  EXPECT_EQ(ExitStatus(Session().WaitForExit()), 1000 + SIGUSR1);
  const std::string& output = Session().Output();
  const std::size_t muted = output.find("<MUTED>");
  ASSERT_NE(muted, std::string::npos) << "the sound was not silenced";
  EXPECT_LT(muted, output.rfind("\x1b[?25h")) << "silenced only after the terminal's restore";
  ExpectModesRestored();
}

TEST_F(TerminalHostTest, SuspensionHoldsTheSoundOnlyWhileTheTerminalIsTheShells) {
  PtyOptions options;
  testing::JobShell shell;
  session_.emplace(options, shell.Body([] { return RunWithAnnouncingCard(EchoKeys); }));
  ASSERT_TRUE(Session().WaitForText("READY"));
  Session().Send("\x1a");
  ASSERT_TRUE(Session().WaitForText("[job stopped; modes as found; output as found]"))
      << Session().Screen().Text();
  const std::string stopped = Session().Output();
  const std::size_t held = stopped.find("<HELD>");
  ASSERT_NE(held, std::string::npos) << "the sound was not held";
  EXPECT_LT(stopped.rfind("\x1b[?25h"), held) << "held before the terminal was given back";
  EXPECT_EQ(stopped.find("<RELEASED>"), std::string::npos);

  Session().Send("fg\r");
  ASSERT_TRUE(Session().WaitFor([](const VirtualScreen& screen) {
    return screen.RowText(0).starts_with("READY") && !screen.Contains("[job stopped");
  })) << Session().Screen().Text();
  const std::size_t released = Session().Output().find("<RELEASED>", stopped.size());
  ASSERT_NE(released, std::string::npos) << "the sound was not released";
  // Raw again before the sound goes on: a key is a key.
  Session().Send("\x1b[A");
  ASSERT_TRUE(Session().WaitForText("READY 0 72"));
  Session().Send("q");
  EXPECT_EQ(ExitStatus(Session().WaitForExit()), 0);
  ExpectModesRestored();
}

TEST_F(TerminalHostTest, EndingSignalsRestoreTheTerminal) {
  for (const int signalNumber : {SIGTERM, SIGHUP}) {
    Start(EchoKeys);
    ASSERT_TRUE(Session().WaitForText("READY"));
    kill(Session().Child(), signalNumber);
    EXPECT_EQ(ExitStatus(Session().WaitForExit()), 128 + signalNumber) << signalNumber;
    EXPECT_TRUE(Session().Screen().CursorVisible()) << signalNumber;
    ExpectModesRestored();
  }
}

TEST_F(TerminalHostTest, CrashRestoresTheTerminalAndDiesOfTheSignal) {
  Start(EchoKeys);
  ASSERT_TRUE(Session().WaitForText("READY"));
  kill(Session().Child(), SIGSEGV);
  EXPECT_EQ(ExitStatus(Session().WaitForExit()), 1000 + SIGSEGV);
  ExpectModesRestored();
}

TEST_F(TerminalHostTest, LostTerminalEndsTheProgramQuietly) {
  Start(EchoKeys);
  ASSERT_TRUE(Session().WaitForText("READY"));
  Session().HangUp();
  EXPECT_EQ(ExitStatus(Session().WaitForExit()), 128 + SIGHUP);
}

TEST_F(TerminalHostTest, StandardErrorIsSilencedOnlyWhileOpen) {
  PtyOptions options;
  session_.emplace(options, []() {
    const int status = RunOnTerminal(ChatterOnStandardError);
    std::fputs("AFTERWARDS", stderr);
    return status;
  });
  EXPECT_EQ(ExitStatus(Session().WaitForExit()), 0);
  EXPECT_EQ(Session().Output().find("CHATTER"), std::string::npos);
  EXPECT_NE(Session().Output().find("AFTERWARDS"), std::string::npos);
}

TEST_F(TerminalHostTest, ResizeRecentresOrShowsTheNoticeAtOnce) {
  Start(EchoKeys);
  ASSERT_TRUE(Session().WaitForText("READY"));
  Session().Resize(31, 100);
  ASSERT_TRUE(Session().WaitFor(
      [](const VirtualScreen& screen) { return screen.RowText(3).substr(10, 5) == "READY"; }));
  Session().Resize(20, 70);
  ASSERT_TRUE(Session().WaitForText("Please enlarge it."));
  EXPECT_TRUE(Session().Screen().Contains("this one is 70 x 20."));
  EXPECT_FALSE(Session().Screen().Contains("READY"));
  Session().Resize(25, 80);
  ASSERT_TRUE(Session().WaitFor(
      [](const VirtualScreen& screen) { return screen.RowText(0).substr(0, 5) == "READY"; }));
  EXPECT_FALSE(Session().Screen().Contains("enlarge"));
  Session().Send("\x1b[B");
  ASSERT_TRUE(Session().WaitForText("READY 0 80"));
  Session().Send("q");
  EXPECT_EQ(ExitStatus(Session().WaitForExit()), 0);
}

TEST_F(TerminalHostTest, StartsInATooSmallTerminalWithTheNotice) {
  Start(EchoKeys, 23, 80);
  ASSERT_TRUE(Session().WaitForText("this one is 80 x 23."));
  Session().Resize(25, 80);
  ASSERT_TRUE(Session().WaitForText("READY"));
  Session().Send("q");
  EXPECT_EQ(ExitStatus(Session().WaitForExit()), 0);
  ExpectModesRestored();
}

// Where the last screen's words and the cursor stand after each way out. A normal end leaves the
// cursor at the terminal's first column on the row the screen left it on; every other end
// leaves "^C" or the report where the console put it and the cursor on a fresh line below the
// screen, for which an 80 x 25 terminal scrolls by one line.
struct WayOut {
  const char* name;
  ProgramEntry entry;
  int rows;
  int columns;
  std::function<void(PtySession&)> leave;  // from the moment "READY" stands, if it does
  int status;
  const char* text;  // what stays, at textRow and textColumn
  int textRow;
  int textColumn;
  int cursorRow;
  int cursorColumn;
};
void PrintTo(const WayOut& way, std::ostream* out) { *out << way.name; }

class CursorAfterTheEnd : public ::testing::TestWithParam<WayOut> {};

TEST_P(CursorAfterTheEnd, StandsWhereTheShellShouldGoOn) {
  const WayOut& way = GetParam();
  PtyOptions options;
  options.rows = way.rows;
  options.columns = way.columns;
  PtySession session(options, [entry = way.entry]() { return RunOnTerminal(entry); });
  ASSERT_TRUE(session.Started());
  if (way.leave) {
    ASSERT_TRUE(session.WaitForText("READY")) << session.Screen().Text();
    way.leave(session);
  }
  EXPECT_EQ(ExitStatus(session.WaitForExit()), way.status);
  const VirtualScreen& screen = session.Screen();
  ASSERT_GE(way.textRow, 0);
  EXPECT_EQ(
      screen.RowText(way.textRow)
          .substr(static_cast<std::size_t>(way.textColumn), std::string_view(way.text).size()),
      way.text)
      << screen.Text();
  EXPECT_EQ(screen.Cursor().row, way.cursorRow) << screen.Text();
  EXPECT_EQ(screen.Cursor().col, way.cursorColumn);
  EXPECT_TRUE(screen.CursorVisible());
  testing::ExpectModesRestored(session);
}

void SendQ(PtySession& session) { session.Send("q"); }
void SendCtrlC(PtySession& session) { session.Send("\x03"); }
void SendTerm(PtySession& session) { kill(session.Child(), SIGTERM); }
void SendUsr1(PtySession& session) { kill(session.Child(), SIGUSR1); }

// In 30 x 100 the screen stands at rows 2 to 26, columns 10 to 89. EchoKeys ends with its cursor
// on row 20; FailWithAReport fails with it there.
INSTANTIATE_TEST_SUITE_P(
    WaysOut, CursorAfterTheEnd,
    ::testing::Values(
        WayOut{"NormalEnd", EchoKeys, 25, 80, SendQ, 0, "READY", 0, 0, 19, 0},
        WayOut{"NormalEndCentred", EchoKeys, 30, 100, SendQ, 0, "READY", 2, 10, 21, 0},
        WayOut{"CtrlCCentred", EchoKeys, 30, 100, SendCtrlC, kExitBreak, "READY^C", 2, 10, 27, 0},
        // Scrolled by one: row 2 of the screen is the terminal's first row now.
        WayOut{"CtrlC", EchoKeys, 25, 80, SendCtrlC, kExitBreak, "     ", 0, 0, 24, 0},
        WayOut{"SigtermCentred", EchoKeys, 30, 100, SendTerm, 128 + SIGTERM, "READY", 2, 10, 27, 0},
        WayOut{"FatalSignalCentred", EchoKeys, 30, 100, SendUsr1, 1000 + SIGUSR1, "READY", 2, 10,
               27, 0},
        WayOut{"ReportCentred", FailWithAReport, 30, 100, nullptr, kErrorFileNotFound,
               "Runtime error 002 at 0001:0001.", 22, 10, 27, 0},
        // The report on row 21 of the screen, scrolled up by one with it.
        WayOut{"Report", FailWithAReport, 25, 80, nullptr, kErrorFileNotFound,
               "Runtime error 002 at 0001:0001.", 19, 0, 24, 0}),
    [](const ::testing::TestParamInfo<WayOut>& param) { return std::string(param.param.name); });

TEST_F(TerminalHostTest, ReportIsInPlainColours) {
  Start(FailWithAReport);
  EXPECT_EQ(ExitStatus(Session().WaitForExit()), kErrorFileNotFound);
  const VirtualScreen& screen = Session().Screen();
  const int row = screen.RowHolding("Runtime error 002 at 0001:0001.");
  ASSERT_GE(row, 0) << screen.Text();
  const VirtualScreen::ShownCell report = screen.At(row, 0);
  EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_FG(&report.foreground));
  EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&report.background));
  ExpectModesRestored();
}

// A terminal of fewer than 25 rows is asked for 25 (the xterm window operation); one that grows
// shows the whole screen and gets its size back at the end, one that stays at 24 rows shows a
// view of 24 that follows the latest change, with an arrow towards the hidden row.
struct SizeCase {
  const char* name;
  int rows;
  int columns;
  const char* asked;  // the request expected; null: none
  bool grows;         // the test's terminal honours the request
  const char* givenBack;
};
void PrintTo(const SizeCase& size, std::ostream* out) { *out << size.name; }

class TerminalOfTwentyFourRows : public ::testing::TestWithParam<SizeCase> {};

TEST_P(TerminalOfTwentyFourRows, IsAskedToGrowOrShowsAViewThatFollowsTheChange) {
  const SizeCase& size = GetParam();
  PtyOptions options;
  options.rows = size.rows;
  options.columns = size.columns;
  PtySession session(options, [] { return RunOnTerminal(WritesBothEdges); });
  ASSERT_TRUE(session.Started());
  ASSERT_TRUE(session.WaitForText("TOP")) << session.Screen().Text();
  const int left = (size.columns - 80) / 2;
  if (size.asked != nullptr) {
    EXPECT_NE(session.Output().find(size.asked), std::string::npos);
  } else {
    EXPECT_EQ(session.Output().find("\x1b[8;"), std::string::npos);
  }
  int rows = size.rows;
  if (size.grows) {
    session.Resize(25, size.columns);
    rows = 25;
  }
  const auto cellAt = [&session](int row, int column) {
    return session.Screen().At(row, column).character;
  };
  if (rows == 24) {
    ASSERT_TRUE(session.WaitFor([&](const VirtualScreen&) {
      return cellAt(23, left + 79) == U'\u25BC';
    })) << session.Screen().Text();
  }
  EXPECT_EQ(session.Screen().RowText(0).substr(static_cast<std::size_t>(left), 3), "TOP");
  session.Send("x");
  ASSERT_TRUE(session.WaitForText("BOTTOM")) << session.Screen().Text();
  EXPECT_EQ(session.Screen().RowHolding("BOTTOM"), rows == 24 ? 23 : 24);
  if (rows == 24) {
    EXPECT_EQ(cellAt(0, left + 79), U'\u25B2') << "no mark of the hidden first row";
    EXPECT_FALSE(session.Screen().Contains("TOP"));
  } else {
    EXPECT_TRUE(session.Screen().Contains("TOP"));
    EXPECT_EQ(cellAt(0, left + 79), U' ');
    EXPECT_EQ(cellAt(23, left + 79), U' ');
  }
  session.Send("q");
  EXPECT_EQ(ExitStatus(session.WaitForExit()), 0);
  EXPECT_EQ(cellAt(0, left + 79), U' ') << "the mark stays on the last screen";
  const std::string& output = session.Output();
  const std::size_t shown = output.rfind("\x1b[?25h");
  if (size.givenBack != nullptr) {
    EXPECT_NE(output.find(size.givenBack, shown), std::string::npos)
        << "the size is not given back";
  } else {
    EXPECT_EQ(output.find("\x1b[8;", shown), std::string::npos) << "a size it never had";
  }
  testing::ExpectModesRestored(session);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, TerminalOfTwentyFourRows,
    ::testing::Values(SizeCase{"StaysAt24", 24, 80, "\x1b[8;25;80t", false, nullptr},
                      SizeCase{"GrowsTo25", 24, 80, "\x1b[8;25;80t", true, "\x1b[8;24;80t"},
                      SizeCase{"WideStaysAt24", 24, 100, "\x1b[8;25;100t", false, nullptr},
                      SizeCase{"TwentyFiveRowsAsksNothing", 25, 80, nullptr, false, nullptr}),
    [](const ::testing::TestParamInfo<SizeCase>& param) { return std::string(param.param.name); });

// While the notice stands, keys wait: a quit typed then acts only once the screen is shown.
TEST_F(TerminalHostTest, KeysWaitWhileTheNoticeStands) {
  Start(EchoKeys, 20, 70);
  ASSERT_TRUE(Session().WaitForText("Please enlarge it.")) << Session().Screen().Text();
  Session().Send("\x1b[Bq");
  EXPECT_FALSE(Session().WaitForExit(1000)) << "a key acted unseen";
  Session().Resize(25, 80);
  EXPECT_EQ(ExitStatus(Session().WaitForExit()), 0);
  EXPECT_EQ(Session().Screen().RowText(0).substr(0, 10), "READY 0 80");
  ExpectModesRestored();
}

TEST(TerminalHostOpen, RefusesWhenEitherStreamIsNoTerminal) {
  for (const bool inputIsTerminal : {false, true}) {
    PtyOptions options;
    PtySession session(options, [inputIsTerminal]() {
      const int null = open("/dev/null", O_RDWR);
      dup2(null, inputIsTerminal ? STDOUT_FILENO : STDIN_FILENO);
      TerminalHost host;
      const TerminalHost::Opened opened = host.Open();
      if (opened) return 1;
      return opened.reason == "standard input and output must be a terminal." ? 0 : 2;
    });
    EXPECT_EQ(ExitStatus(session.WaitForExit()), 0) << inputIsTerminal;
    EXPECT_TRUE(SameModes(session.ModesBefore(), session.ModesNow()));
  }
}

}  // namespace
}  // namespace vexlor

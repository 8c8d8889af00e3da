// The reader in a hostile world, each case the whole program on a pseudo-terminal, run as a job
// of a small shell with job control: signals of every kind from outside, a file that may not
// grow, a terminal that takes no output or comes non-blocking, stops by Ctrl-Z and from
// outside, standard streams closed at start, mouse reports and 8-bit sequences among the keys,
// too few file descriptors; and the terminal's conventions: terminals that cannot place the
// cursor, the colour depth that the terminal names, the Linux console's palette, black margins.
//
// Where the user makes a difference, a case runs twice: as the user running the test and, when
// that is root, as the unprivileged user nobody, whose program may not open root's terminal
// afresh and so writes through standard output itself. An ordinary user runs both as itself.

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "magazine/issue/sections.h"
#include "magazine/shell/contents.h"
#include "testing/console_palette.h"
#include "testing/job_shell.h"
#include "testing/magazine_fixture.h"
#include "testing/pty_harness.h"
#include "testing/sanitizers.h"

namespace vexlor {
namespace {

namespace fs = std::filesystem;
using testing::JobShell;
using testing::PtySession;
using testing::VirtualScreen;

constexpr uid_t kNobodyUser = 65534;
constexpr gid_t kNoGroup = 65534;
// Ends a job that could not set itself up as the case needs.
constexpr int kCannotSetUp = 77;
constexpr int kRefused = 1;
constexpr int kBreakStatus = 255;

using testing::kAddressSanitizer;
using testing::kThreadSanitizer;

constexpr Rgb kYellow{255, 255, 85};      // the screens' lines, @X0E
constexpr Rgb kLightGrey{170, 170, 170};  // viewer text

enum class User { kInvoking, kUnprivileged };

const char* UserName(User user) {
  return user == User::kInvoking ? "AsInvokingUser" : "AsUnprivilegedUser";
}
void PrintTo(User user, std::ostream* out) { *out << UserName(user); }

// The folders of one run, open to the unprivileged user: a copy of the program, and the working
// folder with the issue (the development issue unless given).
struct Place {
  testing::TempFolder base;
  fs::path work = base.Path() / "work";
  fs::path program = base.Path() / "vexlor";

  explicit Place(const std::string& issue = {}) {
    fs::permissions(base.Path(), fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read |
                                     fs::perms::others_exec);
    fs::create_directory(work);
    fs::permissions(work, fs::perms::all);
    fs::copy_file(VEXLOR_PROGRAM, program);
    testing::WriteFile(work / std::string(kIssueFileName),
                       issue.empty() ? testing::DevelopmentIssue() : issue);
  }
};

struct Launch {
  User user = User::kInvoking;
  std::vector<std::pair<std::string, std::string>> environment = {{"TERM", "xterm-256color"},
                                                                  {"COLORTERM", "truecolor"},
                                                                  {"LANG", "C.UTF-8"},
                                                                  {"SDL_AUDIODRIVER", "dummy"}};
  int rows = 25;
  int columns = 80;
  int fileLimit = 0;          // the open-file limit, when above 0
  bool noFileGrows = false;   // a file-size limit of 0
  int closedDescriptor = -1;  // a standard stream closed at start
  bool nonBlocking = false;   // the terminal comes non-blocking
  std::string issue;          // the issue file; empty: the development issue
};

// The job's side: what the case needs, and then the program.
int BecomeProgram(const Launch& launch, const Place& place) {
  // Nothing of the test's own: the program starts with the three standard streams only.
  close_range(STDERR_FILENO + 1, ~0U, 0);
  clearenv();
  for (const auto& [name, value] : launch.environment) setenv(name.c_str(), value.c_str(), 1);
  if (launch.noFileGrows) {
    const rlimit none{0, 0};
    if (setrlimit(RLIMIT_FSIZE, &none) != 0) return kCannotSetUp;
  }
  if (launch.user == User::kUnprivileged && geteuid() == 0 &&
      (setgroups(0, nullptr) != 0 || setgid(kNoGroup) != 0 || setuid(kNobodyUser) != 0)) {
    return kCannotSetUp;
  }
  if (launch.closedDescriptor >= 0) close(launch.closedDescriptor);
  if (launch.fileLimit > 0) {
    const rlimit limit{static_cast<rlim_t>(launch.fileLimit),
                       static_cast<rlim_t>(launch.fileLimit)};
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return kCannotSetUp;
  }
  execl(place.program.c_str(), place.program.c_str(), static_cast<char*>(nullptr));
  return 127;
}

// One run of the program under the job shell.
class ProgramRun {
 public:
  explicit ProgramRun(const Launch& launch = Launch{}) : launch_(launch), place_(launch.issue) {
    testing::PtyOptions options;
    options.rows = launch_.rows;
    options.columns = launch_.columns;
    options.directory = place_.work.string();
    options.environment = {};
    session_.emplace(options, shell_.Body([this] { return BecomeProgram(launch_, place_); },
                                          launch_.nonBlocking));
    program_ = shell_.JobPid();
  }

  PtySession& Session() { return *session_; }
  [[nodiscard]] pid_t Program() const { return program_; }
  [[nodiscard]] bool Started() const { return session_->Started() && program_ > 0; }

  // The exit status as testing::ExitStatus gives it, once the program has ended.
  int Status() {
    const int status = testing::ExitStatus(session_->WaitForExit());
    EXPECT_NE(status, kCannotSetUp) << "the job could not set itself up";
    EXPECT_NE(status, JobShell::kFlagsLeftChanged)
        << "the terminal's file status flags were left changed";
    return status;
  }

 private:
  Launch launch_;
  Place place_;
  JobShell shell_;
  std::optional<PtySession> session_;
  pid_t program_ = -1;
};

void AtIntro(PtySession& session) {
  ASSERT_TRUE(session.WaitFor(testing::ShownIn("=Intro= screen", kYellow)))
      << session.Screen().Text();
}
void AtMenu(PtySession& session) {
  AtIntro(session);
  if (::testing::Test::HasFatalFailure()) return;
  session.Send("x");
  ASSERT_TRUE(session.WaitFor(testing::ShownIn("=Main= screen", kYellow)))
      << session.Screen().Text();
}

std::string Caption(int entry) {
  return std::string(ContentsEntryNumber(entry).description.View().substr(9, 36));
}

// The program's last words to the terminal: the colours reset after the last colour it set,
// the cursor shown after the last time it was hidden, and the console's palette put back after
// the last entry it set.
void ExpectTerminalHandedBack(const std::string& output) {
  const std::size_t reset = output.rfind("\x1b[0m");
  ASSERT_NE(reset, std::string::npos) << "the colours are never reset";
  for (const std::string_view colour : {"\x1b[38;", "\x1b[48;"}) {
    const std::size_t last = output.rfind(colour);
    if (last != std::string::npos) {
      EXPECT_GT(reset, last) << "colours set after the last reset";
    }
  }
  const std::size_t shown = output.rfind("\x1b[?25h");
  ASSERT_NE(shown, std::string::npos) << "the cursor is never shown again";
  const std::size_t hidden = output.rfind("\x1b[?25l");
  if (hidden != std::string::npos) {
    EXPECT_GT(shown, hidden) << "the cursor hidden after it was last shown";
  }
  const std::size_t paletteSet = output.rfind("\x1b]P");
  if (paletteSet != std::string::npos) {
    const std::size_t paletteBack = output.rfind("\x1b]R");
    EXPECT_TRUE(paletteBack != std::string::npos && paletteBack > paletteSet)
        << "the console's palette is not put back";
  }
}

void ExpectModesAsFound(const PtySession& session) {
  EXPECT_TRUE(testing::SameModes(session.ModesBefore(), session.ModesNow()))
      << "terminal modes not restored";
}

bool RawModes(const PtySession& session) {
  const termios now = session.ModesNow();
  return (now.c_lflag & (ICANON | ECHO)) == 0;
}

// The terminal's device, opened afresh, to stop and restart its output as flow control does.
class OutputSwitch {
 public:
  explicit OutputSwitch(pid_t program) {
    std::array<char, 256> path{};
    const std::string link = "/proc/" + std::to_string(program) + "/fd/0";
    if (readlink(link.c_str(), path.data(), path.size() - 1) > 0)
      device_ = open(path.data(), O_RDWR | O_NOCTTY);
  }
  ~OutputSwitch() {
    if (device_ < 0) return;
    Restart();
    close(device_);
  }
  OutputSwitch(const OutputSwitch&) = delete;
  OutputSwitch& operator=(const OutputSwitch&) = delete;

  [[nodiscard]] bool Opened() const { return device_ >= 0; }
  void Stop() { tcflow(device_, TCOOFF); }
  void Restart() { tcflow(device_, TCOON); }
  // The size the terminal claims, as a terminal emulator sets it (the program gets SIGWINCH).
  void Claim(int rows, int columns) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    ioctl(device_, TIOCSWINSZ, &size);
  }

 private:
  int device_ = -1;
};

// The most memory the process has held, in KiB.
long PeakMemoryKiB(pid_t pid) {
  const std::string status = testing::ReadFile("/proc/" + std::to_string(pid) + "/status");
  const std::size_t at = status.find("VmHWM:");
  return at == std::string::npos ? -1 : std::strtol(status.c_str() + at + 6, nullptr, 10);
}

// Clock ticks of processor time the process has used.
long CpuTicks(pid_t pid) {
  const std::string stat = testing::ReadFile("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  long user = 0;
  long system = 0;
  // After the name: state and ten more fields, then user and system time.
  if (std::sscanf(stat.c_str() + close + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %ld %ld",
                  &user, &system) != 2) {
    return -1;
  }
  return user + system;
}

std::vector<User> Users() { return {User::kInvoking, User::kUnprivileged}; }

// ---------------------------------------------------------------------------------------------
// Signals from outside.

struct FatalSignal {
  const char* name;
  int number;
};
void PrintTo(const FatalSignal& signal, std::ostream* out) { *out << signal.name; }

std::vector<FatalSignal> FatalSignals() {
  return {{"SIGQUIT", SIGQUIT},   {"SIGILL", SIGILL},       {"SIGTRAP", SIGTRAP},
          {"SIGABRT", SIGABRT},   {"SIGBUS", SIGBUS},       {"SIGFPE", SIGFPE},
          {"SIGUSR1", SIGUSR1},   {"SIGSEGV", SIGSEGV},     {"SIGUSR2", SIGUSR2},
          {"SIGPIPE", SIGPIPE},   {"SIGALRM", SIGALRM},     {"SIGSTKFLT", SIGSTKFLT},
          {"SIGXCPU", SIGXCPU},   {"SIGVTALRM", SIGVTALRM}, {"SIGPROF", SIGPROF},
          {"SIGIO", SIGIO},       {"SIGPWR", SIGPWR},       {"SIGSYS", SIGSYS},
          {"SIGRTMIN", SIGRTMIN}, {"SIGRTMAX", SIGRTMAX}};
}

class FatalSignalFromOutside : public ::testing::TestWithParam<FatalSignal> {};

TEST_P(FatalSignalFromOutside, RestoresTheTerminalAndEndsAsTheSignalWould) {
  ProgramRun run;
  ASSERT_TRUE(run.Started());
  AtMenu(run.Session());
  ASSERT_FALSE(HasFatalFailure());
  kill(run.Program(), GetParam().number);
  EXPECT_EQ(run.Status(), 1000 + GetParam().number);
  ExpectModesAsFound(run.Session());
  ExpectTerminalHandedBack(run.Session().Output());
  EXPECT_TRUE(run.Session().Screen().CursorVisible());
}

INSTANTIATE_TEST_SUITE_P(Signals, FatalSignalFromOutside, ::testing::ValuesIn(FatalSignals()),
                         [](const ::testing::TestParamInfo<FatalSignal>& param) {
                           return std::string(param.param.name);
                         });

TEST(FileSizeLimit, FileThatMayNotGrowEndsWithTheWriteErrorReport) {
  if (kThreadSanitizer) {
    // It writes a file of its own before the program starts, which the limit forbids.
    GTEST_SKIP() << "no file-size limit under ThreadSanitizer";
  }
  Launch launch;
  launch.noFileGrows = true;
  ProgramRun run(launch);
  ASSERT_TRUE(run.Started());
  // The intro's copy into the scratch file is the first write of the run.
  EXPECT_EQ(run.Status(), 101) << run.Session().Screen().Text();
  EXPECT_NE(run.Session().Output().find("\r\nRuntime error 101 at "), std::string::npos)
      << run.Session().Screen().Text();
  ExpectModesAsFound(run.Session());
  ExpectTerminalHandedBack(run.Session().Output());
}

TEST(FileSizeLimit, SignalOfTheLimitFromOutsideChangesNothing) {
  ProgramRun run;
  ASSERT_TRUE(run.Started());
  AtMenu(run.Session());
  ASSERT_FALSE(HasFatalFailure());
  kill(run.Program(), SIGXFSZ);
  run.Session().Send("\x1b[B");
  ASSERT_TRUE(run.Session().WaitForText(Caption(9))) << run.Session().Screen().Text();
  run.Session().Send("q");
  EXPECT_EQ(run.Status(), 0);
  ExpectModesAsFound(run.Session());
}

// ---------------------------------------------------------------------------------------------
// A terminal that takes no output, or comes non-blocking.

struct EndingSignal {
  const char* name;
  int number;
  int status;
};
void PrintTo(const EndingSignal& signal, std::ostream* out) { *out << signal.name; }

using StalledCase = std::tuple<EndingSignal, User>;

class StalledTerminal : public ::testing::TestWithParam<StalledCase> {};

TEST_P(StalledTerminal, SignalStillEndsTheProgramAndTheModesComeBack) {
  const auto& [signal, user] = GetParam();
  Launch launch;
  launch.user = user;
  ProgramRun run(launch);
  ASSERT_TRUE(run.Started());
  AtMenu(run.Session());
  ASSERT_FALSE(HasFatalFailure());
  OutputSwitch output(run.Program());
  ASSERT_TRUE(output.Opened());
  output.Stop();
  // The menu turns, and its frame finds the terminal taking nothing.
  run.Session().Send("\x1b[B");
  kill(run.Program(), signal.number);
  EXPECT_EQ(run.Status(), signal.status);
  ExpectModesAsFound(run.Session());
}

INSTANTIATE_TEST_SUITE_P(
    Signals, StalledTerminal,
    ::testing::Combine(::testing::Values(EndingSignal{"SIGTERM", SIGTERM, 128 + SIGTERM},
                                         EndingSignal{"SIGHUP", SIGHUP, 128 + SIGHUP},
                                         EndingSignal{"SIGINT", SIGINT, kBreakStatus}),
                       ::testing::ValuesIn(Users())),
    [](const ::testing::TestParamInfo<StalledCase>& param) {
      return std::string(std::get<0>(param.param).name) + UserName(std::get<1>(param.param));
    });

class NonBlockingTerminal : public ::testing::TestWithParam<User> {};

TEST_P(NonBlockingTerminal, ShortStallIsNoLostTerminal) {
  Launch launch;
  launch.user = GetParam();
  launch.nonBlocking = true;
  ProgramRun run(launch);
  ASSERT_TRUE(run.Started());
  AtMenu(run.Session());
  ASSERT_FALSE(HasFatalFailure());
  {
    OutputSwitch output(run.Program());
    ASSERT_TRUE(output.Opened());
    output.Stop();
    run.Session().Send("\x1b[B");
    // Longer than a terminal that takes nothing was once given before it counted as lost.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  }
  ASSERT_TRUE(run.Session().WaitForText(Caption(9))) << run.Session().Screen().Text();
  run.Session().Send("q");
  EXPECT_EQ(run.Status(), 0);
  ExpectModesAsFound(run.Session());
}

INSTANTIATE_TEST_SUITE_P(Users, NonBlockingTerminal, ::testing::ValuesIn(Users()),
                         [](const ::testing::TestParamInfo<User>& param) {
                           return std::string(UserName(param.param));
                         });

// ---------------------------------------------------------------------------------------------
// Stopped and continued.

class Suspension : public ::testing::TestWithParam<User> {
 protected:
  void SetUp() override {
    Launch launch;
    launch.user = GetParam();
    run_.emplace(launch);
    ASSERT_TRUE(run_->Started());
    AtMenu(Session());
    ASSERT_FALSE(HasFatalFailure());
    Session().Send("\x1b[B");
    ASSERT_TRUE(Session().WaitForText(Caption(9))) << Session().Screen().Text();
  }
  PtySession& Session() { return run_->Session(); }

  // After "fg": raw again, the screen drawn anew over the shell's lines, the menu where it was.
  void ExpectTakenBackWhereItWas() {
    ASSERT_TRUE(Session().WaitFor([](const VirtualScreen& screen) {
      return !screen.Contains("[job stopped") && !screen.Contains("fg") &&
             testing::ShownIn("=Main= screen", kYellow)(screen) && screen.Contains(Caption(9));
    })) << Session().Screen().Text();
    EXPECT_TRUE(RawModes(Session())) << "the reader's modes are not back";
    Session().Send("\r");
    ASSERT_TRUE(Session().WaitFor(testing::ShownIn("=Fex-01= 1", kLightGrey)))
        << Session().Screen().Text();
    Session().Send("qq");
    EXPECT_EQ(run_->Status(), 0);
    ExpectModesAsFound(Session());
  }

  std::optional<ProgramRun> run_;
};

TEST_P(Suspension, CtrlZGivesTheTerminalBackAndFgTakesItAgain) {
  Session().Send("\x1a");
  ASSERT_TRUE(Session().WaitForText("[job stopped; modes as found; output as found]"))
      << Session().Screen().Text();
  ExpectTerminalHandedBack(Session().Output());
  EXPECT_TRUE(Session().Screen().CursorVisible());
  // The reader's screen is not left under the shell: the shell goes on at the top of a clear
  // terminal.
  EXPECT_FALSE(Session().Screen().Contains("=Main= screen")) << Session().Screen().Text();
  EXPECT_EQ(Session().Screen().RowHolding("[job stopped"), 1) << Session().Screen().Text();
  Session().Send("fg\r");
  ExpectTakenBackWhereItWas();
}

TEST_P(Suspension, StopFromOutsideAndFgInAShellWithItsOwnModes) {
  kill(run_->Program(), SIGSTOP);
  // Nothing can restore on SIGSTOP; the shell then puts its own modes on the terminal.
  ASSERT_TRUE(Session().WaitForText("[job stopped; modes left changed"))
      << Session().Screen().Text();
  EXPECT_FALSE(RawModes(Session()));
  Session().Send("fg\r");
  ExpectTakenBackWhereItWas();
}

INSTANTIATE_TEST_SUITE_P(Users, Suspension, ::testing::ValuesIn(Users()),
                         [](const ::testing::TestParamInfo<User>& param) {
                           return std::string(UserName(param.param));
                         });

// ---------------------------------------------------------------------------------------------
// Standard streams closed at start, and too few file descriptors.

TEST(ClosedStandardStream, NoTerminalToReadOrWriteIsRefused) {
  for (const int closed : {STDIN_FILENO, STDOUT_FILENO}) {
    Launch launch;
    launch.closedDescriptor = closed;
    ProgramRun run(launch);
    ASSERT_TRUE(run.Started());
    EXPECT_EQ(run.Status(), kRefused) << closed;
    EXPECT_TRUE(
        run.Session().Screen().Contains("vexlor: standard input and output must be a terminal."))
        << closed << "\n"
        << run.Session().Screen().Text();
    EXPECT_EQ(run.Session().Output().find('\x1b'), std::string::npos) << closed;
    ExpectModesAsFound(run.Session());
  }
}

TEST(ClosedStandardStream, ClosedStandardErrorLeavesTheWaitAsleep) {
  Launch launch;
  launch.closedDescriptor = STDERR_FILENO;
  ProgramRun run(launch);
  ASSERT_TRUE(run.Started());
  AtMenu(run.Session());
  ASSERT_FALSE(HasFatalFailure());
  // Waiting for a key costs no processor time; a wait that never sleeps takes all it gets.
  const long ticksPerSecond = sysconf(_SC_CLK_TCK);
  const long before = CpuTicks(run.Program());
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const long used = CpuTicks(run.Program()) - before;
  EXPECT_LT(used, ticksPerSecond) << "the menu's wait took " << used << " ticks in two seconds";
  run.Session().Send("q");
  EXPECT_EQ(run.Status(), 0);
  ExpectModesAsFound(run.Session());
}

class FileDescriptorLimit : public ::testing::TestWithParam<int> {};

TEST_P(FileDescriptorLimit, SaysWhatIsShort) {
  if (kAddressSanitizer && GetParam() <= 4) {
    // Their checks test memory through a pipe, which a limit of 4 leaves them no descriptors
    // for: they then report errors of their own.
    GTEST_SKIP() << "no open-file limit of 4 under AddressSanitizer and UndefinedBehaviorSanitizer";
  }
  Launch launch;
  launch.fileLimit = GetParam();
  ProgramRun run(launch);
  ASSERT_TRUE(run.Started());
  EXPECT_EQ(run.Status(), kRefused);
  EXPECT_TRUE(run.Session().Screen().Contains("vexlor: too few file descriptors (limit " +
                                              std::to_string(GetParam()) + ")"))
      << run.Session().Screen().Text();
  EXPECT_FALSE(run.Session().Screen().Contains("not a terminal"));
  EXPECT_EQ(run.Session().Output().find('\x1b'), std::string::npos);
  ExpectModesAsFound(run.Session());
}

INSTANTIATE_TEST_SUITE_P(Limits, FileDescriptorLimit, ::testing::Values(4, 5, 6),
                         [](const ::testing::TestParamInfo<int>& param) {
                           return "Limit" + std::to_string(param.param);
                         });

// ---------------------------------------------------------------------------------------------
// Mouse reports and 8-bit sequences.

TEST(NoKeyBytes, MouseReportsAndEightBitSequencesAreDroppedWhole) {
  ProgramRun run;
  ASSERT_TRUE(run.Started());
  AtMenu(run.Session());
  ASSERT_FALSE(HasFatalFailure());
  const auto eightBit = [](char introducer, std::string_view rest) {
    return std::string(1, introducer) + std::string(rest);
  };
  // Payloads that, taken apart, would be Q and q (quit) and P (down); 8-bit keys that, taken as
  // keys, would be Down twice and Page Down.
  const std::vector<std::string> reports = {"\x1b[M#Q!",
                                            "\x1b[M q5",
                                            "\x1b[M P\xc3\xa9",
                                            "\x1b[<0;81;17M",
                                            "\x1b[<0;81;17m",
                                            "\x1b[32;81;17M",
                                            eightBit('\x9b', "B"),
                                            "\xc2\x9b" + std::string("B"),
                                            eightBit('\x9b', "6~"),
                                            eightBit('\x8f', "Q"),
                                            eightBit('\x9d', "0;Quit\a"),
                                            eightBit('\x90', "q\x9c"),
                                            eightBit('\x9f', "Q\x9c")};
  for (const std::string& report : reports) run.Session().Send(report);
  // Enter opens what is selected once every byte before it was taken: still entry 8.
  run.Session().Send("\r");
  ASSERT_TRUE(run.Session().WaitFor(testing::ShownIn("=Inter-04= 1", kLightGrey)))
      << run.Session().Screen().Text();
  run.Session().Send("qq");
  EXPECT_EQ(run.Status(), 0);
}

// Ctrl-\ is no quit: the reader takes it as a byte and reads on.
TEST(NoKeyBytes, CtrlBackslashEndsNothing) {
  ProgramRun run;
  ASSERT_TRUE(run.Started());
  AtMenu(run.Session());
  ASSERT_FALSE(HasFatalFailure());
  run.Session().Send("\x1c");
  run.Session().Send("\x1b[B");
  ASSERT_TRUE(run.Session().WaitForText(Caption(9))) << run.Session().Screen().Text();
  run.Session().Send("q");
  EXPECT_EQ(run.Status(), 0);
  ExpectModesAsFound(run.Session());
}

// ---------------------------------------------------------------------------------------------
// The terminal's conventions.

struct RefusedTerminal {
  const char* name;
  const char* term;  // null: TERM unset
  const char* says;
};
void PrintTo(const RefusedTerminal& terminal, std::ostream* out) { *out << terminal.name; }

class TerminalThatCannotPlaceTheCursor : public ::testing::TestWithParam<RefusedTerminal> {};

TEST_P(TerminalThatCannotPlaceTheCursor, IsToldPlainlyWithNoEscapeByte) {
  Launch launch;
  launch.environment = {
      {"COLORTERM", "truecolor"}, {"LANG", "C.UTF-8"}, {"SDL_AUDIODRIVER", "dummy"}};
  if (GetParam().term != nullptr) launch.environment.emplace_back("TERM", GetParam().term);
  ProgramRun run(launch);
  ASSERT_TRUE(run.Started());
  EXPECT_EQ(run.Status(), kRefused);
  EXPECT_TRUE(run.Session().Screen().Contains(GetParam().says)) << run.Session().Screen().Text();
  EXPECT_EQ(run.Session().Output().find('\x1b'), std::string::npos);
  ExpectModesAsFound(run.Session());
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, TerminalThatCannotPlaceTheCursor,
    ::testing::Values(RefusedTerminal{"Dumb", "dumb",
                                      "vexlor: the terminal type \"dumb\" cannot move its cursor"},
                      RefusedTerminal{
                          "Unknown", "no-such-terminal",
                          "vexlor: the terminal type \"no-such-terminal\" is unknown here"},
                      RefusedTerminal{"Unset", nullptr,
                                      "vexlor: the terminal's type is unknown (TERM is not set)"}),
    [](const ::testing::TestParamInfo<RefusedTerminal>& param) {
      return std::string(param.param.name);
    });

struct DepthCase {
  const char* name;
  const char* term;
  const char* colorTerm;  // null: unset
  const char* yellow;     // how the screens' yellow is asked for
};
void PrintTo(const DepthCase& depth, std::ostream* out) { *out << depth.name; }

class ColourDepth : public ::testing::TestWithParam<DepthCase> {};

TEST_P(ColourDepth, IsWhatTheTerminalSays) {
  Launch launch;
  launch.environment = {
      {"TERM", GetParam().term}, {"LANG", "C.UTF-8"}, {"SDL_AUDIODRIVER", "dummy"}};
  if (GetParam().colorTerm != nullptr)
    launch.environment.emplace_back("COLORTERM", GetParam().colorTerm);
  ProgramRun run(launch);
  ASSERT_TRUE(run.Started());
  // The intro faded in, in the yellow of the depth.
  ASSERT_TRUE(run.Session().WaitFor([&run](const VirtualScreen& screen) {
    return screen.Contains("=Intro= screen") &&
           run.Session().Output().find(GetParam().yellow) != std::string::npos;
  })) << run.Session().Screen().Text();
  run.Session().Send("x");
  ASSERT_TRUE(run.Session().WaitForText("=Main= screen")) << run.Session().Screen().Text();
  run.Session().Send("q");
  EXPECT_EQ(run.Status(), 0);
  const std::string& output = run.Session().Output();
  const bool trueColour = std::string_view(GetParam().yellow).starts_with("38;2;");
  const bool palette256 = std::string_view(GetParam().yellow).starts_with("38;5;");
  EXPECT_EQ(output.find(";2;") != std::string::npos, trueColour);
  EXPECT_EQ(output.find("38;5;") != std::string::npos, palette256);
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, ColourDepth,
    ::testing::Values(DepthCase{"DirectByNameAndEntry", "xterm-direct", nullptr, "38;2;255;255;85"},
                      DepthCase{"TrueColourByColorterm", "xterm-256color", "truecolor",
                                "38;2;255;255;85"},
                      DepthCase{"Palette256ByEntry", "xterm-256color", nullptr, "38;5;227"},
                      DepthCase{"SixteenColoursByEntry", "xterm", nullptr, "\x1b[93"}),
    [](const ::testing::TestParamInfo<DepthCase>& param) { return std::string(param.param.name); });

// The locale's codeset and a terminal without colours: UTF-8 where the locale says so, else every
// byte ASCII with the boxes in the terminal's line-drawing set; no colour sequence where the
// terminfo entry names no colours. The article's header box shows the same either way.
struct LocaleCase {
  const char* name;
  const char* term;
  const char* lang;  // null: no locale variable at all
  bool utf8;
  bool colours;
  const char* lineDrawingOn;  // what switches the line-drawing set on, where it is used
};
void PrintTo(const LocaleCase& locale, std::ostream* out) { *out << locale.name; }

class LocaleAndColours : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(LocaleAndColours, OnlyWhatTheTerminalCanShow) {
  const LocaleCase& locale = GetParam();
  Launch launch;
  launch.environment = {{"TERM", locale.term}, {"SDL_AUDIODRIVER", "dummy"}};
  if (locale.lang != nullptr) launch.environment.emplace_back("LANG", locale.lang);
  ProgramRun run(launch);
  ASSERT_TRUE(run.Started());
  PtySession& session = run.Session();
  ASSERT_TRUE(session.WaitForText("=Intro= screen")) << session.Screen().Text();
  session.Send("x");
  ASSERT_TRUE(session.WaitForText("=Main= screen")) << session.Screen().Text();
  session.Send("\r");
  ASSERT_TRUE(session.WaitFor([](const VirtualScreen& screen) {
    return screen.Contains("=Inter-04= 1") && screen.RowText(0).starts_with("┌──────") &&
           screen.RowText(0).find("┐") != std::string::npos && screen.RowText(1).starts_with("│ ");
  })) << session.Screen().Text();
  session.Send("qq");
  EXPECT_EQ(run.Status(), 0);

  const std::string& output = session.Output();
  const bool aboveAscii = std::any_of(output.begin(), output.end(), [](char byte) {
    return static_cast<unsigned char>(byte) >= 0x80;
  });
  EXPECT_EQ(aboveAscii, locale.utf8);
  if (!locale.utf8) {
    EXPECT_NE(output.find(locale.lineDrawingOn), std::string::npos) << "no line-drawing set";
  }
  for (const std::string_view colour : {"\x1b[38;", "\x1b[48;", "\x1b]12;"}) {
    EXPECT_EQ(output.find(colour) != std::string::npos, locale.colours) << colour.substr(1);
  }
  ExpectTerminalHandedBack(output);
  ExpectModesAsFound(session);
}

INSTANTIATE_TEST_SUITE_P(
    Locales, LocaleAndColours,
    ::testing::Values(
        LocaleCase{"Utf8Locale", "xterm-256color", "C.UTF-8", true, true, nullptr},
        LocaleCase{"CLocale", "xterm-256color", "C", false, true, "\x1b(0"},
        LocaleCase{"NoLocaleVariable", "xterm-256color", nullptr, false, true, "\x1b(0"},
        LocaleCase{"Utf8LocaleNotInstalled", "xterm-256color", "xx_YY.UTF-8", true, true, nullptr},
        LocaleCase{"ColourlessTerminal", "vt100", "C.UTF-8", true, false, nullptr},
        LocaleCase{"ColourlessTerminalInTheCLocale", "vt100", "C", false, false, "\x0e"}),
    [](const ::testing::TestParamInfo<LocaleCase>& param) {
      return std::string(param.param.name);
    });

struct WayOut {
  const char* name;
  std::function<void(ProgramRun&)> leave;
  int status;
};
void PrintTo(const WayOut& way, std::ostream* out) { *out << way.name; }

class LinuxConsole : public ::testing::TestWithParam<WayOut> {};

TEST_P(LinuxConsole, PaletteFollowsTheScreenAndComesBackOnEveryWayOut) {
  Launch launch;
  launch.environment = {{"TERM", "linux"},
                        {"COLORTERM", "truecolor"},
                        {"LANG", "C.UTF-8"},
                        {"SDL_AUDIODRIVER", "dummy"}};
  ProgramRun run(launch);
  ASSERT_TRUE(run.Started());
  // The session's own screen knows nothing of the console's palette: the text alone is waited for.
  ASSERT_TRUE(run.Session().WaitForText("=Intro= screen")) << run.Session().Screen().Text();
  run.Session().Send("x");
  ASSERT_TRUE(run.Session().WaitForText("=Main= screen")) << run.Session().Screen().Text();
  // Once the menu has faded in, its yellow is exact: the palette entry holds it.
  testing::ConsolePalette palette;
  VirtualScreen screen(25, 80);
  std::size_t fed = 0;
  const auto yellowMenu = [&](const VirtualScreen&) {
    const std::string& output = run.Session().Output();
    screen.Feed(palette.Filter(std::string_view(output).substr(fed)));
    fed = output.size();
    const int row = screen.RowHolding("=Main= screen");
    if (row < 0) return false;
    const auto column = static_cast<int>(screen.RowText(row).find("=Main="));
    const VTermColor colour = screen.At(row, column).foreground;
    return VTERM_COLOR_IS_INDEXED(&colour) && colour.indexed.idx < 16 &&
           palette.Entry(colour.indexed.idx) == kYellow;
  };
  ASSERT_TRUE(run.Session().WaitFor(yellowMenu)) << screen.Text();
  EXPECT_GT(palette.Sets(), 16) << "the fades changed no entry";

  GetParam().leave(run);
  EXPECT_EQ(run.Status(), GetParam().status);
  const std::string& output = run.Session().Output();
  EXPECT_EQ(output.find("\x1b[38;"), std::string::npos);
  EXPECT_EQ(output.find("\x1b]12;"), std::string::npos) << "a cursor colour the console prints";
  EXPECT_EQ(output.find("\x1b]112"), std::string::npos) << "a cursor colour the console prints";
  ExpectTerminalHandedBack(output);
  ExpectModesAsFound(run.Session());
}

// Every way out of the program puts the console's palette back, Ctrl-Z's stop among them.
std::vector<WayOut> WaysOut() {
  return {
      {"Quit", [](ProgramRun& run) { run.Session().Send("q"); }, 0},
      {"CtrlC", [](ProgramRun& run) { run.Session().Send("\x03"); }, kBreakStatus},
      {"Sigterm", [](ProgramRun& run) { kill(run.Program(), SIGTERM); }, 128 + SIGTERM},
      {"FatalSignal", [](ProgramRun& run) { kill(run.Program(), SIGUSR1); }, 1000 + SIGUSR1},
      {"CtrlZ",
       [](ProgramRun& run) {
         run.Session().Send("\x1a");
         ASSERT_TRUE(run.Session().WaitForText("[job stopped")) << run.Session().Screen().Text();
         ExpectTerminalHandedBack(run.Session().Output());
         const std::size_t stopped = run.Session().Output().size();
         run.Session().Send("fg\r");
         ASSERT_TRUE(run.Session().WaitFor([&](const VirtualScreen&) {
           return run.Session().Output().find("\x1b]P", stopped) != std::string::npos;
         })) << "the palette is not set again";
         run.Session().Send("q");
       },
       0},
  };
}

INSTANTIATE_TEST_SUITE_P(WaysOut, LinuxConsole, ::testing::ValuesIn(WaysOut()),
                         [](const ::testing::TestParamInfo<WayOut>& param) {
                           return std::string(param.param.name);
                         });

// A terminal that claims an enormous size costs what a large one does: the margins are one
// erase and the size taken is capped, so the reader stays small and obeys at once.
struct ClaimedSize {
  const char* name;
  int rows;
  int columns;
};
void PrintTo(const ClaimedSize& size, std::ostream* out) { *out << size.name; }

class EnormousTerminal : public ::testing::TestWithParam<ClaimedSize> {};

TEST_P(EnormousTerminal, CostsLittleAndQuitIsObeyed) {
  ProgramRun run;
  ASSERT_TRUE(run.Started());
  AtMenu(run.Session());
  ASSERT_FALSE(HasFatalFailure());
  OutputSwitch device(run.Program());
  ASSERT_TRUE(device.Opened());
  const std::size_t before = run.Session().Output().size();
  device.Claim(GetParam().rows, GetParam().columns);
  // Drawn again at the new size, then turned once there.
  ASSERT_TRUE(run.Session().WaitFor([&](const VirtualScreen&) {
    return run.Session().Output().find("\x1b[2J", before) != std::string::npos;
  }));
  const std::size_t redrawn = run.Session().Output().size();
  // The menu at rest writes nothing: what comes now is the turn's frame.
  run.Session().Send("\x1b[B");
  ASSERT_TRUE(run.Session().WaitFor(
      [&](const VirtualScreen&) { return run.Session().Output().size() > redrawn; }));
  const long peakKiB = PeakMemoryKiB(run.Program());
  const auto quitAt = std::chrono::steady_clock::now();
  run.Session().Send("q");
  EXPECT_EQ(run.Status(), 0);
  const auto quitMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now() - quitAt)
                          .count();
  RecordProperty("quitMs", static_cast<int>(quitMs));
  RecordProperty("peakKiB", static_cast<int>(peakKiB));
  const std::size_t written = run.Session().Output().size() - before;
  RecordProperty("bytesWritten", static_cast<int>(written));
  EXPECT_LT(written, std::size_t{256} << 10) << "bytes written at the enormous size";
  EXPECT_GT(peakKiB, 0);
  EXPECT_LT(peakKiB, 256 * 1024) << "KiB held at the enormous size";
  ExpectModesAsFound(run.Session());
}

INSTANTIATE_TEST_SUITE_P(Sizes, EnormousTerminal,
                         ::testing::Values(ClaimedSize{"Largest", 65535, 65535},
                                           ClaimedSize{"Twenty000", 20000, 20000}),
                         [](const ::testing::TestParamInfo<ClaimedSize>& param) {
                           return std::string(param.param.name);
                         });

// The bells in bytes: every BEL that ends no OSC sequence of the reader's own.
int BellsIn(std::string_view output) {
  int bells = 0;
  for (std::size_t i = 0; i < output.size(); ++i) {
    if (output[i] == '\x1b' && i + 1 < output.size() && output[i + 1] == ']') {
      const std::size_t end = output.find('\a', i);
      if (end == std::string_view::npos) break;
      i = end;
    } else if (output[i] == '\a') {
      ++bells;
    }
  }
  return bells;
}

// An issue full of byte 7: the console's rule holds (byte 7 beeps), but the terminal hears at
// most four bells a second.
TEST(BellFlood, TerminalHearsAtMostFourBellsASecond) {
  std::string issue = testing::DevelopmentIssue();
  const std::string intro = "=Intro=\r\n";
  std::string bells;
  for (int line = 0; line < 40; ++line) bells += std::string(250, '\a') + "\r\n";
  issue.replace(issue.find(intro), intro.size(), intro + bells);
  Launch launch;
  launch.issue = issue;
  const auto start = std::chrono::steady_clock::now();
  ProgramRun run(launch);
  ASSERT_TRUE(run.Started());
  AtMenu(run.Session());
  ASSERT_FALSE(HasFatalFailure());
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const int heard = BellsIn(run.Session().Output());
  EXPECT_GE(heard, 1) << "byte 7 no longer beeps";
  // 10,000 bells were rung; one may come at the very start of each quarter second.
  EXPECT_LE(heard, 1 + static_cast<int>(seconds * 4)) << heard << " bells in " << seconds << " s";
  run.Session().Send("q");
  EXPECT_EQ(run.Status(), 0);
}

TEST(Margins, AreBlackAroundTheScreenAfterAResize) {
  ProgramRun run;
  ASSERT_TRUE(run.Started());
  AtMenu(run.Session());
  ASSERT_FALSE(HasFatalFailure());
  run.Session().Resize(30, 100);
  // Centred: two rows down, ten columns in.
  ASSERT_TRUE(run.Session().WaitFor([](const VirtualScreen& screen) {
    return screen.RowHolding("=Main= screen") == 2 && screen.RowText(2).find("=Main= screen") > 10;
  })) << run.Session().Screen().Text();
  ASSERT_TRUE(run.Session().WaitFor(testing::ShownIn("=Main= screen", kYellow)));
  const VirtualScreen& screen = run.Session().Screen();
  int failures = 0;
  for (int row = 0; row < 30 && failures < 5; ++row) {
    for (int column = 0; column < 100 && failures < 5; ++column) {
      if (row >= 2 && row < 27 && column >= 10 && column < 90) continue;
      const VirtualScreen::ShownCell cell = screen.At(row, column);
      if ((cell.character == 0 || cell.character == U' ') &&
          !VTERM_COLOR_IS_DEFAULT_BG(&cell.background) &&
          screen.ToRgb(cell.background) == Rgb{0, 0, 0}) {
        continue;
      }
      ++failures;
      ADD_FAILURE() << "margin cell at row " << row << " column " << column << " is not black";
    }
  }
  run.Session().Send("q");
  EXPECT_EQ(run.Status(), 0);
}

}  // namespace
}  // namespace vexlor

// The command line, as the real program on a pseudo-terminal: a wrong one leaves the terminal
// untouched, --help and --version print without drawing, -C reads another folder's issue,
// --bundled reads the bundled issue from a private folder that is gone afterwards however the
// program ended, and a missing issue file gets one more line on standard error.

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "magazine/issue/sections.h"
#include "testing/magazine_fixture.h"
#include "testing/pty_harness.h"
#include "testing/test_support.h"
#include "tests/e2e/x_display.h"

namespace vexlor {
namespace {

namespace fs = std::filesystem;
using testing::ExitStatus;
using testing::PtyOptions;
using testing::PtySession;
using testing::TempFolder;

// A line of the bundled issue's intro screen.
constexpr std::string_view kBundledIntro = "the disk magazine of ansi & ascii";

// The program with these arguments, its standard error going to a file instead of the terminal.
std::function<int()> ProgramWithErrorsTo(const std::vector<std::string>& arguments,
                                         const fs::path& errors) {
  return [arguments, errors]() {
    const int file = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (file < 0) return 126;
    dup2(file, STDERR_FILENO);
    close(file);
    std::vector<char*> argv{const_cast<char*>(VEXLOR_PROGRAM)};
    for (const std::string& argument : arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(VEXLOR_PROGRAM, argv.data());
    return 127;
  };
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// Whether any byte but the line ends is one a terminal acts on.
bool HoldsControlBytes(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char byte) {
    const auto value = static_cast<unsigned char>(byte);
    return (value < 0x20 && byte != '\n') || value == 0x7F;
  });
}

std::vector<fs::path> Entries(const fs::path& folder) {
  std::vector<fs::path> entries;
  for (const auto& entry : fs::directory_iterator(folder)) entries.push_back(entry.path());
  return entries;
}

// Whether the folder is empty by the deadline; something else may be tidying it up.
bool EmptiedInTime(const fs::path& folder) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(testing::kPatienceMs);
  while (!Entries(folder).empty()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

std::string Joined(const std::vector<std::string>& arguments) {
  std::string text;
  for (const std::string& argument : arguments) text += " " + argument;
  return text;
}

TEST(CommandLine, AWrongOneLeavesTheTerminalUntouched) {
  const std::vector<std::string> cases[] = {{"--bogus"},
                                            {"-x"},
                                            {"--scale"},
                                            {"--scale", "9"},
                                            {"--scale=0"},
                                            {"-C"},
                                            {"vexlor.dat"},
                                            {"--help=1"},
                                            {"--window", "--terminal"},
                                            {"--bundled", "-C", "."},
                                            {"--sc"},
                                            // Control bytes, which reach standard error escaped.
                                            {"--\x1B]0;owned\x07\x1B[2J\nx"},
                                            {"--scale", "\x1B[2J\x1B[H\n"},
                                            {"\x1B]0;owned\x07"}};
  for (const std::vector<std::string>& arguments : cases) {
    SCOPED_TRACE("arguments:" + Joined(arguments));
    TempFolder work;
    work.Write(std::string(kIssueFileName), testing::DevelopmentIssue());
    const fs::path errors = work.Path() / "errors";
    PtyOptions options;
    options.directory = work.Path().string();
    PtySession session(options, ProgramWithErrorsTo(arguments, errors));
    ASSERT_TRUE(session.Started());
    EXPECT_EQ(ExitStatus(session.WaitForExit()), 64);
    EXPECT_EQ(session.Output(), "") << "the terminal was written to";
    EXPECT_TRUE(testing::SameModes(session.ModesBefore(), session.ModesNow()));
    const std::string said = testing::ReadFile(errors);
    const std::vector<std::string> lines = Lines(said);
    EXPECT_EQ(lines.size(), 3u) << said;
    if (lines.size() != 3) continue;
    EXPECT_EQ(lines[0].rfind("vexlor: ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("usage: vexlor ", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2], "Try 'vexlor --help'.");
    EXPECT_FALSE(HoldsControlBytes(said)) << said;
    EXPECT_FALSE(work.Holds(std::string(kScratchFileName)));
  }
}

TEST(CommandLine, HelpAndVersionPrintAndEndWithoutDrawing) {
  struct Case {
    std::vector<std::string> arguments{};
    std::vector<std::string> printed{};  // pieces of what standard output must hold
  };
  const Case cases[] = {
      {{"--help"},
       {"usage: vexlor", "--window", "--terminal", "--scale N", "-C, --directory DIR", "--bundled",
        "--version", "Keys:",
        std::string("The bundled issue: ") + VEXLOR_CONTENT_DIR + "/vexlor.dat", "Exit status:"}},
      {{"-h"}, {"usage: vexlor"}},
      {{"--version"}, {"vexlor " VEXLOR_PROJECT_VERSION "\r\n"}},
      // A long option's beginning; and of --help and --version the first one given.
      {{"--vers"}, {"vexlor " VEXLOR_PROJECT_VERSION "\r\n"}},
      {{"--version", "--help"}, {"vexlor " VEXLOR_PROJECT_VERSION "\r\n"}},
      {{"--he", "--version"}, {"usage: vexlor", "Exit status:"}},
  };
  for (const Case& expected : cases) {
    SCOPED_TRACE("arguments:" + Joined(expected.arguments));
    TempFolder work;
    const fs::path errors = work.Path() / "errors";
    PtyOptions options;
    options.directory = work.Path().string();
    PtySession session(options, ProgramWithErrorsTo(expected.arguments, errors));
    ASSERT_TRUE(session.Started());
    EXPECT_EQ(ExitStatus(session.WaitForExit()), 0);
    for (const std::string& piece : expected.printed) {
      EXPECT_NE(session.Output().find(piece), std::string::npos) << piece;
    }
    if (expected.arguments.front().starts_with("--vers")) {
      EXPECT_EQ(session.Output(), "vexlor " VEXLOR_PROJECT_VERSION "\r\n");
    }
    EXPECT_EQ(session.Output().find('\x1b'), std::string::npos) << "something was drawn";
    EXPECT_TRUE(testing::SameModes(session.ModesBefore(), session.ModesNow()));
    EXPECT_EQ(testing::ReadFile(errors), "");
  }
  TempFolder work;
  PtyOptions options;
  options.directory = work.Path().string();
  PtySession version(VEXLOR_PROGRAM, {"--version"}, options);
  ASSERT_TRUE(version.Started());
  EXPECT_EQ(ExitStatus(version.WaitForExit()), 0);
  EXPECT_EQ(version.Output(), "vexlor " VEXLOR_PROJECT_VERSION "\r\n");
}

TEST(CommandLine, DirectoryReadsThatFoldersIssue) {
  const std::vector<std::string> forms[] = {{"-C", "issue"}, {"--directory=issue"}, {"-Cissue"}};
  for (const std::vector<std::string>& arguments : forms) {
    SCOPED_TRACE("arguments:" + Joined(arguments));
    TempFolder base;
    fs::create_directory(base.Path() / "issue");
    testing::WriteFile(base.Path() / "issue" / kIssueFileName, testing::DevelopmentIssue());
    const fs::path errors = base.Path() / "issue" / "errors";
    PtyOptions options;
    options.directory = base.Path().string();
    PtySession session(options, ProgramWithErrorsTo(arguments, errors));
    ASSERT_TRUE(session.Started());
    ASSERT_TRUE(session.WaitForText("=Intro= screen")) << session.Screen().Text();
    // The scratch file is written in that folder while a section is shown.
    session.Send("x");
    ASSERT_TRUE(session.WaitForText("=Main= screen")) << session.Screen().Text();
    EXPECT_TRUE(fs::exists(base.Path() / "issue" / kScratchFileName));
    session.Send("q");
    EXPECT_EQ(ExitStatus(session.WaitForExit()), 0);
    EXPECT_EQ(Entries(base.Path()).size(), 1u);
    EXPECT_FALSE(fs::exists(base.Path() / "issue" / kScratchFileName));
    EXPECT_EQ(testing::ReadFile(errors), "");
  }
}

TEST(CommandLine, AMissingFolderEndsBeforeTheTerminalIsTouched) {
  TempFolder work;
  const fs::path errors = work.Path() / "errors";
  PtyOptions options;
  options.directory = work.Path().string();
  PtySession session(options, ProgramWithErrorsTo({"-C", "absent"}, errors));
  ASSERT_TRUE(session.Started());
  EXPECT_EQ(ExitStatus(session.WaitForExit()), 1);
  EXPECT_EQ(session.Output(), "");
  const std::vector<std::string> lines = Lines(testing::ReadFile(errors));
  ASSERT_EQ(lines.size(), 1u) << testing::ReadFile(errors);
  EXPECT_NE(lines[0].find("'absent'"), std::string::npos) << lines[0];
}

// The issue file missing: the report on standard output as always, and one line on standard
// error that names the folder, absolute, and the way to the bundled issue. Other faults of the
// issue file get no such line.
TEST(CommandLine, AMissingIssueFileIsNamedWithItsFolderOnStandardError) {
  struct Case {
    std::string name{};
    std::vector<std::string> arguments{};
    std::string folder{};  // where the program looks, within the base folder
    bool issueIsAFolder = false;
    int status = 0;
    std::string report{};
    bool notice = false;
  };
  const Case cases[] = {
      {"NoIssueHere", {}, "", false, 2, "Runtime error 002 at 0001:0001.", true},
      {"NoIssueInDirectory",
       {"-C", "sub/dir"},
       "sub/dir",
       false,
       2,
       "Runtime error 002 at 0001:0001.",
       true},
      {"IssueIsAFolder", {}, "", true, 5, "Runtime error 005 at 0001:0001.", false},
  };
  for (const Case& expected : cases) {
    SCOPED_TRACE(expected.name);
    TempFolder base;
    const fs::path folder = base.Path() / expected.folder;
    fs::create_directories(folder);
    if (expected.issueIsAFolder) fs::create_directory(folder / kIssueFileName);
    const fs::path errors = base.Path() / "errors";
    PtyOptions options;
    options.directory = base.Path().string();
    PtySession session(options, ProgramWithErrorsTo(expected.arguments, errors));
    ASSERT_TRUE(session.Started());
    EXPECT_EQ(ExitStatus(session.WaitForExit()), expected.status);
    EXPECT_NE(session.Output().find("\r\n" + expected.report + "\r\n"), std::string::npos)
        << session.Output();
    testing::ExpectModesRestored(session);
    const std::vector<std::string> lines = Lines(testing::ReadFile(errors));
    if (!expected.notice) {
      EXPECT_TRUE(lines.empty()) << testing::ReadFile(errors);
      continue;
    }
    ASSERT_EQ(lines.size(), 1u) << testing::ReadFile(errors);
    const std::string absolute = fs::canonical(folder).string();
    EXPECT_NE(lines[0].find(std::string(kIssueFileName)), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(" " + absolute + ";"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("vexlor --bundled"), std::string::npos) << lines[0];
  }
}

// A folder whose name holds a title sequence, a screen clear and a line feed, as one unpacked
// from an archive might: named with -C or simply the current folder, missing or without the
// issue file, every message quotes it on one line with the control bytes escaped; and so does
// the refusal of a terminal type of that kind.
TEST(CommandLine, ANameReachesStandardErrorWithItsControlBytesEscaped) {
  const std::string name = "mag\x1B]0;owned\x07\x1B[2J\nzine";
  const std::string shown = "mag\\e]0;owned\\x07\\e[2J\\x0Azine";
  struct Case {
    std::string name{};
    std::vector<std::string> arguments{};
    bool folderExists = true;
    bool startInside = false;  // the folder is the current one
    int status = 0;
    std::string term = "xterm-256color";
  };
  const Case cases[] = {
      {"MissingFolderGivenWithC", {"-C", name}, false, false, 1},
      {"FolderWithoutTheIssueGivenWithC", {"-C", name}, true, false, 2},
      {"CurrentFolderWithoutTheIssue", {}, true, true, 2},
      {"TerminalType", {}, false, false, 1, name},
  };
  for (const Case& expected : cases) {
    SCOPED_TRACE(expected.name);
    TempFolder base;
    TempFolder records;
    if (expected.folderExists) fs::create_directory(base.Path() / name);
    const fs::path errors = records.Path() / "errors";
    PtyOptions options;
    options.directory = (expected.startInside ? base.Path() / name : base.Path()).string();
    options.environment.emplace_back("TERM", expected.term);
    PtySession session(options, ProgramWithErrorsTo(expected.arguments, errors));
    ASSERT_TRUE(session.Started());
    EXPECT_EQ(ExitStatus(session.WaitForExit()), expected.status);
    testing::ExpectModesRestored(session);
    const std::string said = testing::ReadFile(errors);
    EXPECT_EQ(Lines(said).size(), 1u) << said;
    EXPECT_NE(said.find(shown), std::string::npos) << said;
    EXPECT_FALSE(HoldsControlBytes(said)) << said;
  }
}

// Typed in a terminal where a display is there too: with no options the reader stays in the
// terminal, and a scale alone asks for the window, which opens on the display while the terminal
// is left untouched.
TEST(CommandLine, InATerminalWithADisplayAScaleAloneMeansTheWindow) {
  testing::XvfbServer server;
  ASSERT_FALSE(server.Name().empty()) << "Xvfb did not start";
  testing::XClient client(server.Name());
  ASSERT_TRUE(client.Connected());
  struct Case {
    std::vector<std::string> arguments{};
    bool window = false;
  };
  const Case cases[] = {{{}, false}, {{"--scale", "2"}, true}, {{"--scale=1"}, true}};
  for (const Case& expected : cases) {
    SCOPED_TRACE("arguments:" + Joined(expected.arguments));
    TempFolder work;
    TempFolder records;
    work.Write(std::string(kIssueFileName), testing::DevelopmentIssue());
    const fs::path errors = records.Path() / "errors";
    PtyOptions options;
    options.directory = work.Path().string();
    options.environment.emplace_back("DISPLAY", server.Name());
    options.environment.emplace_back("WAYLAND_DISPLAY", "");
    // What the window's tests give the graphics stack, which is not the program's own to report.
    options.environment.emplace_back("LIBGL_DEBUG", "verbose");
    options.environment.emplace_back(
        "LSAN_OPTIONS", "suppressions=" VEXLOR_WINDOW_LEAKS_FILE ":print_suppressions=0");
    options.environment.emplace_back("TSAN_OPTIONS", "ignore_noninstrumented_modules=1");
    PtySession session(options, ProgramWithErrorsTo(expected.arguments, errors));
    ASSERT_TRUE(session.Started());
    if (expected.window) {
      std::optional<Window> window;
      EXPECT_TRUE(testing::Eventually([&] {
        window = client.WindowOf(session.Child());
        return window.has_value() || session.WaitForExit(0).has_value();
      }));
      ASSERT_TRUE(window.has_value()) << "no window; the terminal shows:\n"
                                      << session.Screen().Text() << testing::ReadFile(errors);
      client.RequestClose(*window);
      EXPECT_EQ(ExitStatus(session.WaitForExit()), 129);
      EXPECT_EQ(session.Output(), "") << "the terminal was written to";
    } else {
      ASSERT_TRUE(session.WaitForText("=Intro= screen")) << session.Screen().Text();
      EXPECT_FALSE(client.WindowOf(session.Child()).has_value());
      session.Send("xq");
      EXPECT_EQ(ExitStatus(session.WaitForExit()), 0);
    }
    EXPECT_EQ(testing::ReadFile(errors), "");
  }
}

// --bundled from an empty folder: the issue is read from a private folder of the user's own,
// and the folder it was started in stays empty. However the program ends, the private folder is
// gone afterwards.
struct BundledEnd {
  std::string name{};
  bool runtimeFolder = true;  // XDG_RUNTIME_DIR is set; else the private folder is under TMPDIR
  std::function<void(PtySession&)> end{};
  int status = 0;
  bool removedAtOnce = false;  // the program lived to remove it itself, before it ended
};

TEST(CommandLine, BundledReadsTheBundledIssueAndLeavesNothingBehind) {
  const BundledEnd cases[] = {
      {"QuitUnderTheRuntimeFolder", true, [](PtySession& session) { session.Send("xq"); }, 0, true},
      {"QuitUnderTheTemporaryFolder", false, [](PtySession& session) { session.Send("xq"); }, 0,
       true},
      {"CtrlC", true, [](PtySession& session) { session.Send("\x03"); }, 255, true},
      {"HangUp", true, [](PtySession& session) { session.HangUp(); }, 129},
      {"Terminated", true, [](PtySession& session) { kill(session.Child(), SIGTERM); }, 143},
      {"Killed", true, [](PtySession& session) { kill(session.Child(), SIGKILL); }, 1000 + SIGKILL},
  };
  for (const BundledEnd& expected : cases) {
    SCOPED_TRACE(expected.name);
    TempFolder work;
    TempFolder privateParent;
    TempFolder records;
    const fs::path errors = records.Path() / "errors";
    PtyOptions options;
    options.directory = work.Path().string();
    options.environment.emplace_back("XDG_RUNTIME_DIR",
                                     expected.runtimeFolder ? privateParent.Path().string() : "");
    options.environment.emplace_back("TMPDIR", privateParent.Path().string());
    PtySession session(options, ProgramWithErrorsTo({"--bundled"}, errors));
    ASSERT_TRUE(session.Started());
    ASSERT_TRUE(session.WaitForText(kBundledIntro)) << session.Screen().Text();

    const std::vector<fs::path> made = Entries(privateParent.Path());
    ASSERT_EQ(made.size(), 1u);
    struct stat status {};
    ASSERT_EQ(stat(made[0].c_str(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    EXPECT_EQ(status.st_mode & 07777, 0700u);
    EXPECT_EQ(testing::ReadFile(made[0] / kIssueFileName),
              testing::ReadFile(fs::path(VEXLOR_CONTENT_DIR) / kIssueFileName));

    expected.end(session);
    EXPECT_EQ(ExitStatus(session.WaitForExit()), expected.status);
    EXPECT_TRUE(Entries(work.Path()).empty());
    if (expected.removedAtOnce) {
      EXPECT_TRUE(Entries(privateParent.Path()).empty());
    } else {
      EXPECT_TRUE(EmptiedInTime(privateParent.Path()));
    }
    EXPECT_EQ(testing::ReadFile(errors), "");
  }
}

// The folder the program works in, while it runs.
fs::path WorkingFolderOf(pid_t process) {
  std::error_code error;
  return fs::read_symlink("/proc/" + std::to_string(process) + "/cwd", error);
}

bool IsEmptyFolder(const fs::path& folder) {
  std::error_code error;
  return fs::is_directory(fs::symlink_status(folder, error)) && fs::is_empty(folder, error);
}

// --bundled where another user could reach the private folder: it is made only under a runtime
// folder that is an absolute path to a folder, not a link, of the user's own with mode 0700, else
// under a temporary folder that only the user or the superuser owns and that others may write
// only with the sticky bit, else under /tmp. A place refused is left untouched.
struct UnsafePlace {
  std::string name{};
  // Makes base/run, base/tmp and what else the row needs, and sets the two variables.
  std::function<void(const fs::path& base, PtyOptions&)> prepare{};
  std::string madeUnder{};               // within base; empty: the system's /tmp
  std::vector<std::string> untouched{};  // folders within base left empty
  bool needsRoot = false;                // to give a folder to another user
};

void Folder(const fs::path& path, fs::perms mode) {
  fs::create_directory(path);
  fs::permissions(path, mode);
}

constexpr fs::perms kPrivate = fs::perms::owner_all;
constexpr uid_t kNobody = 65534;

// The two variables, as the row gives them.
void Use(PtyOptions& options, const fs::path& runtime, const fs::path& temporary) {
  options.environment.emplace_back("XDG_RUNTIME_DIR", runtime.string());
  options.environment.emplace_back("TMPDIR", temporary.string());
}

TEST(CommandLine, BundledMakesItsFolderOnlyWhereNoOtherUserCanReachIt) {
  const UnsafePlace cases[] = {
      {"RuntimeFolderWritableByAll",
       [](const fs::path& base, PtyOptions& options) {
         Folder(base / "run", fs::perms::all);
         Use(options, base / "run", base / "tmp");
       },
       "tmp",
       {"run"}},
      {"RuntimeFolderReadableByOthers",
       [](const fs::path& base, PtyOptions& options) {
         Folder(base / "run", kPrivate | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
         Use(options, base / "run", base / "tmp");
       },
       "tmp",
       {"run"}},
      {"RuntimeFolderIsALink",
       [](const fs::path& base, PtyOptions& options) {
         Folder(base / "real", kPrivate);
         fs::create_directory_symlink(base / "real", base / "run");
         Use(options, base / "run", base / "tmp");
       },
       "tmp",
       {"real"}},
      // Relative: under the folder the program was started in, which it leaves untouched.
      {"RuntimeFolderIsRelative",
       [](const fs::path& base, PtyOptions& options) {
         Folder(base / "work" / "run", kPrivate);
         Use(options, "run", base / "tmp");
       },
       "tmp",
       {"work/run"}},
      {"RuntimeFolderIsAPlantedFile",
       [](const fs::path& base, PtyOptions& options) {
         testing::WriteFile(base / "run", "planted");
         Use(options, base / "run", base / "tmp");
       },
       "tmp"},
      {"RuntimeFolderOfAnotherUser",
       [](const fs::path& base, PtyOptions& options) {
         Folder(base / "run", kPrivate);
         ASSERT_EQ(chown((base / "run").c_str(), kNobody, kNobody), 0);
         Use(options, base / "run", base / "tmp");
       },
       "tmp",
       {"run"},
       true},
      {"TemporaryFolderWritableByAllWithoutTheStickyBit",
       [](const fs::path& base, PtyOptions& options) {
         Folder(base / "tmp", fs::perms::all);
         Use(options, "", base / "tmp");
       },
       "",
       {"tmp"}},
      {"TemporaryFolderOfAnotherUser",
       [](const fs::path& base, PtyOptions& options) {
         ASSERT_EQ(chown((base / "tmp").c_str(), kNobody, kNobody), 0);
         Use(options, "", base / "tmp");
       },
       "",
       {"tmp"},
       true},
      {"TemporaryFolderWritableByAllWithTheStickyBit",
       [](const fs::path& base, PtyOptions& options) {
         Folder(base / "tmp", fs::perms::all | fs::perms::sticky_bit);
         Use(options, "", base / "tmp");
       },
       "tmp"},
      {"TemporaryFolderIsRelative",
       [](const fs::path& base, PtyOptions& options) {
         Folder(base / "work" / "tmp", kPrivate);
         Use(options, "", "tmp");
       },
       "",
       {"work/tmp"}},
  };
  for (const UnsafePlace& place : cases) {
    SCOPED_TRACE(place.name);
    if (place.needsRoot && geteuid() != 0) continue;  // only the superuser gives folders away
    TempFolder base;
    TempFolder records;
    fs::create_directory(base.Path() / "work");
    Folder(base.Path() / "tmp", kPrivate);
    PtyOptions options;
    options.directory = (base.Path() / "work").string();
    place.prepare(base.Path(), options);
    if (::testing::Test::HasFatalFailure()) return;
    const fs::path errors = records.Path() / "errors";
    PtySession session(options, ProgramWithErrorsTo({"--bundled"}, errors));
    ASSERT_TRUE(session.Started());
    ASSERT_TRUE(session.WaitForText(kBundledIntro)) << session.Screen().Text();

    const fs::path made = WorkingFolderOf(session.Child());
    const fs::path expectedParent =
        place.madeUnder.empty() ? fs::path("/tmp") : fs::canonical(base.Path() / place.madeUnder);
    EXPECT_EQ(made.parent_path(), expectedParent) << made;
    struct stat status {};
    ASSERT_EQ(lstat(made.c_str(), &status), 0) << made;
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    EXPECT_EQ(status.st_mode & 07777, 0700u);
    EXPECT_EQ(status.st_uid, geteuid());
    for (const std::string& folder : place.untouched)
      EXPECT_TRUE(IsEmptyFolder(base.Path() / folder)) << folder;

    session.Send("xq");
    EXPECT_EQ(ExitStatus(session.WaitForExit()), 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(made))) << made << " is left behind";
    for (const std::string& folder : place.untouched)
      EXPECT_TRUE(IsEmptyFolder(base.Path() / folder)) << folder;
    EXPECT_EQ(testing::ReadFile(errors), "");
  }
}

// Another user who could write in the runtime folder renames the private folder away while the
// reader runs and puts a link to a folder of their choosing in its place. The reader goes on in
// its own folder, writes nothing through the link, and at the end removes its folder under the
// new name, leaving the link and what it leads to alone.
TEST(CommandLine, BundledKeepsToItsOwnFolderWhenALinkTakesItsPlace) {
  TempFolder work;
  TempFolder runtime;
  TempFolder trap;
  TempFolder records;
  testing::WriteFile(trap.Path() / kScratchFileName, "keep me");
  const fs::path errors = records.Path() / "errors";
  PtyOptions options;
  options.directory = work.Path().string();
  options.environment.emplace_back("XDG_RUNTIME_DIR", runtime.Path().string());
  PtySession session(options, ProgramWithErrorsTo({"--bundled"}, errors));
  ASSERT_TRUE(session.Started());
  ASSERT_TRUE(session.WaitForText(kBundledIntro)) << session.Screen().Text();
  const std::vector<fs::path> made = Entries(runtime.Path());
  ASSERT_EQ(made.size(), 1u);
  const fs::path stolen = runtime.Path() / "stolen";
  fs::rename(made[0], stolen);
  fs::create_directory_symlink(trap.Path(), made[0]);

  // The main screen and an article: the scratch file is written twice more.
  session.Send("x");
  const std::string caption(testing::PrintedEntryNumber(8).caption);
  ASSERT_TRUE(session.WaitForText(caption)) << session.Screen().Text();
  session.Send("\r");
  ASSERT_TRUE(session.WaitForText("Author:")) << session.Screen().Text();
  session.Send("q");
  ASSERT_TRUE(session.WaitForText(caption)) << session.Screen().Text();
  session.Send("q");
  EXPECT_EQ(ExitStatus(session.WaitForExit()), 0);

  EXPECT_EQ(testing::ReadFile(trap.Path() / kScratchFileName), "keep me");
  EXPECT_EQ(Entries(trap.Path()).size(), 1u);
  EXPECT_FALSE(fs::exists(fs::symlink_status(stolen))) << "the renamed folder is left behind";
  EXPECT_TRUE(fs::is_symlink(made[0])) << "the link put in its place was not the reader's";
  EXPECT_TRUE(Entries(work.Path()).empty());
  EXPECT_EQ(testing::ReadFile(errors), "");
}

// With too few file handles for the watcher, the private folder has only the reader to remove
// it. From the lowest limit on open files up (the standard streams and the file that catches
// standard error, and one more), each run ends before the magazine with a line that names the
// bundled issue, until the reader gets past its folder; whatever the limit, nothing is left
// behind the moment the program has ended.
TEST(CommandLine, BundledRemovesItsFolderItselfWhenNoWatcherCouldStart) {
  bool madeAFolder = false;
  for (int limit = 4; limit <= 16; ++limit) {
    SCOPED_TRACE("open files " + std::to_string(limit));
    TempFolder work;
    TempFolder runtime;
    TempFolder records;
    const fs::path errors = records.Path() / "errors";
    PtyOptions options;
    options.directory = work.Path().string();
    options.environment.emplace_back("XDG_RUNTIME_DIR", runtime.Path().string());
    const std::function<int()> program = ProgramWithErrorsTo({"--bundled"}, errors);
    PtySession session(options, [limit, &program] {
      close_range(STDERR_FILENO + 1, ~0U, 0);  // nothing of the test's own counts against it
      const rlimit files{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
      if (setrlimit(RLIMIT_NOFILE, &files) != 0) return 126;
      return program();
    });
    ASSERT_TRUE(session.Started());
    const int status = ExitStatus(session.WaitForExit());
    const std::string said = testing::ReadFile(errors);
    if (said.find("bundled issue") == std::string::npos) break;  // past the folder
    EXPECT_EQ(status, 1) << said;
    if (said.find("cannot copy") != std::string::npos) madeAFolder = true;
    EXPECT_TRUE(Entries(runtime.Path()).empty()) << said;
    EXPECT_TRUE(Entries(work.Path()).empty()) << said;
  }
  EXPECT_TRUE(madeAFolder) << "no limit let the folder be made but not the issue copied";
}

}  // namespace
}  // namespace vexlor

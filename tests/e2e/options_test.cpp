// The command line, as the real program on a pseudo-terminal: a wrong one leaves the terminal
// untouched, --help and --version print without drawing, -C reads another folder's issue,
// --bundled reads the bundled issue from a private folder that is gone afterwards however the
// program ended, and a missing issue file gets one more line on standard error.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "magazine/issue/sections.h"
#include "testing/magazine_fixture.h"
#include "testing/pty_harness.h"
#include "testing/test_support.h"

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
                                            {"--bundled", "-C", "."}};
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
    const std::vector<std::string> lines = Lines(testing::ReadFile(errors));
    ASSERT_EQ(lines.size(), 2u) << testing::ReadFile(errors);
    EXPECT_EQ(lines[0].rfind("vexlor: ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("usage: vexlor ", 0), 0u) << lines[1];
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

}  // namespace
}  // namespace vexlor

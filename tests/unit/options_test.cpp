// The command line: each option with its forms, missing and wrong values, unknown options and
// arguments, the options that exclude each other; and the folder the issue is read in.

#include "app/options.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "app/printable.h"
#include "app/workplace.h"
#include "magazine/issue/sections.h"
#include "testing/test_support.h"

namespace vexlor::app {
namespace {

namespace fs = std::filesystem;

// A command line that is taken, and the record it gives.
struct Accepted {
  std::vector<std::string_view> arguments{};
  Request request = Request::kRun;
  FrontEndChoice frontEnd = FrontEndChoice::kAutomatic;
  int scale = 0;
  std::string directory{};
  bool bundled = false;
};

// A command line that is refused, and what its problem must name.
struct Refused {
  std::vector<std::string_view> arguments{};
  std::string_view named{};
};

std::string Joined(const std::vector<std::string_view>& arguments) {
  std::string text;
  for (const std::string_view argument : arguments) text.append(" [").append(argument) += "]";
  return text.empty() ? " (none)" : text;
}

constexpr FrontEndChoice kWindow = FrontEndChoice::kWindow;
constexpr FrontEndChoice kTerminal = FrontEndChoice::kTerminal;

TEST(Options, EachOptionInEachFormGivesItsRecord) {
  const Accepted cases[] = {
      {.arguments = {}},
      {.arguments = {"--"}},
      // Help and version; of the two, the first one given wins.
      {.arguments = {"--help"}, .request = Request::kHelp},
      {.arguments = {"-h"}, .request = Request::kHelp},
      {.arguments = {"--version"}, .request = Request::kVersion},
      {.arguments = {"--version", "--help"}, .request = Request::kVersion},
      {.arguments = {"--help", "--version"}, .request = Request::kHelp},
      {.arguments = {"-h", "--version", "--help"}, .request = Request::kHelp},
      {.arguments = {"--version", "-h"}, .request = Request::kVersion},
      {.arguments = {"--bundled", "--help"}, .request = Request::kHelp, .bundled = true},
      // The front end.
      {.arguments = {"--window"}, .frontEnd = kWindow},
      {.arguments = {"--terminal"}, .frontEnd = kTerminal},
      {.arguments = {"--window", "--window"}, .frontEnd = kWindow},
      // The scale, 1 to 8; the last one given holds.
      {.arguments = {"--scale", "1"}, .scale = 1},
      {.arguments = {"--scale", "8"}, .scale = 8},
      {.arguments = {"--scale=3"}, .scale = 3},
      {.arguments = {"--window", "--scale", "2"}, .frontEnd = kWindow, .scale = 2},
      {.arguments = {"--scale", "2", "--scale", "5"}, .scale = 5},
      // The folder, in every form; a relative one is taken from the one before.
      {.arguments = {"-C", "issue"}, .directory = "issue"},
      {.arguments = {"-Cissue"}, .directory = "issue"},
      {.arguments = {"--directory", "issue"}, .directory = "issue"},
      {.arguments = {"--directory=issue"}, .directory = "issue"},
      {.arguments = {"-C", "/srv/mags"}, .directory = "/srv/mags"},
      {.arguments = {"-C", "a", "-C", "b"}, .directory = "a/b"},
      {.arguments = {"-C", "a", "-C", "/b"}, .directory = "/b"},
      {.arguments = {"-C", "--window"}, .directory = "--window"},
      // A long option by any beginning of its name that no other shares.
      {.arguments = {"--vers"}, .request = Request::kVersion},
      {.arguments = {"--v"}, .request = Request::kVersion},
      {.arguments = {"--hel"}, .request = Request::kHelp},
      {.arguments = {"--w"}, .frontEnd = kWindow},
      {.arguments = {"--term"}, .frontEnd = kTerminal},
      {.arguments = {"--sc", "2"}, .scale = 2},
      {.arguments = {"--scal=3"}, .scale = 3},
      {.arguments = {"--dir=issue"}, .directory = "issue"},
      {.arguments = {"--d", "issue"}, .directory = "issue"},
      {.arguments = {"--b"}, .bundled = true},
      // The bundled issue.
      {.arguments = {"--bundled"}, .bundled = true},
      {.arguments = {"--bundled", "--window", "--scale", "4"},
       .frontEnd = kWindow,
       .scale = 4,
       .bundled = true},
  };
  for (const Accepted& expected : cases) {
    SCOPED_TRACE("arguments:" + Joined(expected.arguments));
    const Options options = ParseOptions(expected.arguments);
    EXPECT_EQ(options.request, expected.request) << options.problem;
    EXPECT_EQ(options.frontEnd, expected.frontEnd);
    EXPECT_EQ(options.scale, expected.scale);
    EXPECT_EQ(options.directory, fs::path(expected.directory));
    EXPECT_EQ(options.bundled, expected.bundled);
    EXPECT_TRUE(options.problem.empty()) << options.problem;
  }
}

TEST(Options, AWrongCommandLineIsAUsageErrorThatNamesTheProblem) {
  const Refused cases[] = {
      // A wrong command line wins over help and version.
      {{"--help", "--bogus"}, "'--bogus'"},
      {{"--version", "x"}, "'x'"},
      // Front ends that exclude each other.
      {{"--window", "--terminal"}, "--terminal"},
      {{"--terminal", "--window"}, "--window"},
      // The scale: whole numbers 1 to 8 only, for the window.
      {{"--scale", "0"}, "'0'"},
      {{"--scale", "9"}, "'9'"},
      {{"--scale", "-1"}, "'-1'"},
      {{"--scale", "2x"}, "'2x'"},
      {{"--scale", "+2"}, "'+2'"},
      {{"--scale", " 2"}, "' 2'"},
      {{"--scale", "99999999999"}, "'99999999999'"},
      {{"--scale="}, "''"},
      {{"--scale"}, "--scale N"},
      {{"--window", "--scale"}, "--scale N"},
      {{"--terminal", "--scale", "2"}, "--terminal"},
      // The folder: missing or empty.
      {{"-C"}, "-C DIR"},
      {{"--directory"}, "--directory DIR"},
      {{"-C", ""}, "-C"},
      {{"--directory="}, "--directory"},
      {{"--bundled", "-C", "x"}, "--bundled"},
      {{"-C", "x", "--bundled"}, "--bundled"},
      // Unknown options, values where none belong, arguments.
      {{"--bogus"}, "'--bogus'"},
      {{"--bogus=1"}, "'--bogus'"},
      {{"-x"}, "'-x'"},
      {{"--helpx"}, "'--helpx'"},
      {{"--"
        "="},
       "'--='"},
      {{"--sc"}, "--scale N"},
      {{"--w=1"}, "--window takes no value"},
      {{"---help"}, "'---help'"},
      {{"-hx"}, "'-hx'"},
      {{"--help=yes"}, "--help"},
      {{"--window=1"}, "--window"},
      {{"vexlor.dat"}, "'vexlor.dat'"},
      {{"-"}, "'-'"},
      {{"--", "--help"}, "'--help'"},
      {{"--window", "extra"}, "'extra'"},
      // Control bytes in what is quoted are escaped, never passed on.
      {{"--\x1B]0;owned\x07"}, "'--\\e]0;owned\\x07'"},
      {{"-\x1B"}, "'-\\e'"},
      {{"--scale", "\x1B[2J\x1B[H"}, "'\\e[2J\\e[H'"},
      {{"line\nfeed"}, "'line\\x0Afeed'"},
  };
  for (const Refused& expected : cases) {
    SCOPED_TRACE("arguments:" + Joined(expected.arguments));
    const Options options = ParseOptions(expected.arguments);
    EXPECT_EQ(options.request, Request::kUsageError);
    EXPECT_NE(options.problem.find(expected.named), std::string::npos) << options.problem;
    for (const char byte : options.problem) {
      EXPECT_FALSE(static_cast<unsigned char>(byte) < 0x20 || byte == 0x7F) << options.problem;
    }
  }
}

// As GNU getopt_long takes a shortened long option: the option of that very name, else every one
// it begins; more than one is ambiguous, and the problem names them all.
TEST(Options, ALongOptionsBeginningIsTheOneOptionItBegins) {
  struct Case {
    std::string_view typed;
    std::vector<std::string_view> candidates;
  };
  const std::vector<std::string_view> names = {"verbose", "version", "help", "helper"};
  const Case cases[] = {
      {"version", {"version"}},
      {"versi", {"version"}},
      {"verb", {"verbose"}},
      {"ver", {"verbose", "version"}},
      {"v", {"verbose", "version"}},
      {"help", {"help"}},
      {"hel", {"help", "helper"}},
      {"helpe", {"helper"}},
      {"x", {}},
      {"versions", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LongNamesFor(c.typed, names), c.candidates) << "'" << c.typed << "'";
  }
}

// Names and arguments in messages: what a terminal would act on is written as an escape, and
// everything it shows as text stays as it was.
TEST(Printable, EscapesEveryByteATerminalWouldActOn) {
  struct Case {
    std::string_view text;
    std::string_view shown;
  };
  const Case cases[] = {
      {"plain name", "plain name"},
      {"\x1B]0;owned\x07", "\\e]0;owned\\x07"},
      {"\x1B[2J\x1B[H", "\\e[2J\\e[H"},
      {"a\nb\rc\td", "a\\x0Ab\\x0Dc\\x09d"},
      {std::string_view("nul\0byte", 8), "nul\\x00byte"},
      {"del\x7F", "del\\x7F"},
      // C1 controls, raw or in UTF-8; the CSI of eight-bit terminals among them.
      {"csi\x9B"
       "2J",
       "csi\\x9B2J"},
      {"utf8 csi \xC2\x9B"
       "2J",
       "utf8 csi \\xC2\\x9B2J"},
      // Text in UTF-8 and bytes that are neither control nor UTF-8 are shown as they are.
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5"},
      {"latin \xE9t\xE9", "latin \xE9t\xE9"},
      {"cut \xE2\x82", "cut \xE2\\x82"},
      {"back\\slash", "back\\slash"},
  };
  for (const Case& c : cases) EXPECT_EQ(Printable(c.text), c.shown) << c.shown;
  EXPECT_EQ(Quoted("\x1B"), "'\\e'");
}

TEST(Options, AUsageErrorIsTheProblemThenTheSynopsis) {
  const std::string text = UsageError(ParseOptions({"--bogus"}));
  EXPECT_EQ(text,
            "vexlor: unknown option '--bogus'\n"
            "usage: vexlor [--window | --terminal] [--scale N] [-C DIR | --bundled] [--help] "
            "[--version]\n"
            "Try 'vexlor --help'.\n");
}

TEST(Options, TheVersionIsTheProjects) {
  EXPECT_EQ(VersionText(), std::string("vexlor ") + VEXLOR_PROJECT_VERSION + "\n");
}

TEST(Options, HelpNamesEveryOptionTheBundledIssueAndTheStatuses) {
  const std::string help = HelpText("/opt/games/share/vexlor/vexlor.dat", false);
  for (const char* named :
       {"--window", "--terminal", "--scale N", "-C, --directory DIR", "--bundled", "--help",
        "--version", "The bundled issue: /opt/games/share/vexlor/vexlor.dat", "Exit status", "64",
        "255", "Keys", "Page Down"}) {
    EXPECT_NE(help.find(named), std::string::npos) << named << " in:\n" << help;
  }
  EXPECT_EQ(help.find("source tree"), std::string::npos);
  EXPECT_NE(HelpText("/src/content/vexlor.dat", true).find("not installed"), std::string::npos);
}

TEST(Workplace, OnlyTheIssueFileNotFoundCallsForTheNotice) {
  struct Row {
    ProgramExit outcome;
    bool missing = false;
  };
  const Row rows[] = {
      {{kErrorFileNotFound,
        RunErrorReport(kErrorFileNotFound, kIssueFileTag, Operation::kOpenRead)},
       true},
      {{kErrorFileNotFound,
        RunErrorReport(kErrorFileNotFound, kScratchFileTag, Operation::kOpenRead)},
       false},
      {{kErrorAccessDenied,
        RunErrorReport(kErrorAccessDenied, kIssueFileTag, Operation::kOpenRead)},
       false},
      {{0, ""}, false},
      {{kExitBreak, ""}, false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(IssueFileMissing(row.outcome), row.missing) << row.outcome.report;
  }
  EXPECT_EQ(
      MissingIssueNotice("/home/reader/mags"),
      "vexlor: no vexlor.dat in /home/reader/mags; vexlor --bundled reads the bundled issue\n");
}

TEST(Workplace, AProgramInItsBuildFolderReadsTheSourceTreesIssue) {
  const BundledIssue issue = FindBundledIssue();
  EXPECT_TRUE(issue.sourceTree);
  EXPECT_EQ(issue.path, fs::path(VEXLOR_CONTENT_DIR) / "vexlor.dat");
}

// Sets an environment variable while it lives.
class EnvironmentSetting {
 public:
  EnvironmentSetting(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  EnvironmentSetting(const EnvironmentSetting&) = delete;
  EnvironmentSetting& operator=(const EnvironmentSetting&) = delete;
  ~EnvironmentSetting() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_{};
};

std::vector<fs::path> Entries(const fs::path& folder) {
  std::vector<fs::path> entries;
  for (const auto& entry : fs::directory_iterator(folder)) entries.push_back(entry.path());
  return entries;
}

TEST(Workplace, TheBundledIssueIsReadInAPrivateFolderRemovedAtTheEnd) {
  testing::WorkingFolder runtime;
  const fs::path started = fs::current_path();
  const EnvironmentSetting setting("XDG_RUNTIME_DIR", runtime.Path().string());
  Options options;
  options.bundled = true;
  {
    Workplace workplace;
    ASSERT_TRUE(workplace.Enter(options)) << workplace.Problem();
    const std::vector<fs::path> made = Entries(runtime.Path());
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(fs::current_path(), fs::canonical(made[0]));
    struct stat status {};
    ASSERT_EQ(stat(made[0].c_str(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    EXPECT_EQ(status.st_mode & 07777, 0700u);
    EXPECT_EQ(status.st_uid, getuid());
    EXPECT_EQ(testing::ReadFile(kIssueFileName),
              testing::ReadFile(fs::path(VEXLOR_CONTENT_DIR) / "vexlor.dat"));
    testing::WriteFile(kScratchFileName, "left by a run\r\n");
  }
  EXPECT_TRUE(Entries(runtime.Path()).empty());
  fs::current_path(started);
}

TEST(Workplace, DirectoryIsEnteredOrNamedInTheProblem) {
  testing::WorkingFolder place;
  fs::create_directory(place.Path() / "issue");
  Options options;
  options.directory = "issue";
  Workplace workplace;
  ASSERT_TRUE(workplace.Enter(options)) << workplace.Problem();
  EXPECT_EQ(fs::current_path(), fs::canonical(place.Path() / "issue"));

  options.directory = "absent";
  Workplace missing;
  EXPECT_FALSE(missing.Enter(options));
  EXPECT_EQ(missing.Problem(),
            "vexlor: cannot enter the folder 'absent': No such file or directory\n");
}

}  // namespace
}  // namespace vexlor::app

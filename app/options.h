#pragma once
// The command line. Started with no arguments, vexlor reads the issue file of the current folder
// in the terminal, as it always has; the options only serve the program around the magazine:
// help, the version, the front end, and where the issue is read from.
//
//   -h, --help               the usage text on standard output; status 0
//   --version                "vexlor" and the project's version; status 0
//   --window, --terminal     the front end (neither: chosen from the terminal and the display)
//   --scale N                the window's pixel scale, N from 1 to 8
//   -C DIR, --directory DIR  read the issue in DIR; a relative DIR after another is taken
//                            from the one before, as make -C and git -C do
//   --bundled                read the issue installed with the program, from any folder
//
// Values go in the next argument or after "=" (--scale=2, -CDIR). A long option may be shortened
// to any beginning of its name that no other option's name shares (--vers, --dir=DIR), as GNU
// getopt_long takes them. A wrong command line gives kUsageError with the problem in words, any
// name or argument in it quoted with its control bytes escaped; the program then writes it with
// the usage line and "Try 'vexlor --help'." on standard error and ends with status 64 before it
// touches the terminal.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vexlor::app {

inline constexpr int kExitUsage = 64;
inline constexpr int kScaleMin = 1;
inline constexpr int kScaleMax = 8;

enum class Request { kRun, kHelp, kVersion, kUsageError };
enum class FrontEndChoice { kAutomatic, kTerminal, kWindow };

struct Options {
  Request request = Request::kRun;
  FrontEndChoice frontEnd = FrontEndChoice::kAutomatic;
  int scale = 0;                      // the window's scale, kScaleMin to kScaleMax; 0: not given
  std::filesystem::path directory{};  // where the issue is read; empty: the current folder
  bool bundled = false;
  std::string problem{};  // what was wrong, for kUsageError
};

// The arguments after the program's name. A wrong command line wins over --help and
// --version; of those two, the first one given wins.
[[nodiscard]] Options ParseOptions(const std::vector<std::string_view>& arguments);

// The long names that typed (what follows "--") stands for: the one of that very name, else every
// name that typed begins; none for an empty typed. One name is the option; more are ambiguous.
[[nodiscard]] std::vector<std::string_view> LongNamesFor(
    std::string_view typed, const std::vector<std::string_view>& names);

// The one-line synopsis, "usage: vexlor ...", with its line end.
[[nodiscard]] std::string UsageLine();
// The problem, the synopsis and the pointer to --help, as written to standard error for
// kUsageError.
[[nodiscard]] std::string UsageError(const Options& options);
// The --help text; bundledIssue is where --bundled reads from, and sourceTreeIssue says that it
// is the source tree's issue of a build that is not installed.
[[nodiscard]] std::string HelpText(const std::filesystem::path& bundledIssue, bool sourceTreeIssue);
// "vexlor <version>" with its line end.
[[nodiscard]] std::string VersionText();

}  // namespace vexlor::app

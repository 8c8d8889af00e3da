#pragma once
// Where the program reads its issue. The magazine opens its two files by their bare names, so
// the folder it runs in is the working directory: the current one, the folder of -C, or for
// --bundled a private folder of the user's own that holds a copy of the bundled issue.

#include <sys/types.h>

#include <filesystem>
#include <string>

#include "app/options.h"
#include "machine/run_error.h"

namespace vexlor::app {

// The program could not start: no front end, or no folder to read the issue in.
inline constexpr int kExitCannotStart = 1;

struct BundledIssue {
  std::filesystem::path path{};  // empty when the program cannot tell where it is installed
  bool sourceTree = false;       // an uninstalled build, started from its build folder, reading
                                 // the source tree's issue
};

// The issue installed beside the running program (share/vexlor/vexlor.dat beside its bin/),
// found from /proc/self/exe, so that any install prefix works.
[[nodiscard]] BundledIssue FindBundledIssue();

// Enters the folder the options name. For --bundled a private folder of mode 0700 is made, and
// only where nobody else can rename it or put something in its place: under XDG_RUNTIME_DIR
// when that is an absolute path to a folder (not a link) of the user's own with mode 0700,
// else under TMPDIR (absolute) or /tmp when that is the user's or the superuser's and writable
// by others only with the sticky bit. The folder is then reached only through its descriptor:
// the issue is copied in through it and the program works in it by fchdir, so that a name
// changed under the program leads it nowhere else. It is removed with all in it when the
// Workplace ends, and by a watcher process outside the terminal's session once the program is
// gone, however it ended (a signal, a hang-up, a crash); each removes it through the
// descriptors, from its parent under whatever name it has there, never a thing put in its place.
class Workplace {
 public:
  Workplace() = default;
  Workplace(const Workplace&) = delete;
  Workplace& operator=(const Workplace&) = delete;
  ~Workplace();

  // False, with Problem() set, when the folder cannot be entered or made.
  [[nodiscard]] bool Enter(const Options& options);
  // One line for standard error, with its line end.
  [[nodiscard]] const std::string& Problem() const { return problem_; }

 private:
  bool EnterBundled();
  bool MakePrivateFolder();
  void StartWatcher();

  std::filesystem::path privateFolder_{};  // for the messages: where it was made
  int parentHandle_ = -1;                  // the folder it was made in
  int folderHandle_ = -1;                  // the private folder itself
  std::string folderName_{};               // its name in the parent when it was made
  int watcherPipe_ = -1;                   // the watcher removes the folder once this closes
  pid_t watcher_ = -1;
  std::string problem_{};
};

// Whether the run ended because the issue file was not found.
[[nodiscard]] bool IssueFileMissing(const ProgramExit& outcome);
// The line for standard error that names the folder without the issue file and the way to the
// bundled issue, with its line end.
[[nodiscard]] std::string MissingIssueNotice(const std::filesystem::path& folder);

}  // namespace vexlor::app

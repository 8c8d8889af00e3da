#include "app/workplace.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <system_error>

#include "app/build_config.h"
#include "magazine/issue/sections.h"

namespace vexlor::app {

namespace fs = std::filesystem;

namespace {

std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// A fresh folder of mode 0700 under parent; empty when none could be made there.
fs::path MakePrivateFolder(const fs::path& parent) {
  std::string pattern = (parent / "vexlor-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

// The runtime folder is the user's own and lives only as long as the session; the temporary
// folder serves where there is none.
fs::path MakePrivateFolder(std::string& problem) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::error_code error;
  if (runtime != nullptr && runtime[0] == '/' && fs::is_directory(runtime, error)) {
    fs::path folder = MakePrivateFolder(fs::path(runtime));
    if (!folder.empty()) return folder;
  }
  const fs::path temporary = fs::temp_directory_path(error);
  fs::path folder = MakePrivateFolder(error ? fs::path("/tmp") : temporary);
  if (folder.empty()) {
    problem = "vexlor: cannot make a private folder for the bundled issue under " +
              Quoted(error ? fs::path("/tmp") : temporary) + ": " + std::strerror(errno) + "\n";
  }
  return folder;
}

// Waits until the program has ended (the pipe's last writer gone), then removes the folder. It
// leaves the terminal's session and holds none of the program's files, so that neither the
// terminal's signals nor a reader of the program's output ever wait for it.
[[noreturn]] void WatchAndRemove(int pipeEnd, const fs::path& folder) {
  // Above the standard streams first, which may have been closed when the program started.
  const int watched = fcntl(pipeEnd, F_DUPFD, STDERR_FILENO + 1);
  if (watched < 0) _exit(1);
  setsid();
  const int null = open("/dev/null", O_RDWR);
  if (null >= 0) {
    for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) dup2(null, stream);
  }
  close_range(STDERR_FILENO + 1, static_cast<unsigned>(watched) - 1, 0);
  close_range(static_cast<unsigned>(watched) + 1, UINT_MAX, 0);
  std::array<char, 16> bytes{};
  while (true) {
    const ssize_t count = read(watched, bytes.data(), bytes.size());
    if (count == 0 || (count < 0 && errno != EINTR)) break;
  }
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  _exit(0);
}

}  // namespace

BundledIssue FindBundledIssue() {
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (error) return {};
  const fs::path folder = program.parent_path();
  const fs::path installed = (folder / kIssueFolderFromProgram / kIssueFileName).lexically_normal();
  if (!fs::exists(installed, error) && fs::equivalent(folder, kBuildFolder, error)) {
    return BundledIssue{fs::path(kSourceTreeIssue), true};
  }
  return BundledIssue{installed, false};
}

Workplace::~Workplace() {
  if (privateFolder_.empty()) return;
  std::error_code ignored;
  fs::current_path(privateFolder_.parent_path(), ignored);
  fs::remove_all(privateFolder_, ignored);
  if (watcherPipe_ >= 0) close(watcherPipe_);
  if (watcher_ > 0) waitpid(watcher_, nullptr, 0);
}

bool Workplace::Enter(const Options& options) {
  if (options.bundled) return EnterBundled();
  if (options.directory.empty()) return true;
  if (chdir(options.directory.c_str()) != 0) {
    problem_ = "vexlor: cannot enter the folder " + Quoted(options.directory) + ": " +
               std::strerror(errno) + "\n";
    return false;
  }
  return true;
}

bool Workplace::EnterBundled() {
  const BundledIssue issue = FindBundledIssue();
  if (issue.path.empty()) {
    problem_ = "vexlor: cannot tell where the program is installed (/proc/self/exe)\n";
    return false;
  }
  std::error_code error;
  if (!fs::is_regular_file(issue.path, error)) {
    problem_ = "vexlor: the bundled issue " + Quoted(issue.path) + " is missing\n";
    return false;
  }
  privateFolder_ = MakePrivateFolder(problem_);
  if (privateFolder_.empty()) return false;
  StartWatcher();
  fs::copy_file(issue.path, privateFolder_ / kIssueFileName, error);
  if (error) {
    problem_ = "vexlor: cannot copy the bundled issue " + Quoted(issue.path) + " into " +
               Quoted(privateFolder_) + ": " + error.message() + "\n";
    return false;
  }
  fs::current_path(privateFolder_, error);
  if (error) {
    problem_ = "vexlor: cannot enter " + Quoted(privateFolder_) + ": " + error.message() + "\n";
    return false;
  }
  return true;
}

void Workplace::StartWatcher() {
  std::array<int, 2> ends{};
  // Without a watcher the folder is still removed at every end the program lives through.
  if (pipe2(ends.data(), O_CLOEXEC) != 0) return;
  const pid_t child = fork();
  if (child == 0) {
    close(ends[1]);
    WatchAndRemove(ends[0], privateFolder_);
  }
  close(ends[0]);
  if (child < 0) {
    close(ends[1]);
    return;
  }
  watcher_ = child;
  watcherPipe_ = ends[1];
}

bool IssueFileMissing(const ProgramExit& outcome) {
  return outcome.status == kErrorFileNotFound &&
         outcome.report == RunErrorReport(kErrorFileNotFound, kIssueFileTag, Operation::kOpenRead);
}

std::string MissingIssueNotice(const fs::path& folder) {
  return "vexlor: no " + std::string(kIssueFileName) + " in " + folder.string() +
         "; vexlor --bundled reads the bundled issue\n";
}

}  // namespace vexlor::app

#include "app/workplace.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <optional>
#include <system_error>
#include <vector>

#include "app/build_config.h"
#include "app/printable.h"
#include "magazine/issue/sections.h"

namespace vexlor::app {

namespace fs = std::filesystem;

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
constexpr int kNameAttempts = 100;

std::string Quoted(const fs::path& path) { return app::Quoted(path.string()); }

bool SameFile(const struct stat& one, const struct stat& other) {
  return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// A place the private folder may be made in, and the rule it must keep.
struct Candidate {
  std::string path;
  bool runtime = false;  // XDG_RUNTIME_DIR: the user's own, mode 0700, no link
};

// Why the open folder may not hold the private folder; empty when it may.
std::string Unsafe(const struct stat& status, bool runtime) {
  const uid_t user = geteuid();
  if (!S_ISDIR(status.st_mode)) return "not a folder";
  if (runtime) {
    if (status.st_uid != user) return "not the user's own";
    if ((status.st_mode & 0777) != 0700) return "not of mode 0700";
    return {};
  }
  if (status.st_uid != user && status.st_uid != 0) return "owned by another user";
  if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (status.st_mode & S_ISVTX) == 0)
    return "writable by others and not sticky";
  return {};
}

// Six characters from a random source, for a name that nobody can guess in advance.
std::string RandomName() {
  constexpr std::string_view kLetters =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::array<unsigned char, 6> bytes{};
  if (getrandom(bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
    const auto seed = static_cast<unsigned>(getpid()) ^ static_cast<unsigned>(time(nullptr));
    for (std::size_t i = 0; i < bytes.size(); ++i)
      bytes[i] = static_cast<unsigned char>(seed >> (i * 5));
  }
  std::string name = "vexlor-";
  for (const unsigned char byte : bytes) name += kLetters[byte % kLetters.size()];
  return name;
}

// The names in an open folder, read through a handle of its own.
std::vector<std::string> NamesIn(int folder) {
  std::vector<std::string> names;
  const int listing = fcntl(folder, F_DUPFD_CLOEXEC, 0);
  if (listing < 0) return names;
  DIR* directory = fdopendir(listing);
  if (directory == nullptr) {
    close(listing);
    return names;
  }
  // The handle's place in the folder is shared with the handle it was copied from.
  rewinddir(directory);
  while (const dirent* entry = readdir(directory)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  closedir(directory);
  return names;
}

// Removes everything in the open folder, never following a link.
void Empty(int folder, int depth) {
  for (const std::string& name : NamesIn(folder)) {
    if (unlinkat(folder, name.c_str(), 0) == 0 || errno != EISDIR || depth > 16) continue;
    const int inner = openat(folder, name.c_str(), kFolderFlags | O_NOFOLLOW);
    if (inner < 0) continue;
    Empty(inner, depth + 1);
    close(inner);
    unlinkat(folder, name.c_str(), AT_REMOVEDIR);
  }
}

// Empties the private folder through its handle, then removes it from its parent: under the name
// it was made with if that still leads to it, else under the name it was given since.
void RemovePrivateFolder(int parent, int folder, const std::string& name) {
  struct stat own {};
  if (fstat(folder, &own) != 0 || own.st_nlink == 0) return;  // gone already
  Empty(folder, 0);
  struct stat named {};
  if (fstatat(parent, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(named, own)) {
    unlinkat(parent, name.c_str(), AT_REMOVEDIR);
    return;
  }
  for (const std::string& other : NamesIn(parent)) {
    if (fstatat(parent, other.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(named, own)) {
      unlinkat(parent, other.c_str(), AT_REMOVEDIR);
      return;
    }
  }
}

// Waits until the program has ended (the pipe's last writer gone), then removes the folder. It
// leaves the terminal's session and holds none of the program's files, so that neither the
// terminal's signals nor a reader of the program's output ever wait for it.
[[noreturn]] void WatchAndRemove(int pipeEnd, int parent, int folder, const std::string& name) {
  // Above the standard streams first, which may have been closed when the program started.
  std::array<int, 3> kept = {fcntl(pipeEnd, F_DUPFD, STDERR_FILENO + 1),
                             fcntl(parent, F_DUPFD, STDERR_FILENO + 1),
                             fcntl(folder, F_DUPFD, STDERR_FILENO + 1)};
  if (std::any_of(kept.begin(), kept.end(), [](int handle) { return handle < 0; })) _exit(1);
  const auto [watched, parentKept, folderKept] = kept;
  setsid();
  const int null = open("/dev/null", O_RDWR);
  if (null >= 0) {
    for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) dup2(null, stream);
  }
  std::sort(kept.begin(), kept.end());
  unsigned first = STDERR_FILENO + 1;
  for (const int handle : kept) {
    if (static_cast<unsigned>(handle) > first)
      close_range(first, static_cast<unsigned>(handle) - 1, 0);
    first = static_cast<unsigned>(handle) + 1;
  }
  close_range(first, UINT_MAX, 0);
  std::array<char, 16> bytes{};
  while (true) {
    const ssize_t count = read(watched, bytes.data(), bytes.size());
    if (count == 0 || (count < 0 && errno != EINTR)) break;
  }
  RemovePrivateFolder(parentKept, folderKept, name);
  _exit(0);
}

// Copies the file at source into the open folder under name, made there afresh.
std::optional<std::string> CopyInto(const fs::path& source, int folder, const char* name) {
  const int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return std::strerror(errno);
  const int out = openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (out < 0) {
    const int error = errno;
    close(in);
    return std::strerror(error);
  }
  std::array<char, 65536> buffer{};
  std::optional<std::string> problem;
  while (!problem) {
    const ssize_t got = read(in, buffer.data(), buffer.size());
    if (got == 0) break;
    if (got < 0) {
      if (errno != EINTR) problem = std::strerror(errno);
      continue;
    }
    for (ssize_t written = 0; written < got && !problem;) {
      const ssize_t done =
          write(out, buffer.data() + written, static_cast<std::size_t>(got - written));
      if (done < 0 && errno != EINTR) problem = std::strerror(errno);
      if (done > 0) written += done;
    }
  }
  close(in);
  if (close(out) != 0 && !problem) problem = std::strerror(errno);
  return problem;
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
  if (folderHandle_ >= 0) {
    // Out of it first; it is removed all the same if that fails.
    [[maybe_unused]] const int left = fchdir(parentHandle_);
    RemovePrivateFolder(parentHandle_, folderHandle_, folderName_);
    close(folderHandle_);
  }
  if (parentHandle_ >= 0) close(parentHandle_);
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

bool Workplace::MakePrivateFolder() {
  std::vector<Candidate> candidates;
  // Relative paths are no runtime folder (XDG_RUNTIME_DIR must be absolute), nor a temporary one.
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/')
    candidates.push_back({runtime, true});
  if (const char* temporary = std::getenv("TMPDIR"); temporary != nullptr && temporary[0] == '/')
    candidates.push_back({temporary, false});
  candidates.push_back({"/tmp", false});

  std::string why;
  for (const Candidate& candidate : candidates) {
    const int parent =
        open(candidate.path.c_str(), kFolderFlags | (candidate.runtime ? O_NOFOLLOW : 0));
    struct stat status {};
    if (parent < 0 || fstat(parent, &status) != 0) {
      why = Quoted(fs::path(candidate.path)) + ": " + std::strerror(errno);
      if (parent >= 0) close(parent);
      continue;
    }
    if (const std::string unsafe = Unsafe(status, candidate.runtime); !unsafe.empty()) {
      why = Quoted(fs::path(candidate.path)) + " is " + unsafe;
      close(parent);
      continue;
    }
    for (int attempt = 0; attempt < kNameAttempts && folderHandle_ < 0; ++attempt) {
      const std::string name = RandomName();
      if (mkdirat(parent, name.c_str(), 0700) != 0) {
        if (errno == EEXIST) continue;
        break;
      }
      const int folder = openat(parent, name.c_str(), kFolderFlags | O_NOFOLLOW);
      struct stat made {};
      if (folder < 0 || fstat(folder, &made) != 0 || made.st_uid != geteuid() ||
          fchmod(folder, 0700) != 0) {
        const int error = errno;
        if (folder >= 0) {
          RemovePrivateFolder(parent, folder, name);
          close(folder);
        } else {
          unlinkat(parent, name.c_str(), AT_REMOVEDIR);
        }
        errno = error;
        break;
      }
      folderHandle_ = folder;
      folderName_ = name;
    }
    if (folderHandle_ >= 0) {
      parentHandle_ = parent;
      privateFolder_ = fs::path(candidate.path) / folderName_;
      return true;
    }
    why = Quoted(fs::path(candidate.path)) + ": " + std::strerror(errno);
    close(parent);
  }
  problem_ = "vexlor: cannot make a private folder for the bundled issue: " + why + "\n";
  return false;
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
  if (!MakePrivateFolder()) return false;
  StartWatcher();
  if (const std::optional<std::string> problem =
          CopyInto(issue.path, folderHandle_, std::string(kIssueFileName).c_str())) {
    problem_ = "vexlor: cannot copy the bundled issue " + Quoted(issue.path) + " into " +
               Quoted(privateFolder_) + ": " + *problem + "\n";
    return false;
  }
  if (fchdir(folderHandle_) != 0) {
    problem_ =
        "vexlor: cannot enter " + Quoted(privateFolder_) + ": " + std::strerror(errno) + "\n";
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
    WatchAndRemove(ends[0], parentHandle_, folderHandle_, folderName_);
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
  return "vexlor: no " + std::string(kIssueFileName) + " in " + Printable(folder.string()) +
         "; vexlor --bundled reads the bundled issue\n";
}

}  // namespace vexlor::app

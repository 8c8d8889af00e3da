#pragma once
// A small shell with job control, for tests of programs that are stopped and go on: run as the
// body of a PtySession, it starts a job in a process group of its own in the terminal's
// foreground and waits for it, as an interactive shell does (a job whose parent is such a shell
// stops on Ctrl-Z; one without is never stopped by the terminal).
//
// When the job stops, the shell takes the terminal back and writes a line saying what the job
// left: "[job stopped; modes as found; output as found]", with "left changed" for the terminal's
// modes or its file status flags where they differ from those the shell started with. Then it
// puts its own modes on the terminal, as shells do, and reads a line: "fg" gives the job the
// terminal again and continues it. When the job ends, the shell ends as it did (its exit status,
// or its signal), or with kFlagsLeftChanged when the job left the file status flags changed.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "testing/pty_harness.h"

namespace vexlor::testing {

class JobShell {
 public:
  static constexpr int kFlagsLeftChanged = 79;

  JobShell() {
    if (pipe2(pidPipe_.data(), O_CLOEXEC) != 0) pidPipe_ = {-1, -1};
  }
  ~JobShell() {
    for (const int end : pidPipe_) {
      if (end >= 0) close(end);
    }
  }
  JobShell(const JobShell&) = delete;
  JobShell& operator=(const JobShell&) = delete;

  // The session's body. job runs in the job's process (it sets itself up and execs; it returns
  // only on failure, with the status to end with). nonBlocking: the shell's terminal is
  // non-blocking before the job starts, as some shells leave it.
  std::function<int()> Body(std::function<int()> job, bool nonBlocking = false) {
    return [this, job = std::move(job), nonBlocking] { return Run(job, nonBlocking); };
  }

  // The job's process number once the shell has told it; -1 when it did not in time. The test
  // calls it after the session started.
  pid_t JobPid(int timeoutMs = kPatienceMs) {
    if (jobPid_ > 0) return jobPid_;
    if (pidPipe_[1] >= 0) {
      close(pidPipe_[1]);
      pidPipe_[1] = -1;
    }
    pollfd told{pidPipe_[0], POLLIN, 0};
    if (poll(&told, 1, timeoutMs) <= 0) return -1;
    pid_t pid = -1;
    if (read(pidPipe_[0], &pid, sizeof pid) != static_cast<ssize_t>(sizeof pid)) return -1;
    jobPid_ = pid;
    return jobPid_;
  }

 private:
  static void Say(std::string_view text) {
    [[maybe_unused]] const ssize_t ignored = write(STDOUT_FILENO, text.data(), text.size());
  }

  // Reads a line from the terminal, in the shell's own (line-editing) modes.
  static std::string ReadLine() {
    std::string line;
    std::array<char, 64> bytes{};
    while (line.find('\n') == std::string::npos) {
      const ssize_t count = read(STDIN_FILENO, bytes.data(), bytes.size());
      if (count < 0 && (errno == EINTR || errno == EAGAIN)) {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        poll(&input, 1, 100);
        continue;
      }
      if (count <= 0) break;
      line.append(bytes.data(), static_cast<std::size_t>(count));
    }
    return line;
  }

  int Run(const std::function<int()>& job, bool nonBlocking) {
    // No core files of the job's fatal signals, nor of the shell's own ending by them.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    for (const int ignored : {SIGTTOU, SIGTTIN, SIGTSTP, SIGINT, SIGQUIT}) signal(ignored, SIG_IGN);
    if (nonBlocking) fcntl(STDIN_FILENO, F_SETFL, fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
    termios ownModes{};
    tcgetattr(STDIN_FILENO, &ownModes);
    const int ownFlags = fcntl(STDIN_FILENO, F_GETFL);

    const pid_t pid = fork();
    if (pid == 0) {
      setpgid(0, 0);
      tcsetpgrp(STDIN_FILENO, getpid());
      for (const int reset : {SIGTTOU, SIGTTIN, SIGTSTP, SIGINT, SIGQUIT}) signal(reset, SIG_DFL);
      _exit(job());
    }
    setpgid(pid, pid);
    tcsetpgrp(STDIN_FILENO, pid);
    [[maybe_unused]] const ssize_t told = write(pidPipe_[1], &pid, sizeof pid);

    for (;;) {
      int status = 0;
      if (waitpid(pid, &status, WUNTRACED) != pid) return 126;
      const bool flagsAsFound = fcntl(STDIN_FILENO, F_GETFL) == ownFlags;
      if (WIFSTOPPED(status)) {
        tcsetpgrp(STDIN_FILENO, getpgrp());
        termios left{};
        tcgetattr(STDIN_FILENO, &left);
        const bool modesAsFound = SameModes(left, ownModes);
        tcsetattr(STDIN_FILENO, TCSANOW, &ownModes);
        fcntl(STDIN_FILENO, F_SETFL, ownFlags);
        Say(std::string("\r\n[job stopped; modes ") + (modesAsFound ? "as found" : "left changed") +
            "; output " + (flagsAsFound ? "as found" : "left changed") + "]\r\n");
        if (ReadLine().starts_with("fg")) {
          tcsetpgrp(STDIN_FILENO, pid);
          kill(-pid, SIGCONT);
        }
        continue;
      }
      if (!flagsAsFound) return kFlagsLeftChanged;
      if (WIFSIGNALED(status)) {
        signal(WTERMSIG(status), SIG_DFL);
        raise(WTERMSIG(status));
        return 128 + WTERMSIG(status);
      }
      return WEXITSTATUS(status);
    }
  }

  std::array<int, 2> pidPipe_{-1, -1};
  pid_t jobPid_ = -1;
};

}  // namespace vexlor::testing

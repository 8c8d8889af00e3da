#pragma once
// Runs a program, or a function in a child process, on a pseudo-terminal, and shows what it
// writes on a VirtualScreen. Waits poll the output until a condition holds or a generous time
// runs out, so tests depend on what appears, never on how fast.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "testing/pty_screen.h"
#include "testing/temp_folder.h"

namespace vexlor::testing {

inline constexpr int kPatienceMs = 20000;

struct PtyOptions {
  int rows = 25;
  int columns = 80;
  std::string directory;  // the child's working directory; empty: unchanged
  std::vector<std::pair<std::string, std::string>> environment = {{"TERM", "xterm-256color"},
                                                                  {"COLORTERM", "truecolor"},
                                                                  {"LANG", "C.UTF-8"},
                                                                  {"SDL_AUDIODRIVER", "dummy"}};
};

class PtySession {
 public:
  // Runs the program with no arguments.
  PtySession(const std::string& program, const PtyOptions& options)
      : PtySession(options, [program]() {
          execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
          return 127;
        }) {}

  // Runs the program with these arguments after its name.
  PtySession(const std::string& program, const std::vector<std::string>& arguments,
             const PtyOptions& options)
      : PtySession(options, [program, arguments]() {
          std::vector<char*> argv{const_cast<char*>(program.c_str())};
          for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
          }
          argv.push_back(nullptr);
          execv(program.c_str(), argv.data());
          return 127;
        }) {}

  // Runs body in a child process whose standard streams are the terminal; its result is the
  // child's exit status.
  PtySession(const PtyOptions& options, const std::function<int()>& body)
      : screen_(options.rows, options.columns) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(options.rows);
    size.ws_col = static_cast<unsigned short>(options.columns);
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) return;
    tcgetattr(slave_, &modesBefore_);
    child_ = fork();
    if (child_ == 0) {
      setsid();
      ioctl(slave_, TIOCSCTTY, 0);
      dup2(slave_, STDIN_FILENO);
      dup2(slave_, STDOUT_FILENO);
      dup2(slave_, STDERR_FILENO);
      close(master_);
      close(slave_);
      if (!options.directory.empty() && chdir(options.directory.c_str()) != 0) _exit(126);
      for (const auto& [name, value] : options.environment) setenv(name.c_str(), value.c_str(), 1);
      _exit(body());
    }
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  }
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;
  ~PtySession() {
    if (child_ > 0 && !status_) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
    StopBackgroundReader();
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
  }

  [[nodiscard]] bool Started() const { return child_ > 0; }
  [[nodiscard]] pid_t Child() const { return child_; }
  [[nodiscard]] const VirtualScreen& Screen() const { return screen_; }
  // Every byte the child wrote.
  [[nodiscard]] const std::string& Output() const { return output_; }
  // The terminal's modes when it was made, and now.
  [[nodiscard]] const termios& ModesBefore() const { return modesBefore_; }
  [[nodiscard]] termios ModesNow() const {
    termios modes{};
    tcgetattr(slave_, &modes);
    return modes;
  }

  void Send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t written = write(master_, bytes.data(), bytes.size());
      if (written <= 0) return;
      bytes.remove_prefix(static_cast<std::size_t>(written));
    }
  }

  // From now on a thread reads the child's output as it comes and hands each piece to onChunk
  // (from that thread), so a child that writes a lot never waits for the test; WaitFor no longer
  // sees those bytes. It stops when the session ends.
  void ReadInBackground(std::function<void(std::string_view)> onChunk = {}) {
    if (master_ < 0 || reader_.joinable()) return;
    reader_ = std::thread([this, onChunk = std::move(onChunk)] {
      std::array<char, 1 << 16> bytes{};
      while (!stopReader_.load()) {
        pollfd output{master_, POLLIN, 0};
        if (poll(&output, 1, 20) <= 0) continue;
        const ssize_t count = read(master_, bytes.data(), bytes.size());
        if (count <= 0) {
          if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
          return;
        }
        if (onChunk) onChunk(std::string_view(bytes.data(), static_cast<std::size_t>(count)));
      }
    });
  }

  // The terminal goes away, as when its window is closed.
  void HangUp() {
    StopBackgroundReader();
    close(master_);
    master_ = -1;
  }

  void Resize(int rows, int columns) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    Drain(0);
    screen_.Resize(rows, columns);
    ioctl(master_, TIOCSWINSZ, &size);
  }

  // Reads the output until condition holds of the screen; false if it never did in time.
  bool WaitFor(const std::function<bool(const VirtualScreen&)>& condition,
               int timeoutMs = kPatienceMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition(screen_)) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      Drain(20);
    }
    return true;
  }
  bool WaitForText(std::string_view text, int timeoutMs = kPatienceMs) {
    return WaitFor([text](const VirtualScreen& screen) { return screen.Contains(text); },
                   timeoutMs);
  }

  // The child's wait status once it has ended, its output read to the end; empty if it did not
  // end in time.
  std::optional<int> WaitForExit(int timeoutMs = kPatienceMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!status_) {
      int status = 0;
      if (waitpid(child_, &status, WNOHANG) == child_) {
        status_ = status;
        break;
      }
      if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
      Drain(20);
    }
    Drain(0);
    return status_;
  }

 private:
  void StopBackgroundReader() {
    stopReader_.store(true);
    if (reader_.joinable()) reader_.join();
  }

  // Feeds what the child wrote to the screen, waiting up to waitMs for the first bytes.
  void Drain(int waitMs) {
    if (master_ < 0 || reader_.joinable()) {
      if (waitMs > 0) usleep(static_cast<useconds_t>(waitMs) * 1000);
      return;
    }
    pollfd output{master_, POLLIN, 0};
    while (poll(&output, 1, waitMs) > 0 && (output.revents & POLLIN) != 0) {
      std::array<char, 4096> bytes{};
      const ssize_t count = read(master_, bytes.data(), bytes.size());
      if (count <= 0) return;
      const std::string_view chunk(bytes.data(), static_cast<std::size_t>(count));
      output_ += chunk;
      screen_.Feed(chunk);
      waitMs = 0;
    }
  }

  VirtualScreen screen_;
  int master_ = -1;
  int slave_ = -1;
  pid_t child_ = -1;
  termios modesBefore_{};
  std::string output_;
  std::optional<int> status_;
  std::thread reader_;
  std::atomic<bool> stopReader_{false};
};

// Whether two terminal modes are the same in every setting a program can change.
inline bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag &&
         std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc));
}

// A wait status in one number: the exit status, 1000 + the signal that ended the process, or -1
// when it has not ended.
inline int ExitStatus(std::optional<int> waitStatus) {
  if (!waitStatus) return -1;
  return WIFSIGNALED(*waitStatus) ? 1000 + WTERMSIG(*waitStatus) : WEXITSTATUS(*waitStatus);
}

// The text stands on the screen in that colour: a fade has brought it all the way in.
inline auto ShownIn(std::string_view text, Rgb colour) {
  return [text, colour](const VirtualScreen& screen) {
    const int row = screen.RowHolding(text);
    if (row < 0) return false;
    const auto column = static_cast<int>(screen.RowText(row).find(text));
    return screen.ToRgb(screen.At(row, column).foreground) == colour;
  };
}

// The terminal is back in the modes it had before the program ran: the same settings, with echo
// and line editing on.
inline void ExpectModesRestored(const PtySession& session) {
  const termios now = session.ModesNow();
  EXPECT_TRUE(SameModes(session.ModesBefore(), now));
  EXPECT_NE(now.c_lflag & ECHO, 0u);
  EXPECT_NE(now.c_lflag & ICANON, 0u);
}

}  // namespace vexlor::testing

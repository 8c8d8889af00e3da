#include "frontends/terminal/terminal_host.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "machine/console.h"
#include "machine/dac.h"
#include "machine/keyboard.h"
#include "machine/run_error.h"

namespace vexlor {

namespace {

constexpr std::string_view kResetColours = "\x1b[0m\x1b]112\a";
constexpr std::string_view kShowCursor = "\x1b[?25h";
constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr int kReadChunkBytes = 256;
constexpr int kWriteStallTimeoutMs = 1000;
constexpr std::uint64_t kNsPerMs = 1'000'000;

constexpr std::array kCrashSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT};
constexpr std::array kEndSignals = {SIGTERM, SIGHUP};
constexpr std::array kHandledSignals = {SIGINT, SIGTERM, SIGHUP, SIGWINCH, SIGTSTP, SIGSEGV,
                                        SIGBUS, SIGFPE,  SIGILL, SIGABRT,  SIGQUIT};

// What a signal that ends or stops the program writes to put the terminal right.
struct RestoreBytes {
  std::array<char, 96> bytes{};
  std::size_t length = 0;
};

// What the signal handlers need, set up before they are installed. The handlers only read it;
// the restore bytes change with the terminal's size, into the copy that handlers do not use.
struct SignalState {
  std::atomic<bool> active{false};
  termios savedInput{};
  termios rawInput{};
  bool outputSeparate = false;  // standard output is another terminal than standard input
  termios savedOutput{};
  termios rawOutput{};
  int savedStandardError = -1;
  int wakeRead = -1;
  int wakeWrite = -1;
  std::array<RestoreBytes, 2> restore{};
  std::atomic<int> restoreInUse{0};
  volatile sig_atomic_t resized = 0;
  volatile sig_atomic_t resumed = 0;
  std::array<struct sigaction, kHandledSignals.size()> previous{};
  bool exitHookRegistered = false;
};
SignalState signals;

alignas(16) std::array<char, 64 * 1024> alternateStack{};

void WriteQuietly(int fd, const char* bytes, std::size_t length) {
  while (length > 0) {
    const ssize_t written = write(fd, bytes, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes += written;
    length -= static_cast<std::size_t>(written);
  }
}

// Async-signal-safe.
void Wake() {
  const char byte = 0;
  [[maybe_unused]] const ssize_t ignored = write(signals.wakeWrite, &byte, 1);
}

// Async-signal-safe: puts colours, cursor, modes and standard error back as they were.
void RestoreFromSignal() {
  const RestoreBytes& restore =
      signals.restore[static_cast<std::size_t>(signals.restoreInUse.load())];
  WriteQuietly(STDOUT_FILENO, restore.bytes.data(), restore.length);
  tcsetattr(STDIN_FILENO, TCSANOW, &signals.savedInput);
  if (signals.outputSeparate) tcsetattr(STDOUT_FILENO, TCSANOW, &signals.savedOutput);
  if (signals.savedStandardError >= 0) dup2(signals.savedStandardError, STDERR_FILENO);
}

void OnBreakSignal(int) {
  const int savedErrno = errno;
  RequestBreak();
  Wake();
  errno = savedErrno;
}

void OnResizeSignal(int) {
  const int savedErrno = errno;
  signals.resized = 1;
  Wake();
  errno = savedErrno;
}

void OnEndSignal(int signalNumber) {
  if (signals.active.exchange(false)) RestoreFromSignal();
  _exit(128 + signalNumber);
}

void OnCrashSignal(int signalNumber) {
  if (signals.active.exchange(false)) RestoreFromSignal();
  // The handler was installed to reset itself, so the signal kills once this returns.
  raise(signalNumber);
}

void OnStopSignal(int) {
  const int savedErrno = errno;
  if (signals.active.load()) RestoreFromSignal();

  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  struct sigaction ours {};
  sigaction(SIGTSTP, &stop, &ours);
  sigset_t stopOnly;
  sigemptyset(&stopOnly);
  sigaddset(&stopOnly, SIGTSTP);
  pthread_sigmask(SIG_UNBLOCK, &stopOnly, nullptr);
  raise(SIGTSTP);
  // Continued.
  pthread_sigmask(SIG_BLOCK, &stopOnly, nullptr);
  sigaction(SIGTSTP, &ours, nullptr);

  if (signals.active.load()) {
    if (signals.savedStandardError >= 0) {
      const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
      if (null >= 0) {
        dup2(null, STDERR_FILENO);
        close(null);
      }
    }
    tcsetattr(STDIN_FILENO, TCSANOW, &signals.rawInput);
    if (signals.outputSeparate) tcsetattr(STDOUT_FILENO, TCSANOW, &signals.rawOutput);
    signals.resumed = 1;
    Wake();
  }
  errno = savedErrno;
}

void RestoreAtExit() {
  if (signals.active.exchange(false)) RestoreFromSignal();
}

void (*HandlerFor(int signalNumber))(int) {
  if (signalNumber == SIGINT) return OnBreakSignal;
  if (signalNumber == SIGWINCH) return OnResizeSignal;
  if (signalNumber == SIGTSTP) return OnStopSignal;
  if (std::find(kEndSignals.begin(), kEndSignals.end(), signalNumber) != kEndSignals.end())
    return OnEndSignal;
  return OnCrashSignal;
}

void InstallHandlers() {
  stack_t stack{};
  stack.ss_sp = alternateStack.data();
  stack.ss_size = alternateStack.size();
  sigaltstack(&stack, nullptr);
  for (std::size_t i = 0; i < kHandledSignals.size(); ++i) {
    const int signalNumber = kHandledSignals[i];
    struct sigaction action {};
    action.sa_handler = HandlerFor(signalNumber);
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (std::find(kCrashSignals.begin(), kCrashSignals.end(), signalNumber) !=
        kCrashSignals.end()) {
      action.sa_flags |= SA_RESETHAND | SA_ONSTACK;
    }
    if (HandlerFor(signalNumber) == OnEndSignal || HandlerFor(signalNumber) == OnStopSignal) {
      // Blocks the others so that two handlers never restore at once.
      for (const int other : kHandledSignals) sigaddset(&action.sa_mask, other);
    }
    sigaction(signalNumber, &action, &signals.previous[i]);
  }
}

void RestoreHandlers() {
  for (std::size_t i = 0; i < kHandledSignals.size(); ++i)
    sigaction(kHandledSignals[i], &signals.previous[i], nullptr);
}

termios RawModeOf(const termios& original) {
  termios raw = original;
  raw.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

bool SameTerminal(int first, int second) {
  struct stat firstStatus {};
  struct stat secondStatus {};
  return fstat(first, &firstStatus) == 0 && fstat(second, &secondStatus) == 0 &&
         firstStatus.st_rdev == secondStatus.st_rdev;
}

std::uint64_t MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000 +
         static_cast<std::uint64_t>(now.tv_nsec);
}

std::string CursorTo(int row, int column) {
  return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
}

// Colours reset and the cursor shown, on a fresh line below the screen.
void PrepareSignalRestore(const FrameWriter& writer) {
  const int lastRow = std::min(writer.Size().rows, writer.OriginRow() + kScreenRows) - 1;
  std::string text(kResetColours);
  text += kShowCursor;
  text += CursorTo(std::max(0, lastRow), 0);
  text += "\r\n";
  const int unused = 1 - signals.restoreInUse.load();
  RestoreBytes& restore = signals.restore[static_cast<std::size_t>(unused)];
  restore.length = std::min(text.size(), restore.bytes.size());
  std::memcpy(restore.bytes.data(), text.data(), restore.length);
  signals.restoreInUse.store(unused);
}

}  // namespace

TerminalHost::~TerminalHost() {
  if (open_) RestoreTerminal();
}

bool TerminalHost::Open() {
  if (open_ || !isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return false;
  termios saved{};
  if (tcgetattr(STDIN_FILENO, &saved) != 0) return false;
  signals.savedInput = saved;
  signals.rawInput = RawModeOf(saved);
  signals.outputSeparate = !SameTerminal(STDIN_FILENO, STDOUT_FILENO);
  if (signals.outputSeparate) {
    if (tcgetattr(STDOUT_FILENO, &signals.savedOutput) != 0) return false;
    signals.rawOutput = signals.savedOutput;
    signals.rawOutput.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  }
  std::array<int, 2> wake{};
  if (pipe2(wake.data(), O_CLOEXEC | O_NONBLOCK) != 0) return false;
  signals.wakeRead = wake[0];
  signals.wakeWrite = wake[1];

  writer_ = FrameWriter(ColourDepthFor(std::getenv("COLORTERM")));
  TakeTerminalSize();
  PrepareSignalRestore(writer_);

  signals.savedStandardError = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null >= 0) {
    dup2(null, STDERR_FILENO);
    close(null);
  }

  if (!signals.exitHookRegistered) {
    std::atexit(RestoreAtExit);
    signals.exitHookRegistered = true;
  }
  signals.resized = 0;
  signals.resumed = 0;
  signals.active.store(true);
  InstallHandlers();
  tcsetattr(STDIN_FILENO, TCSADRAIN, &signals.rawInput);
  if (signals.outputSeparate) tcsetattr(STDOUT_FILENO, TCSADRAIN, &signals.rawOutput);

  open_ = true;
  terminalGone_ = false;
  noticeShown_ = false;
  std::string start(kHideCursor);
  start += "\x1b[0m\x1b[H\x1b[2J";
  WriteAll(start);
  writer_.Invalidate();
  return true;
}

void TerminalHost::RestoreTerminal() {
  signals.active.store(false);
  tcsetattr(STDIN_FILENO, TCSADRAIN, &signals.savedInput);
  if (signals.outputSeparate) tcsetattr(STDOUT_FILENO, TCSADRAIN, &signals.savedOutput);
  if (signals.savedStandardError >= 0) {
    dup2(signals.savedStandardError, STDERR_FILENO);
    close(signals.savedStandardError);
    signals.savedStandardError = -1;
  }
  RestoreHandlers();
  close(signals.wakeRead);
  close(signals.wakeWrite);
  signals.wakeRead = -1;
  signals.wakeWrite = -1;
  open_ = false;
}

void TerminalHost::Close(const ProgramExit& outcome) {
  if (!open_) return;
  // A break or an error may come while the screen is faded out; the last screen, the "^C" among
  // it, is left in the colours it was drawn for.
  Present(outcome.status != 0 ? ScreenColours(StandardDac()) : ScreenColours(Dac()));
  std::string tail;
  if (writer_.ScreenFits()) {
    const ConsoleModel& console = Console();
    tail +=
        CursorTo(writer_.OriginRow() + std::clamp(console.cursorRow, 1, kScreenRows) - 1,
                 writer_.OriginColumn() + std::clamp(console.cursorColumn, 1, kScreenColumns) - 1);
  } else {
    tail += "\x1b[0m\x1b[2J\x1b[H";
  }
  tail += kResetColours;
  tail += kShowCursor;
  if (!outcome.report.empty()) {
    tail += "\r\n";
    tail += outcome.report;
  }
  WriteAll(tail);
  RestoreTerminal();
}

void TerminalHost::TakeTerminalSize() {
  winsize size{};
  TerminalSize terminal{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    terminal = TerminalSize{size.ws_row, size.ws_col};
  }
  if (terminal != writer_.Size()) noticeShown_ = false;
  writer_.SetTerminalSize(terminal);
}

void TerminalHost::Present(const ScreenPalette& palette) {
  if (terminalGone_) return;
  if (signals.resized != 0) {
    signals.resized = 0;
    TakeTerminalSize();
    PrepareSignalRestore(writer_);
  }
  if (signals.resumed != 0) {
    signals.resumed = 0;
    writer_.Invalidate();
    noticeShown_ = false;
  }
  frame_.clear();
  if (!writer_.ScreenFits()) {
    if (noticeShown_) return;
    writer_.AppendSizeNotice(frame_);
    noticeShown_ = true;
  } else {
    writer_.AppendFrame(Console(), palette, frame_);
  }
  WriteAll(frame_);
}

bool TerminalHost::WriteAll(std::string_view bytes) {
  while (!terminalGone_ && !bytes.empty()) {
    const ssize_t written = write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written == 0 || errno == EAGAIN || errno == EWOULDBLOCK) {
      pollfd output{STDOUT_FILENO, POLLOUT, 0};
      const int ready = poll(&output, 1, kWriteStallTimeoutMs);
      if (ready < 0 && errno == EINTR) continue;
      if (ready > 0 && (output.revents & (POLLERR | POLLHUP | POLLNVAL)) == 0) continue;
    }
    terminalGone_ = true;
  }
  return !terminalGone_;
}

void TerminalHost::DeliverKeys() {
  for (const KeyEvent& key : keys_) DeliverKey(key);
  keys_.clear();
}

void TerminalHost::AwaitEvents(std::optional<std::uint64_t> deadlineNs) {
  if (const std::optional<std::uint64_t> keyDeadlineMs = decoder_.DeadlineMs()) {
    const std::uint64_t keyDeadlineNs = *keyDeadlineMs * kNsPerMs;
    deadlineNs = deadlineNs ? std::min(*deadlineNs, keyDeadlineNs) : keyDeadlineNs;
  }
  timespec timeout{};
  timespec* timeoutPointer = nullptr;
  if (deadlineNs) {
    const std::uint64_t now = MonotonicNs();
    const std::uint64_t remaining = *deadlineNs > now ? *deadlineNs - now : 0;
    timeout.tv_sec = static_cast<time_t>(remaining / 1'000'000'000);
    timeout.tv_nsec = static_cast<long>(remaining % 1'000'000'000);
    timeoutPointer = &timeout;
  }
  std::array<pollfd, 2> watched = {pollfd{STDIN_FILENO, POLLIN, 0},
                                   pollfd{signals.wakeRead, POLLIN, 0}};
  const int ready = ppoll(watched.data(), watched.size(), timeoutPointer, nullptr);

  if (ready > 0 && (watched[1].revents & POLLIN) != 0) {
    std::array<char, 64> drained{};
    while (read(signals.wakeRead, drained.data(), drained.size()) > 0) {
    }
  }
  if (ready > 0 && watched[0].revents != 0) {
    std::array<char, kReadChunkBytes> bytes{};
    const ssize_t count = read(STDIN_FILENO, bytes.data(), bytes.size());
    if (count > 0) {
      decoder_.Feed(std::string_view(bytes.data(), static_cast<std::size_t>(count)),
                    MonotonicNs() / kNsPerMs, keys_);
    } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
      terminalGone_ = true;
    }
  }
  decoder_.TimePassed(MonotonicNs() / kNsPerMs, keys_);
  DeliverKeys();
  if (terminalGone_) throw ProgramExit{128 + SIGHUP, {}};
  if (signals.resized != 0 || signals.resumed != 0) Present(ScreenColours(Dac()));
}

void TerminalHost::WaitForInput() {
  Present(ScreenColours(Dac()));
  while (!KeyPending() && !BreakRequested()) AwaitEvents(std::nullopt);
}

void TerminalHost::Pause(unsigned pauseMs) {
  const std::uint64_t deadlineNs = MonotonicNs() + std::uint64_t{pauseMs} * kNsPerMs;
  Present(ScreenColours(Dac()));
  while (MonotonicNs() < deadlineNs) AwaitEvents(deadlineNs);
}

void TerminalHost::Beep() { WriteAll("\a"); }

std::uint32_t TerminalHost::TimeOfDayMs() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  const auto seconds =
      static_cast<std::uint32_t>(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
  return seconds * 1000 + static_cast<std::uint32_t>(now.tv_nsec / 1'000'000);
}

}  // namespace vexlor

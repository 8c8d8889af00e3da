/*
 * Keeps the terminal's original settings and switches between them and raw mode. Take() records
 * the settings and gets an output descriptor without changing any mode; EnterRaw() and LeaveRaw()
 * may then alternate, and Release() ends it all. Everything is in one static state, because signal
 * handlers must reach it without an object. The rawOn flag decides who restores: LeaveRaw() and
 * RestoreFromSignal() both swap it to false, and only the one that found it true goes on.
 */
#include "frontends/terminal/terminal_modes.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "frontends/common/standard_error.h"

namespace vexlor::terminal_modes {
namespace {

constexpr std::uint64_t kNsPerMs = 1'000'000;

// A fixed array, so that a handler can use the bytes without allocating; only the first length of
// them count.
struct RestoreBytes {
  std::array<char, kLongestRestoreBytes> bytes{};
  std::size_t length = 0;
};

// What the signal handlers need, set up before they are installed. Handlers only read it; the
// restore bytes change with the terminal's size, into the copy that handlers do not use.
struct ModesState {
  std::atomic<bool> rawOn{false};
  termios savedInput{};
  termios rawInput{};
  bool outputSeparate = false;  // standard output is another terminal than standard input
  termios savedOutput{};
  termios rawOutput{};
  // Non-blocking while raw in either case, which lets WriteWithin() keep its time limit.
  int output = -1;
  bool outputShared = false;  // output is standard output itself, made non-blocking while raw
  int savedOutputFlags = 0;
  int savedStandardError = -1;
  std::array<RestoreBytes, 2> restore{};
  std::atomic<int> restoreInUse{0};
};
ModesState state;

// An atomic built on a lock could deadlock in a handler that interrupted the lock's holder.
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

termios RawModeOf(const termios& original) {
  termios raw = original;
  // Without these translations Enter stays a carriage return, and Ctrl-S and Ctrl-Q arrive as
  // bytes instead of stopping and starting the output.
  raw.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
  // ISIG lets Ctrl-C and Ctrl-Z raise signals even while nothing reads the input; NOFLSH keeps
  // keys already typed from being thrown away when they do.
  raw.c_lflag |= ISIG | NOFLSH;
  raw.c_cc[VINTR] = 0x03;             // Ctrl-C
  raw.c_cc[VSUSP] = 0x1A;             // Ctrl-Z
  raw.c_cc[VQUIT] = _POSIX_VDISABLE;  // Ctrl-\ is only a byte
  // A read returns as soon as one byte is there, with no timer.
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

bool SameDevice(int first, int second) {
  struct stat firstStatus {};
  struct stat secondStatus {};
  // Compares the device itself, not the path it was opened by; a failed fstat counts as a
  // different device.
  return fstat(first, &firstStatus) == 0 && fstat(second, &secondStatus) == 0 &&
         firstStatus.st_rdev == secondStatus.st_rdev;
}

bool OutOfDescriptors(int error) { return error == EMFILE || error == ENFILE; }

// The terminal of standard output opened afresh, non-blocking for this program alone; -1 with
// errno set when the device may not be opened (another user's terminal, no /proc).
int OpenOwnOutput() {
  std::array<char, 256> path{};
  // readlink adds no terminator; the zeroed array and the byte held back supply it.
  const ssize_t length = readlink("/proc/self/fd/1", path.data(), path.size() - 1);
  if (length <= 0) return -1;
  const int descriptor = open(path.data(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return -1;
  if (!isatty(descriptor) || !SameDevice(descriptor, STDOUT_FILENO)) {
    close(descriptor);
    errno = ENOTTY;
    return -1;
  }
  return descriptor;
}

// Whether the terminal may be changed now: the program is in its foreground, or it is no
// controlling terminal, where the question does not arise. Async-signal-safe.
bool MayChangeTerminal() {
  // Changing modes from the background would raise SIGTTOU, which by default stops the program. A
  // negative result means this is not the controlling terminal.
  const pid_t foreground = tcgetpgrp(STDIN_FILENO);
  return foreground < 0 || foreground == getpgrp();
}

void SetModes(const termios& input, const termios& output) {
  // TCSANOW neither waits for pending output, which a stalled terminal might never take, nor
  // discards typed input.
  tcsetattr(STDIN_FILENO, TCSANOW, &input);
  if (state.outputSeparate) tcsetattr(STDOUT_FILENO, TCSANOW, &output);
}

}  // namespace

// Writes until all bytes are out, an error occurs or the time is up; what is left is then dropped.
// The clock is looked at only when a write cannot proceed, so output that keeps moving is not cut
// short.
void WriteWithin(int descriptor, std::string_view bytes, int timeoutMs) noexcept {
  const std::uint64_t endNs = MonotonicNs() + static_cast<std::uint64_t>(timeoutMs) * kNsPerMs;
  while (!bytes.empty()) {
    const ssize_t written = write(descriptor, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return;
    const std::uint64_t now = MonotonicNs();
    if (now >= endNs) return;
    pollfd output{descriptor, POLLOUT, 0};
    // Rounded up: with 0.4 ms left, poll waits 1 ms, where 0 would make the loop spin until the
    // deadline.
    const int waitMs = static_cast<int>((endNs - now + kNsPerMs - 1) / kNsPerMs);
    if (poll(&output, 1, waitMs) > 0 && (output.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
      return;
  }
}

void FillClosedStandardDescriptors() {
  for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
    if (fcntl(descriptor, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free descriptor is this one: those below it are open or filled already.
    const int null = open("/dev/null", descriptor == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (null >= 0 && null != descriptor) close(null);
  }
}

// Tests by really opening count descriptors, at most 8, and closing them again. With two free and
// four wanted, the third open fails and the result is false.
bool DescriptorsFree(int count) {
  std::array<int, 8> opened{};
  opened.fill(-1);
  count = std::min(count, static_cast<int>(opened.size()));
  bool free = true;
  for (int i = 0; i < count && free; ++i) {
    opened[static_cast<std::size_t>(i)] = open("/dev/null", O_RDONLY | O_CLOEXEC);
    // Only a shortage counts as not free; a /dev/null that cannot be opened for another reason
    // does not.
    free = opened[static_cast<std::size_t>(i)] >= 0 || !OutOfDescriptors(errno);
  }
  for (const int descriptor : opened) {
    if (descriptor >= 0) close(descriptor);
  }
  return free;
}

TakeResult Take() {
  termios saved{};
  if (tcgetattr(STDIN_FILENO, &saved) != 0) return TakeResult::kNotATerminal;
  state.savedInput = saved;
  state.rawInput = RawModeOf(saved);
  state.outputSeparate = !SameDevice(STDIN_FILENO, STDOUT_FILENO);
  if (state.outputSeparate) {
    if (tcgetattr(STDOUT_FILENO, &state.savedOutput) != 0) return TakeResult::kNotATerminal;
    state.rawOutput = state.savedOutput;
    // This terminal is only written to, so its input settings stay as they are.
    state.rawOutput.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  }

  state.output = OpenOwnOutput();
  state.outputShared = state.output < 0;
  if (state.outputShared) {
    // A shortage is reported instead of falling back to standard output, as the fallback is for
    // terminals that may not be opened again. The errno is still the one from OpenOwnOutput().
    if (OutOfDescriptors(errno)) return TakeResult::kTooFewDescriptors;
    state.output = STDOUT_FILENO;
    state.savedOutputFlags = fcntl(STDOUT_FILENO, F_GETFL);
    if (state.savedOutputFlags < 0) return TakeResult::kFailed;
  }
  state.savedStandardError = standard_error::Save();
  if (state.savedStandardError < 0) {
    const int error = errno;
    if (!state.outputShared) close(state.output);
    state.output = -1;
    return OutOfDescriptors(error) ? TakeResult::kTooFewDescriptors : TakeResult::kFailed;
  }
  return TakeResult::kTaken;
}

void SilenceStandardError() { standard_error::Silence(); }

// Can be repeated while raw, as after a stop from outside: it applies the stored settings and
// never overwrites the saved ones.
void EnterRaw() {
  if (state.outputShared) fcntl(STDOUT_FILENO, F_SETFL, state.savedOutputFlags | O_NONBLOCK);
  SetModes(state.rawInput, state.rawOutput);
  state.rawOn.store(true);
}

void LeaveRaw() {
  if (!state.rawOn.exchange(false)) return;
  if (MayChangeTerminal()) SetModes(state.savedInput, state.savedOutput);
  // The flags belong to the open file, which other processes such as the shell may share, so
  // non-blocking must not outlast raw mode.
  if (state.outputShared) fcntl(STDOUT_FILENO, F_SETFL, state.savedOutputFlags);
}

void Release() {
  LeaveRaw();
  standard_error::Restore(state.savedStandardError);
  state.savedStandardError = -1;
  if (!state.outputShared && state.output >= 0) close(state.output);
  // With both descriptors at -1, a second Release() has no output to close.
  state.output = -1;
}

int OutputDescriptor() { return state.output; }

void SetRestoreBytes(std::string_view bytes) {
  // The new bytes go into the copy not in use, and storing its index publishes them: with 0 in
  // use, copy 1 is filled and then 1 is stored. A handler that interrupts this sees the old bytes
  // whole or the new ones whole.
  const int unused = 1 - state.restoreInUse.load();
  RestoreBytes& restore = state.restore[static_cast<std::size_t>(unused)];
  restore.length = std::min(bytes.size(), restore.bytes.size());
  std::memcpy(restore.bytes.data(), bytes.data(), restore.length);
  state.restoreInUse.store(unused);
}

void RestoreFromSignal() noexcept {
  if (!state.rawOn.exchange(false)) return;
  if (MayChangeTerminal()) {
    const RestoreBytes& restore =
        state.restore[static_cast<std::size_t>(state.restoreInUse.load())];
    // The time limit keeps a stalled terminal from holding up the end of the program. The bytes go
    // out before the modes change, while output is still raw.
    WriteWithin(state.output, std::string_view(restore.bytes.data(), restore.length),
                kRestoreWriteMs);
    SetModes(state.savedInput, state.savedOutput);
  }
  if (state.outputShared) fcntl(STDOUT_FILENO, F_SETFL, state.savedOutputFlags);
  if (state.savedStandardError >= 0) dup2(state.savedStandardError, STDERR_FILENO);
}

}  // namespace vexlor::terminal_modes

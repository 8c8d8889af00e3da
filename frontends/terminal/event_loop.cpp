/*
 * Waits in one ppoll for terminal bytes, a signal's wake-up or the nearest deadline, then runs
 * what was read through the decoder. Completed keys gather in keys_ and go straight to the
 * keyboard or, while held, to held_, which letting go empties in order.
 */
#include "frontends/terminal/event_loop.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string_view>

#include "frontends/terminal/host_signals.h"
#include "frontends/terminal/terminal_modes.h"

namespace vexlor {
namespace {

constexpr int kReadChunkBytes = 256;
constexpr std::uint64_t kNsPerMs = 1'000'000;
constexpr std::uint64_t kNsPerSecond = 1'000'000'000;

}  // namespace

bool EventLoop::Await(std::optional<std::uint64_t> deadlineNs) {
  // The decoder's deadline caps the wait, so an unfinished sequence is settled even when no more
  // bytes come.
  if (const std::optional<std::uint64_t> keyDeadlineMs = decoder_.DeadlineMs()) {
    const std::uint64_t keyDeadlineNs = *keyDeadlineMs * kNsPerMs;
    deadlineNs = deadlineNs ? std::min(*deadlineNs, keyDeadlineNs) : keyDeadlineNs;
  }
  timespec timeout{};
  timespec* timeoutPointer = nullptr;
  // An event noted while the output was being written has had its wake-up taken already.
  if (host_signals::EventsPending()) {
    // Still zero, so ppoll only looks and returns at once.
    timeoutPointer = &timeout;
  } else if (deadlineNs) {
    const std::uint64_t now = terminal_modes::MonotonicNs();
    // A deadline already past must give zero: the unsigned difference would wrap to an enormous
    // wait.
    const std::uint64_t remaining = *deadlineNs > now ? *deadlineNs - now : 0;
    timeout.tv_sec = static_cast<time_t>(remaining / kNsPerSecond);
    timeout.tv_nsec = static_cast<long>(remaining % kNsPerSecond);
    timeoutPointer = &timeout;
  }
  std::array<pollfd, 2> watched = {pollfd{STDIN_FILENO, POLLIN, 0},
                                   pollfd{host_signals::WakeDescriptor(), POLLIN, 0}};
  const int ready = ppoll(watched.data(), watched.size(), timeoutPointer, nullptr);

  bool inputLost = false;
  if (ready > 0 && (watched[1].revents & POLLIN) != 0) host_signals::DrainWake();
  // Not only POLLIN: a hang-up or error must reach read too, which then tells that the input is
  // gone.
  if (ready > 0 && watched[0].revents != 0) {
    std::array<char, kReadChunkBytes> bytes{};
    const ssize_t count = read(STDIN_FILENO, bytes.data(), bytes.size());
    if (count > 0) {
      decoder_.Feed(std::string_view(bytes.data(), static_cast<std::size_t>(count)),
                    terminal_modes::MonotonicNs() / kNsPerMs, keys_);
    } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
      inputLost = true;
    }
  }
  // Runs after a bare timeout as well, which is when a sequence completes by time alone.
  decoder_.TimePassed(terminal_modes::MonotonicNs() / kNsPerMs, keys_);
  for (const KeyEvent& key : keys_) {
    if (!holding_) {
      DeliverKey(key);
    } else if (held_.size() < static_cast<std::size_t>(kKeyboardKeystrokes)) {
      held_.push_back(key);
    }
  }
  keys_.clear();
  return !inputLost;
}

void EventLoop::HoldKeys(bool hold) {
  holding_ = hold;
  if (hold) return;
  for (const KeyEvent& key : held_) DeliverKey(key);
  held_.clear();
}

}  // namespace vexlor

#pragma once
// The end signals, SIGTERM and SIGHUP: each ends the program at once with status 128 + signal,
// as a front end says how. The handlers are async-signal-safe and may run on any thread; while
// one runs, the other end signal (and whatever else the front end names) waits.

#include <signal.h>

#include <array>

namespace vexlor::end_signals {

inline constexpr std::array kSignals = {SIGTERM, SIGHUP};

struct Ending {
  // The FM card silenced first, so that nothing plays on while the rest is put back.
  bool muteSound = false;
  // Then this, when given: what the front end must put back. Async-signal-safe.
  void (*restore)() noexcept = nullptr;
};

// The handlers on; also blocked while one runs, when given.
void Install(const Ending& ending, const sigset_t* alsoBlocked = nullptr);
// The handlers found at Install back.
void Uninstall();

// Ends the process as the end signal does, from wherever. Async-signal-safe.
[[noreturn]] void EndNow(int signalNumber) noexcept;

}  // namespace vexlor::end_signals

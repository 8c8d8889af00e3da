/*
 * Most handlers here only set an atomic flag or request a break, then write to an eventfd so that
 * a wait on it returns. The woken loop drains that descriptor and collects the flags with
 * TakeEvents. Fatal signals instead mute the sound, restore the terminal and raise themselves
 * again. Install keeps the actions it replaces for Uninstall to put back. OpenWake belongs before
 * Install, because the handlers write to its descriptor.
 */
#include "frontends/terminal/host_signals.h"

#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "frontends/common/end_signals.h"
#include "frontends/terminal/terminal_modes.h"
#include "machine/fm_card.h"
#include "machine/keyboard.h"

namespace vexlor::host_signals {
namespace {

enum class Reaction : std::uint8_t {
  kBreak,     // Ctrl-Break
  kResize,    // noted
  kStop,      // noted: the main thread suspends the program
  kContinue,  // noted: the main thread takes the terminal back
  kIgnore,    // a failing call reports it instead
  kFatal,     // the sound off, the terminal back, then the signal's own default action
};

struct Rule {
  int signalNumber = 0;
  Reaction reaction = Reaction::kFatal;
};

// Every signal whose default action would end or stop the program behind the terminal's back.
// The real-time signals, whose numbers the C library decides, are fatal too.
constexpr std::array kRules = {
    Rule{SIGINT, Reaction::kBreak},    Rule{SIGWINCH, Reaction::kResize},
    Rule{SIGTSTP, Reaction::kStop},    Rule{SIGCONT, Reaction::kContinue},
    Rule{SIGXFSZ, Reaction::kIgnore},  Rule{SIGQUIT, Reaction::kFatal},
    Rule{SIGILL, Reaction::kFatal},    Rule{SIGTRAP, Reaction::kFatal},
    Rule{SIGABRT, Reaction::kFatal},   Rule{SIGBUS, Reaction::kFatal},
    Rule{SIGFPE, Reaction::kFatal},    Rule{SIGUSR1, Reaction::kFatal},
    Rule{SIGSEGV, Reaction::kFatal},   Rule{SIGUSR2, Reaction::kFatal},
    Rule{SIGPIPE, Reaction::kFatal},   Rule{SIGALRM, Reaction::kFatal},
    Rule{SIGSTKFLT, Reaction::kFatal}, Rule{SIGXCPU, Reaction::kFatal},
    Rule{SIGVTALRM, Reaction::kFatal}, Rule{SIGPROF, Reaction::kFatal},
    Rule{SIGIO, Reaction::kFatal},     Rule{SIGPWR, Reaction::kFatal},
    Rule{SIGSYS, Reaction::kFatal},
};

// Slots are indexed by signal number: Linux numbers run from 1 to 64, and slot 0 stays unused.
constexpr int kSignalSlots = 65;

struct SignalsState {
  int wake = -1;
  std::atomic<bool> resized{false};
  std::atomic<bool> stopRequested{false};
  std::atomic<bool> continued{false};
  std::array<struct sigaction, kSignalSlots> previous{};
  std::array<bool, kSignalSlots> installed{};
  bool exitHookRegistered = false;
};
SignalsState signals;

// Lets OnFatal run after a stack overflow, when the normal stack has no room for a handler.
// sigaltstack works per thread, so it serves the thread that calls Install.
alignas(16) std::array<char, 64 * 1024> alternateStack{};

// Each write adds 1 to the eventfd's counter. A write refused because the counter is full loses
// nothing, since the descriptor is readable already.
void Wake() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t ignored = write(signals.wake, &one, sizeof one);
}

// The flag is set before the wake-up, so a loop that wakes finds it. errno is put back because the
// handler may have interrupted code about to read it.
void Note(std::atomic<bool>& flag) {
  const int savedErrno = errno;
  flag.store(true);
  Wake();
  errno = savedErrno;
}

void OnBreak(int) {
  const int savedErrno = errno;
  RequestBreak();
  Wake();
  errno = savedErrno;
}
void OnResize(int) { Note(signals.resized); }
void OnStop(int) { Note(signals.stopRequested); }
void OnContinue(int) { Note(signals.continued); }

void OnFatal(int signalNumber) {
  CurrentFmCard().Mute();
  terminal_modes::RestoreFromSignal();
  // The handler reset itself on entry, so the signal, blocked until this returns, then ends the
  // process as it would have; a fault comes back at once by itself.
  raise(signalNumber);
}

void RestoreAtExit() { terminal_modes::RestoreFromSignal(); }

struct sigaction ActionFor(Reaction reaction, const sigset_t& ending) {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  // Interrupted system calls resume where they can; waits such as poll still return early with
  // EINTR.
  action.sa_flags = SA_RESTART;
  switch (reaction) {
    case Reaction::kBreak:
      action.sa_handler = OnBreak;
      break;
    case Reaction::kResize:
      action.sa_handler = OnResize;
      break;
    case Reaction::kStop:
      action.sa_handler = OnStop;
      break;
    case Reaction::kContinue:
      action.sa_handler = OnContinue;
      break;
    case Reaction::kIgnore:
      action.sa_handler = SIG_IGN;
      break;
    case Reaction::kFatal:
      action.sa_handler = OnFatal;
      action.sa_mask = ending;
      // Without SA_RESETHAND the raise in OnFatal would lead back into OnFatal instead of ending
      // the process.
      action.sa_flags |= SA_RESETHAND | SA_ONSTACK;
      break;
  }
  return action;
}

// A signal that cannot be taken leaves its slot unmarked, so Uninstall passes over it.
void InstallOne(int signalNumber, const struct sigaction& action) {
  if (signalNumber <= 0 || signalNumber >= kSignalSlots) return;
  const auto slot = static_cast<std::size_t>(signalNumber);
  if (sigaction(signalNumber, &action, &signals.previous[slot]) == 0)
    signals.installed[slot] = true;
}

}  // namespace

bool OpenWake() {
  // Non-blocking, so that neither a handler's write nor a drain with nothing to read can hang.
  signals.wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  return signals.wake >= 0;
}

void CloseWake() {
  if (signals.wake >= 0) close(signals.wake);
  signals.wake = -1;
}

int WakeDescriptor() { return signals.wake; }

// One read takes the whole count: after three wake-ups it yields 3 and leaves 0. Drain before
// TakeEvents; the other way round, a signal between the two would leave its flag set with no
// wake-up.
void DrainWake() {
  std::uint64_t count = 0;
  [[maybe_unused]] const ssize_t ignored = read(signals.wake, &count, sizeof count);
}

// Pair each call with Uninstall: a second Install in a row would save these handlers as the
// previous ones.
void Install() {
  stack_t stack{};
  stack.ss_sp = alternateStack.data();
  stack.ss_size = alternateStack.size();
  sigaltstack(&stack, nullptr);

  sigset_t ending;
  sigemptyset(&ending);
  for (const Rule& rule : kRules) {
    if (rule.reaction == Reaction::kFatal) sigaddset(&ending, rule.signalNumber);
  }
  for (int realTime = SIGRTMIN; realTime <= SIGRTMAX; ++realTime) sigaddset(&ending, realTime);
  for (const int signalNumber : end_signals::kSignals) sigaddset(&ending, signalNumber);

  // Cleared before the handlers go in, so that no signal they note is wiped.
  signals.resized.store(false);
  signals.stopRequested.store(false);
  signals.continued.store(false);
  for (const Rule& rule : kRules) InstallOne(rule.signalNumber, ActionFor(rule.reaction, ending));
  for (int realTime = SIGRTMIN; realTime <= SIGRTMAX; ++realTime)
    InstallOne(realTime, ActionFor(Reaction::kFatal, ending));
  // No other ending handler runs while one does.
  end_signals::Install(
      end_signals::Ending{.muteSound = true, .restore = terminal_modes::RestoreFromSignal},
      &ending);

  // atexit registrations cannot be withdrawn, so the flag keeps repeated installs from adding
  // more.
  if (!signals.exitHookRegistered) {
    std::atexit(RestoreAtExit);
    signals.exitHookRegistered = true;
  }
}

void Uninstall() {
  end_signals::Uninstall();
  for (int signalNumber = 1; signalNumber < kSignalSlots; ++signalNumber) {
    const auto slot = static_cast<std::size_t>(signalNumber);
    if (!signals.installed[slot]) continue;
    sigaction(signalNumber, &signals.previous[slot], nullptr);
    signals.installed[slot] = false;
  }
}

bool EventsPending() {
  return signals.resized.load() || signals.stopRequested.load() || signals.continued.load();
}

// Each exchange reads and clears in one step, so a signal arriving meanwhile is kept for the next
// call. Repeats before a call merge into one event.
Events TakeEvents() {
  Events events;
  events.resized = signals.resized.exchange(false);
  events.stopRequested = signals.stopRequested.exchange(false);
  events.continued = signals.continued.exchange(false);
  return events;
}

void StopAsTheShellExpects() {
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  struct sigaction ours {};
  sigaction(SIGTSTP, &stop, &ours);
  sigset_t stopOnly;
  sigemptyset(&stopOnly);
  sigaddset(&stopOnly, SIGTSTP);
  sigset_t before;
  // A blocked SIGTSTP would only stay pending, and raise would return without stopping.
  pthread_sigmask(SIG_UNBLOCK, &stopOnly, &before);
  raise(SIGTSTP);
  // Continued (or, in a process group no shell watches, never stopped).
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  sigaction(SIGTSTP, &ours, nullptr);
}

}  // namespace vexlor::host_signals

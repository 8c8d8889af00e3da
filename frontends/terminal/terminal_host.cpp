/*
 * Runs the program's screen and keys on a terminal from Open() to Close(). Open() makes its checks
 * first, then takes the terminal in steps that ReleaseTerminal() undoes. In between,
 * WaitForInput() and Pause() show the screen and loop over AwaitEvents(), where input, stops,
 * continues and size changes are handled. The saved modes live in terminal_modes, not in this
 * object; open_ only records whether there is something to give back.
 */
#include "frontends/terminal/terminal_host.h"

#include <signal.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "frontends/common/clock.h"
#include "frontends/terminal/host_signals.h"
#include "frontends/terminal/terminal_modes.h"
#include "frontends/terminal/terminal_profile.h"
#include "machine/console.h"
#include "machine/dac.h"
#include "machine/fm_card.h"
#include "machine/keyboard.h"

namespace vexlor {
namespace {

constexpr std::uint64_t kNsPerMs = 1'000'000;
// The output, the saved standard error and the wake-up, and one more for a moment.
constexpr int kDescriptorsNeeded = 4;

TerminalHost::Opened Refused(std::string reason) {
  return TerminalHost::Opened{false, std::move(reason)};
}

std::string NotATerminal() { return "standard input and output must be a terminal."; }

std::string TooFewDescriptors() {
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  return "too few file descriptors (limit " + std::to_string(limit.rlim_cur) + ")";
}

}  // namespace

TerminalHost::~TerminalHost() {
  // Without a Close() the terminal is still restored, but no last screen is drawn.
  if (open_) ReleaseTerminal();
}

TerminalHost::Opened TerminalHost::Open() {
  if (open_) return Refused("the terminal is open already.");
  // Comes before anything else is opened, or a later descriptor could land on 0, 1 or 2 and be
  // used as a standard stream.
  terminal_modes::FillClosedStandardDescriptors();
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return Refused(NotATerminal());
  if (!terminal_modes::DescriptorsFree(kDescriptorsNeeded)) return Refused(TooFewDescriptors());
  const char* term = std::getenv("TERM");
  const TerminalProfile profile =
      ProfileOf(term, std::getenv("COLORTERM"), ReadTerminfo(term), LocaleCodeset());
  if (!profile.refusal.empty()) return Refused(profile.refusal);

  switch (terminal_modes::Take()) {
    case terminal_modes::TakeResult::kTaken:
      break;
    case terminal_modes::TakeResult::kNotATerminal:
      return Refused(NotATerminal());
    case terminal_modes::TakeResult::kTooFewDescriptors:
      return Refused(TooFewDescriptors());
    case terminal_modes::TakeResult::kFailed:
      return Refused(std::string("the terminal could not be set up (") + std::strerror(errno) +
                     ").");
  }
  if (!host_signals::OpenWake()) {
    // Release() makes system calls that can overwrite errno, so it is copied first.
    const int error = errno;
    terminal_modes::Release();
    if (error == EMFILE || error == ENFILE) return Refused(TooFewDescriptors());
    return Refused(std::string("the terminal could not be set up (") + std::strerror(error) + ").");
  }

  // No refusal is possible from here on, so standard error can go quiet. The handlers are
  // installed after Take() has filled the state they read, and before raw mode, so that a signal
  // arriving in raw mode finds them in place.
  terminal_modes::SilenceStandardError();
  host_signals::Install();
  terminal_modes::EnterRaw();
  presenter_.Start(profile);
  open_ = true;
  return Opened{true, {}};
}

void TerminalHost::ReleaseTerminal() {
  terminal_modes::Release();
  host_signals::Uninstall();
  host_signals::CloseWake();
  open_ = false;
}

void TerminalHost::Close(const ProgramExit& outcome) {
  if (!open_) return;
  // A break or an error may come while the screen is faded out; the last screen, the "^C" among
  // it, is left in the colours it was drawn for.
  presenter_.Finish(Console(),
                    outcome.status != 0 ? ScreenColours(StandardDac()) : ScreenColours(Dac()),
                    outcome.report, outcome.status == 0);
  ReleaseTerminal();
}

void TerminalHost::Present() {
  presenter_.Present(Console(), ScreenColours(Dac()));
  // Keys never act unseen: while the notice stands they wait for the screen.
  events_.HoldKeys(presenter_.NoticeShown());
}

void TerminalHost::Suspend() {
  // The presenter leaves while the terminal is still raw, and the saved modes are back before the
  // stop, so the shell finds its own settings. The steps after the stop undo those before it in
  // reverse order.
  presenter_.Leave();
  terminal_modes::LeaveRaw();
  CurrentFmCard().Hold(true);
  host_signals::StopAsTheShellExpects();
  terminal_modes::EnterRaw();
  CurrentFmCard().Hold(false);
  presenter_.Redraw();
}

void TerminalHost::AwaitEvents(std::optional<std::uint64_t> deadlineNs) {
  const bool inputThere = events_.Await(deadlineNs);
  // A lost terminal ends the program by exception, through WaitForInput() or Pause(), with the
  // status a shell gives for death by SIGHUP: 128 + 1 = 129.
  if (!inputThere || presenter_.TerminalGone()) throw ProgramExit{128 + SIGHUP, {}};
  const host_signals::Events events = host_signals::TakeEvents();
  if (events.stopRequested) {
    Suspend();
    // The continue that woke the program is this suspension's own.
    (void)host_signals::TakeEvents();
  } else if (events.continued) {
    // Stopped from outside: whoever stopped it may have changed the modes and the screen.
    terminal_modes::EnterRaw();
    presenter_.Redraw();
  } else if (events.resized) {
    presenter_.TakeTerminalSize();
  }
  // A size change can bring up the notice or remove it; Present() also updates whether keys are
  // held.
  if (events.stopRequested || events.continued || events.resized) Present();
}

void TerminalHost::WaitForInput() {
  Present();
  while (!KeyPending() && !BreakRequested()) AwaitEvents(std::nullopt);
}

void TerminalHost::Pause(unsigned pauseMs) {
  // The deadline is set before drawing, so drawing counts towards the pause: if it takes 10 of 250
  // ms, 240 are left to wait. Events that end a wait early do not extend it, and a pause of 0 only
  // shows the screen.
  const std::uint64_t deadlineNs =
      terminal_modes::MonotonicNs() + std::uint64_t{pauseMs} * kNsPerMs;
  Present();
  while (terminal_modes::MonotonicNs() < deadlineNs) AwaitEvents(deadlineNs);
}

void TerminalHost::Beep() { presenter_.Beep(); }

std::uint32_t TerminalHost::TimeOfDayMs() { return LocalTimeOfDayMs(); }

}  // namespace vexlor

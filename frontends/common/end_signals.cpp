/*
 * Ends the process on an end signal: Install stores what to do and swaps the handlers in, a signal
 * reaches EndNow through OnEnd, and Uninstall puts the earlier handlers back.
 */
#include "frontends/common/end_signals.h"

#include <unistd.h>

#include <cstddef>

#include "machine/fm_card.h"

namespace vexlor::end_signals {
namespace {

// Written before the handlers go on, read only by them.
Ending current{};
std::array<struct sigaction, kSignals.size()> previous{};
bool installed = false;

void OnEnd(int signalNumber) { EndNow(signalNumber); }

}  // namespace

void Install(const Ending& ending, const sigset_t* alsoBlocked) {
  // Without this, a second Install would save OnEnd itself as the handler to go back to.
  if (installed) Uninstall();
  current = ending;
  struct sigaction action {};
  if (alsoBlocked != nullptr) {
    action.sa_mask = *alsoBlocked;
  } else {
    sigemptyset(&action.sa_mask);
  }
  for (const int signalNumber : kSignals) sigaddset(&action.sa_mask, signalNumber);
  action.sa_handler = OnEnd;
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &action, &previous[i]);
  installed = true;
}

void Uninstall() {
  if (!installed) return;
  for (std::size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &previous[i], nullptr);
  installed = false;
}

void EndNow(int signalNumber) noexcept {
  if (current.muteSound) CurrentFmCard().Mute();
  if (current.restore != nullptr) current.restore();
  // Skips atexit handlers and destructors, which a signal handler must not run; SIGTERM, 15, gives
  // status 143.
  _exit(128 + signalNumber);
}

}  // namespace vexlor::end_signals

#pragma once
// Every signal the terminal host handles, in one table, and the wake-up of its event loop.
//
// SIGINT (Ctrl-C) is Ctrl-Break. A resize (SIGWINCH), Ctrl-Z (SIGTSTP) and a continue after any
// stop (SIGCONT) are only noted, and the event loop acts on them on the main thread. SIGTERM and
// SIGHUP end the program with status 128 + signal. SIGXFSZ is ignored, so that a write beyond
// the file-size limit fails and the files report it as such. Every other signal whose default
// action ends the process (SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGUSR1, SIGSEGV,
// SIGUSR2, SIGPIPE, SIGALRM, SIGSTKFLT, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSYS and
// the real-time signals) ends it as that signal does. Whatever ends the program silences the
// sound first and restores the terminal. The handlers are async-signal-safe and may run on
// any thread.

namespace vexlor::host_signals {

struct Events {
  bool resized = false;
  bool stopRequested = false;  // Ctrl-Z: the program is to suspend itself
  bool continued = false;      // the program was stopped, by whomever, and goes on
};

// The descriptor that a handler makes readable to wake a wait; false, with errno set, when it
// cannot be had.
[[nodiscard]] bool OpenWake();
void CloseWake();
[[nodiscard]] int WakeDescriptor();
// Empties the wake-up descriptor once it has woken a wait; the events stay until taken.
void DrainWake();

void Install();
// The handlers found at Install back.
void Uninstall();

[[nodiscard]] bool EventsPending();
// What happened since last asked.
Events TakeEvents();

// Stops the process as Ctrl-Z does without a handler, as shells expect; returns once it is
// continued. Main thread.
void StopAsTheShellExpects();

}  // namespace vexlor::host_signals

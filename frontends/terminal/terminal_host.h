#pragma once
// The host that shows the program in a terminal and takes its keys from there.
//
// While open, the terminal is in raw mode (terminal_modes.h), its cursor follows the model's,
// and standard error goes to /dev/null so no library's messages can land on the screen. The
// screen is centred in black margins in a larger terminal; a smaller one shows a notice instead
// until it is enlarged. The colours follow what the terminal says it shows (terminal_profile.h).
// Closing leaves the last screen visible (no alternate screen) and restores the terminal
// exactly as it was found.
//
// Ctrl-C and SIGINT are Ctrl-Break, also while the program is busy. Ctrl-Z suspends the program
// as other full-screen programs do: the terminal restored and the sound held while it is
// stopped; when it goes on, the modes come back and the screen is drawn again. A stop from
// outside is followed the same way. Every signal that would end the program restores the
// terminal and silences the sound first (host_signals.h). Only one TerminalHost can be open at
// a time.

#include <cstdint>
#include <optional>
#include <string>

#include "frontends/terminal/event_loop.h"
#include "frontends/terminal/presenter.h"
#include "machine/host.h"
#include "machine/program.h"

namespace vexlor {

class TerminalHost : public Host {
 public:
  struct Opened {
    bool ok = false;
    // Why the terminal could not be opened, as a sentence for standard error.
    std::string reason;
    explicit operator bool() const { return ok; }
  };

  TerminalHost() = default;
  TerminalHost(const TerminalHost&) = delete;
  TerminalHost& operator=(const TerminalHost&) = delete;
  ~TerminalHost() override;

  // Takes the terminal. Refuses, with nothing written and no mode changed, unless standard input
  // and output are terminals, the terminal can place its cursor and the program has the few
  // file descriptors it needs.
  [[nodiscard]] Opened Open();
  // Shows the last screen and restores the terminal; the cursor is left at the model's cursor,
  // and a run-time error report follows at the start of the next line. After a break or an
  // error the last screen is drawn in the standard colours, whatever the palette was.
  void Close(const ProgramExit& outcome);

  void WaitForInput() override;
  void Pause(unsigned pauseMs) override;
  void Beep() override;
  std::uint32_t TimeOfDayMs() override;
  [[nodiscard]] bool PlaysAudio() const override { return true; }

 private:
  // Waits for input, a signal or deadlineNs (monotonic; none: no limit) and takes in what came.
  void AwaitEvents(std::optional<std::uint64_t> deadlineNs);
  void Present();
  // Ctrl-Z: gives the terminal back, stops, and takes it again once continued.
  void Suspend();
  void ReleaseTerminal();

  Presenter presenter_;
  EventLoop events_;
  bool open_ = false;
};

}  // namespace vexlor

#pragma once
// The host that shows the program in a terminal and takes its keys from there.
//
// While open, the terminal is in raw mode (no echo, no line editing, no signal keys: Ctrl-C
// arrives as a byte and is Ctrl-Break), its cursor follows the model's, and standard error goes
// to /dev/null so no library's messages can land on the screen. The screen is centred in a
// larger terminal; a smaller one shows a notice instead until it is enlarged. Closing leaves the
// last screen visible (no alternate screen) and restores the terminal exactly as it was found.
//
// SIGINT is Ctrl-Break. SIGTERM and SIGHUP restore the terminal and end the program with status
// 128 + signal. SIGTSTP restores the terminal before stopping and takes it back on continuing.
// A crash (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT) restores the terminal and dies of
// the same signal. Only one TerminalHost can be open at a time.

#include <termios.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontends/terminal/frame_writer.h"
#include "frontends/terminal/key_decoder.h"
#include "machine/host.h"
#include "machine/program.h"

namespace vexlor {

class TerminalHost : public Host {
 public:
  TerminalHost() = default;
  TerminalHost(const TerminalHost&) = delete;
  TerminalHost& operator=(const TerminalHost&) = delete;
  ~TerminalHost() override;

  // False, with nothing changed, unless standard input and output are terminals.
  [[nodiscard]] bool Open();
  // Shows the last screen and restores the terminal; the cursor is left at the model's cursor,
  // and a run-time error report follows at the start of the next line.
  void Close(const ProgramExit& outcome);

  void WaitForInput() override;
  void Pause(unsigned pauseMs) override;
  void Beep() override;
  std::uint32_t TimeOfDayMs() override;
  [[nodiscard]] bool PlaysAudio() const override { return true; }

 private:
  // Shows the current screen, or the size notice, after taking in a pending resize.
  void Present(const ScreenPalette& palette);
  // Waits for input, a signal or deadlineNs (monotonic; none: no limit) and takes in what came.
  void AwaitEvents(std::optional<std::uint64_t> deadlineNs);
  void DeliverKeys();
  void TakeTerminalSize();
  // Whether all bytes went out; false once the terminal is gone, after which nothing is sent.
  bool WriteAll(std::string_view bytes);
  void RestoreTerminal();

  FrameWriter writer_{ColourDepth::kTrueColour};
  KeyDecoder decoder_;
  std::vector<KeyEvent> keys_;
  std::string frame_;
  bool open_ = false;
  bool terminalGone_ = false;
  bool noticeShown_ = false;
};

}  // namespace vexlor

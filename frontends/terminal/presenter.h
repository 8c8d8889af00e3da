#pragma once
// What the terminal shows: frames of the screen in the terminal's colours, centred in black
// margins, or the size notice in a terminal too small for it; the bytes that leave the screen
// before a suspension and at the end; and the restore bytes that a signal handler writes.
//
// Output is written as the terminal takes it. A terminal that stalls is waited for, however
// long, since it is no lost one; but once a break is pending, or on the way out, it gets
// kLastBytesMs and is then given up, so that the program can end.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "frontends/terminal/frame_writer.h"
#include "machine/console.h"
#include "machine/dac.h"

namespace vexlor {

class Presenter {
 public:
  static constexpr int kLastBytesMs = 500;

  // Takes the terminal's size, clears it and hides the cursor.
  void Start(ColourDepth depth);
  // Takes in a new size of the terminal.
  void TakeTerminalSize();
  // The next frame draws everything again (after the terminal was someone else's).
  void Redraw();
  // Shows the screen, or the size notice.
  void Present(const ConsoleModel& console, const ScreenPalette& palette);
  void Beep();
  // Colours and palette as found and the cursor shown, on a fresh line below the screen.
  void Leave();
  // The last frame; then the cursor at the model's cursor, colours and palette as found, the
  // cursor shown, and the report (if any) at the start of the next line.
  void Finish(const ConsoleModel& console, const ScreenPalette& palette, std::string_view report);
  // The terminal failed or hung up.
  [[nodiscard]] bool TerminalGone() const { return gone_; }

 private:
  void PresentFrame(const ConsoleModel& console, const ScreenPalette& palette, bool lastBytes);
  // Whether all bytes went out; lastBytes: on the way out, with the time limit.
  bool WriteAll(std::string_view bytes, bool lastBytes);
  [[nodiscard]] std::string ResetColours() const;
  [[nodiscard]] std::string LeavingBytes() const;

  FrameWriter writer_{ColourDepth::kTrueColour};
  std::string frame_;
  bool noticeShown_ = false;
  bool gone_ = false;
  bool givenUp_ = false;  // the terminal stopped taking output on the way out
};

}  // namespace vexlor

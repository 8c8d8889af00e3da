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
#include "frontends/terminal/terminal_profile.h"
#include "machine/console.h"
#include "machine/dac.h"

namespace vexlor {

class Presenter {
 public:
  static constexpr int kLastBytesMs = 500;
  static constexpr int kBellsPerSecond = 4;

  // Takes the terminal's size, clears it and hides the cursor; asks a terminal smaller than
  // 80 x 25 to grow to it where the profile says it can be asked.
  void Start(const TerminalProfile& profile);
  // Takes in a new size of the terminal.
  void TakeTerminalSize();
  // The next frame draws everything again (after the terminal was someone else's).
  void Redraw();
  // Shows the screen, or the size notice.
  void Present(const ConsoleModel& console, const ScreenPalette& palette);
  // The bell; at most kBellsPerSecond reach the terminal (one per 1/kBellsPerSecond s), the rest
  // are dropped, so that a text full of byte 7 cannot flood it.
  void Beep();
  // Before a suspension: colours and palette as found, the cursor shown, the terminal cleared
  // with the cursor at its top.
  void Leave();
  // The last frame, then colours and palette as found and the cursor shown. After a normal end
  // the cursor stands at the terminal's first column on the model's cursor row; after any other
  // end the report (if any) follows on the line after the model's cursor, and the cursor ends on
  // a fresh line below the screen. A size asked for at the start is given back.
  void Finish(const ConsoleModel& console, const ScreenPalette& palette, std::string_view report,
              bool normalEnd);
  // Whether the size notice stands instead of the screen.
  [[nodiscard]] bool NoticeShown() const { return noticeShown_; }
  // The terminal failed or hung up.
  [[nodiscard]] bool TerminalGone() const { return gone_; }

 private:
  void PresentFrame(const ConsoleModel& console, const ScreenPalette& palette, bool lastBytes);
  // Whether all bytes went out; lastBytes: on the way out, with the time limit.
  bool WriteAll(std::string_view bytes, bool lastBytes);
  [[nodiscard]] std::string ResetColours() const;
  // What a signal that ends the program writes: colours and palette as found, the cursor shown
  // on a fresh line below the screen, and the size asked for given back.
  [[nodiscard]] std::string LeavingBytes() const;
  // The terminal's last row that shows the screen, from 0.
  [[nodiscard]] int LastScreenRow() const;
  [[nodiscard]] std::string SizeGivenBack() const;

  FrameWriter writer_{ColourDepth::kTrueColour};
  std::string frame_;
  bool noticeShown_ = false;
  // The size found, when a larger one (askedSize_) was asked for.
  std::optional<TerminalSize> sizeAsFound_;
  TerminalSize askedSize_{};
  bool gone_ = false;
  bool givenUp_ = false;  // the terminal stopped taking output on the way out
  std::optional<std::uint64_t> lastBellNs_;
};

}  // namespace vexlor

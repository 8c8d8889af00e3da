#pragma once
// Keeps the canvas's picture of the text screen up to date: 720 x 400 RGBA pixels, one VGA pixel
// per canvas pixel, drawn by the shared rasteriser. Only the cells that changed since the last
// paint are drawn again (all of them when the colours changed), and the paint says which part of
// the picture that was, so that only that part goes to the canvas.

#include <array>
#include <cstdint>
#include <vector>

#include "frontends/vga/vga_raster.h"
#include "machine/console.h"
#include "machine/dac.h"

namespace vexlor {

class CanvasPainter {
 public:
  CanvasPainter();

  // The next paint draws everything.
  void Invalidate() { valid_ = false; }

  // Brings the picture up to date; the cursor's underline in the console's cursor cell when
  // cursorOn. Returns the part that changed (empty: none).
  PixelRect Paint(const ConsoleModel& console, const ScreenPalette& palette, bool cursorOn);

  // 720 x 400 pixels of four bytes (red, green, blue, 255), top row first, as a canvas's
  // ImageData holds them.
  [[nodiscard]] const std::uint8_t* Rgba() const { return rgba_.data(); }

 private:
  void CopyOut(const PixelRect& area);

  VgaPicture picture_;
  std::vector<std::uint8_t> rgba_;
  bool valid_ = false;
  std::array<Cell, kScreenColumns * kScreenRows> cells_{};
  ScreenPalette palette_{};
  int cursorColumn_ = 0;
  int cursorRow_ = 0;
  bool cursorOn_ = false;
};

// Whether the cursor's blink can be seen at all: its cell's foreground and background colours
// differ on the screen. While it cannot, nothing needs drawing when it blinks.
[[nodiscard]] bool CursorVisible(const ConsoleModel& console, const ScreenPalette& palette);

}  // namespace vexlor

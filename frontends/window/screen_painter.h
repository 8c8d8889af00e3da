#pragma once
// Keeps a picture of the text screen at a window's size up to date, redrawing only the cells
// that changed since the last paint (all of them when the palette changed). At a whole multiple
// of 720 x 400 the cells are drawn at that scale directly; at any other size they are drawn at
// 720 x 400 and scaled sharply (SharpScaler) into the picture.

#include <array>
#include <vector>

#include "frontends/vga/vga_raster.h"
#include "frontends/window/sharp_scaler.h"
#include "machine/console.h"
#include "machine/dac.h"

namespace vexlor {

class ScreenPainter {
 public:
  ScreenPainter();

  // The picture's size in pixels, at least 1 x 1; the screen fills it. Everything is drawn anew.
  void SetSize(int widthPx, int heightPx);
  [[nodiscard]] int WidthPx() const { return widthPx_; }
  [[nodiscard]] int HeightPx() const { return heightPx_; }
  // The next paint draws everything.
  void Invalidate() { valid_ = false; }

  // Brings the picture up to date with the screen; the cursor's underline in the console's
  // cursor cell when cursorOn. Returns the part of the picture that changed (empty: none).
  PixelRect Paint(const ConsoleModel& console, const ScreenPalette& palette, bool cursorOn);

  // widthPx x heightPx pixels, top row first.
  [[nodiscard]] const std::vector<Pixel>& Pixels() const {
    return direct_ ? picture_.pixels : scaled_;
  }

 private:
  int widthPx_ = kVgaWidthPx;
  int heightPx_ = kVgaHeightPx;
  bool direct_ = true;  // the size is a whole multiple: cells are drawn into picture_ itself
  VgaPicture picture_;  // at a whole scale: the result, or the source of the scaler
  SharpScaler scaler_;
  std::vector<Pixel> scaled_;

  bool valid_ = false;
  std::array<Cell, kScreenColumns * kScreenRows> cells_{};
  ScreenPalette palette_{};
  int cursorColumn_ = 0;
  int cursorRow_ = 0;
  bool cursorOn_ = false;
};

}  // namespace vexlor

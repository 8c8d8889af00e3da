/*
 * Redraws the cells that differ from the last paint and reports one rectangle around them. SetSize
 * chooses between drawing straight into picture_ and passing it through scaler_ into scaled_, and
 * clears valid_; Paint then compares the console with the cells, palette and cursor it remembered,
 * and remembers the new ones. The returned rectangle is in the pixels of whichever picture Pixels
 * gives out.
 */
#include "frontends/window/screen_painter.h"

#include <algorithm>

namespace vexlor {

ScreenPainter::ScreenPainter() { SetSize(kVgaWidthPx, kVgaHeightPx); }

void ScreenPainter::SetSize(int widthPx, int heightPx) {
  widthPx_ = std::max(1, widthPx);
  heightPx_ = std::max(1, heightPx);
  // The axes may have different scales: 1440 x 400 is drawn directly at 2 x 1, while 1000 x 700
  // goes through the scaler.
  direct_ = widthPx_ % kVgaWidthPx == 0 && heightPx_ % kVgaHeightPx == 0 &&
            widthPx_ / kVgaWidthPx <= 16 && heightPx_ / kVgaHeightPx <= 16;
  if (direct_) {
    picture_ = MakeVgaPicture(PixelScale{widthPx_ / kVgaWidthPx, heightPx_ / kVgaHeightPx});
    scaled_.clear();
    scaled_.shrink_to_fit();
  } else {
    picture_ = MakeVgaPicture(PixelScale{});
    scaler_ = SharpScaler(kVgaWidthPx, kVgaHeightPx, widthPx_, heightPx_);
    scaled_.assign(static_cast<std::size_t>(widthPx_) * static_cast<std::size_t>(heightPx_), 0);
  }
  valid_ = false;
}

PixelRect ScreenPainter::Paint(const ConsoleModel& console, const ScreenPalette& palette,
                               bool cursorOn) {
  // Cells hold colour numbers, so a new palette alters the look of cells that compare equal.
  const bool everything = !valid_ || palette != palette_;
  const bool cursorMoved = console.cursorColumn != cursorColumn_ ||
                           console.cursorRow != cursorRow_ || cursorOn != cursorOn_;
  PixelRect changed;
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      const auto index = static_cast<std::size_t>((row - 1) * kScreenColumns + column - 1);
      const Cell cell = console.At(column, row);
      const bool isCursorCell = column == console.cursorColumn && row == console.cursorRow;
      // The members still hold the last paint's cursor here, so the cell it left is redrawn
      // without it.
      const bool wasCursorCell = column == cursorColumn_ && row == cursorRow_;
      // The cursor cannot be seen on a cell whose colours look alike: its coming and going there
      // changes no pixel.
      const bool cursorShows = palette[static_cast<std::size_t>(ForegroundOf(cell.attribute))] !=
                               palette[static_cast<std::size_t>(BackgroundOf(cell.attribute))];
      if (!everything && cell == cells_[index] &&
          !(cursorMoved && cursorShows && (isCursorCell || wasCursorCell))) {
        continue;
      }
      cells_[index] = cell;
      DrawCell(picture_, column, row, cell, palette, cursorOn && isCursorCell);
      changed = Union(changed, CellRect(column, row, picture_.scale));
    }
  }
  valid_ = true;
  palette_ = palette;
  cursorColumn_ = console.cursorColumn;
  cursorRow_ = console.cursorRow;
  cursorOn_ = cursorOn;
  if (direct_ || changed.Empty()) return changed;
  return scaler_.Scale(picture_.pixels.data(), changed, scaled_.data());
}

}  // namespace vexlor

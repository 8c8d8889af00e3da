/*
 * Keeps a picture and its RGBA copy in step with the console while redrawing little. Paint
 * compares each cell and the cursor with what it remembers of the last paint, redraws those that
 * differ, and has CopyOut convert the rectangle around them. The remembered cells, palette and
 * cursor must describe what the picture holds, or a changed cell would be skipped.
 */
#include "frontends/web/canvas_painter.h"

#include <algorithm>

namespace vexlor {

CanvasPainter::CanvasPainter()
    : picture_(MakeVgaPicture(PixelScale{})),
      rgba_(std::size_t{kVgaWidthPx} * kVgaHeightPx * 4, 0xFF) {}

PixelRect CanvasPainter::Paint(const ConsoleModel& console, const ScreenPalette& palette,
                               bool cursorOn) {
  const bool everything = !valid_ || palette != palette_;
  PixelRect changed;
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      const std::size_t at = static_cast<std::size_t>((row - 1) * kScreenColumns + column - 1);
      const bool withCursor =
          cursorOn && column == console.cursorColumn && row == console.cursorRow;
      // A cursor that moves or blinks changes no cell's content, so its old and new places are
      // found by comparing the two flags.
      const bool hadCursor = cursorOn_ && column == cursorColumn_ && row == cursorRow_;
      const Cell cell = console.At(column, row);
      if (!everything && cell == cells_[at] && withCursor == hadCursor) continue;
      DrawCell(picture_, column, row, cell, palette, withCursor);
      cells_[at] = cell;
      // One rectangle covers all changes: if only the two opposite corner cells differ, it is the
      // whole 720 x 400.
      changed = Union(changed, CellRect(column, row, picture_.scale));
    }
  }
  valid_ = true;
  palette_ = palette;
  cursorColumn_ = console.cursorColumn;
  cursorRow_ = console.cursorRow;
  cursorOn_ = cursorOn;
  if (!changed.Empty()) CopyOut(changed);
  return changed;
}

void CanvasPainter::CopyOut(const PixelRect& area) {
  for (int y = area.y; y < area.y + area.height; ++y) {
    // The picture is at scale 1, so one index serves both buffers: pixel 9, 16 is number 16 * 720
    // + 9 = 11529, and its bytes start at 46116.
    const std::size_t first = static_cast<std::size_t>(y) * kVgaWidthPx + area.x;
    std::uint8_t* out = rgba_.data() + first * 4;
    for (std::size_t i = first; i < first + static_cast<std::size_t>(area.width); ++i) {
      const Pixel pixel = picture_.pixels[i];
      *out++ = static_cast<std::uint8_t>(pixel >> 16);
      *out++ = static_cast<std::uint8_t>(pixel >> 8);
      *out++ = static_cast<std::uint8_t>(pixel);
      *out++ = 0xFF;
    }
  }
}

bool CursorVisible(const ConsoleModel& console, const ScreenPalette& palette) {
  // Keeps the lookup on the screen: a cursor in column 81 is judged by the cell in column 80.
  const int column = std::clamp(console.cursorColumn, 1, kScreenColumns);
  const int row = std::clamp(console.cursorRow, 1, kScreenRows);
  const std::uint8_t attribute = console.At(column, row).attribute;
  return palette[static_cast<std::size_t>(ForegroundOf(attribute))] !=
         palette[static_cast<std::size_t>(BackgroundOf(attribute))];
}

}  // namespace vexlor

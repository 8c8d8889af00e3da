/*
 * Draws text cells as pixels into a picture that carries its own scale. MakeVgaPicture sizes the
 * buffer, CellRect places a cell in it, and DrawCell fills that place from the font and the
 * palette; DrawScreen does so for the whole screen. DrawCell checks no bounds, so the column, the
 * row and the buffer's size must agree with the picture's scale.
 */
#include "frontends/vga/vga_raster.h"

#include <algorithm>

#include "frontends/vga/vga_font.h"

namespace vexlor {

PixelRect Union(const PixelRect& a, const PixelRect& b) {
  // An empty rectangle is passed over, not merged: a default one at 0, 0 would stretch the result
  // to the picture's top left corner.
  if (a.Empty()) return b;
  if (b.Empty()) return a;
  const int left = std::min(a.x, b.x);
  const int top = std::min(a.y, b.y);
  const int right = std::max(a.x + a.width, b.x + b.width);
  const int bottom = std::max(a.y + a.height, b.y + b.height);
  return PixelRect{left, top, right - left, bottom - top};
}

VgaPicture MakeVgaPicture(PixelScale scale) {
  VgaPicture picture;
  // The clamped scale is the one stored, so the buffer's size and the later drawing agree: a scale
  // of 0 draws as 1, one of 20 as 16.
  picture.scale = PixelScale{std::clamp(scale.x, 1, 16), std::clamp(scale.y, 1, 16)};
  picture.widthPx = kVgaWidthPx * picture.scale.x;
  picture.heightPx = kVgaHeightPx * picture.scale.y;
  picture.pixels.assign(
      static_cast<std::size_t>(picture.widthPx) * static_cast<std::size_t>(picture.heightPx), 0);
  return picture;
}

PixelRect CellRect(int column, int row, PixelScale scale) {
  // Cells count from 1, pixels from 0: column 3, row 2 at scale 2 by 1 stands at x = 2 * 9 * 2 =
  // 36, y = 16, and is 18 by 16 pixels.
  return PixelRect{(column - 1) * kCellWidthPx * scale.x, (row - 1) * kCellHeightPx * scale.y,
                   kCellWidthPx * scale.x, kCellHeightPx * scale.y};
}

void DrawCell(VgaPicture& picture, int column, int row, Cell cell, const ScreenPalette& palette,
              bool withCursor) {
  const Pixel foreground = PixelOf(palette[static_cast<std::size_t>(ForegroundOf(cell.attribute))]);
  const Pixel background = PixelOf(palette[static_cast<std::size_t>(BackgroundOf(cell.attribute))]);
  const bool ninthRepeatsEighth =
      cell.character >= kFirstLineGraphic && cell.character <= kLastLineGraphic;
  const GlyphRows& glyph = kVgaFont[cell.character];
  const PixelRect place = CellRect(column, row, picture.scale);
  const auto width = static_cast<std::size_t>(picture.widthPx);
  const int scaleX = picture.scale.x;
  Pixel* line = picture.pixels.data() + static_cast<std::size_t>(place.y) * width +
                static_cast<std::size_t>(place.x);

  for (int glyphRow = 0; glyphRow < kGlyphHeightPx; ++glyphRow) {
    const bool underline =
        withCursor && glyphRow >= kCursorFirstRowPx && glyphRow <= kCursorLastRowPx;
    // The glyph's eight bits move up one to free bit 0 for the ninth column. A row of 0x81 becomes
    // 0x102, or 0x103 for a line graphic, whose last pixel is repeated; the cursor sets all nine
    // bits.
    const unsigned bits = underline ? 0x1FFU
                                    : (glyph[static_cast<std::size_t>(glyphRow)] << 1U) |
                                          (ninthRepeatsEighth ? glyph[glyphRow] & 1U : 0U);
    // bits holds the nine columns, the leftmost in bit 8.
    Pixel* out = line;
    for (int x = 0; x < kCellWidthPx; ++x) {
      const Pixel colour = ((bits >> (kCellWidthPx - 1 - x)) & 1U) != 0 ? foreground : background;
      out = std::fill_n(out, scaleX, colour);
    }
    // Each glyph row is worked out once and then copied downwards. With scale.y 3, two copies and
    // the step after them move line on by three picture rows, to where the next glyph row begins.
    Pixel* const drawn = line;
    for (int copy = 1; copy < picture.scale.y; ++copy) {
      line += width;
      std::copy_n(drawn, place.width, line);
    }
    line += width;
  }
}

void DrawScreen(VgaPicture& picture, const ConsoleModel& console, const ScreenPalette& palette,
                bool cursorShown) {
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      const bool withCursor =
          cursorShown && column == console.cursorColumn && row == console.cursorRow;
      DrawCell(picture, column, row, console.At(column, row), palette, withCursor);
    }
  }
}

}  // namespace vexlor

#pragma once
// The rasteriser: draws the text screen as the VGA text mode shows it, 720 x 400 pixels of
// 80 x 25 cells of 9 x 16, each VGA pixel a block of scale.x by scale.y pixels.
//
// A cell shows its glyph from the 8 x 16 font in its foreground colour on its background
// colour. The ninth pixel column is the background, except for the line-graphics bytes 0xC0 to
// 0xDF, where it repeats the eighth so that box lines join. The cursor is an underline over the
// whole cell width on pixel rows 13 and 14, in the foreground colour of the cell it stands on
// (so it cannot be seen where foreground and background are alike). Colours come as the screen
// palette of the DAC (ScreenColours), so a fade is drawn exactly as the DAC holds it.

#include <cstdint>
#include <vector>

#include "machine/console.h"
#include "machine/dac.h"

namespace vexlor {

inline constexpr int kCellWidthPx = 9;
inline constexpr int kCellHeightPx = 16;
inline constexpr int kVgaWidthPx = kScreenColumns * kCellWidthPx;
inline constexpr int kVgaHeightPx = kScreenRows * kCellHeightPx;
inline constexpr int kCursorFirstRowPx = 13;
inline constexpr int kCursorLastRowPx = 14;
inline constexpr std::uint8_t kFirstLineGraphic = 0xC0;
inline constexpr std::uint8_t kLastLineGraphic = 0xDF;

// A pixel as 0x00RRGGBB.
using Pixel = std::uint32_t;

[[nodiscard]] constexpr Pixel PixelOf(Rgb colour) {
  return (Pixel{colour.red} << 16) | (Pixel{colour.green} << 8) | Pixel{colour.blue};
}
[[nodiscard]] constexpr Rgb RgbOf(Pixel pixel) {
  return Rgb{static_cast<std::uint8_t>(pixel >> 16), static_cast<std::uint8_t>(pixel >> 8),
             static_cast<std::uint8_t>(pixel)};
}

struct PixelScale {
  int x = 1;
  int y = 1;
  friend bool operator==(const PixelScale&, const PixelScale&) = default;
};

// A part of a picture, in pixels; empty when either side is 0.
struct PixelRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  [[nodiscard]] bool Empty() const { return width <= 0 || height <= 0; }
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// The smallest rectangle holding both.
[[nodiscard]] PixelRect Union(const PixelRect& a, const PixelRect& b);

// The screen as pixels, row by row from the top, at a whole scale of the VGA's 720 x 400.
struct VgaPicture {
  PixelScale scale{};
  int widthPx = kVgaWidthPx;
  int heightPx = kVgaHeightPx;
  std::vector<Pixel> pixels = std::vector<Pixel>(std::size_t{kVgaWidthPx} * kVgaHeightPx);

  [[nodiscard]] Pixel At(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(widthPx) +
                  static_cast<std::size_t>(x)];
  }
};

// A black picture at that scale (each side 1 to 16).
[[nodiscard]] VgaPicture MakeVgaPicture(PixelScale scale);

// Where a cell (column and row from 1) stands in a picture at that scale.
[[nodiscard]] PixelRect CellRect(int column, int row, PixelScale scale);

// Draws one cell, with the cursor's underline over it when withCursor.
void DrawCell(VgaPicture& picture, int column, int row, Cell cell, const ScreenPalette& palette,
              bool withCursor);

// Draws every cell; the cursor's underline in the console's cursor cell when cursorShown.
void DrawScreen(VgaPicture& picture, const ConsoleModel& console, const ScreenPalette& palette,
                bool cursorShown);

}  // namespace vexlor

#pragma once
// The 8 x 16 font of the VGA text mode, one glyph per code page 437 byte, built into the program
// from the console font default8x16.psf.gz (Debian's console-data) when the program is built.

#include <array>
#include <cstdint>

namespace vexlor {

inline constexpr int kGlyphWidthPx = 8;
inline constexpr int kGlyphHeightPx = 16;

// One byte per pixel row, top row first; bit 7 is the leftmost pixel.
using GlyphRows = std::array<std::uint8_t, kGlyphHeightPx>;
using VgaFont = std::array<GlyphRows, 256>;

extern const VgaFont kVgaFont;

}  // namespace vexlor

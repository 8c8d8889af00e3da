#pragma once
// What a VGA text screen looks like, worked out apart from the window's rasteriser: glyph bits
// read straight from the console font file by their Unicode character, and colours from the DAC
// by the text mode's rule. The rasteriser's tests and the window's tests under Xvfb compare
// against it.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <zlib.h>

#include "machine/console.h"
#include "machine/dac.h"

namespace vexlor::testing {

inline constexpr int kExpectedCellWidth = 9;
inline constexpr int kExpectedCellHeight = 16;

using ExpectedGlyph = std::array<std::uint8_t, 16>;
// A cell's pixels, [row][column].
using ExpectedCell = std::array<std::array<Rgb, kExpectedCellWidth>, kExpectedCellHeight>;

// The glyph of the PSF1 font whose Unicode list holds codePoint; empty when none does.
inline std::optional<ExpectedGlyph> GlyphInFontFile(const std::string& path, char32_t codePoint) {
  gzFile file = gzopen(path.c_str(), "rb");
  if (file == nullptr) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  std::array<std::uint8_t, 4096> chunk{};
  int got = 0;
  while ((got = gzread(file, chunk.data(), chunk.size())) > 0)
    bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + got);
  gzclose(file);
  if (bytes.size() < 4 || bytes[0] != 0x36 || bytes[1] != 0x04 || bytes[3] != 16) return {};
  const std::size_t glyphs = (bytes[2] & 1) != 0 ? 512 : 256;
  std::size_t glyph = 0;
  for (std::size_t at = 4 + glyphs * 16; at + 1 < bytes.size() && glyph < glyphs; at += 2) {
    const unsigned value = bytes[at] | (bytes[at + 1] << 8);
    if (value == 0xFFFF) {
      ++glyph;
    } else if (value == codePoint) {
      ExpectedGlyph rows{};
      for (std::size_t row = 0; row < 16; ++row) rows[row] = bytes[4 + glyph * 16 + row];
      return rows;
    }
  }
  return std::nullopt;
}

// The Unicode characters that code page 437 shows for the bytes the tests draw: ASCII, and some
// of the line graphics, blocks and shades.
inline std::optional<char32_t> KnownCodePoint(std::uint8_t byte) {
  if (byte >= 0x20 && byte < 0x7F) return byte;
  struct Known {
    std::uint8_t byte;
    char32_t codePoint;
  };
  constexpr Known known[] = {
      {0xB0, U'\u2591'}, {0xB1, U'\u2592'}, {0xB2, U'\u2593'}, {0xB3, U'\u2502'}, {0xBA, U'\u2551'},
      {0xBB, U'\u2557'}, {0xBC, U'\u255D'}, {0xBF, U'\u2510'}, {0xC0, U'\u2514'}, {0xC4, U'\u2500'},
      {0xC8, U'\u255A'}, {0xC9, U'\u2554'}, {0xCD, U'\u2550'}, {0xDB, U'\u2588'}, {0xDC, U'\u2584'},
      {0xDD, U'\u258C'}, {0xDE, U'\u2590'}, {0xDF, U'\u2580'}, {0xFE, U'\u25A0'},
  };
  for (const Known& k : known) {
    if (k.byte == byte) return k.codePoint;
  }
  return std::nullopt;
}

// Attribute colour 0-15 on the screen: palette register 0-5, 20, 7 or 56-63, that DAC entry,
// each six-bit value v shown as (v << 2) | (v >> 4).
inline Rgb ExpectedColour(const DacModel& dac, int attributeColour) {
  const int registers[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
  const DacColour& entry = dac.entries[static_cast<std::size_t>(registers[attributeColour])];
  const auto eight = [](std::uint8_t v) { return static_cast<std::uint8_t>((v << 2) | (v >> 4)); };
  return Rgb{eight(entry.red), eight(entry.green), eight(entry.blue)};
}

// A cell of byte `character` drawn with that glyph: eight columns of glyph bits, a ninth that
// repeats the eighth for bytes 0xC0-0xDF and is background otherwise, and with the cursor the
// rows 13 and 14 all foreground.
inline ExpectedCell ExpectedCellPixels(const ExpectedGlyph& glyph, std::uint8_t character,
                                       Rgb foreground, Rgb background, bool cursor) {
  ExpectedCell cell{};
  const bool repeats = character >= 0xC0 && character <= 0xDF;
  for (int row = 0; row < kExpectedCellHeight; ++row) {
    for (int column = 0; column < kExpectedCellWidth; ++column) {
      const int bitColumn = column < 8 ? column : 7;
      bool on = ((glyph[static_cast<std::size_t>(row)] >> (7 - bitColumn)) & 1) != 0;
      if (column == 8 && !repeats) on = false;
      if (cursor && (row == 13 || row == 14)) on = true;
      cell[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] =
          on ? foreground : background;
    }
  }
  return cell;
}

// A cell of the screen with that DAC; empty for a byte outside KnownCodePoint.
inline std::optional<ExpectedCell> ExpectedCellFor(const std::string& fontPath, Cell cell,
                                                   const DacModel& dac, bool cursor) {
  const std::optional<char32_t> codePoint = KnownCodePoint(cell.character);
  if (!codePoint) return std::nullopt;
  const std::optional<ExpectedGlyph> glyph = GlyphInFontFile(fontPath, *codePoint);
  if (!glyph) return std::nullopt;
  return ExpectedCellPixels(*glyph, cell.character, ExpectedColour(dac, cell.attribute & 0x0F),
                            ExpectedColour(dac, (cell.attribute >> 4) & 0x07), cursor);
}

}  // namespace vexlor::testing

// Builds the window's font into the program: reads an 8 x 16 PSF1 console font with a Unicode
// table and writes a C++ source file holding its glyphs in code page 437 order, each glyph found
// through the character that code page 437 shows for the byte.
//
// Usage: vexlor_make_font FONT.psf.gz OUTPUT.cpp

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <zlib.h>

#include "machine/cp437.h"

namespace {

constexpr int kGlyphBytes = 16;
constexpr std::uint8_t kPsf1Magic0 = 0x36;
constexpr std::uint8_t kPsf1Magic1 = 0x04;
constexpr std::uint8_t kModeHas512 = 0x01;
constexpr std::uint8_t kModeHasTable = 0x02;
constexpr unsigned kTableSeparator = 0xFFFF;
constexpr unsigned kTableSequenceStart = 0xFFFE;

using Glyph = std::array<std::uint8_t, kGlyphBytes>;

bool ReadCompressed(const char* path, std::vector<std::uint8_t>& bytes) {
  gzFile file = gzopen(path, "rb");
  if (file == nullptr) return false;
  std::array<std::uint8_t, 4096> chunk{};
  int got = 0;
  while ((got = gzread(file, chunk.data(), chunk.size())) > 0)
    bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + got);
  const bool clean = got == 0;
  gzclose(file);
  return clean;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: vexlor_make_font FONT.psf.gz OUTPUT.cpp\n", stderr);
    return 2;
  }
  std::vector<std::uint8_t> bytes;
  if (!ReadCompressed(argv[1], bytes)) {
    std::fprintf(stderr, "%s: cannot be read\n", argv[1]);
    return 1;
  }
  // PSF1: magic 0x36 0x04, a mode byte, the bytes per glyph; the glyphs; the Unicode table, one
  // list of 16-bit code points per glyph, each list ended by 0xFFFF.
  if (bytes.size() < 4 || bytes[0] != kPsf1Magic0 || bytes[1] != kPsf1Magic1 ||
      bytes[3] != kGlyphBytes || (bytes[2] & kModeHasTable) == 0) {
    std::fprintf(stderr, "%s: no PSF1 font of 8 x 16 glyphs with a Unicode table\n", argv[1]);
    return 1;
  }
  const std::size_t glyphCount = (bytes[2] & kModeHas512) != 0 ? 512 : 256;
  const std::size_t tableStart = 4 + glyphCount * kGlyphBytes;
  if (bytes.size() < tableStart) {
    std::fprintf(stderr, "%s: the font is cut short\n", argv[1]);
    return 1;
  }

  std::array<Glyph, 256> font{};
  std::array<bool, 256> found{};
  std::size_t glyph = 0;
  for (std::size_t at = tableStart; at + 1 < bytes.size() && glyph < glyphCount; at += 2) {
    const unsigned value = bytes[at] | (bytes[at + 1] << 8);
    if (value == kTableSeparator) {
      ++glyph;
      continue;
    }
    if (value == kTableSequenceStart) continue;
    const std::optional<std::uint8_t> byte = vexlor::Cp437ByteFor(value);
    if (!byte || found[*byte]) continue;
    found[*byte] = true;
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(4 + glyph * kGlyphBytes), kGlyphBytes,
                font[*byte].begin());
  }
  // Byte 0 shows as a blank.
  font[0x00] = font[0x20];
  found[0x00] = found[0x20];
  bool complete = true;
  for (int byte = 0; byte < 256; ++byte) {
    if (found[byte]) continue;
    std::fprintf(stderr, "%s: no glyph for byte 0x%02X\n", argv[1], byte);
    complete = false;
  }
  if (!complete) return 1;

  std::string source =
      "// Made at build time by vexlor_make_font from the console font default8x16.psf.gz.\n"
      "#include \"frontends/vga/vga_font.h\"\n\n"
      "namespace vexlor {\n\n"
      "const VgaFont kVgaFont = {{\n";
  for (int byte = 0; byte < 256; ++byte) {
    std::array<char, 16> number{};
    source += "    {{";
    for (int row = 0; row < kGlyphBytes; ++row) {
      std::snprintf(number.data(), number.size(), "0x%02X", font[byte][row]);
      source += number.data();
      if (row + 1 < kGlyphBytes) source += ", ";
    }
    std::snprintf(number.data(), number.size(), "0x%02X", byte);
    source += "}},  // ";
    source += number.data();
    source += "\n";
  }
  source += "}};\n\n}  // namespace vexlor\n";

  std::ofstream out(argv[2], std::ios::binary);
  out << source;
  out.close();
  if (!out) {
    std::fprintf(stderr, "%s: cannot be written\n", argv[2]);
    return 1;
  }
  return 0;
}

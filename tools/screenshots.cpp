// Draws screens of the reader as PNG pictures, the way a VGA text mode shows them: 9 x 16 pixel
// cells from an 8 x 16 code page 437 font, the ninth column blank except for the line-drawing
// characters 0xC0-0xDF, which repeat their eighth.
//
// Usage: vexlor_screenshots FONT.psf.gz ISSUE-FOLDER OUTPUT-FOLDER
// The program runs in-process on a script of keys in the issue folder; each picture is the screen
// at one of its key reads.

#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <zlib.h>

#include "machine/cp437.h"
#include "machine/dac.h"
#include "magazine/shell/magazine.h"
#include "testing/script_host.h"

namespace {

using vexlor::ConsoleModel;
using vexlor::DacModel;

constexpr int kGlyphHeight = 16;
constexpr int kCellWidth = 9;
constexpr int kWidth = vexlor::kScreenColumns * kCellWidth;
constexpr int kHeight = vexlor::kScreenRows * kGlyphHeight;

// One 8 x 16 bitmap per code page 437 byte, found through the font's Unicode table.
using Font = std::array<std::array<std::uint8_t, kGlyphHeight>, 256>;

bool LoadFont(const std::string& path, Font& font) {
  gzFile file = gzopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  std::vector<std::uint8_t> bytes;
  std::array<std::uint8_t, 4096> chunk{};
  int got = 0;
  while ((got = gzread(file, chunk.data(), chunk.size())) > 0)
    bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + got);
  gzclose(file);
  // PSF1: magic 0x36 0x04, mode (bit 0: 512 glyphs, bit 1: Unicode table), bytes per glyph.
  if (bytes.size() < 4 || bytes[0] != 0x36 || bytes[1] != 0x04 || bytes[3] != kGlyphHeight)
    return false;
  const std::size_t glyphs = (bytes[2] & 1) ? 512 : 256;
  const std::size_t tableStart = 4 + glyphs * kGlyphHeight;
  if (!(bytes[2] & 2) || bytes.size() < tableStart) return false;
  std::array<bool, 256> found{};
  std::size_t glyph = 0;
  for (std::size_t at = tableStart; at + 1 < bytes.size() && glyph < glyphs; at += 2) {
    const unsigned value = bytes[at] | (bytes[at + 1] << 8);
    if (value == 0xFFFF) {
      ++glyph;
      continue;
    }
    if (value == 0xFFFE) continue;
    const std::optional<std::uint8_t> byte = vexlor::Cp437ByteFor(value);
    if (!byte || found[*byte]) continue;
    found[*byte] = true;
    std::copy_n(bytes.begin() + 4 + glyph * kGlyphHeight, kGlyphHeight, font[*byte].begin());
  }
  found[0x00] = found[0x20];  // the blank shows as a space
  font[0x00] = font[0x20];
  for (int byte = 0; byte < 256; ++byte) {
    if (!found[byte]) std::fprintf(stderr, "font lacks the glyph of byte 0x%02X\n", byte);
  }
  return true;
}

void AppendChunk(std::string& png, const char* type, const std::string& data) {
  const auto put32 = [&png](std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) png += static_cast<char>((value >> shift) & 0xFF);
  };
  put32(static_cast<std::uint32_t>(data.size()));
  const std::string typed = std::string(type) + data;
  png += typed;
  put32(static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()))));
}

bool WritePng(const std::filesystem::path& path, const ConsoleModel& console, const DacModel& dac,
              const Font& font) {
  // Rows of filter byte 0 and RGB pixels.
  std::string pixels;
  pixels.reserve(kHeight * (1 + kWidth * 3));
  const vexlor::ScreenPalette palette = vexlor::ScreenColours(dac);
  for (int y = 0; y < kHeight; ++y) {
    pixels += '\0';
    const int row = y / kGlyphHeight + 1;
    for (int column = 1; column <= vexlor::kScreenColumns; ++column) {
      const vexlor::Cell& cell = console.At(column, row);
      const std::uint8_t bits = font[cell.character][y % kGlyphHeight];
      const vexlor::Rgb foreground = palette[vexlor::ForegroundOf(cell.attribute)];
      const vexlor::Rgb background = palette[vexlor::BackgroundOf(cell.attribute)];
      const bool lineDrawing = cell.character >= 0xC0 && cell.character <= 0xDF;
      for (int x = 0; x < kCellWidth; ++x) {
        const bool on = x < 8 ? (bits >> (7 - x)) & 1 : lineDrawing && (bits & 1);
        const vexlor::Rgb& colour = on ? foreground : background;
        for (const std::uint8_t value : {colour.red, colour.green, colour.blue})
          pixels += static_cast<char>(value);
      }
    }
  }
  uLongf packedSize = compressBound(static_cast<uLong>(pixels.size()));
  std::string packed(packedSize, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                reinterpret_cast<const Bytef*>(pixels.data()), static_cast<uLong>(pixels.size()),
                9) != Z_OK) {
    return false;
  }
  packed.resize(packedSize);
  std::string header;
  for (const std::uint32_t value : {std::uint32_t{kWidth}, std::uint32_t{kHeight}}) {
    for (int shift = 24; shift >= 0; shift -= 8)
      header += static_cast<char>((value >> shift) & 0xFF);
  }
  header += std::string("\x08\x02\x00\x00\x00",
                        5);  // 8 bits, RGB, deflate, no filter choice, no interlace
  std::string png = "\x89PNG\r\n\x1A\n";
  AppendChunk(png, "IHDR", header);
  AppendChunk(png, "IDAT", packed);
  AppendChunk(png, "IEND", "");
  std::ofstream out(path, std::ios::binary);
  out << png;
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: vexlor_screenshots FONT.psf.gz ISSUE-FOLDER OUTPUT-FOLDER\n", stderr);
    return 2;
  }
  Font font{};
  if (!LoadFont(argv[1], font)) {
    std::fprintf(stderr, "%s is no PSF1 font of 8 x 16 glyphs with a Unicode table\n", argv[1]);
    return 1;
  }
  const std::filesystem::path output = std::filesystem::absolute(argv[3]);
  std::filesystem::create_directories(output);
  std::filesystem::current_path(argv[2]);

  // The intro; the menu; entry 5 (an interview) two pages in; entry 15 (the picture); the end.
  struct Shot {
    const char* name;
    std::size_t keyRead;
  };
  vexlor::ScriptHost host;
  host.Type("x");      // read 0: the intro
  host.Type("HHH\r");  // reads 1-4: the menu, turned to entry 5
  host.Press(vexlor::kScanPageDown)
      .Press(vexlor::kScanPageDown)
      .Type("q");                               // reads 5-9: the interview
  host.Type("PPPPPPPPPP\r");                    // reads 10-20: to entry 15
  host.Press(vexlor::kScanPageDown).Type("q");  // reads 21-23: the picture
  host.Type("q");                               // read 24: the menu
  const Shot shots[] = {{"intro.png", 0},
                        {"menu.png", 1},
                        {"article.png", 9},
                        {"picture.png", 21},
                        {"picture-2.png", 23}};
  const vexlor::ProgramExit outcome = host.Run(vexlor::RunMagazine);
  if (outcome.status != 0) {
    std::fprintf(stderr, "the run ended with status %d %s\n", outcome.status,
                 outcome.report.c_str());
    return 1;
  }
  bool written = true;
  for (const Shot& shot : shots) {
    const auto& read = host.KeyReads().at(shot.keyRead);
    written = WritePng(output / shot.name, read.console, read.dac, font) && written;
  }
  written = WritePng(output / "end.png", vexlor::Console(), vexlor::Dac(), font) && written;
  return written ? 0 : 1;
}

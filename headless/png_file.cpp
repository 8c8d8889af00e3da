/*
 * Builds a complete PNG in memory and then writes it out in one go. The pixels become one block of
 * raw rows, zlib packs that block, and the result is wrapped in length-prefixed, checksummed
 * chunks behind the fixed signature. The path is not opened until packing has succeeded, so a zlib
 * failure leaves an existing file as it was.
 */
#include "headless/png_file.h"

#include <cstdint>
#include <fstream>
#include <string>

#include <zlib.h>

namespace vexlor {
namespace {

void Put32(std::string& bytes, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>((value >> shift) & 0xFF);
}

// The length counts data alone, while the CRC covers type and data together, hence the joined
// string. Empty data still gives a 12-byte chunk.
void AppendChunk(std::string& png, const char* type, const std::string& data) {
  Put32(png, static_cast<std::uint32_t>(data.size()));
  const std::string typed = std::string(type) + data;
  png += typed;
  Put32(png, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(typed.data()),
                                              static_cast<uInt>(typed.size()))));
}

}  // namespace

bool WritePng(const std::filesystem::path& path, int widthPx, int heightPx,
              const std::vector<Pixel>& pixels) {
  // Rows of filter byte 0 and RGB pixels.
  std::string rows;
  // A picture 2 wide and 3 high takes 3 * (1 + 2 * 3) = 21 bytes.
  rows.reserve(static_cast<std::size_t>(heightPx) * (1 + static_cast<std::size_t>(widthPx) * 3));
  for (int y = 0; y < heightPx; ++y) {
    rows += '\0';
    for (int x = 0; x < widthPx; ++x) {
      const Rgb colour =
          RgbOf(pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(widthPx) +
                       static_cast<std::size_t>(x)]);
      rows += static_cast<char>(colour.red);
      rows += static_cast<char>(colour.green);
      rows += static_cast<char>(colour.blue);
    }
  }
  uLongf packedSize = compressBound(static_cast<uLong>(rows.size()));
  std::string packed(packedSize, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                reinterpret_cast<const Bytef*>(rows.data()), static_cast<uLong>(rows.size()),
                Z_BEST_COMPRESSION) != Z_OK) {
    return false;
  }
  // compress2 has lowered packedSize from the upper bound to the real length; uncut, the spare
  // zeros would go into IDAT.
  packed.resize(packedSize);
  std::string header;
  Put32(header, static_cast<std::uint32_t>(widthPx));
  Put32(header, static_cast<std::uint32_t>(heightPx));
  // 8 bits, RGB, deflate, no filter choice, no interlace.
  header += std::string("\x08\x02\x00\x00\x00", 5);
  std::string png = "\x89PNG\r\n\x1A\n";
  AppendChunk(png, "IHDR", header);
  AppendChunk(png, "IDAT", packed);
  AppendChunk(png, "IEND", "");
  std::ofstream out(path, std::ios::binary);
  out << png;
  return static_cast<bool>(out);
}

}  // namespace vexlor

#pragma once
// PNG files of pictures: 8-bit RGB, no interlace, every row unfiltered, packed by zlib at its
// best compression, so the same picture always gives the same bytes.

#include <filesystem>
#include <vector>

#include "frontends/vga/vga_raster.h"

namespace vexlor {

// pixels: widthPx x heightPx, top row first. False when the file could not be written.
bool WritePng(const std::filesystem::path& path, int widthPx, int heightPx,
              const std::vector<Pixel>& pixels);

}  // namespace vexlor

#pragma once
// Scales a picture to any size and keeps it sharp: as if each pixel were first repeated into a
// block, to the smallest whole multiple of the picture at least as large as the target on each
// axis, and that larger picture then scaled smoothly (bilinear) to the target size. Where the
// target is a whole multiple, the result is those blocks exactly; elsewhere only the pixels on
// the seams between blocks are blends of their two neighbours.

#include <cstdint>
#include <vector>

#include "frontends/vga/vga_raster.h"

namespace vexlor {

class SharpScaler {
 public:
  SharpScaler() = default;
  // All sizes at least 1.
  SharpScaler(int sourceWidthPx, int sourceHeightPx, int targetWidthPx, int targetHeightPx);

  // Redraws the part of the target that the changed part of the source feeds, and returns it.
  // Both pictures are rows of pixels, top row first, as wide as given to the constructor.
  PixelRect Scale(const Pixel* source, PixelRect changed, Pixel* target) const;

  [[nodiscard]] int TargetWidthPx() const { return static_cast<int>(columns_.size()); }
  [[nodiscard]] int TargetHeightPx() const { return static_cast<int>(rows_.size()); }

 private:
  // One target pixel along an axis: the two source pixels it lies between and the weight, of
  // kWeightOne, of the second (0 when both are the same pixel).
  struct Tap {
    int first = 0;
    int second = 0;
    std::uint32_t weight = 0;
  };
  static std::vector<Tap> TapsFor(int sourcePx, int targetPx);
  // The first and one past the last target pixel whose taps reach into [from, to).
  static void Reach(const std::vector<Tap>& taps, int from, int to, int& first, int& end);

  int sourceWidthPx_ = 0;
  std::vector<Tap> columns_;
  std::vector<Tap> rows_;
  // The source rows of the last Scale, scaled across; kept to spare an allocation each time.
  mutable std::vector<Pixel> across_;
};

}  // namespace vexlor

/*
 * Resamples each axis on its own from tables worked out once per pair of sizes. The constructor
 * has TapsFor give every target column and row its source pixels and a weight; Scale uses Reach to
 * turn a changed source rectangle into the target range it feeds, then blends across into across_
 * and from there down into the target. Reach searches by bisection, so it depends on the taps
 * running in source order.
 */
#include "frontends/window/sharp_scaler.h"

#include <algorithm>

namespace vexlor {
namespace {

constexpr std::uint32_t kWeightOne = 256;

// a and b blended with weight (of kWeightOne) for b, each channel rounded.
Pixel Blend(Pixel a, Pixel b, std::uint32_t weight) {
  if (weight == 0 || a == b) return a;
  const std::uint32_t keep = kWeightOne - weight;
  Pixel result = 0;
  for (const int shift : {0, 8, 16}) {
    // Blending 0 with 255 at weight 64 gives (0 * 192 + 255 * 64 + 128) / 256 = 64. The top byte
    // of a blend stays 0.
    const std::uint32_t channel =
        (((a >> shift) & 0xFFU) * keep + ((b >> shift) & 0xFFU) * weight + kWeightOne / 2) /
        kWeightOne;
    result |= channel << shift;
  }
  return result;
}

}  // namespace

SharpScaler::SharpScaler(int sourceWidthPx, int sourceHeightPx, int targetWidthPx,
                         int targetHeightPx)
    : sourceWidthPx_(sourceWidthPx),
      columns_(TapsFor(sourceWidthPx, targetWidthPx)),
      rows_(TapsFor(sourceHeightPx, targetHeightPx)) {}

std::vector<SharpScaler::Tap> SharpScaler::TapsFor(int sourcePx, int targetPx) {
  // Each source pixel becomes `block` pixels of the larger picture. Target pixel d samples it at
  // (d + 1/2) * larger / target - 1/2, in whole numbers: numerator / (2 * target).
  const std::int64_t block = std::max<std::int64_t>(1, (targetPx + sourcePx - 1) / sourcePx);
  const std::int64_t larger = block * sourcePx;
  const std::int64_t denominator = 2 * std::int64_t{targetPx};
  std::vector<Tap> taps(static_cast<std::size_t>(targetPx));
  for (std::int64_t d = 0; d < targetPx; ++d) {
    // From 720 to 1000, block is 2 and larger is 1440. Target pixel 0: 440 / 2000 gives at 0 and
    // next 1, both in source pixel 0, so no blend. Target pixel 1: 3320 / 2000 gives at 1 and next
    // 2, across a seam, with fraction 1320 and so weight 169 for source pixel 1.
    const std::int64_t numerator = std::max<std::int64_t>(0, (2 * d + 1) * larger - targetPx);
    const std::int64_t at = std::min(numerator / denominator, larger - 1);
    const std::int64_t next = std::min(at + 1, larger - 1);
    Tap& tap = taps[static_cast<std::size_t>(d)];
    tap.first = static_cast<int>(at / block);
    tap.second = static_cast<int>(next / block);
    if (tap.first != tap.second) {
      const std::int64_t fraction = numerator % denominator;
      tap.weight =
          static_cast<std::uint32_t>((fraction * kWeightOne + denominator / 2) / denominator);
    }
    // With no weight the second pixel adds nothing; dropping it keeps Reach from redrawing this
    // target pixel when only that neighbour changes.
    if (tap.weight == 0) tap.second = tap.first;
  }
  return taps;
}

void SharpScaler::Reach(const std::vector<Tap>& taps, int from, int to, int& first, int& end) {
  // From 720 to 1000, the source range [1, 2) gives [1, 3): target pixel 1 through its second
  // source pixel, target pixel 2 through its first.
  const auto begin = std::partition_point(taps.begin(), taps.end(),
                                          [from](const Tap& tap) { return tap.second < from; });
  const auto past =
      std::partition_point(begin, taps.end(), [to](const Tap& tap) { return tap.first < to; });
  first = static_cast<int>(begin - taps.begin());
  end = static_cast<int>(past - taps.begin());
}

PixelRect SharpScaler::Scale(const Pixel* source, PixelRect changed, Pixel* target) const {
  if (changed.Empty()) return PixelRect{};
  PixelRect reached;
  int right = 0;
  int bottom = 0;
  Reach(columns_, changed.x, changed.x + changed.width, reached.x, right);
  Reach(rows_, changed.y, changed.y + changed.height, reached.y, bottom);
  reached.width = right - reached.x;
  reached.height = bottom - reached.y;
  // Shrinking can skip source pixels: from 4 to 1 the only tap takes pixels 1 and 2, so a change
  // in pixel 0 alone reaches nothing.
  if (reached.Empty()) return PixelRect{};

  // Across first: each source row that the reached target rows take from, scaled to the
  // target's width; then down, each target row one of those or a blend of two.
  const int firstRow = rows_[static_cast<std::size_t>(reached.y)].first;
  // These rows can lie outside the changed ones, as a seam blends in an unchanged neighbour, so
  // source must hold the whole picture.
  const int lastRow = rows_[static_cast<std::size_t>(bottom - 1)].second;
  const auto width = static_cast<std::size_t>(reached.width);
  across_.resize(static_cast<std::size_t>(lastRow - firstRow + 1) * width);
  for (int row = firstRow; row <= lastRow; ++row) {
    const Pixel* in =
        source + static_cast<std::size_t>(row) * static_cast<std::size_t>(sourceWidthPx_);
    Pixel* out = across_.data() + static_cast<std::size_t>(row - firstRow) * width;
    for (int x = reached.x; x < right; ++x) {
      const Tap& column = columns_[static_cast<std::size_t>(x)];
      *out++ = Blend(in[column.first], in[column.second], column.weight);
    }
  }
  const auto targetWidth = columns_.size();
  for (int y = reached.y; y < bottom; ++y) {
    const Tap& row = rows_[static_cast<std::size_t>(y)];
    const Pixel* upper = across_.data() + static_cast<std::size_t>(row.first - firstRow) * width;
    const Pixel* lower = across_.data() + static_cast<std::size_t>(row.second - firstRow) * width;
    Pixel* out =
        target + static_cast<std::size_t>(y) * targetWidth + static_cast<std::size_t>(reached.x);
    if (row.weight == 0) {
      std::copy_n(upper, width, out);
      continue;
    }
    for (std::size_t x = 0; x < width; ++x) out[x] = Blend(upper[x], lower[x], row.weight);
  }
  return reached;
}

}  // namespace vexlor

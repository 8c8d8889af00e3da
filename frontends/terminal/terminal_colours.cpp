/*
 * Finds what a terminal of limited depth can show for a colour, by the smallest squared distance
 * in red, green and blue. Palette entries are computed from the cube levels and the grey formula,
 * and NearestPaletteIndex() measures its candidates through PaletteIndexColour(), so the two
 * directions agree.
 */
#include "frontends/terminal/terminal_colours.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace vexlor {
namespace {

constexpr std::array<int, 6> kCubeLevels = {0, 95, 135, 175, 215, 255};
constexpr int kFirstCubeIndex = 16;
constexpr int kFirstGreyIndex = 232;
constexpr int kGreySteps = 24;

// ANSI colour n is console colour kConsoleOfAnsi[n]: the two orders differ in red and blue.
constexpr std::array<int, 16> kConsoleOfAnsi = {0, 4,  2,  6,  1, 5,  3,  7,
                                                8, 12, 10, 14, 9, 13, 11, 15};

int GreyLevel(int step) { return 8 + 10 * step; }

int SquaredDistance(Rgb a, Rgb b) {
  const int red = a.red - b.red;
  const int green = a.green - b.green;
  const int blue = a.blue - b.blue;
  return red * red + green * green + blue * blue;
}

// Ties keep the lower step: 115 lies 20 from both 95 and 135 and gives step 1.
int NearestCubeStep(int value) {
  int best = 0;
  for (int step = 1; step < static_cast<int>(kCubeLevels.size()); ++step) {
    if (std::abs(kCubeLevels[step] - value) < std::abs(kCubeLevels[best] - value)) best = step;
  }
  return best;
}

const ScreenPalette& StandardColours() {
  static const ScreenPalette colours = ScreenColours(StandardDac());
  return colours;
}

}  // namespace

Rgb PaletteIndexColour(int index) {
  if (index >= kFirstGreyIndex) {
    const auto level = static_cast<std::uint8_t>(GreyLevel(index - kFirstGreyIndex));
    return Rgb{level, level, level};
  }
  // Red counts in 36s, green in 6s and blue in ones: index 208 is cube 192, steps 5, 2 and 0, so
  // 255, 135, 0. An index below 16 is taken as 16, black.
  const int cube = std::max(index, kFirstCubeIndex) - kFirstCubeIndex;
  return Rgb{static_cast<std::uint8_t>(kCubeLevels[cube / 36]),
             static_cast<std::uint8_t>(kCubeLevels[cube / 6 % 6]),
             static_cast<std::uint8_t>(kCubeLevels[cube % 6])};
}

std::uint8_t NearestPaletteIndex(Rgb colour) {
  const int cubeIndex = kFirstCubeIndex + 36 * NearestCubeStep(colour.red) +
                        6 * NearestCubeStep(colour.green) + NearestCubeStep(colour.blue);
  // The cube entry wins a tie, as a grey must be strictly nearer. For 128, 128, 128 the cube
  // offers 135 in each channel, distance 147, but grey step 12 is exact, so the result is 244.
  int best = cubeIndex;
  int bestDistance = SquaredDistance(colour, PaletteIndexColour(cubeIndex));
  for (int step = 0; step < kGreySteps; ++step) {
    const int distance = SquaredDistance(colour, PaletteIndexColour(kFirstGreyIndex + step));
    if (distance < bestDistance) {
      best = kFirstGreyIndex + step;
      bestDistance = distance;
    }
  }
  return static_cast<std::uint8_t>(best);
}

int NearestStandardColour(Rgb colour) {
  const ScreenPalette& standard = StandardColours();
  int best = 0;
  for (int candidate = 1; candidate < static_cast<int>(standard.size()); ++candidate) {
    if (SquaredDistance(colour, standard[candidate]) < SquaredDistance(colour, standard[best]))
      best = candidate;
  }
  return best;
}

int AnsiColourOf(int consoleColour) {
  // The table holds each of 0 to 15 once, so the masked value is always found.
  const auto* found = std::find(kConsoleOfAnsi.begin(), kConsoleOfAnsi.end(), consoleColour & 15);
  return static_cast<int>(found - kConsoleOfAnsi.begin());
}

int ConsoleColourOf(int ansiColour) {
  return kConsoleOfAnsi[static_cast<std::size_t>(ansiColour & 15)];
}

}  // namespace vexlor

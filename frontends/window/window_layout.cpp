/*
 * Works out the window's geometry, the cursor's blink and the error screen from plain numbers and
 * a console model, with no call to the display. FittedWindow takes the frame off the area before
 * FittingScale picks the scale, and CentredPicture places the picture in whatever size the window
 * then has. CursorOnAt and NextBlinkNs share PhaseAt, so the wake-up time and the cursor's state
 * agree.
 */
#include "frontends/window/window_layout.h"

#include <algorithm>

namespace vexlor {
namespace {

// 70 frames a second, 8 frames a phase: a phase lasts 8 / 70 s.
constexpr std::uint64_t kFramesPerSecond = 70;
constexpr std::uint64_t kFramesPerPhase = 8;
constexpr std::uint64_t kNsPerSecond = 1'000'000'000;

// Multiplies before dividing, so no fraction of a phase is lost.
std::uint64_t PhaseAt(std::uint64_t sinceStartNs) {
  return sinceStartNs * kFramesPerSecond / (kFramesPerPhase * kNsPerSecond);
}

}  // namespace

int FittingScale(int areaWidthPx, int areaHeightPx) {
  const int scale = std::min(areaWidthPx / kMonitorWidthPx, areaHeightPx / kMonitorHeightPx);
  // An area too small for scale 1 still gets 1, so the result may be larger than the area.
  return std::clamp(scale, 1, kLargestScale);
}

WindowPlace FittedWindow(int areaX, int areaY, int areaWidthPx, int areaHeightPx,
                         const Borders& borders) {
  const int innerWidthPx = areaWidthPx - borders.left - borders.right;
  const int innerHeightPx = areaHeightPx - borders.top - borders.bottom;
  const int scale = FittingScale(innerWidthPx, innerHeightPx);
  WindowPlace place;
  place.widthPx = kMonitorWidthPx * scale;
  place.heightPx = kMonitorHeightPx * scale;
  // A window larger than the area starts at its left and top edges, just inside the frame, instead
  // of at a negative offset.
  place.x = areaX + borders.left + std::max(0, (innerWidthPx - place.widthPx) / 2);
  place.y = areaY + borders.top + std::max(0, (innerHeightPx - place.heightPx) / 2);
  return place;
}

bool IsSoftwareRasteriser(std::string_view glRenderer) {
  for (const std::string_view name : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"}) {
    if (glRenderer.find(name) != std::string_view::npos) return true;
  }
  return false;
}

PixelRect CentredPicture(int outputWidthPx, int outputHeightPx, int shapeWidth, int shapeHeight) {
  if (outputWidthPx <= 0 || outputHeightPx <= 0) return PixelRect{};
  // The products are taken in 64 bits. For 4:3, an output of 1920 x 1080 gives 1440, which fits,
  // so x is 240; 1000 x 1000 gives 1333, too wide, so the height becomes 750.
  const std::int64_t widthFromHeight = std::int64_t{outputHeightPx} * shapeWidth / shapeHeight;
  PixelRect picture;
  if (widthFromHeight <= outputWidthPx) {
    picture.width = static_cast<int>(widthFromHeight);
    picture.height = outputHeightPx;
  } else {
    picture.width = outputWidthPx;
    picture.height = static_cast<int>(std::int64_t{outputWidthPx} * shapeHeight / shapeWidth);
  }
  // Division can round a side down to 0 in a very thin output.
  picture.width = std::max(1, picture.width);
  picture.height = std::max(1, picture.height);
  picture.x = (outputWidthPx - picture.width) / 2;
  picture.y = (outputHeightPx - picture.height) / 2;
  return picture;
}

bool CursorOnAt(std::uint64_t sinceStartNs) { return PhaseAt(sinceStartNs) % 2 == 0; }

std::uint64_t NextBlinkNs(std::uint64_t sinceStartNs) {
  const std::uint64_t next = PhaseAt(sinceStartNs) + 1;
  // Phase 1 starts at 114285714.3 ns; rounded down, the time would still lie in phase 0 and the
  // cursor would not have changed yet.
  const std::uint64_t perPhase = kFramesPerPhase * kNsPerSecond;
  // The first nanosecond of phase `next`, rounded up.
  return (next * perPhase + kFramesPerSecond - 1) / kFramesPerSecond;
}

// Works on its own copy of the console, so the caller's screen stays as it was.
ConsoleModel WithReport(ConsoleModel console, std::string_view report) {
  console.attribute = Attribute(7, 0);
  console.cursorColumn = std::clamp(console.cursorColumn, 1, kScreenColumns);
  console.cursorRow = std::clamp(console.cursorRow, 1, kScreenRows);
  console.cursorColumn = 1;
  LineFeedOn(console);
  for (const char character : report) {
    switch (character) {
      case '\r':
        console.cursorColumn = 1;
        break;
      case '\n':
        LineFeedOn(console);
        break;
      default:
        console.At(console.cursorColumn, console.cursorRow) =
            Cell{static_cast<std::uint8_t>(character), console.attribute};
        // Wraps as soon as column 80 is filled, so the cursor is on screen for the next character.
        if (++console.cursorColumn > kScreenColumns) {
          console.cursorColumn = 1;
          LineFeedOn(console);
        }
    }
  }
  return console;
}

}  // namespace vexlor

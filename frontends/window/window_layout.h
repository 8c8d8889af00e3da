#pragma once
// The window's rules that need no display: its size and place, where the picture stands in it,
// which renderers draw in software, the cursor's blinking, and the screen with a run-time error
// report below it.

#include <cstdint>
#include <string_view>

#include "frontends/vga/vga_raster.h"
#include "machine/console.h"

namespace vexlor {

// A VGA monitor showed the 720 x 400 picture in the shape of 4:3.
inline constexpr int kMonitorShapeWidth = 4;
inline constexpr int kMonitorShapeHeight = 3;
// The picture at scale N in that shape is 720N x 540N.
inline constexpr int kMonitorWidthPx = kVgaWidthPx;
inline constexpr int kMonitorHeightPx = kVgaWidthPx * kMonitorShapeHeight / kMonitorShapeWidth;
inline constexpr int kLargestScale = 8;

// The largest whole scale, at least 1, at which the picture in the monitor's shape fits an
// area of that size.
[[nodiscard]] int FittingScale(int areaWidthPx, int areaHeightPx);

// What a window manager's frame adds around a window, in pixels.
struct Borders {
  int top = 0;
  int left = 0;
  int bottom = 0;
  int right = 0;
};

// Where a fitted window's own area stands, and its size: at the fitting scale for the area left
// once the frame is taken off, centred in the area frame and all.
struct WindowPlace {
  int x = 0;
  int y = 0;
  int widthPx = 0;
  int heightPx = 0;
  friend bool operator==(const WindowPlace&, const WindowPlace&) = default;
};
[[nodiscard]] WindowPlace FittedWindow(int areaX, int areaY, int areaWidthPx, int areaHeightPx,
                                       const Borders& borders);

// Whether an OpenGL renderer's name (GL_RENDERER) is one of Mesa's rasterisers in software.
[[nodiscard]] bool IsSoftwareRasteriser(std::string_view glRenderer);

// The largest rectangle of shapeWidth : shapeHeight inside an output of that size, centred.
[[nodiscard]] PixelRect CentredPicture(int outputWidthPx, int outputHeightPx, int shapeWidth,
                                       int shapeHeight);

// The cursor blinks as the VGA's does: on for 8 frames of 70 Hz, off for 8, from time 0 on.
[[nodiscard]] bool CursorOnAt(std::uint64_t sinceStartNs);
// The time of the next change of the cursor after sinceStartNs.
[[nodiscard]] std::uint64_t NextBlinkNs(std::uint64_t sinceStartNs);

// The screen after the console wrote a run-time error report on the line below its cursor's,
// in light grey on black, as it writes any text: wrapping at column 80, scrolling at row 25,
// acting on CR and LF. The cursor ends where the report leaves it.
[[nodiscard]] ConsoleModel WithReport(ConsoleModel console, std::string_view report);

}  // namespace vexlor

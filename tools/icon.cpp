// Draws the desktop icon: the first letter of the logo on the intro screen, drawn by the
// VGA raster and set in the middle of a black square. At 256 pixels the letter is drawn at twice
// the VGA's size and at 128 at its own, pixel for pixel; the smaller sides are the 256 one
// scaled down, each pixel the average of the area it covers.
//
// Usage: vexlor_make_icon ISSUE-FOLDER OUTPUT.png [THEME-FOLDER]
// OUTPUT.png is the icon at 256 pixels; with a theme folder, every size of the icon theme goes
// there as well, as THEME-FOLDER/<N>x<N>/apps/vexlor.png.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "frontends/vga/vga_raster.h"
#include "headless/png_file.h"
#include "headless/script_host.h"
#include "machine/console.h"
#include "machine/dac.h"
#include "magazine/shell/magazine.h"

namespace {

constexpr int kLargestSidePx = 256;
// The sizes of the icon theme's folders.
constexpr std::array kThemeSidesPx = {16, 32, 48, 64, 128, 256};
// The logo's "V" on the intro screen, in cells (columns and rows from 1, both ends included).
constexpr int kFirstColumn = 5;
constexpr int kLastColumn = 15;
constexpr int kFirstRow = 4;
constexpr int kLastRow = 10;

using Picture = std::vector<vexlor::Pixel>;

// The letter of the screen at that scale, in the middle of a black square of that side; empty
// when it does not fit.
Picture LetterOn(const vexlor::ConsoleModel& console, const vexlor::DacModel& dac, int scale,
                 int sidePx) {
  vexlor::VgaPicture screen = vexlor::MakeVgaPicture(vexlor::PixelScale{scale, scale});
  vexlor::DrawScreen(screen, console, vexlor::ScreenColours(dac), false);
  const vexlor::PixelRect first = vexlor::CellRect(kFirstColumn, kFirstRow, screen.scale);
  const vexlor::PixelRect last = vexlor::CellRect(kLastColumn, kLastRow, screen.scale);
  const vexlor::PixelRect logo = vexlor::Union(first, last);
  if (logo.width > sidePx || logo.height > sidePx) return {};
  Picture icon(static_cast<std::size_t>(sidePx) * static_cast<std::size_t>(sidePx), 0);
  const int left = (sidePx - logo.width) / 2;
  const int top = (sidePx - logo.height) / 2;
  for (int y = 0; y < logo.height; ++y) {
    const auto from =
        screen.pixels.begin() + static_cast<std::ptrdiff_t>(logo.y + y) * screen.widthPx + logo.x;
    std::copy_n(from, logo.width,
                icon.begin() + static_cast<std::ptrdiff_t>(top + y) * sidePx + left);
  }
  return icon;
}

// The square picture scaled down to that side: every target pixel the average of the source
// area it covers, partly covered source pixels by the part covered.
Picture ScaledDown(const Picture& source, int sourceSidePx, int sidePx) {
  Picture target(static_cast<std::size_t>(sidePx) * static_cast<std::size_t>(sidePx), 0);
  // Positions in units of 1 / sidePx of a source pixel, so that every edge is a whole number.
  const long span = sourceSidePx;
  for (int ty = 0; ty < sidePx; ++ty) {
    for (int tx = 0; tx < sidePx; ++tx) {
      std::array<long, 3> sums{};
      const long x0 = tx * span;
      const long y0 = ty * span;
      for (long sy = y0 / sidePx; sy * sidePx < y0 + span; ++sy) {
        const long coverY = std::min((sy + 1) * sidePx, y0 + span) - std::max(sy * sidePx, y0);
        for (long sx = x0 / sidePx; sx * sidePx < x0 + span; ++sx) {
          const long coverX = std::min((sx + 1) * sidePx, x0 + span) - std::max(sx * sidePx, x0);
          const vexlor::Rgb colour =
              vexlor::RgbOf(source[static_cast<std::size_t>(sy * sourceSidePx + sx)]);
          sums[0] += colour.red * coverX * coverY;
          sums[1] += colour.green * coverX * coverY;
          sums[2] += colour.blue * coverX * coverY;
        }
      }
      const long area = span * span;
      const auto mean = [area](long sum) {
        return static_cast<std::uint8_t>((sum + area / 2) / area);
      };
      target[static_cast<std::size_t>(ty) * static_cast<std::size_t>(sidePx) +
             static_cast<std::size_t>(tx)] =
          vexlor::PixelOf(vexlor::Rgb{mean(sums[0]), mean(sums[1]), mean(sums[2])});
    }
  }
  return target;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fputs("usage: vexlor_make_icon ISSUE-FOLDER OUTPUT.png [THEME-FOLDER]\n", stderr);
    return 2;
  }
  const std::filesystem::path output = std::filesystem::absolute(argv[2]);
  const std::filesystem::path theme =
      argc == 4 ? std::filesystem::absolute(argv[3]) : std::filesystem::path();
  std::filesystem::current_path(argv[1]);

  vexlor::ScriptHost host;
  host.Type("x").Type("q");
  const vexlor::ProgramExit outcome = host.Run(vexlor::RunMagazine);
  if (outcome.status != 0 || host.KeyReads().empty()) {
    std::fprintf(stderr, "the run ended with status %d %s\n", outcome.status,
                 outcome.report.c_str());
    return 1;
  }
  const auto& intro = host.KeyReads().front();
  const Picture large = LetterOn(intro.console, intro.dac, 2, kLargestSidePx);
  const Picture half = LetterOn(intro.console, intro.dac, 1, kLargestSidePx / 2);
  if (large.empty() || half.empty()) {
    std::fputs("the logo does not fit the icon\n", stderr);
    return 1;
  }
  if (!vexlor::WritePng(output, kLargestSidePx, kLargestSidePx, large)) return 1;
  if (theme.empty()) return 0;
  for (const int sidePx : kThemeSidesPx) {
    const Picture icon = sidePx == kLargestSidePx       ? large
                         : sidePx == kLargestSidePx / 2 ? half
                                                        : ScaledDown(large, kLargestSidePx, sidePx);
    const std::string size = std::to_string(sidePx) + "x" + std::to_string(sidePx);
    const std::filesystem::path folder = theme / size / "apps";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (!vexlor::WritePng(folder / "vexlor.png", sidePx, sidePx, icon)) return 1;
  }
  return 0;
}

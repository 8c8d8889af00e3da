// Draws the desktop icon: the first letter of the logo on the intro screen, drawn by the
// window's rasteriser at twice the VGA's size and set in the middle of a black square.
//
// Usage: vexlor_make_icon ISSUE-FOLDER OUTPUT.png

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "frontends/vga/vga_raster.h"
#include "headless/png_file.h"
#include "headless/script_host.h"
#include "machine/console.h"
#include "machine/dac.h"
#include "magazine/shell/magazine.h"

namespace {

constexpr int kIconSidePx = 256;
constexpr int kScale = 2;
// The logo's "V" on the intro screen, in cells (columns and rows from 1, both ends included).
constexpr int kFirstColumn = 5;
constexpr int kLastColumn = 15;
constexpr int kFirstRow = 4;
constexpr int kLastRow = 10;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: vexlor_make_icon ISSUE-FOLDER OUTPUT.png\n", stderr);
    return 2;
  }
  const std::filesystem::path output = std::filesystem::absolute(argv[2]);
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
  vexlor::VgaPicture screen = vexlor::MakeVgaPicture(vexlor::PixelScale{kScale, kScale});
  vexlor::DrawScreen(screen, intro.console, vexlor::ScreenColours(intro.dac), false);

  const vexlor::PixelRect first = vexlor::CellRect(kFirstColumn, kFirstRow, screen.scale);
  const vexlor::PixelRect last = vexlor::CellRect(kLastColumn, kLastRow, screen.scale);
  const vexlor::PixelRect logo = vexlor::Union(first, last);
  if (logo.width > kIconSidePx || logo.height > kIconSidePx) {
    std::fputs("the logo does not fit the icon\n", stderr);
    return 1;
  }
  std::vector<vexlor::Pixel> icon(std::size_t{kIconSidePx} * kIconSidePx, 0);
  const int left = (kIconSidePx - logo.width) / 2;
  const int top = (kIconSidePx - logo.height) / 2;
  for (int y = 0; y < logo.height; ++y) {
    const auto from =
        screen.pixels.begin() + static_cast<std::ptrdiff_t>(logo.y + y) * screen.widthPx + logo.x;
    std::copy_n(from, logo.width,
                icon.begin() + static_cast<std::ptrdiff_t>(top + y) * kIconSidePx + left);
  }
  return vexlor::WritePng(output, kIconSidePx, kIconSidePx, icon) ? 0 : 1;
}

// Draws screens of the reader as PNG pictures, the way the window shows them at scale 1: the
// VGA text mode's 720 x 400 pixels, drawn by the window's own rasteriser.
//
// Usage: vexlor_screenshots ISSUE-FOLDER OUTPUT-FOLDER
// The program runs in-process on a script of keys in the issue folder; each picture is the screen
// at one of its key reads.

#include <cstdio>
#include <filesystem>

#include "frontends/vga/vga_raster.h"
#include "headless/png_file.h"
#include "headless/script_host.h"
#include "machine/console.h"
#include "machine/dac.h"
#include "magazine/shell/magazine.h"

namespace {

bool WriteScreen(const std::filesystem::path& path, const vexlor::ConsoleModel& console,
                 const vexlor::DacModel& dac) {
  vexlor::VgaPicture picture = vexlor::MakeVgaPicture(vexlor::PixelScale{});
  // The cursor stands on an unseen cell in every screen of the issue; leaving it out keeps the
  // pictures free of the blink.
  vexlor::DrawScreen(picture, console, vexlor::ScreenColours(dac), false);
  return vexlor::WritePng(path, picture.widthPx, picture.heightPx, picture.pixels);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: vexlor_screenshots ISSUE-FOLDER OUTPUT-FOLDER\n", stderr);
    return 2;
  }
  const std::filesystem::path output = std::filesystem::absolute(argv[2]);
  std::filesystem::create_directories(output);
  std::filesystem::current_path(argv[1]);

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
    written = WriteScreen(output / shot.name, read.console, read.dac) && written;
  }
  written = WriteScreen(output / "end.png", vexlor::Console(), vexlor::Dac()) && written;
  return written ? 0 : 1;
}

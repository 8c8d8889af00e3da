// vexlor: reads the issue file "vexlor.dat" of the current directory, in the terminal or in a
// window that shows it as a VGA monitor did.

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "audio/audio_out.h"
#include "frontends/terminal/terminal_host.h"
#include "frontends/window/window_host.h"
#include "machine/fm_card.h"
#include "machine/program.h"
#include "magazine/shell/magazine.h"

namespace {

enum class FrontEnd : std::uint8_t { kTerminal, kWindow };

struct FrontEndChoice {
  FrontEnd frontEnd = FrontEnd::kTerminal;
  int scale = 0;  // the window's; 0: fitted to the desktop
};

constexpr int kStatusUsage = 2;

// --window, --terminal and --scale N (1 to 8, which means the window). With no front end named:
// the terminal when standard input and output are one, else the window when there is a display.
// Empty, with a message on standard error, when the arguments make no choice.
std::optional<FrontEndChoice> ChooseFrontEnd(int argc, char** argv) {
  std::optional<FrontEnd> named;
  int scale = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    std::optional<std::string> scaleText;
    if (argument == "--window" || argument == "--terminal") {
      const FrontEnd frontEnd = argument == "--window" ? FrontEnd::kWindow : FrontEnd::kTerminal;
      if (named && *named != frontEnd) {
        std::fputs("vexlor: --window and --terminal cannot be used together.\n", stderr);
        return std::nullopt;
      }
      named = frontEnd;
    } else if (argument == "--scale") {
      scaleText = i + 1 < argc ? argv[++i] : "";
    } else if (argument.rfind("--scale=", 0) == 0) {
      scaleText = argument.substr(std::strlen("--scale="));
    } else {
      std::fprintf(stderr, "vexlor: unknown argument \"%s\".\n", argv[i]);
      return std::nullopt;
    }
    if (scaleText) {
      if (scaleText->size() != 1 || (*scaleText)[0] < '1' || (*scaleText)[0] > '8') {
        std::fputs("vexlor: --scale takes a whole number from 1 to 8.\n", stderr);
        return std::nullopt;
      }
      scale = (*scaleText)[0] - '0';
    }
  }
  if (scale != 0 && named == FrontEnd::kTerminal) {
    std::fputs("vexlor: --scale is for the window, not the terminal.\n", stderr);
    return std::nullopt;
  }
  if (scale != 0) named = FrontEnd::kWindow;
  if (!named) {
    const bool inTerminal = isatty(STDIN_FILENO) != 0 && isatty(STDOUT_FILENO) != 0;
    named =
        inTerminal || !vexlor::WindowDisplayAvailable() ? FrontEnd::kTerminal : FrontEnd::kWindow;
  }
  return FrontEndChoice{*named, scale};
}

template <typename FrontEndHost>
int Run(FrontEndHost& host) {
  vexlor::InstallFmCard(&vexlor::SoundCard());
  const vexlor::ProgramExit outcome = vexlor::RunProgram(host, vexlor::RunMagazine);
  host.Close(outcome);
  return outcome.status;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<FrontEndChoice> choice = ChooseFrontEnd(argc, argv);
  if (!choice) return kStatusUsage;
  if (choice->frontEnd == FrontEnd::kWindow) {
    vexlor::WindowHost host(choice->scale);
    if (!host.Open()) {
      std::fprintf(stderr, "vexlor: no window can be opened: %s.\n", host.OpenError().c_str());
      return 1;
    }
    return Run(host);
  }
  vexlor::TerminalHost host;
  if (!host.Open()) {
    std::fputs("vexlor: standard input and output must be a terminal.\n", stderr);
    return 1;
  }
  return Run(host);
}

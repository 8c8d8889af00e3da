// vexlor: reads the issue file "vexlor.dat" of the current directory, in the terminal or in a
// window that shows it as a VGA monitor did. The options (app/options.h) choose the front end
// and the folder the issue is read in.

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/options.h"
#include "app/printable.h"
#include "app/workplace.h"
#include "machine/files.h"
#include "machine/fm_card.h"
#include "machine/program.h"
#include "magazine/issue/sections.h"
#include "magazine/shell/magazine.h"
// The layers this build has (VEXLOR_WITH_...): without the audio the FM card is the silent one.
#ifdef VEXLOR_WITH_AUDIO
#include "audio/audio_out.h"
#endif
#ifdef VEXLOR_WITH_TERMINAL
#include "frontends/terminal/terminal_host.h"
#endif
#ifdef VEXLOR_WITH_WINDOW
#include "frontends/window/window_host.h"
#endif

namespace {

// The front end the options name; with none named, the window when a scale is given, else the
// terminal when standard input and output are one, else the window when there is a display.
vexlor::app::FrontEndChoice FrontEndFor(const vexlor::app::Options& options) {
  using vexlor::app::FrontEndChoice;
  if (options.frontEnd != FrontEndChoice::kAutomatic) return options.frontEnd;
  if (options.scale != 0) return FrontEndChoice::kWindow;
#if defined(VEXLOR_WITH_TERMINAL) && defined(VEXLOR_WITH_WINDOW)
  const bool inTerminal = isatty(STDIN_FILENO) != 0 && isatty(STDOUT_FILENO) != 0;
  return inTerminal || !vexlor::WindowDisplayAvailable() ? FrontEndChoice::kTerminal
                                                         : FrontEndChoice::kWindow;
#elif defined(VEXLOR_WITH_WINDOW)
  return FrontEndChoice::kWindow;
#else
  return FrontEndChoice::kTerminal;
#endif
}

// Runs the magazine on an open front end, and closes it again.
template <typename FrontEndHost>
vexlor::ProgramExit RunOn(FrontEndHost& host) {
#ifdef VEXLOR_WITH_AUDIO
  vexlor::InstallFmCard(&vexlor::SoundCard());
#endif
  vexlor::ProgramExit outcome = vexlor::RunProgram(host, vexlor::RunMagazine);
  // An end from outside (the terminal hung up, the window closed or its display gone) comes
  // before the magazine's own end could erase the scratch file: it is erased here.
  if (outcome.status == 128 + SIGHUP) {
    try {
      vexlor::EraseFile(vexlor::kScratchFileName, vexlor::kScratchFileTag);
    } catch (const vexlor::ProgramExit&) {
      // None was made yet, or it is gone already.
    }
  }
  host.Close(outcome);
  return outcome;
}

// Runs the magazine on the front end the options ask for.
vexlor::ProgramExit RunFrontEnd(const vexlor::app::Options& options) {
  if (FrontEndFor(options) == vexlor::app::FrontEndChoice::kWindow) {
#ifdef VEXLOR_WITH_WINDOW
    vexlor::WindowHost host(options.scale);
    if (!host.Open()) {
      std::fprintf(stderr, "vexlor: no window can be opened: %s.\n",
                   vexlor::app::Printable(host.OpenError()).c_str());
      return {vexlor::app::kExitCannotStart, ""};
    }
    return RunOn(host);
#else
    std::fputs("vexlor: no window can be opened: this vexlor is built without one.\n", stderr);
    return {vexlor::app::kExitCannotStart, ""};
#endif
  }
#ifdef VEXLOR_WITH_TERMINAL
  vexlor::TerminalHost host;
  if (const vexlor::TerminalHost::Opened opened = host.Open(); !opened) {
    std::fprintf(stderr, "vexlor: %s\n", vexlor::app::Printable(opened.reason).c_str());
    return {vexlor::app::kExitCannotStart, ""};
  }
  return RunOn(host);
#else
  std::fputs("vexlor: the terminal cannot be used: this vexlor is built without it.\n", stderr);
  return {vexlor::app::kExitCannotStart, ""};
#endif
}

}  // namespace

int main(int argc, char** argv) {
  const vexlor::app::Options options =
      vexlor::app::ParseOptions(std::vector<std::string_view>(argv + 1, argv + argc));
  switch (options.request) {
    case vexlor::app::Request::kUsageError:
      std::fputs(vexlor::app::UsageError(options).c_str(), stderr);
      return vexlor::app::kExitUsage;
    case vexlor::app::Request::kHelp: {
      const vexlor::app::BundledIssue issue = vexlor::app::FindBundledIssue();
      std::fputs(vexlor::app::HelpText(issue.path, issue.sourceTree).c_str(), stdout);
      return 0;
    }
    case vexlor::app::Request::kVersion:
      std::fputs(vexlor::app::VersionText().c_str(), stdout);
      return 0;
    case vexlor::app::Request::kRun:
      break;
  }

  vexlor::app::Workplace workplace;
  if (!workplace.Enter(options)) {
    std::fputs(workplace.Problem().c_str(), stderr);
    return vexlor::app::kExitCannotStart;
  }
  const vexlor::ProgramExit outcome = RunFrontEnd(options);
  if (vexlor::app::IssueFileMissing(outcome)) {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::current_path(error);
    std::fputs(vexlor::app::MissingIssueNotice(error ? "the current folder" : folder).c_str(),
               stderr);
  }
  if (!outcome.note.empty()) {
    std::fprintf(stderr, "vexlor: %s.\n", vexlor::app::Printable(outcome.note).c_str());
  }
  return outcome.status;
}

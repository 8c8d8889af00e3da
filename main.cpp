// vexlor: reads the issue file "vexlor.dat" of the current directory in the terminal. The
// options (app/options.h) choose the front end and the folder the issue is read in.

#include <cstdio>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/options.h"
#include "app/workplace.h"
#include "audio/audio_out.h"
#include "frontends/terminal/terminal_host.h"
#include "machine/fm_card.h"
#include "machine/program.h"
#include "magazine/shell/magazine.h"

namespace {

// Runs the magazine on the front end the options ask for, and closes it again.
vexlor::ProgramExit RunFrontEnd(const vexlor::app::Options& options) {
  if (options.frontEnd == vexlor::app::FrontEndChoice::kWindow) {
    std::fputs("vexlor: this build has no window front end.\n", stderr);
    return {vexlor::app::kExitCannotStart, ""};
  }
  vexlor::TerminalHost host;
  if (!host.Open()) {
    std::fputs("vexlor: standard input and output must be a terminal.\n", stderr);
    return {vexlor::app::kExitCannotStart, ""};
  }
  vexlor::InstallFmCard(&vexlor::SoundCard());
  vexlor::ProgramExit outcome = vexlor::RunProgram(host, vexlor::RunMagazine);
  host.Close(outcome);
  return outcome;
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
  if (!outcome.note.empty()) std::fprintf(stderr, "vexlor: %s.\n", outcome.note.c_str());
  return outcome.status;
}

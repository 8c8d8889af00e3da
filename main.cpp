// vexlor: reads the issue file "vexlor.dat" of the current directory in the terminal.

#include <cstdio>

#include "audio/audio_out.h"
#include "frontends/terminal/terminal_host.h"
#include "machine/fm_card.h"
#include "machine/program.h"
#include "magazine/shell/magazine.h"

int main() {
  vexlor::TerminalHost host;
  if (!host.Open()) {
    std::fputs("vexlor: standard input and output must be a terminal.\n", stderr);
    return 1;
  }
  vexlor::InstallFmCard(&vexlor::SoundCard());
  const vexlor::ProgramExit outcome = vexlor::RunProgram(host, vexlor::RunMagazine);
  host.Close(outcome);
  if (!outcome.note.empty()) std::fprintf(stderr, "vexlor: %s.\n", outcome.note.c_str());
  return outcome.status;
}

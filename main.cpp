// vexlor: reads the issue file "vexlor.dat" of the current directory in the terminal.

#include <cstdio>

#include "audio/audio_out.h"
#include "frontends/terminal/terminal_host.h"
#include "machine/fm_card.h"
#include "machine/program.h"
#include "magazine/shell/magazine.h"

int main() {
  vexlor::TerminalHost host;
  if (const vexlor::TerminalHost::Opened opened = host.Open(); !opened) {
    std::fprintf(stderr, "vexlor: %s\n", opened.reason.c_str());
    return 1;
  }
  vexlor::InstallFmCard(&vexlor::SoundCard());
  const vexlor::ProgramExit outcome = vexlor::RunProgram(host, vexlor::RunMagazine);
  host.Close(outcome);
  return outcome.status;
}

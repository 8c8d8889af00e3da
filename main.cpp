// vexlor: reads the issue file "vexlor.dat" of the current directory in the terminal.

#include <cstdio>

#include "platform/program.h"
#include "platform/terminal/terminal_host.h"
#include "shell/magazine.h"

int main() {
  vexlor::TerminalHost host;
  if (!host.Open()) {
    std::fputs("vexlor: standard input and output must be a terminal.\n", stderr);
    return 1;
  }
  const vexlor::ProgramOutcome outcome = vexlor::RunProgram(host, vexlor::RunMagazine);
  host.Close(outcome);
  return outcome.status;
}

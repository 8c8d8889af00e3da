#pragma once
// Runs the program on a host: the machine starts as at power-on (blank text screen, the text
// mode palette, empty keyboard), and every way out ends as one outcome. Whichever way the run
// ends, an exception other than ProgramExit included, the music is stopped, the files are let
// go and the machine is left with the host it had before (none, outside a run).

#include "machine/host.h"
#include "machine/run_error.h"

namespace vexlor {

// The program's entry; returning from it is the normal end with status 0.
using ProgramEntry = void (*)();

ProgramExit RunProgram(Host& host, ProgramEntry entry);

}  // namespace vexlor

#pragma once
// Runs the program on a host: the machine starts as at power-on (blank text screen, the text
// mode palette, empty keyboard), and every way out ends as one outcome.

#include "machine/host.h"
#include "machine/run_error.h"

namespace vexlor {

// The program's entry; returning from it is the normal end with status 0.
using ProgramEntry = void (*)();

ProgramExit RunProgram(Host& host, ProgramEntry entry);

}  // namespace vexlor

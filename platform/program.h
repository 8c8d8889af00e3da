#pragma once
// Runs the program on a host: the machine starts as at power-on (blank text screen, the text
// mode palette, empty keyboard), and every way out ends as one outcome.

#include <string>

#include "platform/host.h"

namespace vexlor {

struct ProgramOutcome {
  int status = 0;
  std::string report;  // the run-time error report, or empty
};

// The program's entry; returning from it is the normal end with status 0.
using ProgramEntry = void (*)();

ProgramOutcome RunProgram(Host& host, ProgramEntry entry);

}  // namespace vexlor

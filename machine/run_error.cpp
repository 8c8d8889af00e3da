/*
 * Turns a failure into the ProgramExit that ends the run, its report formatted here.
 */
#include "machine/run_error.h"

#include <cstdio>

namespace vexlor {

std::string RunErrorReport(int errorNumber, FileTag file, Operation operation) {
  char text[48];
  // The remainder keeps the number to three digits: 1002 would print as 002.
  std::snprintf(text, sizeof text, "Runtime error %03d at %04X:%04X.\r\n", errorNumber % 1000,
                static_cast<unsigned>(file), static_cast<unsigned>(operation));
  return text;
}

void RunError(int errorNumber, FileTag file, Operation operation, std::string note) {
  throw ProgramExit{errorNumber, RunErrorReport(errorNumber, file, operation), std::move(note)};
}

}  // namespace vexlor

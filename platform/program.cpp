#include "platform/program.h"

#include "platform/audio/audio_out.h"
#include "platform/console.h"
#include "platform/dac.h"
#include "platform/run_error.h"

namespace vexlor {

ProgramOutcome RunProgram(Host& host, ProgramEntry entry) {
  SetCurrentHost(&host);
  ResetConsole();
  ResetDac();
  ClearKeyboard();
  ClearBreak();
  ProgramOutcome outcome;
  try {
    entry();
  } catch (const ProgramExit& exit) {
    outcome = ProgramOutcome{exit.status, exit.report};
  }
  // The normal end has stopped the music already; every other way out leaves it to us.
  StopAudioNow();
  return outcome;
}

}  // namespace vexlor

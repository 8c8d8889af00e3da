#include "machine/program.h"

#include "machine/fm_card.h"
#include "machine/power.h"

namespace vexlor {

ProgramExit RunProgram(Host& host, ProgramEntry entry) {
  PowerOn(host);
  ProgramExit outcome;
  try {
    entry();
  } catch (const ProgramExit& exit) {
    outcome = exit;
  }
  // The normal end has stopped the music already; every other way out leaves it to us.
  CurrentFmCard().StopSong();
  return outcome;
}

}  // namespace vexlor

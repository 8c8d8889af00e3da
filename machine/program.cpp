#include "machine/program.h"

#include "machine/files.h"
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
  // The normal end has stopped the music already; every other way out leaves it to us. The
  // files the run held are let go, as the end of its process would.
  CurrentFmCard().StopSong();
  ReleaseHeldFiles();
  return outcome;
}

}  // namespace vexlor

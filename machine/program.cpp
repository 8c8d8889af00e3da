#include "machine/program.h"

#include "machine/files.h"
#include "machine/fm_card.h"
#include "machine/power.h"

namespace vexlor {
namespace {

// What every way out of a run puts right, an exception's too: the music stops (the normal end
// has stopped it already), the files the run held are let go, as the end of its process would,
// and the machine has the host again that it had before the run.
class RunScope {
 public:
  explicit RunScope(Host& host) : previous_(CurrentHostOrNull()) { PowerOn(host); }
  RunScope(const RunScope&) = delete;
  RunScope& operator=(const RunScope&) = delete;
  ~RunScope() {
    try {
      CurrentFmCard().StopSong();
    } catch (...) {
      // The outcome of the run is what counts; a card that cannot stop is silenced at exit.
    }
    ReleaseHeldFiles();
    SetCurrentHost(previous_);
  }

 private:
  Host* previous_ = nullptr;
};

}  // namespace

ProgramExit RunProgram(Host& host, ProgramEntry entry) {
  const RunScope scope(host);
  try {
    entry();
  } catch (const ProgramExit& exit) {
    return exit;
  }
  return ProgramExit{};
}

}  // namespace vexlor

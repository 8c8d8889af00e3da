/*
 * Plays queued keystrokes into a program and records the machine along the way. Each wait for
 * input delivers the next key, and pauses only advance the clock. Run resets neither the script
 * position nor the records.
 */
#include "headless/script_host.h"

#include "machine/files.h"
#include "machine/fm_card.h"

namespace vexlor {

ScriptHost& ScriptHost::Type(std::string_view keys) {
  for (const char key : keys)
    script_.push_back(KeyEvent{KeyEvent::Kind::kKey, static_cast<KeyCode>(key)});
  return *this;
}

ScriptHost& ScriptHost::Press(KeyCode scanCode) {
  script_.push_back(KeyEvent{KeyEvent::Kind::kExtended, scanCode});
  return *this;
}

ScriptHost& ScriptHost::Break() {
  script_.push_back(KeyEvent{KeyEvent::Kind::kBreak, 0});
  return *this;
}

ProgramExit ScriptHost::Run(ProgramEntry entry) {
  try {
    return RunProgram(*this, entry);
  } catch (const ScriptEnded&) {
    // ScriptEnded leaves RunProgram as an exception instead of a returned exit, so the song and
    // the held files are let go here.
    CurrentFmCard().StopSong();
    ReleaseHeldFiles();
    return ProgramExit{-1, {}};
  }
}

void ScriptHost::WaitForInput() {
  if (nextStep_ == script_.size()) throw ScriptEnded{};
  DeliverKey(script_[nextStep_++]);
}

void ScriptHost::Pause(unsigned pauseMs) {
  pauses_.push_back(
      PauseRecord{pauseMs, clockMs_, static_cast<int>(keyReads_.size()), Console(), Dac()});
  clockMs_ += pauseMs;
}

void ScriptHost::BeforeKeyRead() { keyReads_.push_back(Snapshot{Console(), Dac(), clockMs_}); }

}  // namespace vexlor

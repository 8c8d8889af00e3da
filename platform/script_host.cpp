/*
 * Plays a prepared list of steps into a program: Type, Press and Break append steps and return the
 * host for chaining, Run starts the program, and each wait for input delivers one step. A pause is
 * recorded and moves a counted clock on without sleeping.
 */
#include "platform/script_host.h"

#include "platform/audio/audio_out.h"

namespace vexlor {

ScriptHost& ScriptHost::Type(std::string_view keys) {
  for (const char key : keys) script_.push_back(Step{StepKind::kKey, static_cast<KeyCode>(key)});
  return *this;
}

ScriptHost& ScriptHost::Press(KeyCode scanCode) {
  script_.push_back(Step{StepKind::kExtended, scanCode});
  return *this;
}

ScriptHost& ScriptHost::Break() {
  script_.push_back(Step{StepKind::kBreak, 0});
  return *this;
}

ProgramOutcome ScriptHost::Run(ProgramEntry entry) {
  try {
    return RunProgram(*this, entry);
  } catch (const ScriptEnded&) {
    // The exception that ends a used-up script passes through RunProgram and skips its
    // StopAudioNow call, so it is made here.
    StopAudioNow();
    return ProgramOutcome{-1, {}};
  }
}

void ScriptHost::WaitForInput() {
  if (nextStep_ == script_.size()) throw ScriptEnded{};
  const Step step = script_[nextStep_++];
  switch (step.kind) {
    case StepKind::kKey:
      PushKey(step.byte);
      break;
    case StepKind::kExtended:
      PushExtendedKey(step.byte);
      break;
    case StepKind::kBreak:
      RequestBreak();
      break;
  }
}

void ScriptHost::Pause(unsigned pauseMs) {
  pauses_.push_back(
      PauseRecord{pauseMs, clockMs_, static_cast<int>(keyReads_.size()), Dac().entries[63]});
  clockMs_ += pauseMs;
}

void ScriptHost::BeforeKeyRead() { keyReads_.push_back(Snapshot{Console(), Dac(), clockMs_}); }

}  // namespace vexlor

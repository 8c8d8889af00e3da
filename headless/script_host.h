#pragma once
// A host without a person: keys come from a script, time is a virtual clock, and the machine is
// recorded at every key read and every pause (its screen and its whole DAC), so tests and tools
// can look at any screen the program drew, also halfway through a fade.

#include <cstdint>
#include <string_view>
#include <vector>

#include "machine/console.h"
#include "machine/dac.h"
#include "machine/host.h"
#include "machine/keyboard.h"
#include "machine/program.h"

namespace vexlor {

// The script has run out while the program waits for a key.
struct ScriptEnded {};

class ScriptHost : public Host {
 public:
  struct Snapshot {
    ConsoleModel console{};
    DacModel dac{};
    std::uint64_t clockMs = 0;
  };
  // What stands on the screen while the program pauses, as during each step of a fade.
  struct PauseRecord {
    unsigned pauseMs = 0;
    std::uint64_t clockMs = 0;  // when the pause began
    int keyReadsBefore = 0;     // key reads that came before it
    ConsoleModel console{};
    DacModel dac{};
  };

  // Each call adds one keystroke, handed over when the program next waits for a key.
  ScriptHost& Type(std::string_view keys);
  ScriptHost& Press(KeyCode scanCode);  // an extended key: 0, then the scan code
  ScriptHost& Break();
  void SetTimeOfDay(std::uint32_t timeOfDayMs) { timeOfDayMs_ = timeOfDayMs; }
  void EnableAudio() { playsAudio_ = true; }

  // Runs the program until it ends; a script that runs out ends the run with status -1.
  ProgramExit Run(ProgramEntry entry);

  [[nodiscard]] const std::vector<Snapshot>& KeyReads() const { return keyReads_; }
  [[nodiscard]] const std::vector<PauseRecord>& Pauses() const { return pauses_; }
  [[nodiscard]] std::uint64_t ClockMs() const { return clockMs_; }
  [[nodiscard]] int BeepCount() const { return beeps_; }

  void WaitForInput() override;
  void Pause(unsigned pauseMs) override;
  void BeforeKeyRead() override;
  void Beep() override { ++beeps_; }
  std::uint32_t TimeOfDayMs() override { return timeOfDayMs_; }
  [[nodiscard]] bool PlaysAudio() const override { return playsAudio_; }

 private:
  std::vector<KeyEvent> script_;
  std::size_t nextStep_ = 0;
  std::vector<Snapshot> keyReads_;
  std::vector<PauseRecord> pauses_;
  std::uint64_t clockMs_ = 0;
  std::uint32_t timeOfDayMs_ = 12 * 3600 * 1000;
  int beeps_ = 0;
  bool playsAudio_ = false;
};

}  // namespace vexlor

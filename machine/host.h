#pragma once
// The host shows the machine model to a person (or to a test) and feeds it keys and time.
// The program itself never talks to a host directly: the console's ReadKey and PauseMs do.

#include <cstdint>

namespace vexlor {

class Host {
 public:
  virtual ~Host() = default;
  // Shows the current screen, then returns once a key byte or a Ctrl-Break is pending.
  virtual void WaitForInput() = 0;
  // Shows the current screen and lets the time pass; keys arriving meanwhile are queued.
  virtual void Pause(unsigned pauseMs) = 0;
  // Called at every key read, before the keyboard buffer is looked at.
  virtual void BeforeKeyRead() {}
  virtual void Beep() {}
  // Milliseconds since midnight, local time.
  virtual std::uint32_t TimeOfDayMs() = 0;
  // Whether the music player may open the sound device.
  [[nodiscard]] virtual bool PlaysAudio() const { return false; }
};

// The host that the running program uses: set by PowerOn, for the run's length by RunProgram.
// Without one, CurrentHost throws std::logic_error.
Host& CurrentHost();
[[nodiscard]] Host* CurrentHostOrNull();
void SetCurrentHost(Host* host);

}  // namespace vexlor

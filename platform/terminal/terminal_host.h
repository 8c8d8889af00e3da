/*
 * A host that does nothing: Open reports false, waits and pauses return at once, time stays 0.
 */
#pragma once
#include "platform/host.h"
#include "platform/program.h"
namespace vexlor {
class TerminalHost : public Host {
 public:
  bool Open() { return false; }
  void Close(const ProgramOutcome&) {}
  void WaitForInput() override {}
  void Pause(unsigned) override {}
  std::uint32_t TimeOfDayMs() override { return 0; }
};
}  // namespace vexlor

#pragma once
// The terminal host's one wait: for the terminal's bytes, a signal's wake-up or a deadline. Keys
// go to the keyboard buffer as they complete. The wait always sleeps: it returns at once only
// for something to take in.

#include <cstdint>
#include <optional>
#include <vector>

#include "frontends/terminal/key_decoder.h"
#include "machine/keyboard.h"

namespace vexlor {

class EventLoop {
 public:
  // Waits until input, a signal's event or deadlineNs (monotonic; none: no limit, though never
  // past an unfinished key sequence's timeout), then delivers the keys that completed. False
  // once the terminal's input has ended or failed.
  [[nodiscard]] bool Await(std::optional<std::uint64_t> deadlineNs);
  // While held, completed keys wait here (as many as the keyboard buffer holds, later ones
  // dropped) instead of reaching the keyboard; letting go delivers them.
  void HoldKeys(bool hold);

 private:
  KeyDecoder decoder_;
  std::vector<KeyEvent> keys_;
  std::vector<KeyEvent> held_;
  bool holding_ = false;
};

}  // namespace vexlor

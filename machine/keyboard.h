#pragma once
// The keyboard buffer and the Ctrl-Break flag, as the console's key reader sees them.

#include <cstdint>

#include "machine/key_code.h"

namespace vexlor {

// One key as a front end or a script hands it over: an ordinary key's byte, an extended key's
// scan code, or Ctrl-Break.
struct KeyEvent {
  enum class Kind : std::uint8_t { kKey, kExtended, kBreak };
  Kind kind = Kind::kKey;
  KeyCode code = 0;  // the key's byte, or an extended key's scan code
  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

// The keyboard buffer. Like a PC's, it holds 15 keystrokes; further keys are dropped until the
// program reads some, so held keys do not pile up behind a slow screen.
inline constexpr int kKeyboardKeystrokes = 15;
// Queues an ordinary key's byte. Returns false when the buffer was full.
bool PushKey(KeyCode key);
// Queues an extended key: 0 and its scan code, as one keystroke.
bool PushExtendedKey(KeyCode scanCode);
[[nodiscard]] bool KeyPending();
// Takes the next byte; only when KeyPending().
KeyCode PopKey();
void ClearKeyboard();

// Ctrl-Break: may be set from any thread or a signal handler; noticed at the next key read or
// console write.
void RequestBreak();
[[nodiscard]] bool BreakRequested();
void ClearBreak();

// Queues the key, or requests the break. False when the buffer was full and the key dropped.
bool DeliverKey(KeyEvent key);

}  // namespace vexlor

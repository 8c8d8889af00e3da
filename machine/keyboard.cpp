#include "machine/keyboard.h"

#include <array>
#include <atomic>

namespace vexlor {
namespace {

// Each keystroke takes two bytes: an ordinary key (its byte, unused) or an extended key (0, scan
// code), whose scan code the read after the 0 returns.
struct Keyboard {
  std::array<KeyCode, 2 * kKeyboardKeystrokes> bytes{};
  int keystrokes = 0;
  int head = 0;             // keystroke read next
  bool secondHalf = false;  // the 0 of the head keystroke has been read
};
Keyboard keyboard;

std::atomic<bool> breakRequested{false};

bool PushKeystroke(KeyCode first, KeyCode second) {
  if (keyboard.keystrokes >= kKeyboardKeystrokes) return false;
  const int slot = (keyboard.head + keyboard.keystrokes) % kKeyboardKeystrokes;
  keyboard.bytes[2 * slot] = first;
  keyboard.bytes[2 * slot + 1] = second;
  ++keyboard.keystrokes;
  return true;
}

}  // namespace

// A 0 byte would read as the start of an extended key, so it is no key of its own.
bool PushKey(KeyCode key) { return key != kKeyExtended && PushKeystroke(key, 0); }
bool PushExtendedKey(KeyCode scanCode) { return PushKeystroke(kKeyExtended, scanCode); }
bool KeyPending() { return keyboard.keystrokes > 0; }

KeyCode PopKey() {
  const KeyCode* stroke = &keyboard.bytes[2 * keyboard.head];
  if (stroke[0] == kKeyExtended && !keyboard.secondHalf) {
    keyboard.secondHalf = true;
    return kKeyExtended;
  }
  const KeyCode result = keyboard.secondHalf ? stroke[1] : stroke[0];
  keyboard.secondHalf = false;
  keyboard.head = (keyboard.head + 1) % kKeyboardKeystrokes;
  --keyboard.keystrokes;
  return result;
}

void ClearKeyboard() { keyboard = Keyboard{}; }

void RequestBreak() { breakRequested.store(true); }
bool BreakRequested() { return breakRequested.load(); }
void ClearBreak() { breakRequested.store(false); }

bool DeliverKey(KeyEvent key) {
  switch (key.kind) {
    case KeyEvent::Kind::kKey:
      return PushKey(key.code);
    case KeyEvent::Kind::kExtended:
      return PushExtendedKey(key.code);
    case KeyEvent::Kind::kBreak:
      RequestBreak();
      return true;
  }
  return false;
}

}  // namespace vexlor

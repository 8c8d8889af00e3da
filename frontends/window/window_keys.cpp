/*
 * Turns SDL's key presses and typed text into the console's keys, keeping no state between calls.
 * KeyForPress tries the keys with a fixed meaning first, then the cursor and function keys, the
 * keypad and last Ctrl with a letter. What it leaves as kNothing, such as a plain letter, has to
 * come through KeysForText, which decodes UTF-8 and appends the matching key events. The two must
 * not both answer for one character, or it would be typed twice.
 */
#include "frontends/window/window_keys.h"

#include <optional>

#include "machine/cp437.h"
#include "machine/key_code.h"

namespace vexlor {
namespace {

constexpr KeyCode kKeyTab = 9;
constexpr KeyCode kCtrlC = 3;

KeyPress Console(KeyEvent key) { return KeyPress{KeyPress::Kind::kConsole, key}; }
KeyPress Byte(KeyCode code) { return Console(KeyEvent{KeyEvent::Kind::kKey, code}); }
KeyPress Extended(KeyCode scanCode) {
  return Console(KeyEvent{KeyEvent::Kind::kExtended, scanCode});
}
KeyPress Break() { return Console(KeyEvent{KeyEvent::Kind::kBreak, 0}); }

std::optional<KeyCode> CursorKeyScan(SDL_Keycode key) {
  switch (key) {
    case SDLK_UP:
      return kScanUp;
    case SDLK_DOWN:
      return kScanDown;
    case SDLK_LEFT:
      return kScanLeft;
    case SDLK_RIGHT:
      return kScanRight;
    case SDLK_HOME:
      return kScanHome;
    case SDLK_END:
      return kScanEnd;
    case SDLK_PAGEUP:
      return kScanPageUp;
    case SDLK_PAGEDOWN:
      return kScanPageDown;
    case SDLK_INSERT:
      return kScanInsert;
    case SDLK_DELETE:
      return kScanDelete;
    default:
      break;
  }
  // The keycodes and scan codes of F1 to F10 both run in sequence, so F3 gives kScanF1 + 2.
  if (key >= SDLK_F1 && key <= SDLK_F10) return static_cast<KeyCode>(kScanF1 + (key - SDLK_F1));
  return std::nullopt;
}

// The keypad's keys with Num Lock off.
std::optional<KeyCode> KeypadScan(SDL_Keycode key) {
  switch (key) {
    case SDLK_KP_8:
      return kScanUp;
    case SDLK_KP_2:
      return kScanDown;
    case SDLK_KP_4:
      return kScanLeft;
    case SDLK_KP_6:
      return kScanRight;
    case SDLK_KP_7:
      return kScanHome;
    case SDLK_KP_1:
      return kScanEnd;
    case SDLK_KP_9:
      return kScanPageUp;
    case SDLK_KP_3:
      return kScanPageDown;
    case SDLK_KP_0:
      return kScanInsert;
    case SDLK_KP_PERIOD:
      return kScanDelete;
    default:
      return std::nullopt;
  }
}

}  // namespace

KeyPress KeyForPress(SDL_Keycode key, Uint16 modifiers) {
  const bool alt = (modifiers & KMOD_ALT) != 0;
  const bool ctrl = (modifiers & KMOD_CTRL) != 0;
  switch (key) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return alt ? KeyPress{KeyPress::Kind::kToggleFullScreen, {}} : Byte(kKeyEnter);
    case SDLK_F11:
      return KeyPress{KeyPress::Kind::kToggleFullScreen, {}};
    case SDLK_ESCAPE:
      return Byte(kKeyEscape);
    case SDLK_BACKSPACE:
      return Byte(kKeyBackspace);
    case SDLK_TAB:
      return Byte(kKeyTab);
    case SDLK_PAUSE:
      return Break();
    default:
      break;
  }
  if (const std::optional<KeyCode> scan = CursorKeyScan(key)) return Extended(*scan);
  // With Num Lock on, the keypad's digits fall through to kNothing and come as text.
  if ((modifiers & KMOD_NUM) == 0) {
    if (const std::optional<KeyCode> scan = KeypadScan(key)) return Extended(*scan);
  }
  if (ctrl && !alt && key >= SDLK_a && key <= SDLK_z) {
    // SDL's letter keycodes are the lower-case ASCII codes: Ctrl+A gives 1, Ctrl+Z 26, and Ctrl+C
    // 99 - 97 + 1 = 3, which becomes a break.
    const auto control = static_cast<KeyCode>(key - SDLK_a + 1);
    return control == kCtrlC ? Break() : Byte(control);
  }
  return KeyPress{};
}

void KeysForText(const char* utf8, std::vector<KeyEvent>& keys) {
  // Read as unsigned, since bytes from 0x80 up would be negative in a signed char and fail the
  // comparisons below.
  const auto* byte = reinterpret_cast<const unsigned char*>(utf8);
  while (*byte != 0) {
    int length = 1;
    char32_t codePoint = *byte;
    if (*byte >= 0xF0) {
      length = 4;
      codePoint = *byte & 0x07U;
    } else if (*byte >= 0xE0) {
      length = 3;
      codePoint = *byte & 0x0FU;
    } else if (*byte >= 0xC0) {
      length = 2;
      codePoint = *byte & 0x1FU;
    } else if (*byte >= 0x80) {
      codePoint = 0xFFFD;  // a stray continuation byte
    }
    int taken = 1;
    // The terminating zero is no continuation byte, so a sequence cut short stops here and nothing
    // past the end is read. For C3 A9, 0x03 shifted by 6 and joined with 0x29 gives 0xE9.
    for (; taken < length && (byte[taken] & 0xC0U) == 0x80; ++taken)
      codePoint = (codePoint << 6) | (byte[taken] & 0x3FU);
    // The byte that broke the sequence is not taken; the next round decodes it afresh.
    if (taken < length) codePoint = 0xFFFD;
    byte += taken;

    if (codePoint >= 0x20 && codePoint < 0x7F) {
      keys.push_back(KeyEvent{KeyEvent::Kind::kKey, static_cast<KeyCode>(codePoint)});
      continue;
    }
    const std::optional<std::uint8_t> character = Cp437ByteFor(codePoint);
    // A result below 0x80 is dropped, so text never yields a control byte.
    if (character && *character >= 0x80) keys.push_back(KeyEvent{KeyEvent::Kind::kKey, *character});
  }
}

}  // namespace vexlor

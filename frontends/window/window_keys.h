#pragma once
// The PC's keys from SDL's key and text events.
//
// Cursor, paging and function keys (F1 to F10, Insert, Delete, the keypad's with Num Lock off)
// become extended keys with their scan codes; Enter (either), Esc, Backspace and Tab their
// bytes 13, 27, 8 and 9; Ctrl with a letter its control byte; Ctrl-C and Pause (Ctrl-Break)
// the console's Ctrl-Break. Letters, digits and punctuation come as text, in the layout of the
// user's keyboard, and become their code page 437 bytes. Alt+Enter and F11 belong to the window:
// they switch full screen on and off.

#include <vector>

#include <SDL_keyboard.h>

#include "machine/keyboard.h"

namespace vexlor {

struct KeyPress {
  enum class Kind : std::uint8_t { kNothing, kConsole, kToggleFullScreen };
  Kind kind = Kind::kNothing;
  KeyEvent key{};
};

// What a key press (SDL keycode, SDL modifiers) means; kNothing for keys that come as text.
[[nodiscard]] KeyPress KeyForPress(SDL_Keycode key, Uint16 modifiers);

// The keys of typed text (UTF-8): a character shown by code page 437 becomes its byte, except the
// pictures that the screen shows for control bytes; other characters are dropped.
void KeysForText(const char* utf8, std::vector<KeyEvent>& keys);

}  // namespace vexlor

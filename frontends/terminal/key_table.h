#pragma once
// What the sequences a terminal sends mean as keys of the console's keyboard: the data of the
// key decoder, kept apart from the parser that finds the sequences.
//
// Cursor, paging and function keys arrive in the forms that common terminal emulators,
// terminal multiplexers and the Linux console send (CSI or SS3 and a final byte, CSI number ~,
// ESC [ [ and a letter); their modifiers are ignored, and they become extended keys. Enter is CR
// or LF, Backspace is DEL or BS, Ctrl-C is Ctrl-Break; every other control byte is the key of
// that byte. Text becomes the code page 437 byte of its character, where it has one in the
// upper half. Nothing else is a key: not an Alt chord, a private or 8-bit sequence, a terminal
// string or a mouse report.

#include <optional>

#include "frontends/terminal/sequence_parser.h"
#include "machine/keyboard.h"

namespace vexlor {

[[nodiscard]] std::optional<KeyEvent> KeyFor(const ParsedSequence& sequence);

}  // namespace vexlor

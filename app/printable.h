#pragma once
// Names and arguments as the program's messages quote them. A name can hold any byte, and a
// terminal acts on some instead of showing them: a message that quoted them raw could set the
// window's title, clear the screen or break its own line. The control bytes are written as
// escapes instead, as the magazine itself never sends one of its bytes raw: ESC as "\e", every
// other one as "\x" and two hex digits (the C0 bytes, DEL, the C1 controls whether as raw bytes
// or in UTF-8). Everything else, UTF-8 text included, stays as it is.

#include <string>
#include <string_view>

namespace vexlor::app {

[[nodiscard]] std::string Printable(std::string_view text);
// Printable(text) between single quotes.
[[nodiscard]] std::string Quoted(std::string_view text);

}  // namespace vexlor::app

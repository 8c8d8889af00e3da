#pragma once
// Code page 437 as the text screen draws it: every byte is a glyph, the control bytes 0x01-0x1F
// and 0x7F included (the screen shows their pictures; only the console acts on 7, 8, 10 and 13).
// Byte 0x00 shows as a blank and 0xFF as a no-break space.

#include <cstdint>
#include <optional>
#include <string_view>

namespace vexlor {

[[nodiscard]] char32_t Cp437CodePoint(std::uint8_t byte);
// The glyph's UTF-8 encoding (one to three bytes), never containing a control byte.
[[nodiscard]] std::string_view Cp437Utf8(std::uint8_t byte);
// The byte whose glyph is codePoint. U+0020 gives 0x20, not the blank 0x00.
[[nodiscard]] std::optional<std::uint8_t> Cp437ByteFor(char32_t codePoint);

}  // namespace vexlor

#pragma once
// How each character of code page 437 goes out to the terminal: as the UTF-8 of its glyph where
// the locale's codeset is UTF-8; else as a character of the terminal's line-drawing set where the
// glyph is a box or block character (or one of the few symbols) the set has, and otherwise as the
// nearest ASCII character. No character ever goes out as a control byte.

#include <array>
#include <cstdint>
#include <string_view>

#include "frontends/terminal/terminal_profile.h"

namespace vexlor {

struct TerminalGlyph {
  std::array<char, 4> bytes{};
  std::uint8_t size = 0;
  bool lineDrawing = false;  // to be sent with the line-drawing set on
  [[nodiscard]] std::string_view View() const { return {bytes.data(), size}; }
};

using GlyphTable = std::array<TerminalGlyph, 256>;

[[nodiscard]] GlyphTable GlyphsFor(const TerminalAbilities& abilities);

// The ASCII character nearest to the glyph of a code page 437 byte.
[[nodiscard]] char NearestAscii(std::uint8_t character);

}  // namespace vexlor

/*
 * Checks a table that maps the 256 bytes of code page 437 to Unicode and back. Three views have to
 * agree: the code point of a byte, the UTF-8 text sent for it, and the lookup from a code point to
 * its byte. Byte 0 is the odd one out: it shares the space with 0x20, so it cannot survive the
 * round trip.
 */
#include "machine/cp437.h"

#include <set>
#include <string>

#include <gtest/gtest.h>

namespace vexlor {
namespace {

// Decodes one UTF-8 character, or returns U+FFFF when the bytes are not exactly one.
char32_t DecodeOne(std::string_view bytes) {
  if (bytes.empty()) return 0xFFFF;
  const auto lead = static_cast<unsigned char>(bytes[0]);
  const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  if (bytes.size() != length) return 0xFFFF;
  // The lead byte gives its low bits and each continuation byte six more: E2 94 80 starts as 2,
  // becomes 0x94 and ends as 0x2500.
  char32_t value = length == 1   ? lead
                   : length == 2 ? (lead & 0x1F)
                   : length == 3 ? (lead & 0x0F)
                                 : (lead & 0x07);
  for (std::size_t i = 1; i < length; ++i) {
    const auto continuation = static_cast<unsigned char>(bytes[i]);
    if ((continuation & 0xC0) != 0x80) return 0xFFFF;
    value = (value << 6) | (continuation & 0x3F);
  }
  return value;
}

TEST(Cp437, EveryByteHasItsOwnGlyphExceptTheBlankZero) {
  std::set<char32_t> seen;
  for (int byte = 1; byte < 256; ++byte) {
    EXPECT_TRUE(seen.insert(Cp437CodePoint(static_cast<std::uint8_t>(byte))).second) << byte;
  }
  EXPECT_EQ(Cp437CodePoint(0x00), U' ');
  // The no-break space is a different code point from U+0020, so 0xFF does not collide with 0x20
  // in the set.
  EXPECT_EQ(Cp437CodePoint(0xFF), U'\u00A0');
}

TEST(Cp437, Utf8IsTheGlyphAndNeverHoldsAControlByte) {
  for (int byte = 0; byte < 256; ++byte) {
    const std::string_view utf8 = Cp437Utf8(static_cast<std::uint8_t>(byte));
    EXPECT_EQ(DecodeOne(utf8), Cp437CodePoint(static_cast<std::uint8_t>(byte))) << byte;
    // The rule is about the bytes sent: 0x1B has to go out as the arrow's E2 86 90, because a raw
    // 0x1B would start an escape sequence in a terminal.
    for (const char c : utf8) {
      const auto value = static_cast<unsigned char>(c);
      EXPECT_TRUE(value >= 0x20 && value != 0x7F) << "byte " << byte << " sends " << int{value};
    }
  }
}

TEST(Cp437, ReverseLookupFindsEveryGlyph) {
  for (int byte = 1; byte < 256; ++byte) {
    EXPECT_EQ(Cp437ByteFor(Cp437CodePoint(static_cast<std::uint8_t>(byte))), byte) << byte;
  }
  EXPECT_EQ(Cp437ByteFor(U' '), 0x20);
  EXPECT_EQ(Cp437ByteFor(U'\u20AC'), std::nullopt);  // the euro sign came after this code page
  EXPECT_EQ(Cp437ByteFor(U'\u00C0'), std::nullopt);
}

TEST(Cp437, KnownGlyphs) {
  struct Case {
    std::uint8_t byte;
    char32_t codePoint;
  };
  for (const Case& c :
       {Case{0x01, U'\u263A'}, Case{0x1B, U'\u2190'}, Case{0x7F, U'\u2302'}, Case{0x80, U'\u00C7'},
        Case{0x9E, U'\u20A7'}, Case{0xB0, U'\u2591'}, Case{0xC4, U'\u2500'}, Case{0xDA, U'\u250C'},
        Case{0xDB, U'\u2588'}, Case{0xE1, U'\u00DF'}, Case{0xE6, U'\u00B5'}, Case{0xFE, U'\u25A0'},
        Case{'A', U'A'}, Case{'~', U'~'}}) {
    EXPECT_EQ(Cp437CodePoint(c.byte), c.codePoint) << int{c.byte};
  }
}

}  // namespace
}  // namespace vexlor

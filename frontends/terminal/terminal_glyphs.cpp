#include "frontends/terminal/terminal_glyphs.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "machine/cp437.h"

namespace vexlor {
namespace {

// The nearest ASCII of every byte of code page 437, by the look of its glyph: accented letters
// as their letter, lines and corners as - | +, shades and blocks as : % # and the half blocks.
constexpr std::string_view kNearestAscii =
    " oo*****#o#oo***><|!PS_|^v><L-^v"   // 0x00-0x1F
    " !\"#$%&'()*+,-./0123456789:;<=>?"  // 0x20-0x3F
    "@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_"  // 0x40-0x5F
    "`abcdefghijklmnopqrstuvwxyz{|}~^"   // 0x60-0x7F
    "CueaaaaceeeiiiAAEaAooouuyOUcLYPf"   // 0x80-0x9F
    "aiounNao?--24!<>:%#|++++++|+++++"   // 0xA0-0xBF
    "++++-++++++++=+++++++++++++#_[]-"   // 0xC0-0xDF
    "aBGpSsutFOOd8fen=+><()/~o..vn2# ";  // 0xE0-0xFF
static_assert(kNearestAscii.size() == 256);

// Glyphs that a VT100 line-drawing character shows, by the character's name in acsc.
constexpr std::pair<std::uint8_t, char> kLineDrawing[] = {
    {0xC4, 'q'}, {0xCD, 'q'}, {0xB3, 'x'}, {0xBA, 'x'},                            // lines
    {0xDA, 'l'}, {0xC9, 'l'}, {0xD5, 'l'}, {0xD6, 'l'},                            // corners
    {0xBF, 'k'}, {0xBB, 'k'}, {0xB8, 'k'}, {0xB7, 'k'},                            //
    {0xC0, 'm'}, {0xC8, 'm'}, {0xD4, 'm'}, {0xD3, 'm'},                            //
    {0xD9, 'j'}, {0xBC, 'j'}, {0xBE, 'j'}, {0xBD, 'j'},                            //
    {0xC3, 't'}, {0xCC, 't'}, {0xC6, 't'}, {0xC7, 't'},                            // tees
    {0xB4, 'u'}, {0xB9, 'u'}, {0xB5, 'u'}, {0xB6, 'u'},                            //
    {0xC2, 'w'}, {0xCB, 'w'}, {0xD1, 'w'}, {0xD2, 'w'},                            //
    {0xC1, 'v'}, {0xCA, 'v'}, {0xCF, 'v'}, {0xD0, 'v'},                            //
    {0xC5, 'n'}, {0xCE, 'n'}, {0xD8, 'n'}, {0xD7, 'n'},                            // crosses
    {0xDB, '0'}, {0xB0, 'a'}, {0xB1, 'a'}, {0xB2, 'a'},                            // blocks
    {0x04, '`'}, {0xF8, 'f'}, {0xF1, 'g'}, {0xF9, '~'}, {0xFA, '~'}, {0x07, '~'},  // symbols
    {0xF3, 'y'}, {0xF2, 'z'}, {0xE3, '{'}, {0x9C, '}'},                            //
    {0x1A, '+'}, {0x1B, ','}, {0x18, '-'}, {0x19, '.'},                            // arrows
};

TerminalGlyph GlyphOf(std::string_view bytes, bool lineDrawing) {
  TerminalGlyph glyph;
  glyph.size = static_cast<std::uint8_t>(std::min(bytes.size(), glyph.bytes.size()));
  std::memcpy(glyph.bytes.data(), bytes.data(), glyph.size);
  glyph.lineDrawing = lineDrawing;
  return glyph;
}

// The character that draws VT100 line-drawing character name in the terminal's set, or 0.
char LineDrawingCharacter(const TerminalAbilities& abilities, char name) {
  const std::string& pairs = abilities.lineDrawingPairs;
  for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
    const auto shown = static_cast<unsigned char>(pairs[i + 1]);
    if (pairs[i] == name && shown >= 0x20 && shown < 0x7F) return pairs[i + 1];
  }
  return 0;
}

}  // namespace

char NearestAscii(std::uint8_t character) { return kNearestAscii[character]; }

GlyphTable GlyphsFor(const TerminalAbilities& abilities) {
  GlyphTable glyphs{};
  for (int character = 0; character < 256; ++character) {
    const auto byte = static_cast<std::uint8_t>(character);
    if (abilities.utf8) {
      glyphs[byte] = GlyphOf(Cp437Utf8(byte), false);
    } else {
      const char ascii = NearestAscii(byte);
      glyphs[byte] = GlyphOf(std::string_view(&ascii, 1), false);
    }
  }
  if (abilities.utf8 || abilities.lineDrawingOn.empty() || abilities.lineDrawingOff.empty())
    return glyphs;
  for (const auto& [byte, name] : kLineDrawing) {
    const char shown = LineDrawingCharacter(abilities, name);
    if (shown != 0) glyphs[byte] = GlyphOf(std::string_view(&shown, 1), true);
  }
  return glyphs;
}

}  // namespace vexlor

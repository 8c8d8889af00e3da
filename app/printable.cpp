/*
 * Makes text fit to show by scanning it from left to right. An ASCII byte is judged by its value
 * alone, a higher one by the UTF-8 sequence SequenceAt finds there. Backslashes and quotes are
 * copied as they are, so the result is for reading and cannot be reliably turned back.
 */
#include "app/printable.h"

#include <cstdint>

namespace vexlor::app {

namespace {

constexpr char kEscape = '\x1B';

void AppendHex(std::uint8_t byte, std::string& out) {
  constexpr std::string_view kDigits = "0123456789ABCDEF";
  out += "\\x";
  out += kDigits[byte >> 4];
  out += kDigits[byte & 0x0F];
}

bool IsContinuation(std::uint8_t byte) { return (byte & 0xC0) == 0x80; }

// The length of the well-formed UTF-8 sequence of two or more bytes at the start of text, with
// its code point; 0 when there is none.
std::size_t SequenceAt(std::string_view text, char32_t& codePoint) {
  // The text must not be empty. When the result is 0, codePoint may hold a partial value and is
  // not to be used.
  const auto lead = static_cast<std::uint8_t>(text[0]);
  std::size_t length = 0;
  char32_t lowest = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    lowest = 0x80;
    codePoint = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    lowest = 0x800;
    codePoint = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    lowest = 0x10000;
    codePoint = lead & 0x07;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<std::uint8_t>(text[i]);
    if (!IsContinuation(byte)) return 0;
    codePoint = codePoint << 6 | (byte & 0x3F);
  }
  const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
  // The lower bound refuses overlong forms: E0 80 9B decodes to 1B, below 0x800, so an ESC spelled
  // that way is not accepted as a character.
  if (codePoint < lowest || codePoint > 0x10FFFF || surrogate) return 0;
  return length;
}

}  // namespace

std::string Printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const auto byte = static_cast<std::uint8_t>(text[at]);
    if (byte == static_cast<std::uint8_t>(kEscape)) {
      out += "\\e";
      ++at;
    } else if (byte < 0x20 || byte == 0x7F) {
      AppendHex(byte, out);
      ++at;
    } else if (byte < 0x80) {
      out += text[at];
      ++at;
    } else {
      char32_t codePoint = 0;
      const std::size_t length = SequenceAt(text.substr(at), codePoint);
      if (length == 0) {
        // Not UTF-8: a raw C1 control is escaped, any other byte shown as the terminal can.
        if (byte <= 0x9F) {
          AppendHex(byte, out);
        } else {
          out += text[at];
        }
        // Only one byte is passed over, so what follows a broken lead is judged afresh: E2 1B
        // gives the raw E2, then "\e".
        ++at;
      } else if (codePoint <= 0x9F) {
        // A C1 control in UTF-8 is escaped byte by byte: C2 9B becomes "\xC2\x9B".
        for (std::size_t i = 0; i < length; ++i)
          AppendHex(static_cast<std::uint8_t>(text[at + i]), out);
        at += length;
      } else {
        out.append(text.substr(at, length));
        at += length;
      }
    }
  }
  return out;
}

std::string Quoted(std::string_view text) { return "'" + Printable(text) + "'"; }

}  // namespace vexlor::app

#pragma once
// What may reach the terminal: printable bytes and UTF-8, the escape sequences the front end
// sends (CSI ... final byte, OSC ... BEL or ST), and a few bare control bytes that the caller
// names (the frame writer's cursor moves CR, LF and BS; the program's bell). Shared by the fuzz
// targets and the tests that look at the bytes the program writes.

#include <cstdint>
#include <string>
#include <string_view>

namespace vexlor::testing {

// A description of the first byte that breaks the rule, or empty when every byte keeps it.
inline std::string StrayControlByte(std::string_view out, std::string_view allowedBare) {
  const auto at = [&](std::size_t i) { return static_cast<std::uint8_t>(out[i]); };
  const auto stray = [](std::size_t i, std::uint8_t byte, const char* what) {
    return std::string(what) + " (byte " + std::to_string(byte) + " at offset " +
           std::to_string(i) + ")";
  };
  for (std::size_t i = 0; i < out.size(); ++i) {
    const std::uint8_t byte = at(i);
    if (byte >= 0x20 && byte != 0x7F) continue;
    if (byte != 0x1B) {
      if (allowedBare.find(static_cast<char>(byte)) != std::string_view::npos) continue;
      return stray(i, byte, "a raw control byte");
    }
    const std::size_t start = i;
    if (++i >= out.size()) return stray(start, byte, "an escape at the very end");
    if (out[i] == '[') {
      ++i;
      while (i < out.size() && at(i) >= 0x20 && at(i) <= 0x3F) ++i;
      if (i >= out.size() || at(i) < 0x40 || at(i) > 0x7E)
        return stray(start, byte, "an unfinished control sequence");
    } else if (out[i] == ']') {
      ++i;
      while (i < out.size() && out[i] != '\a' &&
             !(out[i] == '\x1b' && i + 1 < out.size() && out[i + 1] == '\\')) {
        if (at(i) < 0x20 || at(i) == 0x7F)
          return stray(i, at(i), "a control byte inside an OSC string");
        ++i;
      }
      if (i >= out.size()) return stray(start, byte, "an unterminated OSC string");
      if (out[i] == '\x1b') ++i;
    } else {
      return stray(start, byte, "an escape that starts no control sequence or OSC string");
    }
  }
  return {};
}

}  // namespace vexlor::testing

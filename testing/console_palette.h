#pragma once
// The Linux console's palette, for tests of what a program sends it: ESC ] P n rrggbb sets entry
// n (0-15, one hex digit, in the console's ANSI order) and ESC ] R puts back the console's
// standard palette. Filter takes those sequences out of the bytes and keeps the palette; the
// rest can go on to a VirtualScreen, which knows no such sequences.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "machine/dac.h"

namespace vexlor::testing {

class ConsolePalette {
 public:
  // The console's own standard palette, entry by entry in ANSI order.
  static constexpr std::array<Rgb, 16> kStandard = {
      Rgb{0x00, 0x00, 0x00}, Rgb{0xaa, 0x00, 0x00}, Rgb{0x00, 0xaa, 0x00}, Rgb{0xaa, 0x55, 0x00},
      Rgb{0x00, 0x00, 0xaa}, Rgb{0xaa, 0x00, 0xaa}, Rgb{0x00, 0xaa, 0xaa}, Rgb{0xaa, 0xaa, 0xaa},
      Rgb{0x55, 0x55, 0x55}, Rgb{0xff, 0x55, 0x55}, Rgb{0x55, 0xff, 0x55}, Rgb{0xff, 0xff, 0x55},
      Rgb{0x55, 0x55, 0xff}, Rgb{0xff, 0x55, 0xff}, Rgb{0x55, 0xff, 0xff}, Rgb{0xff, 0xff, 0xff}};

  // The bytes without the palette sequences, whose effect is kept. A sequence cut off at the end
  // waits for the next piece.
  std::string Filter(std::string_view bytes) {
    std::string rest;
    std::string input = pending_ + std::string(bytes);
    pending_.clear();
    std::size_t i = 0;
    while (i < input.size()) {
      if (input[i] != '\x1b' || i + 1 >= input.size() || input[i + 1] != ']') {
        if (input[i] == '\x1b' && i + 1 >= input.size()) {
          pending_ = input.substr(i);
          break;
        }
        rest += input[i++];
        continue;
      }
      if (i + 2 >= input.size()) {
        pending_ = input.substr(i);
        break;
      }
      if (input[i + 2] == 'R') {
        entries_ = kStandard;
        ++resets_;
        i += 3;
        continue;
      }
      if (input[i + 2] != 'P') {
        rest += input[i++];
        continue;
      }
      if (i + 10 > input.size()) {
        pending_ = input.substr(i);
        break;
      }
      const int entry = HexDigit(input[i + 3]);
      const auto component = [&](std::size_t at) {
        return static_cast<std::uint8_t>(HexDigit(input[at]) * 16 + HexDigit(input[at + 1]));
      };
      if (entry >= 0) {
        entries_[static_cast<std::size_t>(entry)] =
            Rgb{component(i + 4), component(i + 6), component(i + 8)};
      }
      ++sets_;
      i += 10;
    }
    return rest;
  }

  [[nodiscard]] Rgb Entry(int ansiColour) const {
    return entries_[static_cast<std::size_t>(ansiColour & 15)];
  }
  [[nodiscard]] bool IsStandard() const { return entries_ == kStandard; }
  // How many entries were set, and how many times the palette was put back.
  [[nodiscard]] int Sets() const { return sets_; }
  [[nodiscard]] int Resets() const { return resets_; }

 private:
  static int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  std::array<Rgb, 16> entries_ = kStandard;
  std::string pending_;
  int sets_ = 0;
  int resets_ = 0;
};

}  // namespace vexlor::testing

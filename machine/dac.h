#pragma once
// The VGA DAC: 256 entries of 6-bit red, green and blue, reached only through 8-bit port
// accesses, and the way a text attribute's colour becomes a colour on the screen.
//
// Port protocol:
//   0x3C7 out: read index; the next three reads of 0x3C9 give red, green, blue of that entry,
//              after which the read index advances to the next entry.
//   0x3C8 out: write index; the next three writes to 0x3C9 give red, green, blue (low six bits
//              kept); the entry changes with the third, after which the write index advances.
//   0x3C8 in:  the write index.  0x3C7 in: 3 after a read index was set, 0 after a write index.
//   0x3C6 in:  the pixel mask, 0xFF.
// Writing an index restarts the colour step at red.
//
// Colour path of a cell: attribute colour 0-15 -> attribute palette register (0-5 -> 0-5,
// 6 -> 20, 7 -> 7, 8-15 -> 56-63) -> DAC entry -> 8-bit RGB with (v << 2) | (v >> 4).

#include <array>
#include <cstdint>
#include <vector>

namespace vexlor {

inline constexpr std::uint16_t kPortDacReadIndex = 0x3C7;
inline constexpr std::uint16_t kPortDacWriteIndex = 0x3C8;
inline constexpr std::uint16_t kPortDacData = 0x3C9;
inline constexpr std::uint16_t kPortDacPixelMask = 0x3C6;

struct DacColour {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  friend bool operator==(const DacColour&, const DacColour&) = default;
};

struct DacModel {
  std::array<DacColour, 256> entries{};
  std::uint8_t readIndex = 0;
  std::uint8_t writeIndex = 0;
  std::uint8_t readStep = 0;  // 0 red, 1 green, 2 blue
  std::uint8_t writeStep = 0;
  std::array<std::uint8_t, 3> pendingWrite{};
  bool lastIndexWasRead = false;
};

struct PortAccess {
  std::uint16_t port = 0;
  std::uint8_t value = 0;
  bool isWrite = false;
  friend bool operator==(const PortAccess&, const PortAccess&) = default;
};

// The one DAC of the running program.
[[nodiscard]] const DacModel& Dac();
// Entries 0-63 as the VGA text mode sets them, 64-255 black, indices and steps at rest.
void ResetDac();
[[nodiscard]] DacColour StandardTextColour(int entry);
// The DAC as ResetDac leaves it.
[[nodiscard]] DacModel StandardDac();

void PortOut(std::uint16_t port, std::uint8_t value);
std::uint8_t PortIn(std::uint16_t port);

// When set, every port access is appended here (for tests of the access order).
void RecordPortAccesses(std::vector<PortAccess>* log);

[[nodiscard]] constexpr int PaletteRegister(int attributeColour) {
  if (attributeColour == 6) return 20;
  if (attributeColour >= 8) return 56 + (attributeColour - 8);
  return attributeColour;
}

struct Rgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

[[nodiscard]] constexpr std::uint8_t ExpandSixBits(std::uint8_t value) {
  return static_cast<std::uint8_t>((value << 2) | (value >> 4));
}
// The colours on the screen of attribute colours 0-15 for a DAC: what every front end draws
// with, so a fade shows exactly as the DAC holds it.
using ScreenPalette = std::array<Rgb, 16>;
[[nodiscard]] ScreenPalette ScreenColours(const DacModel& model);

}  // namespace vexlor

/*
 * Fades the screen by rewriting DAC entries from a saved copy. SavePalette has to run before the
 * first brightness change, because SetBrightness scales the copy and not what the DAC holds at
 * that moment. Truncation therefore does not build up from step to step, and level 63 gives the
 * saved colours back exactly.
 */
#include "magazine/palette/fades.h"

#include "machine/console.h"
#include "machine/dac.h"

namespace vexlor {
namespace {

SavedPaletteTable savedPalette;

std::uint8_t Scaled(std::uint8_t level, std::uint8_t component) {
  // The product is formed as an int, so 63 * 63 = 3969 does not overflow before the division.
  // Level 32 with component 40 gives 1280 / 63 = 20.
  return static_cast<std::uint8_t>(level * component / kFullBrightness);
}

}  // namespace

// Every entry gets its own index write: the DAC's advance after three data bytes is not relied on.
void ReadDacEntry(std::uint8_t index, std::uint8_t& red, std::uint8_t& green, std::uint8_t& blue) {
  PortOut(kPortDacReadIndex, index);
  red = PortIn(kPortDacData);
  green = PortIn(kPortDacData);
  blue = PortIn(kPortDacData);
}

void WriteDacEntry(std::uint8_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  PortOut(kPortDacWriteIndex, index);
  PortOut(kPortDacData, red);
  PortOut(kPortDacData, green);
  PortOut(kPortDacData, blue);
}

void SavePalette() {
  for (int index = 0; index < kFadedEntries; ++index) {
    DacColour& colour = savedPalette[index];
    ReadDacEntry(static_cast<std::uint8_t>(index), colour.red, colour.green, colour.blue);
  }
}

void SetBrightness(std::uint8_t level) {
  for (int index = 0; index < kFadedEntries; ++index) {
    const DacColour& colour = savedPalette[index];
    WriteDacEntry(static_cast<std::uint8_t>(index), Scaled(level, colour.red),
                  Scaled(level, colour.green), Scaled(level, colour.blue));
  }
}

void FadeToBlack(std::uint8_t pauseMs) {
  std::uint8_t level = kFullBrightness;
  for (;;) {
    SetBrightness(level);
    PauseMs(pauseMs);
    // Testing before the decrement shows level 0 too and keeps the unsigned counter from wrapping
    // to 255.
    if (level == 0) return;
    --level;
  }
}

void FadeFromBlack(std::uint8_t pauseMs) {
  std::uint8_t level = 0;
  for (;;) {
    SetBrightness(level);
    PauseMs(pauseMs);
    if (level == kFullBrightness) return;
    ++level;
  }
}

}  // namespace vexlor

#pragma once
// The saved palette and the fades. The first 64 DAC entries are kept as they stand at full
// brightness; a brightness level from 0 (black) to 63 (the saved colours) writes them back
// scaled by level / 63, and a fade is 64 such steps, each followed by a pause.

#include <array>
#include <cstdint>

#include "machine/dac.h"

namespace vexlor {

inline constexpr int kFadedEntries = 64;
inline constexpr std::uint8_t kFullBrightness = 63;
// Every fade of the program pauses this long after each of its steps.
inline constexpr std::uint8_t kFadePauseMs = 10;
using SavedPaletteTable = std::array<DacColour, kFadedEntries>;

// Reads DAC entries 0 to 63 into the saved palette.
void SavePalette();
// Writes DAC entries 0 to 63 as the saved palette scaled by level / 63, truncated.
void SetBrightness(std::uint8_t level);
// Levels 63 down to 0, each followed by the pause.
void FadeToBlack(std::uint8_t pauseMs);
// Levels 0 up to 63, each followed by the pause.
void FadeFromBlack(std::uint8_t pauseMs);

void ReadDacEntry(std::uint8_t index, std::uint8_t& red, std::uint8_t& green, std::uint8_t& blue);
void WriteDacEntry(std::uint8_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue);

}  // namespace vexlor

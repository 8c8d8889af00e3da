#pragma once
// The colours a terminal can be told, and the nearest of them to a colour of the screen.
//
// Four depths: 24-bit colour; the 256-colour palette, of which only the 6 x 6 x 6 cube and the
// grey ramp (16 to 255) are used, since themes change the first 16; the 16 standard colours,
// as the nearest of the VGA text colours (or, on the Linux console, the console's own palette
// entries set to the screen colours themselves); and none, for a terminal that knows only
// attributes.
//
// The terminal's 16 colours are numbered in the ANSI order (0 black, 1 red, 2 green, 3 yellow,
// 4 blue, 5 magenta, 6 cyan, 7 white, 8-15 their bright forms); the console's colours in the
// VGA order (0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 light grey, ...).

#include <cstdint>

#include "machine/dac.h"

namespace vexlor {

enum class ColourDepth : std::uint8_t { kNone, kPalette16, kPalette256, kTrueColour };

// The index (16 to 255) of the 256-colour palette entry nearest to colour.
[[nodiscard]] std::uint8_t NearestPaletteIndex(Rgb colour);
// The colour of palette entry 16 to 255.
[[nodiscard]] Rgb PaletteIndexColour(int index);

// The console colour (0-15) whose standard text colour is nearest to colour; the lower one on a
// tie.
[[nodiscard]] int NearestStandardColour(Rgb colour);
// The terminal's colour number (ANSI order) for console colour 0-15, and back.
[[nodiscard]] int AnsiColourOf(int consoleColour);
[[nodiscard]] int ConsoleColourOf(int ansiColour);

}  // namespace vexlor

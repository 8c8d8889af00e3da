#include "frontends/terminal/terminal_profile.h"

#include <string_view>

namespace vexlor {
namespace {

constexpr int kDirectColours = 1 << 24;
constexpr int kPaletteColours = 256;

bool SaysDirectColour(std::string_view term, const char* colorTerm, const TerminfoEntry& entry) {
  if (colorTerm != nullptr) {
    const std::string_view value = colorTerm;
    if (value == "truecolor" || value == "24bit") return true;
  }
  return entry.directColour || entry.colours >= kDirectColours || term.ends_with("-direct");
}

}  // namespace

TerminalProfile ProfileOf(const char* term, const char* colorTerm, const TerminfoEntry& entry) {
  TerminalProfile profile;
  const std::string_view name = term != nullptr ? term : "";
  if (name.empty()) {
    profile.refusal =
        "the terminal's type is unknown (TERM is not set); vexlor needs a terminal that can move "
        "its cursor.";
    return profile;
  }
  if (!entry.found) {
    profile.refusal = "the terminal type \"" + std::string(name) +
                      "\" is unknown here (it has no terminfo entry); vexlor needs a terminal "
                      "that can move its cursor.";
    return profile;
  }
  if (!entry.cursorAddressing) {
    profile.refusal = "the terminal type \"" + std::string(name) +
                      "\" cannot move its cursor; vexlor needs a full-screen terminal.";
    return profile;
  }
  profile.erasesInPenColour = entry.backColourErase;
  if (name == "linux") {
    profile.depth = ColourDepth::kConsolePalette;
    profile.asksForSize = false;
  } else if (SaysDirectColour(name, colorTerm, entry)) {
    profile.depth = ColourDepth::kTrueColour;
  } else if (entry.colours >= kPaletteColours) {
    profile.depth = ColourDepth::kPalette256;
  } else {
    profile.depth = ColourDepth::kPalette16;
  }
  return profile;
}

}  // namespace vexlor

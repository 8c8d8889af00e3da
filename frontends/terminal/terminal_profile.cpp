/*
 * Turns the terminal's type, COLORTERM, the terminfo entry and the locale's codeset into either a
 * refusal or a set of abilities. ProfileOf tests the grounds for refusal first and returns at the
 * first that holds, with the abilities still at their defaults, so they mean something only while
 * refusal is empty. The result depends on the arguments alone: no state is kept and the
 * environment is not read.
 */
#include "frontends/terminal/terminal_profile.h"

#include <string_view>

namespace vexlor {
namespace {

constexpr int kDirectColours = 1 << 24;
constexpr int kPaletteColours = 256;

bool SaysDirectColour(std::string_view term, const char* colorTerm, const TerminfoEntry& entry) {
  // A string_view must not be built from a null pointer, so an unset variable is ruled out first.
  if (colorTerm != nullptr) {
    const std::string_view value = colorTerm;
    if (value == "truecolor" || value == "24bit") return true;
  }
  return entry.directColour || entry.colours >= kDirectColours || term.ends_with("-direct");
}

ColourDepth DepthOf(std::string_view term, const char* colorTerm, const TerminfoEntry& entry) {
  // Tested from the richest depth down, so the first that holds decides: 88 colours fall short of
  // 256 and give the 16-colour palette, while -1 (no number in the entry) gives none.
  if (SaysDirectColour(term, colorTerm, entry)) return ColourDepth::kTrueColour;
  if (entry.colours >= kPaletteColours) return ColourDepth::kPalette256;
  if (entry.colours > 0) return ColourDepth::kPalette16;
  return ColourDepth::kNone;
}

// Codesets are named in several spellings: "UTF-8", "utf8".
bool IsUtf8(std::string_view codeset) {
  std::string letters;
  for (const char c : codeset) {
    // Upper-cased by ASCII arithmetic, free of the locale: 'u' (117) becomes 'U' (85), so "utf-8"
    // ends as "UTF8".
    if (c != '-' && c != '_') letters += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  }
  return letters == "UTF8";
}

}  // namespace

TerminalProfile ProfileOf(const char* term, const char* colorTerm, const TerminfoEntry& entry,
                          std::string_view codeset) {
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
  TerminalAbilities& abilities = profile.abilities;
  abilities.erasesInPenColour = entry.backColourErase;
  abilities.utf8 = IsUtf8(codeset);
  abilities.lineDrawingPairs = entry.lineDrawingPairs;
  abilities.lineDrawingOn = entry.lineDrawingOn;
  abilities.lineDrawingOff = entry.lineDrawingOff;
  abilities.lineDrawingSetUp = entry.lineDrawingSetUp;
  // Returns before DepthOf, so a COLORTERM of "truecolor" cannot raise the console above its 16
  // colours. The characters' abilities set above still hold.
  if (name == "linux") {
    abilities.colours = ColourDepth::kPalette16;
    abilities.setsConsolePalette = true;
    abilities.cursorColour = false;
    abilities.asksForSize = false;
    return profile;
  }
  abilities.colours = DepthOf(name, colorTerm, entry);
  // A terminal without colours knows none for its cursor either.
  abilities.cursorColour = abilities.colours != ColourDepth::kNone;
  return profile;
}

}  // namespace vexlor

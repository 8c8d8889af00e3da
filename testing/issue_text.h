#pragma once
// Issue files written as text for the tests: sections, the three screens with lines easy to
// find on screen, runs of byte values.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vexlor::testing {

// The markers of the three screens, which every test issue holds.
inline constexpr std::string_view kIntroMarker = "=Intro=";
inline constexpr std::string_view kMainMarker = "=Main=";
inline constexpr std::string_view kEndscreenMarker = "=Endscreen=";
inline constexpr std::string_view kScreenMarkers[] = {kIntroMarker, kMainMarker, kEndscreenMarker};

inline std::string Section(std::string_view marker, const std::vector<std::string>& lines,
                           bool ended = true) {
  std::string text = std::string(marker) + "\r\n";
  for (const std::string& line : lines) text += line + "\r\n";
  if (ended) text += "=End=\r\n";
  return text;
}

inline std::string Screens() {
  return Section(kIntroMarker, {" @X0E=Intro= screen"}) +
         Section(kMainMarker, {" @X0A=Main= screen"});
}
inline std::string EndScreen() { return Section(kEndscreenMarker, {" @X0B=Endscreen= screen"}); }

// Bytes from first to last, without those that end a line or the file or that the console acts on.
inline std::string PrintableRun(int first, int last) {
  std::string run;
  for (int byte = first; byte <= last; ++byte) {
    if (byte == 7 || byte == 8 || byte == 10 || byte == 13 || byte == 0x1A) continue;
    run += static_cast<char>(byte);
  }
  return run;
}

// The glyphs a terminal shows as blanks.
inline bool IsBlankGlyph(std::uint8_t character) {
  return character == 0x00 || character == ' ' || character == 0xFF;
}

}  // namespace vexlor::testing

#pragma once
// Shared by the benchmarks: the bundled issue, scratch working directories holding an issue,
// issues with one long section, and the colours a DAC snapshot puts on the screen.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "frontends/terminal/frame_writer.h"
#include "frontends/terminal/key_decoder.h"
#include "machine/console.h"
#include "machine/dac.h"
#include "machine/host.h"
#include "testing/temp_folder.h"

namespace vexlor::bench {

// The bundled issue's bytes. Found through VEXLOR_ISSUE when set, else as content/vexlor.dat
// in the working directory or one above it, or beside the source tree the benchmark was built
// from; aborts with a message when there is none.
[[nodiscard]] const std::string& BundledIssue();

// The bundled issue with the section under marker replaced by lines lines, taken in turn from
// that section's own lines so that their lengths and colour codes stay those of real text.
[[nodiscard]] std::string IssueWithLongSection(std::string_view marker, int lines);

// A fresh directory holding vexlor.dat with the given bytes; the working directory while the
// object lives.
class IssueDirectory : public testing::WorkingFolder {
 public:
  explicit IssueDirectory(std::string_view issue) { Write("vexlor.dat", issue); }
};

// The UTF-8 bytes of the glyphs of the cells whose look differs between the two screens: the
// least any writer must send to bring a terminal from the first to the second. A cell's look is
// its glyph and its two colours, where a blank glyph, or one drawn in its own background
// colour, looks like a space on that background.
[[nodiscard]] std::size_t ChangedGlyphBytes(const ConsoleModel& before,
                                            const ScreenPalette& beforePalette,
                                            const ConsoleModel& after,
                                            const ScreenPalette& afterPalette);

// The value that the fraction (0 to 1) of the samples is at most; 0 for none.
[[nodiscard]] double Quantile(std::vector<double> samples, double fraction);

// Hands decoded keys to the keyboard buffer, as the terminal host does.
void DeliverKeys(const std::vector<KeyEvent>& keys);

// Key bytes as an xterm-like terminal sends them.
inline constexpr std::string_view kKeyUp = "\x1b[A";
inline constexpr std::string_view kKeyDown = "\x1b[B";
inline constexpr std::string_view kKeyPageUp = "\x1b[5~";
inline constexpr std::string_view kKeyPageDown = "\x1b[6~";
inline constexpr std::string_view kKeyEnd = "\x1b[F";

}  // namespace vexlor::bench

/*
 * Supplies the benchmarks with the issue they run on and with figures taken from screens and
 * samples. The issue is read from disk once and kept; stretched variants are built from that copy,
 * split into lines and joined again with CR LF. A missing issue or section ends the process with
 * status 2, so callers have no error to handle.
 */
#include "bench/bench_support.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "machine/cp437.h"
#include "machine/keyboard.h"

namespace vexlor::bench {
namespace {

std::string ReadWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::filesystem::path FindBundledIssue() {
  if (const char* named = std::getenv("VEXLOR_ISSUE")) return named;
  std::vector<std::filesystem::path> candidates = {
      std::filesystem::path("content/vexlor.dat"),
      std::filesystem::path("../content/vexlor.dat"),
      // CMake compiles with absolute source paths, so this names the tree we were built from.
      std::filesystem::path(__FILE__).parent_path().parent_path() / "content" / "vexlor.dat",
  };
  for (const auto& candidate : candidates) {
    // With an error code, a path that cannot be examined counts as no file instead of throwing.
    std::error_code error;
    if (std::filesystem::is_regular_file(candidate, error))
      return std::filesystem::absolute(candidate);
  }
  std::fputs("vexlor_bench: no content/vexlor.dat found; set VEXLOR_ISSUE to the issue file\n",
             stderr);
  std::exit(2);
}

// The issue's lines without their CR LF ends.
std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    // A last line without CR LF is kept: "a\r\nb" gives "a" and "b". Text that ends in CR LF gives
    // no empty line after it.
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

bool LooksBlank(std::uint8_t character) {
  return character == 0x00 || character == ' ' || character == 0xFF;
}

struct Look {
  std::uint8_t glyph = ' ';
  Rgb foreground{};
  Rgb background{};
  friend bool operator==(const Look&, const Look&) = default;
};

Look LookOf(const Cell& cell, const ScreenPalette& palette) {
  const Rgb foreground = palette[ForegroundOf(cell.attribute)];
  const Rgb background = palette[BackgroundOf(cell.attribute)];
  // Looks that the eye cannot tell apart must compare equal, so the unseen foreground is dropped
  // here.
  if (LooksBlank(cell.character) || foreground == background) return Look{' ', Rgb{}, background};
  return Look{cell.character, foreground, background};
}

}  // namespace

const std::string& BundledIssue() {
  // Relative candidates are resolved against the working directory at the first call; later calls
  // return the same bytes wherever the process has moved.
  static const std::string issue = ReadWhole(FindBundledIssue());
  return issue;
}

std::string IssueWithLongSection(std::string_view marker, int lines) {
  const std::vector<std::string> issueLines = SplitLines(BundledIssue());
  std::vector<std::string> out;
  std::vector<std::string> section;
  std::size_t i = 0;
  while (i < issueLines.size() && issueLines[i] != marker) out.push_back(issueLines[i++]);
  if (i == issueLines.size()) {
    std::fprintf(stderr, "vexlor_bench: the issue has no section %.*s\n",
                 static_cast<int>(marker.size()), marker.data());
    std::exit(2);
  }
  out.push_back(issueLines[i++]);
  while (i < issueLines.size() && issueLines[i] != "=End=") section.push_back(issueLines[i++]);
  // An empty section repeats one blank line, which also keeps the remainder below from dividing by
  // zero.
  if (section.empty()) section.emplace_back("");
  // Three section lines stretched to five come out as 0, 1, 2, 0, 1. The copying then resumes at
  // the old end marker.
  for (int line = 0; line < lines; ++line)
    out.push_back(section[static_cast<std::size_t>(line) % section.size()]);
  while (i < issueLines.size()) out.push_back(issueLines[i++]);
  std::string text;
  for (const std::string& line : out) {
    text += line;
    text += "\r\n";
  }
  return text;
}

std::size_t ChangedGlyphBytes(const ConsoleModel& before, const ScreenPalette& beforePalette,
                              const ConsoleModel& after, const ScreenPalette& afterPalette) {
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < after.cells.size(); ++i) {
    const Look wanted = LookOf(after.cells[i], afterPalette);
    if (!(LookOf(before.cells[i], beforePalette) == wanted))
      bytes += Cp437Utf8(wanted.glyph).size();
  }
  return bytes;
}

double Quantile(std::vector<double> samples, double fraction) {
  if (samples.empty()) return 0;
  // The nearest rank, halves rounded up: the 0.5 quantile of four samples has rank lround(1.5) =
  // 2, the third smallest.
  const auto rank =
      static_cast<std::size_t>(std::lround(fraction * static_cast<double>(samples.size() - 1)));
  // Puts just this rank in its sorted place; the reordering stays in the by-value copy.
  std::nth_element(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(rank),
                   samples.end());
  return samples[rank];
}

void DeliverKeys(const std::vector<KeyEvent>& keys) {
  for (const KeyEvent& key : keys) DeliverKey(key);
}

}  // namespace vexlor::bench

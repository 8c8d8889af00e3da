// Fuzzes the issue file's line reader together with section extraction: the input is the issue
// file, a few sections of it are shown as screens, and the scratch file each one leaves must be
// exactly the section's lines as the text file rules read them, each ended by CR LF.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "machine/program.h"
#include "magazine/issue/sections.h"
#include "testing/test_support.h"

namespace {

using vexlor::ShortText;

[[noreturn]] void Finding(const char* what) {
  std::fprintf(stderr, "line reader finding: %s\n", what);
  std::abort();
}

// The file's lines under the text file rules, written independently of the reader: a line ends
// at CR (an LF right after it belongs to the line end), 0x1A ends the file anywhere, a line
// keeps its first 255 characters, and a last line without CR still counts.
std::vector<std::string> ReadLines(std::string_view bytes) {
  std::vector<std::string> lines;
  std::size_t position = 0;
  while (position < bytes.size() && bytes[position] != '\x1A') {
    std::string line;
    while (position < bytes.size() && bytes[position] != '\x1A') {
      const char c = bytes[position++];
      if (c == '\r') {
        if (position < bytes.size() && bytes[position] == '\n') ++position;
        break;
      }
      if (line.size() < 255) line += c;
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

std::string ExpectedScratch(const std::vector<std::string>& lines, std::string_view marker) {
  std::string scratch;
  std::size_t index = 0;
  while (index < lines.size() && lines[index] != marker) ++index;
  for (++index; index < lines.size() && lines[index] != "=End="; ++index)
    scratch += lines[index] + "\r\n";
  return scratch;
}

void CheckScratchForm(std::string_view scratch) {
  if (!scratch.empty() && scratch.substr(scratch.size() - 2) != "\r\n")
    Finding("scratch file does not end with CR LF");
  std::size_t lineStart = 0;
  for (std::size_t i = 0; i < scratch.size(); ++i) {
    if (scratch[i] == '\x1A') Finding("0x1A in the scratch file");
    if (scratch[i] != '\r') continue;
    if (i + 1 >= scratch.size() || scratch[i + 1] != '\n')
      Finding("CR without LF in the scratch file");
    if (i - lineStart > 255) Finding("scratch line longer than 255 characters");
    lineStart = i + 2;
  }
}

ShortText currentMarker;
void ShowCurrentMarker() { vexlor::ShowScreenSection(currentMarker); }

struct Workplace {
  Workplace() {
    const char* base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
    std::string pattern = std::string(base) + "/vexlor-fuzz-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr || ::chdir(pattern.c_str()) != 0)
      Finding("no working directory");
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Workplace workplace;
  const std::string_view issue(reinterpret_cast<const char*>(data), size);
  vexlor::testing::WriteFile(vexlor::kIssueFileName, issue);
  const std::vector<std::string> lines = ReadLines(issue);

  // A marker the file lacks, one it may hold, and the last marker-like line it does hold.
  std::vector<std::string> markers = {"=Absent=", "=Intro="};
  for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
    if (line->size() > 1 && line->front() == '=') {
      markers.push_back(*line);
      break;
    }
  }
  for (const std::string& marker : markers) {
    currentMarker = marker;
    vexlor::testing::QuietHost host;
    const vexlor::ProgramExit outcome = vexlor::RunProgram(host, ShowCurrentMarker);
    if (outcome.status != 0) Finding(outcome.report.c_str());
    const std::string scratch = vexlor::testing::ReadFile(vexlor::kScratchFileName);
    CheckScratchForm(scratch);
    if (scratch != ExpectedScratch(lines, currentMarker.View()))
      Finding("scratch file is not the section's lines");
  }
  return 0;
}

#pragma once
// Shared by the tests: a scratch working directory, issue files written from text, and ways to
// read the console model back as text and colours.

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "machine/console.h"
#include "machine/host.h"
#include "testing/temp_folder.h"

namespace vexlor::testing {

// A shell command's end and everything it printed.
struct Ran {
  int status = -1;
  std::string output{};  // standard output and standard error together
};

inline Ran RunCommand(const std::string& command) {
  Ran ran;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return ran;
  std::array<char, 4096> buffer{};
  while (const std::size_t count = fread(buffer.data(), 1, buffer.size(), pipe)) {
    ran.output.append(buffer.data(), count);
  }
  const int status = pclose(pipe);
  ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return ran;
}

inline void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Lines joined with CR LF, each line ended.
inline std::string DosLines(std::initializer_list<std::string_view> lines) {
  std::string text;
  for (const std::string_view line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

// The characters of columns first to last of a row.
inline std::string RowText(const ConsoleModel& console, int row, int first = 1,
                           int last = kScreenColumns) {
  std::string text;
  for (int column = first; column <= last; ++column)
    text += static_cast<char>(console.At(column, row).character);
  return text;
}

// A host that only answers the platform's questions, for tests that call the console directly.
class QuietHost : public Host {
 public:
  void WaitForInput() override {}
  void Pause(unsigned pauseMs) override { pausedMs += pauseMs; }
  void Beep() override { ++beeps; }
  std::uint32_t TimeOfDayMs() override { return 0; }
  unsigned pausedMs = 0;
  int beeps = 0;
};

}  // namespace vexlor::testing

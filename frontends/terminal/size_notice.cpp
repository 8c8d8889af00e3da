/*
 * Builds the message for a terminal too small for the screen and appends it, with its control
 * sequences, to the caller's string; nothing is written to the terminal here. The sizes go into
 * one sentence, WrapWords() breaks it into lines, and each line gets its own cursor move, so no
 * newline is sent.
 */
#include "frontends/terminal/size_notice.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "frontends/terminal/terminal_sequences.h"
#include "machine/console.h"

namespace vexlor {
namespace {

// Breaks text into lines of at most width characters, at spaces where it can.
std::vector<std::string> WrapWords(std::string_view text, std::size_t width) {
  // The width must be at least 1: at 0 a word would never shrink and the loop would not end. Runs
  // of spaces yield empty words, which are dropped.
  std::vector<std::string> lines;
  std::string line;
  std::size_t position = 0;
  while (position < text.size()) {
    const std::size_t wordEnd = std::min(text.find(' ', position), text.size());
    std::string_view word = text.substr(position, wordEnd - position);
    position = wordEnd + 1;
    while (!word.empty()) {
      const std::size_t needed = line.empty() ? word.size() : line.size() + 1 + word.size();
      if (needed <= width) {
        if (!line.empty()) line += ' ';
        line += word;
        word = {};
      } else if (line.empty()) {
        // A word wider than a whole line is cut: at width 4, "terminal" gives "term" and then
        // "inal".
        line = word.substr(0, width);
        word.remove_prefix(width);
        lines.push_back(std::move(line));
        line.clear();
      } else {
        lines.push_back(std::move(line));
        line.clear();
      }
    }
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

}  // namespace

void AppendSizeNotice(int rows, int columns, std::string& out) {
  const std::string text = "vexlor needs a terminal of at least " + std::to_string(kScreenColumns) +
                           " x " + std::to_string(kScreenRows - 1) + "; this one is " +
                           std::to_string(columns) + " x " + std::to_string(rows) +
                           ". Please enlarge it.";
  // Leaves a column free on each side where there is room; the floor of 1 is what WrapWords()
  // needs when columns is 2 or less.
  const int width = std::max(1, columns - 2);
  std::vector<std::string> lines = WrapWords(text, static_cast<std::size_t>(width));
  if (static_cast<int>(lines.size()) > rows)
    lines.resize(static_cast<std::size_t>(std::max(0, rows)));

  out += sequences::kResetAttributes;
  out += sequences::kHideCursor;
  out += sequences::kEraseAll;
  const int top = std::max(0, (rows - static_cast<int>(lines.size())) / 2);
  for (std::size_t line = 0; line < lines.size(); ++line) {
    const int left = std::max(0, (columns - static_cast<int>(lines[line].size())) / 2);
    out += sequences::CursorTo(top + static_cast<int>(line), left);
    out += lines[line];
  }
}

}  // namespace vexlor

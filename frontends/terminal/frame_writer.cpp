#include "frontends/terminal/frame_writer.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "machine/cp437.h"

namespace vexlor {
namespace {

constexpr std::array<int, 6> kCubeLevels = {0, 95, 135, 175, 215, 255};
constexpr int kFirstCubeIndex = 16;
constexpr int kFirstGreyIndex = 232;
constexpr int kGreySteps = 24;
// A cursor move forward takes three or four bytes.
constexpr std::size_t kLongestRewrittenGapBytes = 4;
// Line feeds are the shortest way down a few rows; further down a counted move is shorter.
constexpr int kMostLineFeeds = 3;
constexpr int kMostBackspaces = 3;

constexpr std::string_view kCsi = "\x1b[";

void AppendNumber(int value, std::string& out) {
  char digits[12];
  const auto result = std::to_chars(std::begin(digits), std::end(digits), value);
  out.append(digits, result.ptr);
}

// A control sequence with one count, which is left out when it is 1, as terminals assume.
void AppendCounted(int count, char final, std::string& out) {
  out += kCsi;
  if (count != 1) AppendNumber(count, out);
  out += final;
}

int GreyLevel(int step) { return 8 + 10 * step; }

int SquaredDistance(Rgb a, Rgb b) {
  const int red = a.red - b.red;
  const int green = a.green - b.green;
  const int blue = a.blue - b.blue;
  return red * red + green * green + blue * blue;
}

int NearestCubeStep(int value) {
  int best = 0;
  for (int step = 1; step < static_cast<int>(kCubeLevels.size()); ++step) {
    if (std::abs(kCubeLevels[step] - value) < std::abs(kCubeLevels[best] - value)) best = step;
  }
  return best;
}

bool IsBlankGlyph(std::uint8_t character) {
  return character == 0x00 || character == ' ' || character == 0xFF;
}

void AppendHexByte(std::uint8_t value, std::string& out) {
  constexpr std::string_view kDigits = "0123456789abcdef";
  out += kDigits[value >> 4];
  out += kDigits[value & 0x0F];
}

// Breaks text into lines of at most width characters, at spaces where it can.
std::vector<std::string> WrapWords(std::string_view text, std::size_t width) {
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

ColourDepth ColourDepthFor(const char* colorTerm) {
  if (colorTerm == nullptr) return ColourDepth::kPalette256;
  const std::string_view value = colorTerm;
  return value == "truecolor" || value == "24bit" ? ColourDepth::kTrueColour
                                                  : ColourDepth::kPalette256;
}

Rgb PaletteIndexColour(int index) {
  if (index >= kFirstGreyIndex) {
    const auto level = static_cast<std::uint8_t>(GreyLevel(index - kFirstGreyIndex));
    return Rgb{level, level, level};
  }
  const int cube = std::max(index, kFirstCubeIndex) - kFirstCubeIndex;
  return Rgb{static_cast<std::uint8_t>(kCubeLevels[cube / 36]),
             static_cast<std::uint8_t>(kCubeLevels[cube / 6 % 6]),
             static_cast<std::uint8_t>(kCubeLevels[cube % 6])};
}

std::uint8_t NearestPaletteIndex(Rgb colour) {
  const int cubeIndex = kFirstCubeIndex + 36 * NearestCubeStep(colour.red) +
                        6 * NearestCubeStep(colour.green) + NearestCubeStep(colour.blue);
  int best = cubeIndex;
  int bestDistance = SquaredDistance(colour, PaletteIndexColour(cubeIndex));
  for (int step = 0; step < kGreySteps; ++step) {
    const int distance = SquaredDistance(colour, PaletteIndexColour(kFirstGreyIndex + step));
    if (distance < bestDistance) {
      best = kFirstGreyIndex + step;
      bestDistance = distance;
    }
  }
  return static_cast<std::uint8_t>(best);
}

void FrameWriter::SetTerminalSize(TerminalSize size) {
  if (size == size_) return;
  size_ = size;
  Invalidate();
}

bool FrameWriter::ScreenFits() const {
  return size_.rows >= kScreenRows && size_.columns >= kScreenColumns;
}
int FrameWriter::OriginRow() const { return std::max(0, (size_.rows - kScreenRows) / 2); }
int FrameWriter::OriginColumn() const { return std::max(0, (size_.columns - kScreenColumns) / 2); }

void FrameWriter::Invalidate() {
  shownValid_ = false;
  terminal_ = TerminalState{};
  cursorVisibility_ = CursorVisibility::kUnknown;
  cursorColour_ = kUnknownColour;
}

FrameWriter::ColourCode FrameWriter::CodeOf(Rgb colour) const {
  if (depth_ == ColourDepth::kPalette256) return NearestPaletteIndex(colour);
  return (ColourCode{colour.red} << 16) | (ColourCode{colour.green} << 8) | colour.blue;
}

Rgb FrameWriter::ColourOfCode(ColourCode code) const {
  if (depth_ == ColourDepth::kPalette256) return PaletteIndexColour(static_cast<int>(code));
  return Rgb{static_cast<std::uint8_t>(code >> 16), static_cast<std::uint8_t>(code >> 8),
             static_cast<std::uint8_t>(code)};
}

std::string FrameWriter::MoveSequence(const TerminalState& state, int row, int column) {
  std::string best;
  if (state.cursorKnown && !state.pendingWrap && row == state.cursorRow &&
      column == state.cursorColumn)
    return best;
  best += kCsi;
  if (row != 0 || column != 0) AppendNumber(row + 1, best);
  if (column != 0) {
    best += ';';
    AppendNumber(column + 1, best);
  }
  best += 'H';
  if (!state.cursorKnown) return best;

  // The horizontal part comes first: it is what leaves a pending wrap.
  std::string horizontal = "\r";
  if (column != 0) AppendCounted(column, 'C', horizontal);
  std::string absoluteColumn;
  AppendCounted(column + 1, 'G', absoluteColumn);
  if (absoluteColumn.size() < horizontal.size()) horizontal = absoluteColumn;
  if (!state.pendingWrap) {
    const int columns = column - state.cursorColumn;
    std::string relative;
    if (columns > 0) {
      AppendCounted(columns, 'C', relative);
    } else if (columns < 0 && -columns <= kMostBackspaces) {
      relative.assign(static_cast<std::size_t>(-columns), '\b');
    } else if (columns < 0) {
      AppendCounted(-columns, 'D', relative);
    }
    if (relative.size() <= horizontal.size()) horizontal = relative;
  }
  const int rows = row - state.cursorRow;
  std::string vertical;
  if (rows > 0 && rows <= kMostLineFeeds) {
    vertical.assign(static_cast<std::size_t>(rows), '\n');
  } else if (rows > 0) {
    AppendCounted(rows, 'B', vertical);
  } else if (rows < 0) {
    AppendCounted(-rows, 'A', vertical);
  }
  if (horizontal.size() + vertical.size() < best.size()) best = horizontal + vertical;
  return best;
}

void FrameWriter::AppendMove(TerminalState& state, int row, int column, std::string& out) {
  out += MoveSequence(state, row, column);
  state.cursorKnown = true;
  state.pendingWrap = false;
  state.cursorRow = row;
  state.cursorColumn = column;
}

void FrameWriter::AppendColourParameters(bool foreground, ColourCode code, std::string& out) const {
  out += foreground ? "38" : "48";
  if (depth_ == ColourDepth::kPalette256) {
    out += ";5;";
    AppendNumber(static_cast<int>(code), out);
    return;
  }
  out += ";2";
  const Rgb colour = ColourOfCode(code);
  for (const std::uint8_t component : {colour.red, colour.green, colour.blue}) {
    out += ';';
    AppendNumber(component, out);
  }
}

void FrameWriter::AppendColours(TerminalState& state, ColourCode foreground, ColourCode background,
                                std::string& out) const {
  const bool setForeground = foreground != kAnyColour && foreground != state.penForeground;
  const bool setBackground = background != state.penBackground;
  if (!setForeground && !setBackground) return;
  out += kCsi;
  if (setForeground) AppendColourParameters(true, foreground, out);
  if (setForeground && setBackground) out += ';';
  if (setBackground) AppendColourParameters(false, background, out);
  out += 'm';
  if (setForeground) state.penForeground = foreground;
  if (setBackground) state.penBackground = background;
}

void FrameWriter::AppendRun(TerminalState& state, const Run& run, std::string& out) const {
  AppendMove(state, OriginRow() + run.row, OriginColumn() + run.first, out);
  AppendColours(state, run.foreground, run.background, out);
  for (int column = run.first; column < run.end; ++column) {
    out += Cp437Utf8(wanted_[static_cast<std::size_t>(run.row) * kScreenColumns + column].glyph);
  }
  state.cursorColumn += run.end - run.first;
  if (state.cursorColumn >= size_.columns) {
    state.cursorColumn = size_.columns - 1;
    state.pendingWrap = true;
  }
}

std::vector<FrameWriter::Run> FrameWriter::RunsToWrite(bool full) const {
  const auto fits = [](const Run& run, const ShownCell& cell) {
    return cell.background == run.background &&
           (cell.foreground == kAnyColour || run.foreground == kAnyColour ||
            cell.foreground == run.foreground);
  };
  std::vector<Run> runs;
  for (int row = 0; row < kScreenRows; ++row) {
    bool open = false;
    for (int column = 0; column < kScreenColumns; ++column) {
      const std::size_t index = static_cast<std::size_t>(row) * kScreenColumns + column;
      const ShownCell& cell = wanted_[index];
      if (!full && shown_[index] == cell) continue;
      if (open) {
        // Unchanged cells between two changes are written again when that is cheaper than a
        // cursor move over them and needs no other colours.
        Run joined = runs.back();
        std::size_t gapBytes = 0;
        bool joinable = true;
        for (int added = joined.end; added <= column && joinable; ++added) {
          const ShownCell& next = wanted_[static_cast<std::size_t>(row) * kScreenColumns + added];
          joinable = fits(joined, next);
          if (joined.foreground == kAnyColour) joined.foreground = next.foreground;
          if (added < column) gapBytes += Cp437Utf8(next.glyph).size();
        }
        if (joinable && gapBytes <= kLongestRewrittenGapBytes) {
          joined.end = column + 1;
          runs.back() = joined;
          continue;
        }
      }
      runs.push_back(Run{row, column, column + 1, cell.foreground, cell.background});
      open = true;
    }
  }
  return runs;
}

std::string FrameWriter::InScreenOrder(const std::vector<Run>& runs, TerminalState& state) const {
  std::string out;
  for (const Run& run : runs) AppendRun(state, run, out);
  return out;
}

std::string FrameWriter::ByColour(const std::vector<Run>& runs, TerminalState& state) const {
  std::string out;
  std::vector<bool> written(runs.size(), false);
  std::size_t left = runs.size();
  std::size_t firstUnwritten = 0;
  while (left > 0) {
    while (written[firstUnwritten]) ++firstUnwritten;
    // Next come the colours that need no change of pen, else those of the first run left.
    std::size_t lead = firstUnwritten;
    for (std::size_t i = firstUnwritten; i < runs.size(); ++i) {
      if (!written[i] && runs[i].background == state.penBackground &&
          (runs[i].foreground == kAnyColour || runs[i].foreground == state.penForeground)) {
        lead = i;
        break;
      }
    }
    const ColourCode foreground = runs[lead].foreground;
    const ColourCode background = runs[lead].background;
    for (std::size_t i = lead; i < runs.size(); ++i) {
      if (written[i] || runs[i].foreground != foreground || runs[i].background != background)
        continue;
      AppendRun(state, runs[i], out);
      written[i] = true;
      --left;
    }
  }
  return out;
}

void FrameWriter::AppendFrame(const ConsoleModel& console, const ScreenPalette& palette,
                              std::string& out) {
  std::array<ColourCode, 16> codes{};
  for (int colour = 0; colour < 16; ++colour) codes[colour] = CodeOf(palette[colour]);
  for (std::size_t i = 0; i < wanted_.size(); ++i) {
    const Cell& cell = console.cells[i];
    const ColourCode foreground = codes[ForegroundOf(cell.attribute)];
    const ColourCode background = codes[BackgroundOf(cell.attribute)];
    wanted_[i] = IsBlankGlyph(cell.character) || foreground == background
                     ? ShownCell{' ', kAnyColour, background}
                     : ShownCell{cell.character, foreground, background};
  }

  const int cursorColumn = std::clamp(console.cursorColumn, 1, kScreenColumns);
  const int cursorRow = std::clamp(console.cursorRow, 1, kScreenRows);
  const Cell& cursorCell = console.At(cursorColumn, cursorRow);
  const ColourCode cursorColour = codes[ForegroundOf(cursorCell.attribute)];
  const bool cursorShown = cursorColour != codes[BackgroundOf(cursorCell.attribute)];

  const bool full = !shownValid_;
  if (full) {
    out += "\x1b[0m\x1b[2J";
    terminal_.penForeground = kUnknownColour;
    terminal_.penBackground = kUnknownColour;
  }
  if (!cursorShown && cursorVisibility_ != CursorVisibility::kHidden) {
    out += "\x1b[?25l";
    cursorVisibility_ = CursorVisibility::kHidden;
  }

  const std::vector<Run> runs = RunsToWrite(full);
  TerminalState inScreenOrder = terminal_;
  TerminalState byColour = terminal_;
  const std::string screenOrderBytes = InScreenOrder(runs, inScreenOrder);
  const std::string byColourBytes = ByColour(runs, byColour);
  if (byColourBytes.size() < screenOrderBytes.size()) {
    out += byColourBytes;
    terminal_ = byColour;
  } else {
    out += screenOrderBytes;
    terminal_ = inScreenOrder;
  }
  shown_ = wanted_;
  shownValid_ = true;

  if (cursorShown) {
    AppendMove(terminal_, OriginRow() + cursorRow - 1, OriginColumn() + cursorColumn - 1, out);
    if (cursorColour_ != cursorColour) {
      const Rgb colour = ColourOfCode(cursorColour);
      out += "\x1b]12;#";
      for (const std::uint8_t component : {colour.red, colour.green, colour.blue})
        AppendHexByte(component, out);
      out += '\a';
      cursorColour_ = cursorColour;
    }
    if (cursorVisibility_ != CursorVisibility::kShown) {
      out += "\x1b[?25h";
      cursorVisibility_ = CursorVisibility::kShown;
    }
  }
}

void FrameWriter::AppendSizeNotice(std::string& out) {
  std::string text = "vexlor needs a terminal of at least ";
  AppendNumber(kScreenColumns, text);
  text += " x ";
  AppendNumber(kScreenRows, text);
  text += "; this one is ";
  AppendNumber(size_.columns, text);
  text += " x ";
  AppendNumber(size_.rows, text);
  text += ". Please enlarge it.";

  const int width = std::max(1, size_.columns - 2);
  std::vector<std::string> lines = WrapWords(text, static_cast<std::size_t>(width));
  if (static_cast<int>(lines.size()) > size_.rows)
    lines.resize(static_cast<std::size_t>(std::max(0, size_.rows)));

  Invalidate();
  out += "\x1b[0m\x1b[?25l\x1b[2J";
  const int top = std::max(0, (size_.rows - static_cast<int>(lines.size())) / 2);
  for (std::size_t line = 0; line < lines.size(); ++line) {
    const int left = std::max(0, (size_.columns - static_cast<int>(lines[line].size())) / 2);
    out += kCsi;
    AppendNumber(top + static_cast<int>(line) + 1, out);
    out += ';';
    AppendNumber(left + 1, out);
    out += 'H';
    out += lines[line];
  }
  cursorVisibility_ = CursorVisibility::kHidden;
}

}  // namespace vexlor

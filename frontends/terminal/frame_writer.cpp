/*
 * Turns a screen of character cells into the terminal bytes that change the last screen shown into
 * it. AppendFrame maps the palette to colour codes, has TakeLook reduce the cells to what can be
 * seen, and gathers the cells that differ into runs. It writes the runs in two orders, each on its
 * own copy of the terminal state, and keeps the shorter. terminal_ mirrors the cursor, pen and
 * character set as the bytes so far leave them, so those bytes must reach the terminal complete
 * and in order; after Invalidate the next frame is drawn in full.
 */
#include "frontends/terminal/frame_writer.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "frontends/terminal/size_notice.h"
#include "frontends/terminal/terminal_sequences.h"
#include "machine/cp437.h"

namespace vexlor {
namespace {

// A cursor move forward takes three or four bytes.
constexpr std::size_t kLongestRewrittenGapBytes = 4;
// Line feeds are the shortest way down a few rows; further down a counted move is shorter.
constexpr int kMostLineFeeds = 3;
// Three backspaces beat the four bytes of a counted move left; from four on they save nothing.
constexpr int kMostBackspaces = 3;

using sequences::kCsi;

// Twelve characters hold any 32-bit int with its sign, so the conversion cannot run out of room.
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

// Codes 0, 32 and 255 all draw an empty cell in code page 437, so their foreground colour cannot
// be seen.
bool IsBlankGlyph(std::uint8_t character) {
  return character == 0x00 || character == ' ' || character == 0xFF;
}

// Writes two digits even for small values, as the fixed-width colour fields need: 10 gives 0a.
void AppendHexByte(std::uint8_t value, std::string& out) {
  constexpr std::string_view kDigits = "0123456789abcdef";
  out += kDigits[value >> 4];
  out += kDigits[value & 0x0F];
}

const ScreenPalette& StandardColours() {
  static const ScreenPalette colours = ScreenColours(StandardDac());
  return colours;
}

constexpr Rgb kBlack{0, 0, 0};

// The mark of the row a view of 24 rows leaves out: an arrow towards it, black on light grey.
constexpr std::uint8_t kArrowUpGlyph = 0x1E;
constexpr std::uint8_t kArrowDownGlyph = 0x1F;
constexpr int kMarkForeground = 0;
constexpr int kMarkBackground = 7;

}  // namespace

// Clamping comes before the comparison, so two oversized reports that clamp alike count as no
// change. A real change needs a full redraw, because the origin and the visible rows depend on the
// size.
void FrameWriter::SetTerminalSize(TerminalSize size) {
  size.rows = std::clamp(size.rows, 1, kLargestTerminal.rows);
  size.columns = std::clamp(size.columns, 1, kLargestTerminal.columns);
  if (size == size_) return;
  size_ = size;
  Invalidate();
}

// One row too few is accepted, since TakeLook chooses which edge row to leave out; columns have no
// such allowance.
bool FrameWriter::ScreenFits() const {
  return size_.rows >= kScreenRows - 1 && size_.columns >= kScreenColumns;
}
int FrameWriter::ViewRows() const { return std::min(size_.rows, kScreenRows); }
// Screen rows count from 1, so 0 means that no row is hidden. A short view that starts at the
// first row hides the last one, and the other way round.
int FrameWriter::HiddenRow() const {
  if (ViewRows() >= kScreenRows) return 0;
  return firstViewRow_ == 0 ? kScreenRows : 1;
}
// Centres the screen and puts an odd spare row below it: 30 terminal rows around 25 leave 2 above
// and 3 below.
int FrameWriter::OriginRow() const { return std::max(0, (size_.rows - kScreenRows) / 2); }
int FrameWriter::OriginColumn() const { return std::max(0, (size_.columns - kScreenColumns) / 2); }
// Turns a screen row counted from 1 into a terminal row counted from 0, or -1 when the view leaves
// it out. On 24 terminal rows with the top row hidden, screen row 2 gives 0 and row 1 gives -1.
int FrameWriter::TerminalRowOf(int screenRow) const {
  const int first = HiddenRow() == 1 ? 1 : 0;
  const int viewRow = screenRow - 1 - first;
  if (viewRow < 0 || viewRow >= ViewRows()) return -1;
  return OriginRow() + viewRow;
}

// Also makes the next frame send any console palette and the cursor's state again. The last look
// is kept, because it describes the program's screen and not the terminal, and still helps to
// choose the edge row to show.
void FrameWriter::Invalidate() {
  shownValid_ = false;
  terminal_ = TerminalState{};
  cursorVisibility_ = CursorVisibility::kUnknown;
  cursorColour_ = kUnknownColour;
  consolePaletteKnown_ = false;
}

// With a console palette the code does not depend on the palette argument, so a fade there sends
// new palette entries and rewrites no cells.
FrameWriter::ColourCode FrameWriter::CodeOf(int attributeColour,
                                            const ScreenPalette& palette) const {
  // The console's palette follows the screen's colours, so a cell keeps its colour number.
  if (abilities_.setsConsolePalette) return static_cast<ColourCode>(AnsiColourOf(attributeColour));
  return CodeOfRgb(palette[static_cast<std::size_t>(attributeColour)]);
}

// What a code means depends on the colour depth: a palette index for 256 colours, an ANSI number
// from 0 to 15 for 16, otherwise packed red, green and blue. Colours that round to the same code
// compare equal, so a change between them rewrites nothing.
FrameWriter::ColourCode FrameWriter::CodeOfRgb(Rgb colour) const {
  switch (abilities_.colours) {
    case ColourDepth::kPalette256:
      return NearestPaletteIndex(colour);
    case ColourDepth::kPalette16:
      return static_cast<ColourCode>(AnsiColourOf(NearestStandardColour(colour)));
    case ColourDepth::kTrueColour:
    case ColourDepth::kNone:
      break;
  }
  // Serves terminals without colour too, where AppendColours only asks whether the background is
  // black, which packs to 0.
  return (ColourCode{colour.red} << 16) | (ColourCode{colour.green} << 8) | colour.blue;
}

Rgb FrameWriter::ColourOfCode(ColourCode code) const {
  if (abilities_.colours == ColourDepth::kPalette256)
    return PaletteIndexColour(static_cast<int>(code));
  if (SixteenColours()) return StandardColours()[ConsoleColourOf(static_cast<int>(code))];
  // Each cast keeps the low eight bits, so 0x112233 comes apart into 0x11, 0x22 and 0x33.
  return Rgb{static_cast<std::uint8_t>(code >> 16), static_cast<std::uint8_t>(code >> 8),
             static_cast<std::uint8_t>(code)};
}

// Builds the absolute move first, the only one that works from an unknown position, and replaces
// it only with a strictly shorter relative one. The result is empty when the cursor is already in
// place. From row 4, column 10 to row 5, column 0, the absolute form takes four bytes, a carriage
// return and line feed two.
std::string FrameWriter::MoveSequence(const TerminalState& state, int row, int column) {
  std::string best;
  if (state.cursorKnown && !state.pendingWrap && row == state.cursorRow &&
      column == state.cursorColumn)
    return best;
  best += kCsi;
  // Terminals count from 1 and assume 1 for what is left out, so the top left corner needs no
  // numbers. The row must still be written when a column follows it.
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
  // With a wrap pending, a relative move within the same column would come out empty and leave the
  // wrap in place, so only the two forms above compete.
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
  // Line feeds are taken as purely downward moves after the column is set, so the terminal must
  // not add a carriage return to them.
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

// Leaves the position known and no wrap pending, which AppendRun and AppendBlanks rely on when
// they advance the column themselves.
void FrameWriter::AppendMove(TerminalState& state, int row, int column, std::string& out) {
  out += MoveSequence(state, row, column);
  state.cursorKnown = true;
  state.pendingWrap = false;
  state.cursorRow = row;
  state.cursorColumn = column;
}

// Switches only on a difference, so neighbouring glyphs of the same kind share one switch.
void FrameWriter::AppendLineDrawing(TerminalState& state, bool on, std::string& out) const {
  if (state.lineDrawing == on) return;
  out += on ? abilities_.lineDrawingOn : abilities_.lineDrawingOff;
  state.lineDrawing = on;
}

void FrameWriter::AppendColourParameters(bool foreground, ColourCode code, std::string& out) const {
  if (SixteenColours()) {
    // 30-37 and 40-47, and the bright forms 90-97 and 100-107.
    const int number = static_cast<int>(code);
    // Code 3 gives 33 or 43; code 11 gives 30 + 60 + 3 = 93, or 103 as a background.
    AppendNumber((foreground ? 30 : 40) + (number < 8 ? number : 60 + number - 8), out);
    return;
  }
  out += foreground ? "38" : "48";
  if (abilities_.colours == ColourDepth::kPalette256) {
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

// Sends only what differs from the pen, as one sequence, and records it in the state. A foreground
// of kAnyColour belongs to blanks and leaves the pen's foreground as it is.
void FrameWriter::AppendColours(TerminalState& state, ColourCode foreground, ColourCode background,
                                std::string& out) const {
  if (abilities_.colours == ColourDepth::kNone) {
    // Attributes only: reverse video where the background is not black.
    const ColourCode reverse = background != 0 ? 1 : 0;
    // In this mode penBackground holds whether reverse video is on, 0 or 1, and not a colour code.
    if (state.penBackground == reverse) return;
    out += reverse != 0 ? sequences::kReverse : sequences::kResetAttributes;
    state.penBackground = reverse;
    return;
  }
  const bool setForeground = foreground != kAnyColour && foreground != state.penForeground;
  const bool setBackground = background != state.penBackground;
  if (!setForeground && !setBackground) return;
  out += kCsi;
  // The Linux console shows 90-97 as bold, which a later 30-37 keeps.
  if (setForeground && SixteenColours() && foreground < 8 && state.penForeground >= 8 &&
      state.penForeground < 16) {
    // 22 ends bold ahead of the new colour: going from code 10 to code 2 sends 22;32.
    out += "22;";
  }
  if (setForeground) AppendColourParameters(true, foreground, out);
  if (setForeground && setBackground) out += ';';
  if (setBackground) AppendColourParameters(false, background, out);
  out += 'm';
  if (setForeground) state.penForeground = foreground;
  if (setBackground) state.penBackground = background;
}

// The run's row and columns count within the view, and the origin shifts them to the terminal. The
// glyphs come from wanted_, so TakeLook must have filled it for this frame.
void FrameWriter::AppendRun(TerminalState& state, const Run& run, std::string& out) const {
  AppendMove(state, OriginRow() + run.row, OriginColumn() + run.first, out);
  AppendColours(state, run.foreground, run.background, out);
  for (int column = run.first; column < run.end; ++column) {
    const TerminalGlyph& glyph =
        glyphs_[wanted_[static_cast<std::size_t>(run.row) * kScreenColumns + column].glyph];
    AppendLineDrawing(state, glyph.lineDrawing, out);
    out += glyph.View();
  }
  state.cursorColumn += run.end - run.first;
  // A glyph in the last column leaves the cursor on that column until the next glyph wraps it: on
  // 80 columns a count of 80 becomes column 79 with a wrap pending.
  if (state.cursorColumn >= size_.columns) {
    state.cursorColumn = size_.columns - 1;
    state.pendingWrap = true;
  }
}

// The spaces take the pen's colours, so the caller sets the background first. The end column is
// exclusive, and an empty span sends nothing, not even a move.
void FrameWriter::AppendBlanks(TerminalState& state, int row, int first, int end,
                               std::string& out) const {
  if (first >= end) return;
  AppendMove(state, row, first, out);
  AppendLineDrawing(state, false, out);
  out.append(static_cast<std::size_t>(end - first), ' ');
  state.cursorColumn = end;
  if (state.cursorColumn >= size_.columns) {
    state.cursorColumn = size_.columns - 1;
    state.pendingWrap = true;
  }
}

// Covers only what lies outside the view: whole rows above and below it, strips at its sides. The
// cells inside are left to the runs of the full frame that follows.
void FrameWriter::AppendMargins(TerminalState& state, std::string& out) const {
  const int top = OriginRow();
  const int left = OriginColumn();
  for (int row = 0; row < size_.rows; ++row) {
    if (row < top || row >= top + ViewRows()) {
      AppendBlanks(state, row, 0, size_.columns, out);
    } else {
      AppendBlanks(state, row, 0, left, out);
      AppendBlanks(state, row, left + kScreenColumns, size_.columns, out);
    }
  }
}

// Sends the entries that differ from those sent before, or all 16 when none are known. The loop
// counts in ANSI order, hence the translation before the palette is read.
void FrameWriter::AppendConsolePalette(const ScreenPalette& palette, std::string& out) {
  for (int ansi = 0; ansi < 16; ++ansi) {
    const Rgb colour = palette[static_cast<std::size_t>(ConsoleColourOf(ansi))];
    Rgb& sent = consolePalette_[static_cast<std::size_t>(ansi)];
    if (consolePaletteKnown_ && sent == colour) continue;
    // ESC ] P, the entry as one hex digit, and rrggbb: the console's own palette sequence.
    out += sequences::kConsolePalettePrefix;
    out += "0123456789abcdef"[ansi];
    for (const std::uint8_t component : {colour.red, colour.green, colour.blue})
      AppendHexByte(component, out);
    sent = colour;
  }
  consolePaletteKnown_ = true;
}

// Gathers the cells to write, row by row, into runs that share one background and one foreground.
// Blanks fit any foreground on their background, so words and the spaces between them can share a
// run. A full frame takes every cell of the view.
std::vector<FrameWriter::Run> FrameWriter::RunsToWrite(bool full) const {
  const auto fits = [](const Run& run, const ShownCell& cell) {
    return cell.background == run.background &&
           (cell.foreground == kAnyColour || run.foreground == kAnyColour ||
            cell.foreground == run.foreground);
  };
  std::vector<Run> runs;
  for (int row = 0; row < ViewRows(); ++row) {
    // Closed again for each row, so a run never continues from the row above.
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
        // Tries the join on a copy, from the run's end up to and including the changed cell. With
        // changes at columns 5 and 8 and one-byte glyphs of fitting colours between, gapBytes is 2
        // and one run covers columns 5 to 8.
        for (int added = joined.end; added <= column && joinable; ++added) {
          const ShownCell& next = wanted_[static_cast<std::size_t>(row) * kScreenColumns + added];
          joinable = fits(joined, next);
          // A run of blanks takes on the first real foreground it meets, and later cells must then
          // match it.
          if (joined.foreground == kAnyColour) joined.foreground = next.foreground;
          // The changed cell itself is not counted, since it has to be written either way.
          if (added < column) gapBytes += glyphs_[next.glyph].size;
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

// Finishes one pair of colours before starting the next, trading longer cursor moves for fewer
// colour changes. Runs in red, blue and red go out as first, third, second when the pen matches
// none of them.
std::string FrameWriter::ByColour(const std::vector<Run>& runs, TerminalState& state) const {
  std::string out;
  std::vector<bool> written(runs.size(), false);
  std::size_t left = runs.size();
  std::size_t firstUnwritten = 0;
  // While left is above 0 some run is unwritten, which keeps the scan for firstUnwritten inside
  // the vector.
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
    // Starting at lead misses nothing: an earlier unwritten run with this same pair would have
    // been chosen as lead itself.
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

// Reduces the cells to what can be seen, chooses the edge row to leave out on a short terminal,
// and copies the view into wanted_. The choice compares this look with the previous one, so
// lastLook_ may only be replaced after it.
void FrameWriter::TakeLook(const ConsoleModel& console, const std::array<ColourCode, 16>& codes,
                           bool cursorShown) {
  if (!lookKnown_) {
    // The first frame is compared with an empty screen in colour 0, so text in just one edge row
    // already brings that row into view.
    lastLook_.fill(ShownCell{' ', kAnyColour, codes[0]});
    lookKnown_ = true;
  }
  for (std::size_t i = 0; i < look_.size(); ++i) {
    const Cell& cell = console.cells[i];
    const ColourCode foreground = codes[ForegroundOf(cell.attribute)];
    const ColourCode background = codes[BackgroundOf(cell.attribute)];
    // A blank, or a glyph in its own background's colour, becomes a plain space without a
    // foreground, so attribute changes that nobody can see compare equal and cost nothing.
    look_[i] = IsBlankGlyph(cell.character) || foreground == background
                   ? ShownCell{' ', kAnyColour, background}
                   : ShownCell{cell.character, foreground, background};
  }
  if (ViewRows() < kScreenRows) {
    const auto rowChanged = [this](int row) {
      const auto first = look_.begin() + static_cast<std::ptrdiff_t>(row) * kScreenColumns;
      return !std::equal(first, first + kScreenColumns,
                         lastLook_.begin() + static_cast<std::ptrdiff_t>(row) * kScreenColumns);
    };
    const int cursorRow = std::clamp(console.cursorRow, 1, kScreenRows);
    const bool topChanged = rowChanged(0);
    const bool bottomChanged = rowChanged(kScreenRows - 1);
    // A visible cursor on an edge row decides first, then the one edge row that changed. If both
    // or neither changed, the view stays put and does not jump.
    if (cursorShown && (cursorRow == 1 || cursorRow == kScreenRows)) {
      firstViewRow_ = cursorRow == 1 ? 0 : 1;
    } else if (topChanged != bottomChanged) {
      firstViewRow_ = topChanged ? 0 : 1;
    }
  } else {
    firstViewRow_ = 0;
  }
  lastLook_ = look_;

  const auto viewStart =
      look_.begin() + static_cast<std::ptrdiff_t>(firstViewRow_) * kScreenColumns;
  std::copy(viewStart, viewStart + static_cast<std::ptrdiff_t>(ViewRows()) * kScreenColumns,
            wanted_.begin());
  // The mark covers the last column of the view's row nearest the hidden one. It goes into wanted_
  // and not into look_, so it is never mistaken for a change of the program's own screen.
  if (HiddenRow() != 0 && markShown_) {
    const bool bottomHidden = HiddenRow() == kScreenRows;
    const int markRow = bottomHidden ? ViewRows() - 1 : 0;
    wanted_[static_cast<std::size_t>(markRow) * kScreenColumns + kScreenColumns - 1] = ShownCell{
        bottomHidden ? kArrowDownGlyph : kArrowUpGlyph, CodeOf(kMarkForeground, StandardColours()),
        CodeOf(kMarkBackground, StandardColours())};
  }
}

// Appends to out without clearing it, and records the result as if the terminal had already
// received it.
void FrameWriter::AppendFrame(const ConsoleModel& console, const ScreenPalette& palette,
                              std::string& out) {
  std::array<ColourCode, 16> codes{};
  for (int colour = 0; colour < 16; ++colour) codes[colour] = CodeOf(colour, palette);

  // A cursor position outside the screen moves to the nearest edge, so the cell lookup stays in
  // range.
  const int cursorColumn = std::clamp(console.cursorColumn, 1, kScreenColumns);
  const int cursorRow = std::clamp(console.cursorRow, 1, kScreenRows);
  const Cell& cursorCell = console.At(cursorColumn, cursorRow);
  const ColourCode cursorColour = codes[ForegroundOf(cursorCell.attribute)];
  // A cursor in its cell's background colour would be invisible and counts as hidden. With a
  // console palette the codes are fixed numbers that differ even when both entries are black, so
  // the colours themselves are compared.
  const bool cursorInModel = abilities_.setsConsolePalette
                                 ? palette[ForegroundOf(cursorCell.attribute)] !=
                                       palette[BackgroundOf(cursorCell.attribute)]
                                 : cursorColour != codes[BackgroundOf(cursorCell.attribute)];
  TakeLook(console, codes, cursorInModel);
  // Must follow TakeLook, which sets the first visible row that TerminalRowOf depends on.
  const bool cursorShown = cursorInModel && TerminalRowOf(cursorRow) >= 0;

  if (abilities_.setsConsolePalette) AppendConsolePalette(palette, out);
  const bool full = !shownValid_;
  if (full) {
    // The reset puts the terminal in default colours of its own, which no code describes, so the
    // next run must set its colours afresh.
    terminal_.penForeground = kUnknownColour;
    terminal_.penBackground = kUnknownColour;
    out += sequences::kResetAttributes;
    const bool margins = size_.rows > kScreenRows || size_.columns > kScreenColumns;
    if (margins) {
      // Erased in black where the terminal erases in the pen's colour; written over in black
      // where it does not.
      AppendColours(terminal_, kAnyColour, CodeOfRgb(kBlack), out);
      out += sequences::kEraseAll;
      if (!abilities_.erasesInPenColour) AppendMargins(terminal_, out);
    } else {
      // Without margins the runs cover the whole terminal, so the colour that the erase leaves
      // does not matter.
      out += sequences::kEraseAll;
    }
  }
  // Hidden before any cell is written, whereas showing it waits until it stands in its final
  // place.
  if (!cursorShown && cursorVisibility_ != CursorVisibility::kHidden) {
    out += sequences::kHideCursor;
    cursorVisibility_ = CursorVisibility::kHidden;
  }

  const std::vector<Run> runs = RunsToWrite(full);
  // Only the state belonging to the bytes actually sent may become terminal_; the other copy is
  // dropped with its bytes. A tie keeps screen order.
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
  // Whatever is written after the frame starts from the ordinary character set.
  AppendLineDrawing(terminal_, false, out);
  shown_ = wanted_;
  shownValid_ = true;

  if (cursorShown) {
    // The model's cursor column counts from 1 and the terminal's from 0, hence the 1 taken off.
    AppendMove(terminal_, TerminalRowOf(cursorRow), OriginColumn() + cursorColumn - 1, out);
    // The Linux console draws its cursor in the cell's colour and knows no cursor colour.
    if (abilities_.cursorColour && cursorColour_ != cursorColour) {
      const Rgb colour = ColourOfCode(cursorColour);
      out += sequences::kCursorColourPrefix;
      for (const std::uint8_t component : {colour.red, colour.green, colour.blue})
        AppendHexByte(component, out);
      out += '\a';
      cursorColour_ = cursorColour;
    }
    if (cursorVisibility_ != CursorVisibility::kShown) {
      out += sequences::kShowCursor;
      cursorVisibility_ = CursorVisibility::kShown;
    }
  }
}

// The notice takes the screen's place, so nothing shown before may be relied on and the next frame
// starts with a full redraw.
void FrameWriter::AppendSizeNotice(std::string& out) {
  Invalidate();
  if (abilities_.setsConsolePalette) out += sequences::kConsolePaletteBack;
  vexlor::AppendSizeNotice(size_.rows, size_.columns, out);
  // Comes after Invalidate, which has just made the visibility unknown; a next frame without a
  // cursor then need not hide it again.
  cursorVisibility_ = CursorVisibility::kHidden;
}

}  // namespace vexlor

#pragma once
// Turns the console model and the DAC's colours into the bytes that make a terminal show them.
//
// The writer remembers what the terminal shows and sends only the difference: the cells that
// look different, the cursor moves that reach them, and a colour change only where the colours
// change. Cells look alike when their glyphs and colours match, and every cell whose glyph is
// blank or drawn in its own background colour looks like a blank in that background, whatever
// its character and foreground. Every glyph goes out as terminal_glyphs.h says (UTF-8 of its
// code page 437 picture, or the line-drawing set and ASCII), so no byte of a cell ever reaches
// the terminal as a control byte. What the terminal can do is its TerminalAbilities; a terminal
// without colours shows the cells in reverse video where their background is not black.
//
// The terminal cursor is shown at the model's cursor in the foreground colour of its cell, and
// hidden when that colour is the cell's background colour.
//
// In a terminal larger than the screen, the screen is centred and the margins around it are
// black. A terminal of 24 rows shows 24 of the 25 rows: the view moves by one row to keep the
// cursor's row in sight (where the cursor is shown), else the edge row that the latest frame
// changed, and otherwise stays; the last cell of the view's edge row beside the hidden row marks
// it (an arrow towards it, black on light grey). On the Linux console the cells are written in the
// console's 16 colours and the console's palette is set to the screen's colours, so that a fade
// changes only the palette.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "frontends/terminal/terminal_colours.h"
#include "frontends/terminal/terminal_glyphs.h"
#include "frontends/terminal/terminal_profile.h"
#include "machine/console.h"
#include "machine/dac.h"

namespace vexlor {

struct TerminalSize {
  int rows = kScreenRows;
  int columns = kScreenColumns;
  friend bool operator==(const TerminalSize&, const TerminalSize&) = default;
};

// The largest size taken: a terminal that says it is larger is used as this big, so that what
// a frame costs stays bounded whatever size a terminal claims.
inline constexpr TerminalSize kLargestTerminal{1000, 1000};

class FrameWriter {
 public:
  explicit FrameWriter(const TerminalAbilities& abilities)
      : abilities_(abilities), glyphs_(GlyphsFor(abilities)) {}
  // A UTF-8 terminal of these colours that erases in the pen's colour.
  explicit FrameWriter(ColourDepth colours) : FrameWriter(WithColours(colours)) {}

  // The screen is centred in the terminal, taken at most kLargestTerminal; a new size makes the
  // next frame a full redraw.
  void SetTerminalSize(TerminalSize size);
  [[nodiscard]] TerminalSize Size() const { return size_; }
  // Whether the terminal can show the screen, all 25 rows or a view of 24.
  [[nodiscard]] bool ScreenFits() const;
  // The screen's rows the terminal shows: 25, or 24 in a terminal of 24 rows.
  [[nodiscard]] int ViewRows() const;
  // The screen row (1 to 25) that the view leaves out, or 0 when every row is shown.
  [[nodiscard]] int HiddenRow() const;
  // Where the view's first cell is on the terminal, counted from 0.
  [[nodiscard]] int OriginRow() const;
  [[nodiscard]] int OriginColumn() const;
  // The terminal row (from 0) that shows screen row 1 to 25, or -1 when the view leaves it out.
  [[nodiscard]] int TerminalRowOf(int screenRow) const;

  [[nodiscard]] const TerminalAbilities& Abilities() const { return abilities_; }

  // Whether a view of 24 rows marks its hidden row (not in the last frame, which stays).
  void ShowMark(bool shown) { markShown_ = shown; }

  // Forgets what the terminal shows: the next frame clears it and draws every cell (and on the
  // Linux console sets every palette entry).
  void Invalidate();

  // Appends the bytes that bring the terminal from the last frame to this one. Only when the
  // screen fits.
  void AppendFrame(const ConsoleModel& console, const ScreenPalette& palette, std::string& out);

  // Appends a cleared terminal with a centred notice that it is too small, in the terminal's own
  // colours (the console's palette put back); the next frame is a full redraw.
  void AppendSizeNotice(std::string& out);

 private:
  // A colour as the terminal is told it: 0xRRGGBB, a palette index, or one of the terminal's 16
  // colours in the ANSI order.
  using ColourCode = std::uint32_t;
  static constexpr ColourCode kUnknownColour = 0xFFFFFFFF;
  // The foreground of a blank cell: any colour shows it.
  static constexpr ColourCode kAnyColour = 0xFFFFFFFE;

  struct ShownCell {
    std::uint8_t glyph = ' ';
    ColourCode foreground = kUnknownColour;
    ColourCode background = kUnknownColour;
    friend bool operator==(const ShownCell&, const ShownCell&) = default;
  };
  enum class CursorVisibility : std::uint8_t { kUnknown, kShown, kHidden };

  // The terminal's cursor and pen. Row and column count from 0. After a glyph in the last
  // column the terminal holds the cursor there until the next glyph wraps it, which terminals
  // handle differently, so only a carriage return or an absolute move leaves that state.
  struct TerminalState {
    bool cursorKnown = false;
    bool pendingWrap = false;
    int cursorRow = 0;
    int cursorColumn = 0;
    ColourCode penForeground = kUnknownColour;
    ColourCode penBackground = kUnknownColour;
    bool lineDrawing = false;
  };

  // Cells of one screen row, first to end - 1, written in one go with one pen.
  struct Run {
    int row = 0;
    int first = 0;
    int end = 0;
    ColourCode foreground = kAnyColour;
    ColourCode background = kUnknownColour;
  };

  static TerminalAbilities WithColours(ColourDepth colours) {
    TerminalAbilities abilities;
    abilities.colours = colours;
    return abilities;
  }
  // The code of attribute colour 0-15 on a screen in palette.
  [[nodiscard]] ColourCode CodeOf(int attributeColour, const ScreenPalette& palette) const;
  [[nodiscard]] ColourCode CodeOfRgb(Rgb colour) const;
  [[nodiscard]] Rgb ColourOfCode(ColourCode code) const;
  [[nodiscard]] bool SixteenColours() const {
    return abilities_.colours == ColourDepth::kPalette16;
  }

  // The shortest bytes that take the cursor from where state has it to row and column.
  [[nodiscard]] static std::string MoveSequence(const TerminalState& state, int row, int column);
  static void AppendMove(TerminalState& state, int row, int column, std::string& out);
  // The line-drawing set on or off, where it is not so already.
  void AppendLineDrawing(TerminalState& state, bool on, std::string& out) const;
  void AppendColours(TerminalState& state, ColourCode foreground, ColourCode background,
                     std::string& out) const;
  void AppendColourParameters(bool foreground, ColourCode code, std::string& out) const;
  void AppendRun(TerminalState& state, const Run& run, std::string& out) const;
  // Blanks in the pen's background over columns first to end - 1 of a terminal row.
  void AppendBlanks(TerminalState& state, int row, int first, int end, std::string& out) const;
  // The terminal's cells around the screen, in black.
  void AppendMargins(TerminalState& state, std::string& out) const;
  // The console palette entries that differ from the screen's colours.
  void AppendConsolePalette(const ScreenPalette& palette, std::string& out);
  // The screen's look in this frame's colours, and the view that shows it.
  void TakeLook(const ConsoleModel& console, const std::array<ColourCode, 16>& codes,
                bool cursorShown);
  // The changed cells as runs, in screen order.
  [[nodiscard]] std::vector<Run> RunsToWrite(bool full) const;
  // The runs in screen order, and grouped by their colours (fewer colour changes, more moves).
  [[nodiscard]] std::string InScreenOrder(const std::vector<Run>& runs, TerminalState& state) const;
  [[nodiscard]] std::string ByColour(const std::vector<Run>& runs, TerminalState& state) const;

  TerminalAbilities abilities_;
  GlyphTable glyphs_{};
  TerminalSize size_{};
  // The whole screen's look, this frame and the last; what the view shows, by view row.
  std::array<ShownCell, kScreenColumns * kScreenRows> look_{};
  std::array<ShownCell, kScreenColumns * kScreenRows> lastLook_{};
  bool lookKnown_ = false;
  int firstViewRow_ = 0;  // the screen row (from 0) at the top of the view
  bool markShown_ = true;
  std::array<ShownCell, kScreenColumns * kScreenRows> shown_{};
  std::array<ShownCell, kScreenColumns * kScreenRows> wanted_{};
  bool shownValid_ = false;
  TerminalState terminal_{};
  CursorVisibility cursorVisibility_ = CursorVisibility::kUnknown;
  ColourCode cursorColour_ = kUnknownColour;
  // The Linux console's palette as last set, by ANSI colour number.
  std::array<Rgb, 16> consolePalette_{};
  bool consolePaletteKnown_ = false;
};

}  // namespace vexlor

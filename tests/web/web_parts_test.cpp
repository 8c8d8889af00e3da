// The web front end's parts that need no browser, in the native build: the canvas painter's
// changed areas and pixels, and the screen's text for the live region.

#include <string>

#include <gtest/gtest.h>

#include "frontends/vga/vga_raster.h"
#include "frontends/web/canvas_painter.h"
#include "frontends/web/screen_text.h"
#include "machine/console.h"
#include "machine/dac.h"

namespace vexlor {
namespace {

// Checks the canvas painter's changed areas and pixels and the text taken from a screen, using
// console models filled in by hand. The painter tests call Paint several times on one painter,
// since each result is measured against the picture the call before left behind. Rectangles are in
// pixels of a 720 x 400 picture, with cells of 9 x 16. The text tests need no painter and start
// from a blank console for each case.
ConsoleModel Blank() { return ConsoleModel{}; }

// Places bytes straight into cells, without moving the cursor or wrapping, so the text has to fit
// in its row. The cast keeps bytes from 0x80 up intact where char is signed.
void Write(ConsoleModel& console, int column, int row, std::string_view text,
           std::uint8_t attribute = Attribute(7, 0)) {
  for (const char character : text)
    console.At(column++, row) = Cell{static_cast<std::uint8_t>(character), attribute};
}

const ScreenPalette kStandard = ScreenColours(StandardDac());

TEST(CanvasPainter, PaintsEverythingFirstThenOnlyWhatChanged) {
  CanvasPainter painter;
  ConsoleModel console = Blank();
  EXPECT_EQ(painter.Paint(console, kStandard, false), (PixelRect{0, 0, 720, 400}));
  EXPECT_TRUE(painter.Paint(console, kStandard, false).Empty());

  struct Case {
    const char* what;
    int column;
    int row;
  };
  for (const Case& c : {Case{"the first cell", 1, 1}, Case{"a cell inside", 40, 13},
                        Case{"the last cell", 80, 25}}) {
    console.At(c.column, c.row).character = 'A';
    // The painter is kept through the loop, so the rectangle holds just the latest change. The
    // last cell gives 79 * 9 = 711 and 24 * 16 = 384, ending exactly at 720 x 400.
    EXPECT_EQ(painter.Paint(console, kStandard, false),
              (PixelRect{(c.column - 1) * 9, (c.row - 1) * 16, 9, 16}))
        << c.what;
  }
  // Two cells apart: the one rectangle that holds both.
  console.At(2, 3).character = 'B';
  console.At(5, 4).character = 'C';
  // Columns 2 to 5 and rows 3 to 4 run from x 9 to 45 and from y 32 to 64.
  EXPECT_EQ(painter.Paint(console, kStandard, false), (PixelRect{9, 32, 36, 32}));
}

TEST(CanvasPainter, NewColoursRepaintEverythingAndTheBlinkOnlyTheCursorsCell) {
  CanvasPainter painter;
  ConsoleModel console = Blank();
  console.cursorColumn = 10;
  console.cursorRow = 5;
  // Uses up the first full paint, so that the rectangles after it show the blink alone.
  static_cast<void>(painter.Paint(console, kStandard, false));
  EXPECT_EQ(painter.Paint(console, kStandard, true), (PixelRect{81, 64, 9, 16}));
  EXPECT_EQ(painter.Paint(console, kStandard, false), (PixelRect{81, 64, 9, 16}));
  ScreenPalette darker = kStandard;
  darker[7] = Rgb{1, 2, 3};
  EXPECT_EQ(painter.Paint(console, darker, false), (PixelRect{0, 0, 720, 400}));
  // Nothing on the screen differs from the last call, so the full repaint that follows comes from
  // Invalidate.
  painter.Invalidate();
  EXPECT_EQ(painter.Paint(console, darker, false), (PixelRect{0, 0, 720, 400}));
}

TEST(CanvasPainter, HoldsTheRasterisersPixelsAsOpaqueRgba) {
  CanvasPainter painter;
  ConsoleModel console = Blank();
  // The shade mixes both colours within one cell, and neither colour is a grey, so red and blue in
  // the wrong order would be noticed.
  Write(console, 1, 1, "\xDB\xB1", Attribute(14, 1));  // a full block and a shade
  console.cursorColumn = 30;
  console.cursorRow = 20;
  static_cast<void>(painter.Paint(console, kStandard, true));
  VgaPicture expected = MakeVgaPicture(PixelScale{});
  DrawScreen(expected, console, kStandard, true);
  const std::uint8_t* rgba = painter.Rgba();
  for (std::size_t i = 0; i < expected.pixels.size(); ++i) {
    const Rgb colour = RgbOf(expected.pixels[i]);
    ASSERT_EQ(rgba[i * 4], colour.red) << "pixel " << i;
    ASSERT_EQ(rgba[i * 4 + 1], colour.green) << "pixel " << i;
    ASSERT_EQ(rgba[i * 4 + 2], colour.blue) << "pixel " << i;
    ASSERT_EQ(rgba[i * 4 + 3], 0xFF) << "pixel " << i;
  }
}

TEST(CanvasPainter, SeesTheCursorOnlyWhereItsColoursDiffer) {
  ConsoleModel console = Blank();
  console.cursorColumn = 1;
  console.cursorRow = 1;
  console.At(1, 1) = Cell{0xDB, Attribute(0, 0)};  // the parked cursor: black on black
  EXPECT_FALSE(CursorVisible(console, kStandard));
  console.At(1, 1).attribute = Attribute(7, 0);
  EXPECT_TRUE(CursorVisible(console, kStandard));
  // All entries of this palette are the same colour, so 7 on 0 no longer shows: the colours are
  // compared, not their numbers.
  ScreenPalette faded{};
  EXPECT_FALSE(CursorVisible(console, faded)) << "a screen faded to black";
}

TEST(ScreenText, WhatAPersonReads) {
  struct Case {
    const char* what;
    void (*draw)(ConsoleModel&);
    std::string expected;
  };
  // Blanks at the start of a line stay, which keeps its position: column 3 gives two spaces, and
  // three graphics plus a space give four. Empty rows 4 to 6 shrink to a single blank line.
  const Case cases[] = {
      {"a blank screen", [](ConsoleModel&) {}, ""},
      {"a line, its trailing blanks dropped",
       [](ConsoleModel& c) { Write(c, 3, 2, "contents   "); }, "  contents\n"},
      {"text written in its own background is not seen",
       [](ConsoleModel& c) {
         Write(c, 1, 1, "seen ");
         Write(c, 6, 1, "hidden", Attribute(4, 4));
       },
       "seen\n"},
      {"line graphics, blocks and shades are blanks",
       [](ConsoleModel& c) { Write(c, 1, 1, "\xC9\xCD\xBB name \xDB\xB0\xDF"); }, "    name\n"},
      {"code page 437's letters in UTF-8", [](ConsoleModel& c) { Write(c, 1, 1, "caf\x82 \x9C"); },
       "caf\u00E9 \u00A3\n"},
      {"blank lines between kept as one, none around",
       [](ConsoleModel& c) {
         Write(c, 1, 3, "one");
         Write(c, 1, 7, "two");
         Write(c, 1, 8, "three");
       },
       "one\n\ntwo\nthree\n"},
  };
  for (const Case& c : cases) {
    ConsoleModel console = Blank();
    c.draw(console);
    EXPECT_EQ(ScreenText(console), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace vexlor

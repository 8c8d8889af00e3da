/*
 * Draws text screens with the VGA rasteriser and compares cells, pixel by pixel, with pictures
 * worked out separately from the font file and the DAC. A test fills a ConsoleModel, makes a
 * picture at some scale and draws into it; DifferenceAt then maps a screen cell to its block of
 * pixels and reports the first mismatch. The parameterised tests repeat this at several scales.
 * The last test uses fixed RGB values instead, so it does not rest on the expectation code.
 */
#include "frontends/vga/vga_raster.h"

#include <string>

#include <gtest/gtest.h>

#include "tests/unit/vga_expectation.h"

namespace vexlor {
namespace {

using testing::ExpectedCell;
using testing::ExpectedCellFor;

// A DAC whose 64 text entries are all different, so a colour taken from the wrong entry or
// expanded the wrong way shows.
DacModel UnevenDac() {
  DacModel dac = StandardDac();
  for (int entry = 0; entry < 64; ++entry) {
    // Entry 20, for example, becomes red 20, green 140 % 64 = 12, blue 43, which shows on screen
    // as 81, 48, 174. As 7 and 64 share no factor, green also differs in all 64 entries.
    dac.entries[static_cast<std::size_t>(entry)] =
        DacColour{static_cast<std::uint8_t>(entry), static_cast<std::uint8_t>((entry * 7) % 64),
                  static_cast<std::uint8_t>(63 - entry)};
  }
  return dac;
}

// Compares the cell at (column, row) of the picture with the expectation, VGA pixel by VGA pixel
// (each a block of the picture's scale); returns the first difference, or "".
std::string DifferenceAt(const VgaPicture& picture, int column, int row,
                         const ExpectedCell& expected) {
  // The cell's size comes from the picture, so the picture must have its proper size before this
  // is called; a larger one would index past the expected cell.
  for (int y = 0; y < picture.heightPx / kScreenRows; ++y) {
    for (int x = 0; x < picture.widthPx / kScreenColumns; ++x) {
      // Columns and rows count from 1, so column 2 starts at x = 9 at scale 1x1.
      const int pictureX = (column - 1) * (picture.widthPx / kScreenColumns) + x;
      const int pictureY = (row - 1) * (picture.heightPx / kScreenRows) + y;
      const Rgb shown = RgbOf(picture.At(pictureX, pictureY));
      // Division maps a block of picture pixels to one VGA pixel: at scale 3x2, x 24 to 26 all
      // compare with the ninth column, 8.
      const Rgb wanted = expected[static_cast<std::size_t>(y / picture.scale.y)]
                                 [static_cast<std::size_t>(x / picture.scale.x)];
      if (shown != wanted) {
        return "pixel " + std::to_string(x) + "," + std::to_string(y) + " of the cell is " +
               std::to_string(shown.red) + "," + std::to_string(shown.green) + "," +
               std::to_string(shown.blue) + ", expected " + std::to_string(wanted.red) + "," +
               std::to_string(wanted.green) + "," + std::to_string(wanted.blue);
      }
    }
  }
  return "";
}

// All cases share one screen, so a new one needs a position of its own, away from the cursor's
// cell.
struct CellCase {
  const char* what;
  int column;
  int row;
  Cell cell;
};

// The cells that matter, spread over the screen's corners and middle.
const CellCase kCells[] = {
    {"a letter", 1, 1, {'A', Attribute(14, 1)}},
    {"a letter in the last cell", 80, 25, {'g', Attribute(10, 0)}},
    {"a line graphic of 0xC0-0xDF, joining", 2, 1, {0xC4, Attribute(7, 0)}},
    {"a double line of 0xC0-0xDF", 40, 13, {0xCD, Attribute(15, 4)}},
    {"the full block, 0xDB", 41, 13, {0xDB, Attribute(12, 2)}},
    {"the upper half block, 0xDF", 42, 13, {0xDF, Attribute(9, 5)}},
    {"a line graphic outside 0xC0-0xDF", 79, 1, {0xBB, Attribute(11, 1)}},
    {"the first of 0xC0-0xDF, a box's bottom-left corner", 3, 1, {0xC0, Attribute(7, 1)}},
    {"the last line graphic before 0xC0-0xDF", 4, 1, {0xBF, Attribute(7, 1)}},
    {"the medium shade, outside 0xC0-0xDF", 1, 25, {0xB1, Attribute(8, 7)}},
    {"the dark shade", 2, 25, {0xB2, Attribute(3, 0)}},
    {"a blank on red", 30, 10, {' ', Attribute(7, 4)}},
    {"the highlight bar: white on brown", 31, 10, {'f', Attribute(15, 6)}},
    {"a letter on brown", 32, 10, {'x', Attribute(6, 6)}},
};

class VgaRasterTest : public ::testing::TestWithParam<PixelScale> {};

TEST_P(VgaRasterTest, CellsShowTheirGlyphsInTheirDacColours) {
  for (const DacModel& dac : {StandardDac(), UnevenDac()}) {
    ConsoleModel console;
    console.cursorColumn = 60;  // on a blank of the default colours, away from every case
    for (const CellCase& c : kCells) console.At(c.column, c.row) = c.cell;
    VgaPicture picture = MakeVgaPicture(GetParam());
    // The cursor is drawn, yet the cells below are expected without it, so a cursor in the wrong
    // place shows if it touches one of them.
    DrawScreen(picture, console, ScreenColours(dac), true);
    // Stops the test on a wrong size, since DifferenceAt relies on it.
    ASSERT_EQ(picture.widthPx, kVgaWidthPx * GetParam().x);
    ASSERT_EQ(picture.heightPx, kVgaHeightPx * GetParam().y);
    for (const CellCase& c : kCells) {
      const auto expected = ExpectedCellFor(VEXLOR_VGA_FONT_FILE, c.cell, dac, false);
      // The expectation is empty when KnownCodePoint lacks the byte or the font file yields no
      // glyph; the test must stop before it is dereferenced.
      ASSERT_TRUE(expected) << c.what;
      EXPECT_EQ(DifferenceAt(picture, c.column, c.row, *expected), "") << c.what;
    }
  }
}

// The cursor fills the cell's rows 13 and 14 with the foreground colour. Where foreground and
// background are the same, as in blue on blue, the expected cell is one flat colour with or
// without it.
TEST_P(VgaRasterTest, CursorIsAnUnderlineInItsCellsForegroundAndHidesWhereThatIsTheBackground) {
  struct CursorCase {
    const char* what;
    Cell cell;
    bool shown;
  };
  const CursorCase cases[] = {
      {"on a letter", {'q', Attribute(14, 1)}, true},
      {"blinked off", {'q', Attribute(14, 1)}, false},
      {"on a blank", {' ', Attribute(7, 0)}, true},
      {"on a line graphic", {0xC4, Attribute(10, 2)}, true},
      {"on a black full block on black", {0xDB, Attribute(0, 0)}, true},
      {"on blue on blue", {'q', Attribute(1, 1)}, true},
  };
  const DacModel dac = UnevenDac();
  for (const CursorCase& c : cases) {
    ConsoleModel console;
    console.cursorColumn = 17;
    console.cursorRow = 9;
    console.At(17, 9) = c.cell;
    VgaPicture picture = MakeVgaPicture(GetParam());
    DrawScreen(picture, console, ScreenColours(dac), c.shown);
    const auto expected = ExpectedCellFor(VEXLOR_VGA_FONT_FILE, c.cell, dac, c.shown);
    ASSERT_TRUE(expected) << c.what;
    EXPECT_EQ(DifferenceAt(picture, 17, 9, *expected), "") << c.what;
    // The neighbours carry no trace of it.
    const auto blank = ExpectedCellFor(VEXLOR_VGA_FONT_FILE, Cell{}, dac, false);
    // The cells to the right and below are the ones a cursor drawn too wide or too low would
    // reach.
    EXPECT_EQ(DifferenceAt(picture, 18, 9, *blank), "") << c.what;
    EXPECT_EQ(DifferenceAt(picture, 17, 10, *blank), "") << c.what;
  }
}

// The 3x2 scale has unequal sides, so a mix-up of horizontal and vertical scale shows.
INSTANTIATE_TEST_SUITE_P(Scales, VgaRasterTest,
                         ::testing::Values(PixelScale{1, 1}, PixelScale{2, 2}, PixelScale{3, 2}),
                         [](const ::testing::TestParamInfo<PixelScale>& scale) {
                           // GoogleTest allows just letters, digits and underscores in these
                           // names, hence "3x2".
                           return std::to_string(scale.param.x) + "x" +
                                  std::to_string(scale.param.y);
                         });

TEST(VgaRaster, StandardColoursAreTheTextModesOwn) {
  // The highlight bar's brown comes from palette register 20, not DAC entry 6.
  ConsoleModel console;
  console.At(1, 1) = Cell{' ', Attribute(7, 6)};
  console.At(2, 1) = Cell{0xDB, Attribute(14, 0)};
  VgaPicture picture = MakeVgaPicture(PixelScale{});
  // The cursor is off because its position was left at the default, where it could cover a sampled
  // cell.
  DrawScreen(picture, console, ScreenColours(StandardDac()), false);
  // The space shows just its background, colour 6. Six-bit 42 and 21 widen to 170 and 85: (42 <<
  // 2) | (42 >> 4) = 170.
  EXPECT_EQ(RgbOf(picture.At(4, 8)), (Rgb{170, 85, 0}));
  EXPECT_EQ(RgbOf(picture.At(9 + 4, 8)), (Rgb{255, 255, 85}));
  // x = 17 is the ninth column of the second cell, lit because 0xDB lies in 0xC0-0xDF and so
  // repeats its eighth column.
  EXPECT_EQ(RgbOf(picture.At(9 + 8, 8)), (Rgb{255, 255, 85})) << "the full block's ninth column";
}

}  // namespace
}  // namespace vexlor

// The window front end's rules that need no display: the sharp scaling, the painter's partial
// redraws, the window's size and the picture's place in it, the cursor's blink, the report line
// and the keys.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frontends/vga/vga_raster.h"
#include "frontends/window/screen_painter.h"
#include "frontends/window/sharp_scaler.h"
#include "frontends/window/window_keys.h"
#include "frontends/window/window_layout.h"

namespace vexlor {
namespace {

// Compares the window's rules with values worked out by hand and, for the partial redraws, with a
// second painter that draws the whole screen afresh. The painter tests run once for each listed
// window size and keep one painter throughout, because what a Paint returns depends on what the
// Paint before it drew. The layout and key tests are mostly tables of cases fed to free functions,
// with sizes, times and key codes passed in as plain values, so a case there does not depend on
// its neighbours.
constexpr Pixel kBlack = 0x000000;
constexpr Pixel kWhite = 0xFFFFFF;

std::vector<Pixel> Scaled(const std::vector<Pixel>& source, int sourceWidth, int sourceHeight,
                          int targetWidth, int targetHeight) {
  // The filler is a colour that no test here expects, so a target pixel the scaler fails to write
  // shows up as a mismatch.
  std::vector<Pixel> target(static_cast<std::size_t>(targetWidth * targetHeight), 0x123456);
  const SharpScaler scaler(sourceWidth, sourceHeight, targetWidth, targetHeight);
  // The whole source is handed over as the changed area, so the area reached must be the whole
  // target.
  const PixelRect reached =
      scaler.Scale(source.data(), PixelRect{0, 0, sourceWidth, sourceHeight}, target.data());
  EXPECT_EQ(reached, (PixelRect{0, 0, targetWidth, targetHeight}));
  return target;
}

// The factors differ by axis, 2 across and 3 down, and the six colours are all different, so
// swapped axes or a shifted block would show. Target pixel (5, 2), for example, must be source
// column 5 / 2 = 2 of row 2 / 3 = 0, which is 0x708090.
TEST(SharpScaler, WholeMultiplesAreBlocksExactly) {
  const std::vector<Pixel> source = {0x102030, 0x405060, 0x708090, 0xA0B0C0, 0xD0E0F0, 0x010203};
  const std::vector<Pixel> target = Scaled(source, 3, 2, 6, 6);
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 6; ++x) {
      EXPECT_EQ(target[static_cast<std::size_t>(y * 6 + x)],
                source[static_cast<std::size_t>((y / 3) * 3 + x / 2)])
          << x << "," << y;
    }
  }
}

// Whether each channel of the pixel is within a rounding step of fraction * 255.
bool GreyNear(Pixel pixel, double fraction) {
  for (const int shift : {0, 8, 16}) {
    const double channel = static_cast<double>((pixel >> shift) & 0xFF);
    // One step either way leaves room for rounding up or down: a fraction of 0.5 is 127.5, so 127
    // and 128 both pass.
    if (channel < fraction * 255 - 1 || channel > fraction * 255 + 1) return false;
  }
  return true;
}

TEST(SharpScaler, OnlyTheSeamBetweenBlocksIsBlended) {
  // Black, white over 3 pixels: doubled to black, black, white, white, then sampled at 1/6, 3/2
  // and 17/6 of that (pixel centres at whole numbers): black, half way, white.
  const std::vector<Pixel> columns = Scaled({kBlack, kWhite}, 2, 1, 3, 1);
  EXPECT_EQ(columns[0], kBlack);
  EXPECT_TRUE(GreyNear(columns[1], 0.5)) << std::hex << columns[1];
  EXPECT_EQ(columns[2], kWhite);
  // 4 rows to 5: repeated to 8 (black, black, white, white, black, black, white, white), rows
  // sampled at 0.3, 1.9, 3.5, 5.1 and 6.7.
  const std::vector<Pixel> rows = Scaled({kBlack, kWhite, kBlack, kWhite}, 1, 4, 1, 5);
  EXPECT_EQ(rows[0], kBlack);
  // Position 1.9 lies nine tenths of the way from repeated row 1, black, to row 2, white. In the
  // same way 3.5 is half way from white to black, and 5.1 is one tenth of the way from black to
  // white.
  EXPECT_TRUE(GreyNear(rows[1], 0.9)) << std::hex << rows[1];
  EXPECT_TRUE(GreyNear(rows[2], 0.5)) << std::hex << rows[2];
  EXPECT_TRUE(GreyNear(rows[3], 0.1)) << std::hex << rows[3];
  EXPECT_EQ(rows[4], kWhite);
}

// The screen with a little of everything on it: text in colours, line graphics, the cursor.
ConsoleModel BusyScreen() {
  ConsoleModel console;
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      // The remainder keeps the characters within 0x20 to 0xFE, and the colours run through all 16
      // foregrounds and 8 backgrounds. Neighbouring cells in a row differ in both character and
      // foreground, so a cell drawn in the wrong place is noticed.
      console.At(column, row) =
          Cell{static_cast<std::uint8_t>(0x20 + (row * 7 + column * 3) % 0xDF),
               Attribute((row + column) % 16, row % 8)};
    }
  }
  // On magenta on red, where it shows.
  console.cursorColumn = 41;
  // The cell under the cursor gets foreground (12 + 41) % 16 = 5 and background 12 % 8 = 4. The
  // blink and move steps need those two to differ, or the painter would rightly report no change.
  console.cursorRow = 12;
  return console;
}

// The picture that drawing everything at once gives, at the painter's size.
std::vector<Pixel> DrawnAtOnce(const ConsoleModel& console, const ScreenPalette& palette,
                               bool cursorOn, int widthPx, int heightPx) {
  // A new painter has no earlier picture to build on, so its first Paint has to draw everything.
  // That makes it the yardstick for a painter that has been through several partial redraws.
  ScreenPainter fresh;
  fresh.SetSize(widthPx, heightPx);
  fresh.Paint(console, palette, cursorOn);
  return fresh.Pixels();
}

// The parameter is the window's width and height in pixels, set before the test body runs, so the
// first Paint already works at that size.
class ScreenPainterTest : public ::testing::TestWithParam<std::pair<int, int>> {
 protected:
  void SetUp() override { painter_.SetSize(GetParam().first, GetParam().second); }
  ScreenPainter painter_;
};

TEST_P(ScreenPainterTest, RedrawsOnlyWhatChangedAndEndsAsADrawingAtOnce) {
  const auto [width, height] = GetParam();
  ConsoleModel console = BusyScreen();
  ScreenPalette palette = ScreenColours(StandardDac());
  EXPECT_EQ(painter_.Paint(console, palette, true), (PixelRect{0, 0, width, height}));
  EXPECT_TRUE(painter_.Paint(console, palette, true).Empty()) << "nothing changed";

  struct Step {
    const char* what;
    void (*change)(ConsoleModel&, ScreenPalette&, bool&);
    bool whole;
  };
  // The steps add up: each one changes the console, palette and cursor state left by the one
  // before, so their order matters. The cursor moves to column 80 while it is still on, and the
  // next step turns it off for the rest of the run.
  const Step steps[] = {
      {"one cell",
       [](ConsoleModel& c, ScreenPalette&, bool&) {
         c.At(7, 3) = Cell{'Z', 0x1E};
       },
       false},
      {"the cursor moves", [](ConsoleModel& c, ScreenPalette&, bool&) { c.cursorColumn = 80; },
       false},
      {"the cursor blinks", [](ConsoleModel&, ScreenPalette&, bool& on) { on = !on; }, false},
      {"cells in opposite corners",
       [](ConsoleModel& c, ScreenPalette&, bool&) {
         c.At(1, 1) = Cell{0xC4, 0x07};
         // The changed area is one rectangle, so two cells in opposite corners stretch it over the
         // whole picture although almost nothing in between has changed.
         c.At(80, 25) = Cell{0xB1, 0x4F};
       },
       true},
      {"a fade step",
       [](ConsoleModel&, ScreenPalette& p, bool&) {
         // A single palette entry is enough to make the whole picture count as changed, although
         // no cell was touched.
         p[7] = Rgb{100, 100, 100};
       },
       true},
  };
  bool cursorOn = true;
  for (const Step& step : steps) {
    step.change(console, palette, cursorOn);
    const PixelRect changed = painter_.Paint(console, palette, cursorOn);
    EXPECT_FALSE(changed.Empty()) << step.what;
    if (step.whole) {
      EXPECT_EQ(changed, (PixelRect{0, 0, width, height})) << step.what;
    } else {
      // Half the picture is a loose bound that holds at all the sizes. The widest of these steps,
      // the cursor's move from column 41 to 80, spans 40 cells of a single row.
      EXPECT_LT(changed.width * changed.height, width * height / 2) << step.what;
    }
    // The returned rectangle alone would not reveal stale pixels outside it, so the whole picture
    // is compared after every step. EXPECT_TRUE makes a failure name the step instead of listing
    // pixels.
    EXPECT_TRUE(painter_.Pixels() == DrawnAtOnce(console, palette, cursorOn, width, height))
        << step.what;
  }
}

TEST_P(ScreenPainterTest, AnUnseenCursorChangesNothing) {
  ConsoleModel console = BusyScreen();
  console.At(console.cursorColumn, console.cursorRow) = Cell{0xDB, Attribute(0, 0)};
  ScreenPalette palette = ScreenColours(StandardDac());
  palette[5] = palette[2];  // a fade can make two colours alike
  // The cell is set before the first Paint, so that the later empty results speak of the cursor
  // alone and not of a changed cell. Its colour numbers differ, 5 on 2, but the palette line above
  // makes them look the same.
  console.At(7, 7) = Cell{'w', Attribute(5, 2)};
  painter_.Paint(console, palette, true);
  EXPECT_TRUE(painter_.Paint(console, palette, false).Empty()) << "blink on black on black";
  console.cursorColumn = 7;
  console.cursorRow = 7;
  EXPECT_TRUE(painter_.Paint(console, palette, true).Empty()) << "moved onto colours alike";
  // Column 8 of row 7 still has its colours from BusyScreen, (7 + 8) % 16 = 15 on 7, which differ,
  // so here the cursor must be drawn.
  console.cursorColumn = 8;
  EXPECT_FALSE(painter_.Paint(console, palette, true).Empty()) << "moved where it shows";
  const auto [width, height] = GetParam();
  EXPECT_TRUE(painter_.Pixels() == DrawnAtOnce(console, palette, true, width, height));
}

// Whole multiples, the window's 4:3 shape at two scales, and odd sizes.
INSTANTIATE_TEST_SUITE_P(Sizes, ScreenPainterTest,
                         ::testing::Values(std::pair{720, 400}, std::pair{1440, 800},
                                           std::pair{720, 540}, std::pair{1440, 1080},
                                           std::pair{1001, 577}));

TEST(WindowLayout, OpensAtTheLargestWholeScaleOfTheMonitorsShapeThatFits) {
  struct Case {
    int width;
    int height;
    int scale;
  };
  // Scale 1 is 720 x 540, and the tighter side decides: 1920 x 1080 gives 2.67 and 2, hence 2,
  // while 1050 lines give 1.94, hence 1. The result never falls below 1, even at 640 x 480, and
  // stops at 8 however large the desktop is.
  const Case cases[] = {{1920, 1080, 2}, {1920, 1050, 1}, {1440, 1080, 2}, {1439, 1080, 1},
                        {2560, 1440, 2}, {3840, 2160, 4}, {640, 480, 1},   {100000, 100000, 8}};
  for (const Case& c : cases)
    EXPECT_EQ(FittingScale(c.width, c.height), c.scale) << c.width << " x " << c.height;
  EXPECT_EQ(kMonitorHeightPx, 540);
}

// The frame comes off the desktop's usable area before the scale is chosen, and the window, frame
// and all, stands in the middle of that area.
TEST(WindowLayout, FittedWindowLeavesRoomForItsFrame) {
  struct Case {
    const char* what;
    int areaX, areaY, areaWidth, areaHeight;
    Borders borders;
    WindowPlace place;
  };
  // The borders start with the top, and the expected place is that of the picture inside the
  // frame. With 1080 lines and 20 + 5 of frame, 1055 remain, which allows scale 1; the top is then
  // (1080 - 25 - 540) / 2 = 257, plus the title bar's 20, which is 277. When the area is too small
  // the margin is held at 0 instead of going negative, so the title bar stays on the screen.
  const Case cases[] = {
      {"no frame", 0, 0, 1920, 1080, {}, {240, 0, 1440, 1080}},
      {"a title bar on 1920 x 1080", 0, 0, 1920, 1080, {20, 1, 5, 1}, {600, 277, 720, 540}},
      {"a title bar on 1920 x 1200", 0, 0, 1920, 1200, {20, 1, 5, 1}, {240, 67, 1440, 1080}},
      {"a panel above the usable area", 0, 32, 1920, 1168, {24, 0, 0, 0}, {240, 88, 1440, 1080}},
      {"too small even for scale 1", 0, 0, 640, 480, {20, 1, 5, 1}, {1, 20, 720, 540}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FittedWindow(c.areaX, c.areaY, c.areaWidth, c.areaHeight, c.borders), c.place)
        << c.what;
  }
}

// OpenGL drawn by one of Mesa's rasterisers in software costs more than SDL's own drawing.
TEST(WindowLayout, SoftwareRasterisersAreToldFromGraphicsCards) {
  struct Case {
    const char* glRenderer;
    bool software;
  };
  // Neither "LLVM" nor "Mesa" can decide the matter, since both also occur in the names of
  // graphics cards below. An empty name counts as hardware.
  const Case cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"softpipe", true},
      {"Mesa DRI swrast", true},
      {"Software Rasterizer", true},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
      {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
      {"", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsSoftwareRasteriser(c.glRenderer), c.software) << c.glRenderer;
}

TEST(WindowLayout, PictureIsTheLargestOfItsShapeCentredOnBlack) {
  struct Case {
    int width;
    int height;
    int shapeWidth;
    int shapeHeight;
    PixelRect picture;
  };
  // Unlike the opening size, the picture may take a scale that is not whole: 800 x 800 with shape
  // 720 x 400 gives a height of 800 * 400 / 720 = 444, rounded down, and (800 - 444) / 2 = 178
  // lines of black above it.
  const Case cases[] = {
      {720, 540, 4, 3, {0, 0, 720, 540}},       {1000, 540, 4, 3, {140, 0, 720, 540}},
      {720, 1000, 4, 3, {0, 230, 720, 540}},    {1920, 1080, 4, 3, {240, 0, 1440, 1080}},
      {1440, 800, 720, 400, {0, 0, 1440, 800}}, {800, 800, 720, 400, {0, 178, 800, 444}},
      {3840, 2160, 4, 3, {480, 0, 2880, 2160}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CentredPicture(c.width, c.height, c.shapeWidth, c.shapeHeight), c.picture)
        << c.width << " x " << c.height;
  }
}

TEST(WindowLayout, CursorIsOnForEightFramesOf70HzAndOffForEight) {
  constexpr std::uint64_t kMs = 1'000'000;
  // A phase lasts 8 / 70 s = 114.29 ms.
  struct Case {
    std::uint64_t atNs;
    bool on;
  };
  // The times sit on both sides of the changes at 114.29, 228.57 and 342.86 ms. 8000 ms is exactly
  // 70 phases, an even number, so the cursor is on; a phase length rounded to whole nanoseconds
  // could drift off this boundary.
  const Case cases[] = {{0, true},          {114 * kMs, true},  {115 * kMs, false},
                        {228 * kMs, false}, {229 * kMs, true},  {342 * kMs, true},
                        {343 * kMs, false}, {8000 * kMs, true}, {8150 * kMs, false}};
  for (const Case& c : cases) EXPECT_EQ(CursorOnAt(c.atNs), c.on) << c.atNs;
  // The exact change is at 114,285,714.29 ns and is rounded up. Rounded down, a caller waking at
  // that moment would still find the old state.
  EXPECT_EQ(NextBlinkNs(0), 114'285'715U);
  EXPECT_EQ(NextBlinkNs(114'285'715), 228'571'429U);
  EXPECT_NE(CursorOnAt(NextBlinkNs(5 * kMs) - 1), CursorOnAt(NextBlinkNs(5 * kMs)));
}

TEST(WindowLayout, ReportStandsOnTheLineBelowTheCursorInLightGreyOnBlack) {
  const std::string report = "Runtime error 002 at 0001:0001.\r\n";
  ConsoleModel console;
  // The console's own attribute is black on black, so a report written with it could not be read;
  // the expected cells show that it is not used.
  console.attribute = Attribute(0, 0);
  console.At(1, 25) = Cell{'E', Attribute(14, 1)};
  console.cursorColumn = 9;
  console.cursorRow = 20;
  const ConsoleModel shown = WithReport(console, report);
  // The bound leaves out the closing carriage return and line feed, which move the cursor and are
  // not drawn as characters.
  for (std::size_t i = 0; i + 2 < report.size(); ++i) {
    EXPECT_EQ(shown.At(static_cast<int>(i) + 1, 21),
              (Cell{static_cast<std::uint8_t>(report[i]), Attribute(7, 0)}))
        << i;
  }
  EXPECT_EQ(shown.cursorColumn, 1);
  EXPECT_EQ(shown.cursorRow, 22);
  EXPECT_EQ(shown.At(1, 25), console.At(1, 25));

  // From the last row the screen scrolls, once for the line below and once for the report's end.
  console.cursorRow = 25;
  const ConsoleModel scrolled = WithReport(console, report);
  // The marker from row 25 has moved up two rows. The report was written on row 25 after the first
  // scroll and pushed to row 24 by the second.
  EXPECT_EQ(scrolled.At(1, 23), console.At(1, 25));
  EXPECT_EQ(scrolled.At(1, 24).character, 'R');
  EXPECT_EQ(scrolled.At(31, 24).character, '.');
  EXPECT_EQ(scrolled.At(1, 25), (Cell{' ', Attribute(7, 0)}));
  EXPECT_EQ(scrolled.cursorRow, 25);
}

KeyEvent Byte(KeyCode code) { return KeyEvent{KeyEvent::Kind::kKey, code}; }
KeyEvent Scan(KeyCode code) { return KeyEvent{KeyEvent::Kind::kExtended, code}; }

TEST(WindowKeys, KeysBecomeThePcsKeyBytes) {
  struct Case {
    const char* what;
    SDL_Keycode key;
    Uint16 modifiers;
    KeyPress expected;
  };
  constexpr auto kConsole = KeyPress::Kind::kConsole;
  constexpr auto kNothing = KeyPress::Kind::kNothing;
  constexpr auto kToggle = KeyPress::Kind::kToggleFullScreen;
  const KeyEvent ctrlBreak{KeyEvent::Kind::kBreak, 0};
  // Keys that produce text must give kNothing here, because KeysForText delivers them; answering
  // in both places would type them twice. That is why keypad 8 depends on Num Lock while keypad
  // Enter does not. A Ctrl letter gives its place in the alphabet, so Ctrl-A is 1, but Ctrl-C
  // becomes a break instead of byte 3. Alt+Enter has to be told apart before plain Enter is.
  const Case cases[] = {
      {"Up", SDLK_UP, KMOD_NONE, {kConsole, Scan(72)}},
      {"Down", SDLK_DOWN, KMOD_NONE, {kConsole, Scan(80)}},
      {"Left", SDLK_LEFT, KMOD_NONE, {kConsole, Scan(75)}},
      {"Right", SDLK_RIGHT, KMOD_NONE, {kConsole, Scan(77)}},
      {"Page Up", SDLK_PAGEUP, KMOD_NONE, {kConsole, Scan(73)}},
      {"Page Down", SDLK_PAGEDOWN, KMOD_SHIFT, {kConsole, Scan(81)}},
      {"Home", SDLK_HOME, KMOD_NONE, {kConsole, Scan(71)}},
      {"End", SDLK_END, KMOD_NONE, {kConsole, Scan(79)}},
      {"Insert", SDLK_INSERT, KMOD_NONE, {kConsole, Scan(82)}},
      {"Delete", SDLK_DELETE, KMOD_NONE, {kConsole, Scan(83)}},
      {"F1", SDLK_F1, KMOD_NONE, {kConsole, Scan(59)}},
      {"F10", SDLK_F10, KMOD_NONE, {kConsole, Scan(68)}},
      {"keypad 8, Num Lock off", SDLK_KP_8, KMOD_NONE, {kConsole, Scan(72)}},
      {"keypad 3, Num Lock off", SDLK_KP_3, KMOD_NONE, {kConsole, Scan(81)}},
      {"keypad 8, Num Lock on: text", SDLK_KP_8, KMOD_NUM, {kNothing, {}}},
      {"Enter", SDLK_RETURN, KMOD_NONE, {kConsole, Byte(13)}},
      {"keypad Enter", SDLK_KP_ENTER, KMOD_NUM, {kConsole, Byte(13)}},
      {"Esc", SDLK_ESCAPE, KMOD_NONE, {kConsole, Byte(27)}},
      {"Backspace", SDLK_BACKSPACE, KMOD_NONE, {kConsole, Byte(8)}},
      {"Tab", SDLK_TAB, KMOD_NONE, {kConsole, Byte(9)}},
      {"Ctrl-A", SDLK_a, KMOD_LCTRL, {kConsole, Byte(1)}},
      {"Ctrl-C", SDLK_c, KMOD_RCTRL, {kConsole, ctrlBreak}},
      {"Pause", SDLK_PAUSE, KMOD_NONE, {kConsole, ctrlBreak}},
      {"Ctrl-Pause", SDLK_PAUSE, KMOD_LCTRL, {kConsole, ctrlBreak}},
      {"a letter: text", SDLK_q, KMOD_NONE, {kNothing, {}}},
      {"a shifted letter: text", SDLK_q, KMOD_LSHIFT, {kNothing, {}}},
      {"Alt+Enter", SDLK_RETURN, KMOD_LALT, {kToggle, {}}},
      {"F11", SDLK_F11, KMOD_NONE, {kToggle, {}}},
      {"Shift on its own", SDLK_LSHIFT, KMOD_LSHIFT, {kNothing, {}}},
  };
  for (const Case& c : cases) {
    const KeyPress press = KeyForPress(c.key, c.modifiers);
    EXPECT_EQ(press.kind, c.expected.kind) << c.what;
    EXPECT_EQ(press.key, c.expected.key) << c.what;
  }
}

TEST(WindowKeys, TextBecomesCodePage437Bytes) {
  struct Case {
    const char* text;
    std::vector<KeyCode> bytes;
  };
  // Characters without a key byte vanish without a substitute. Byte 1 is also what Ctrl-A sends,
  // so letting the smiley through would look like that key. After a stray byte decoding goes on
  // with the next one, which is why the "z" survives.
  const Case cases[] = {
      {"q", {'q'}},
      {"Az9!~ ", {'A', 'z', '9', '!', '~', ' '}},
      {"\xc3\xa9", {130}},               // é
      {"\xc3\xbc\xc3\x9f", {129, 225}},  // ü ß
      {"\xc2\xa3\xc2\xb1", {156, 241}},  // £ ±
      {"\xe2\x82\xac", {}},              // € has no byte
      {"\xe2\x98\xba", {}},              // ☺ is the picture of byte 1, not a key
      {"\xe2\x95\x90", {205}},           // ═
      {"a\xffz", {'a', 'z'}},            // a stray byte is dropped
      {"\xc3", {}},                      // so is a cut character
  };
  for (const Case& c : cases) {
    std::vector<KeyEvent> keys;
    KeysForText(c.text, keys);
    std::vector<KeyCode> bytes;
    for (const KeyEvent& key : keys) {
      EXPECT_EQ(key.kind, KeyEvent::Kind::kKey) << c.text;
      bytes.push_back(key.code);
    }
    EXPECT_EQ(bytes, c.bytes) << c.text;
  }
}

}  // namespace
}  // namespace vexlor

// The window front end under Xvfb: the pixels read back from the display, compared with the VGA
// expectation worked out from the font file and the DAC; keys typed through XTEST; the window's
// size and shape; the ways out.

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "frontends/vga/vga_raster.h"
#include "frontends/window/window_host.h"
#include "headless/script_host.h"
#include "machine/console.h"
#include "machine/dac.h"
#include "machine/keyboard.h"
#include "machine/program.h"
#include "magazine/issue/sections.h"
#include "magazine/shell/magazine.h"
#include "testing/pty_harness.h"
#include "tests/e2e/x_display.h"
#include "tests/unit/vga_expectation.h"

namespace vexlor {
namespace {

using testing::CaughtProcess;
using testing::Eventually;
using testing::ExpectedCell;
using testing::ExpectedCellFor;

// A cell of the screen to look at, and what it should show.
struct LookedAt {
  std::string what;
  int column = 1;
  int row = 1;
  ExpectedCell expected{};
};

// The cells of the screen that matter: the first letter, line graphic of 0xC0-0xDF, one outside
// that range, shade, blank and cell of the highlight bar that the screen has.
std::vector<LookedAt> CellsThatMatter(const ConsoleModel& console, const DacModel& dac) {
  struct Kind {
    const char* what;
    bool (*is)(Cell);
  };
  const Kind kinds[] = {
      {"a letter", [](Cell c) { return c.character >= 'a' && c.character <= 'z'; }},
      {"a line graphic of 0xC0-0xDF",
       [](Cell c) { return c.character >= 0xC0 && c.character <= 0xDF; }},
      {"a line graphic outside 0xC0-0xDF",
       [](Cell c) { return c.character >= 0xB3 && c.character <= 0xBF; }},
      {"a shade", [](Cell c) { return c.character >= 0xB0 && c.character <= 0xB2; }},
      {"a blank", [](Cell c) { return c.character == ' '; }},
      {"the highlight bar", [](Cell c) { return BackgroundOf(c.attribute) == 6; }},
  };
  std::vector<LookedAt> cells;
  for (const Kind& kind : kinds) {
    for (int index = 0; index < kScreenColumns * kScreenRows; ++index) {
      const int column = index % kScreenColumns + 1;
      const int row = index / kScreenColumns + 1;
      const Cell cell = console.At(column, row);
      const bool isCursorCell = column == console.cursorColumn && row == console.cursorRow;
      if (!kind.is(cell) || isCursorCell) continue;
      const std::optional<ExpectedCell> expected =
          ExpectedCellFor(VEXLOR_VGA_FONT_FILE, cell, dac, false);
      if (!expected) continue;
      cells.push_back(LookedAt{kind.what, column, row, *expected});
      break;
    }
  }
  return cells;
}

// What a run of the issue shows at its key reads, worked out in-process on the script host.
std::vector<ScriptHost::Snapshot> ScreensOfARun(const std::filesystem::path& directory,
                                                const std::function<void(ScriptHost&)>& keys) {
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(directory);
  ScriptHost host;
  keys(host);
  host.Run(RunMagazine);
  std::filesystem::current_path(before);
  return host.KeyReads();
}

void FillWithAColouredLine() {
  SetForeground(14);
  SetBackground(1);
  WriteText("READY");
}

// Shows keys read until 'q' on standard output.
void EchoKeysToOutput() {
  FillWithAColouredLine();
  for (KeyCode key = ReadKey(); key != 'q'; key = ReadKey()) {
    std::printf("%d ", key);
    std::fflush(stdout);
  }
}

// The whole screen light grey, the cursor unseen on it; then waits for a key.
void AllLightGrey() {
  SetForeground(7);
  SetBackground(7);
  ClearScreen();
  ReadKey();
}

// A letter with the cursor on it, then waits for a key.
void CursorOnALetter() {
  MoveCursor(10, 5);
  SetForeground(14);
  SetBackground(1);
  WriteChar('q');
  MoveCursor(10, 5);
  ReadKey();
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(server_.Name().empty()) << "Xvfb did not start";
    client_.emplace(server_.Name());
    ASSERT_TRUE(client_->Connected());
    {
      const std::filesystem::path name(kIssueFileName);
      std::filesystem::copy_file(std::filesystem::path(VEXLOR_CONTENT_DIR) / name,
                                 issue_.Path() / name);
    }
  }

  std::vector<std::pair<std::string, std::string>> Environment() const {
    return {{"DISPLAY", server_.Name()},
            {"WAYLAND_DISPLAY", ""},
            {"SDL_AUDIODRIVER", "dummy"},
            // Mesa's loader talks on standard error when told to; the window keeps it quiet.
            {"LIBGL_DEBUG", "verbose"},
            {"LSAN_OPTIONS", "suppressions=" VEXLOR_WINDOW_LEAKS_FILE ":print_suppressions=0"},
            // The graphics stack (Mesa's llvmpipe and its threads) is not built for the thread
            // sanitizer; what it does among its own threads is not this program's to report.
            {"TSAN_OPTIONS", "ignore_noninstrumented_modules=1"},
            {"SDL_RENDER_DRIVER", renderDriver_}};
  }

  // The reader with these arguments, in the folder of the bundled issue (or another).
  void StartProgram(std::vector<std::string> arguments, const std::string& directory = "") {
    StartProgramIn(std::move(arguments), Environment(), directory);
  }
  void StartProgramIn(std::vector<std::string> arguments,
                      const std::vector<std::pair<std::string, std::string>>& environment,
                      const std::string& directory = "") {
    arguments.insert(arguments.begin(), VEXLOR_PROGRAM);
    process_.emplace(directory.empty() ? issue_.Path().string() : directory, environment,
                     [arguments]() { return testing::Exec(arguments); });
  }

  // entry on a WindowHost of that scale, in a child process, as main runs the magazine.
  void StartOnWindow(ProgramEntry entry, int scale = 1) {
    process_.emplace(issue_.Path().string(), Environment(), [entry, scale]() {
      WindowHost host(scale);
      if (!host.Open()) return 99;
      const ProgramExit outcome = RunProgram(host, entry);
      host.Close(outcome);
      return outcome.status;
    });
  }

  // The program's window, once it is on the display.
  Window AwaitWindow() {
    std::optional<Window> window;
    EXPECT_TRUE(Eventually([&]() {
      window = client_->WindowOf(process_->Pid());
      return window.has_value() || !process_->Running();
    }));
    EXPECT_TRUE(window.has_value()) << "no window; the program wrote " << process_->Errors();
    return window.value_or(0);
  }

  // The first difference between the cell in the window (at that scale) and its expectation.
  std::string Difference(Window window, const LookedAt& cell, int scale = 1) const {
    const int width = kCellWidthPx * scale;
    const int height = kCellHeightPx * scale;
    const std::vector<Rgb> pixels =
        client_->Pixels(window, (cell.column - 1) * width, (cell.row - 1) * height, width, height);
    if (pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
      return "unreadable";
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const Rgb shown = pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                 static_cast<std::size_t>(x)];
        const Rgb wanted =
            cell.expected[static_cast<std::size_t>(y / scale)][static_cast<std::size_t>(x / scale)];
        if (shown != wanted) {
          return cell.what + ": pixel " + std::to_string(x) + "," + std::to_string(y) + " is " +
                 std::to_string(shown.red) + "," + std::to_string(shown.green) + "," +
                 std::to_string(shown.blue);
        }
      }
    }
    return "";
  }

  // Waits until every cell shows as expected; the differences left when time ran out.
  std::string AwaitCells(Window window, const std::vector<LookedAt>& cells, int scale = 1) {
    std::string differences;
    Eventually([&]() {
      differences.clear();
      for (const LookedAt& cell : cells) differences += Difference(window, cell, scale);
      return differences.empty();
    });
    return differences;
  }

  // Waits until the whole window shows the screen as the rasteriser draws it at scale 1.
  bool AwaitWholeScreen(Window window, const ScriptHost::Snapshot& screen) {
    VgaPicture picture = MakeVgaPicture(PixelScale{});
    DrawScreen(picture, screen.console, ScreenColours(screen.dac), false);
    return Eventually([&]() {
      const std::vector<Rgb> pixels = client_->Pixels(window, 0, 0, kVgaWidthPx, kVgaHeightPx);
      if (pixels.size() != picture.pixels.size()) return false;
      for (std::size_t i = 0; i < pixels.size(); ++i) {
        if (pixels[i] != RgbOf(picture.pixels[i])) return false;
      }
      return true;
    });
  }

  bool AwaitOutput(const std::string& text) {
    return Eventually([&]() { return process_->Output().find(text) != std::string::npos; });
  }

  bool Type(Window window, const std::vector<std::string>& keys) {
    client_->Focus(window);
    std::vector<std::string> command = {"xdotool", "key", "--delay", "20"};
    command.insert(command.end(), keys.begin(), keys.end());
    return testing::RunOnDisplay(server_.Name(), command);
  }

  std::string renderDriver_;  // empty: SDL's first choice
  testing::XvfbServer server_;
  std::optional<testing::XClient> client_;
  testing::TempFolder issue_;
  std::optional<CaughtProcess> process_;
};

// The pictures, drawn both ways: by the window's own software path (its choice under Xvfb, which
// offers no direct rendering) and through OpenGL's renderer, named with SDL_RENDER_DRIVER.
class WindowPictureTest : public WindowTest, public ::testing::WithParamInterface<std::string> {
 protected:
  void SetUp() override {
    renderDriver_ = GetParam();
    WindowTest::SetUp();
  }
};

INSTANTIATE_TEST_SUITE_P(Renderers, WindowPictureTest, ::testing::Values("", "opengl"),
                         [](const ::testing::TestParamInfo<std::string>& driver) {
                           return driver.param.empty() ? std::string("FirstChoice")
                                                       : std::string("OpenGl");
                         });

TEST_P(WindowPictureTest, ScreensOfTheIssueShowPixelForPixelAsTheVgaWould) {
  const std::vector<ScriptHost::Snapshot> screens = ScreensOfARun(
      issue_.Path(), [](ScriptHost& host) { host.Type("x").Press(kScanDown).Type("\x1b"); });
  // Reads 1 and 2 show the menu (the two bytes of Down), read 3 the menu turned.
  ASSERT_GE(screens.size(), 4U);
  StartProgram({"--window", "--scale", "1"});
  const Window window = AwaitWindow();
  ASSERT_EQ(client_->SizeOf(window), (std::pair{720, 400}));

  const std::vector<LookedAt> intro = CellsThatMatter(screens[0].console, screens[0].dac);
  EXPECT_GE(intro.size(), 4U);
  EXPECT_EQ(AwaitCells(window, intro), "") << "the intro";
  EXPECT_TRUE(AwaitWholeScreen(window, screens[0])) << "the intro";

  ASSERT_TRUE(Type(window, {"x"}));
  const std::vector<LookedAt> menu = CellsThatMatter(screens[1].console, screens[1].dac);
  EXPECT_EQ(menu.size(), 6U);
  EXPECT_EQ(AwaitCells(window, menu), "") << "the menu";
  EXPECT_TRUE(AwaitWholeScreen(window, screens[1])) << "the menu";

  // Down turns the drum: the highlight bar holds the next entry.
  ASSERT_TRUE(Type(window, {"Down"}));
  EXPECT_TRUE(AwaitWholeScreen(window, screens[3])) << "the menu turned";

  ASSERT_TRUE(Type(window, {"Escape"}));
  EXPECT_EQ(process_->WaitForExit(), 0);
  EXPECT_EQ(process_->Errors(), "") << "nothing on standard error in a normal run";
  EXPECT_EQ(process_->Output(), "");
}

TEST_P(WindowPictureTest, CursorBlinksAsAnUnderlineInItsCellsForeground) {
  StartOnWindow(CursorOnALetter);
  const Window window = AwaitWindow();
  const Cell letter{'q', Attribute(14, 1)};
  const DacModel dac = StandardDac();
  const LookedAt on{"cursor on", 10, 5, *ExpectedCellFor(VEXLOR_VGA_FONT_FILE, letter, dac, true)};
  const LookedAt off{"cursor off", 10, 5,
                     *ExpectedCellFor(VEXLOR_VGA_FONT_FILE, letter, dac, false)};
  for (int blink = 0; blink < 2; ++blink) {
    EXPECT_EQ(AwaitCells(window, {on}), "");
    EXPECT_EQ(AwaitCells(window, {off}), "");
  }
  ASSERT_TRUE(Type(window, {"space"}));
  EXPECT_EQ(process_->WaitForExit(), 0);
}

TEST_F(WindowTest, TypedKeysReachTheProgramAsThePcsKeyBytes) {
  StartOnWindow(EchoKeysToOutput);
  const Window window = AwaitWindow();
  // A first key, once seen, shows that the window has taken the keyboard focus in.
  ASSERT_TRUE(Type(window, {"x"}));
  ASSERT_TRUE(AwaitOutput("120 "));
  ASSERT_TRUE(Type(window, {"Up", "Down", "Next", "Home", "Return", "Escape", "BackSpace", "Tab",
                            "a", "shift+z", "7", "ctrl+a", "F1", "q"}));
  EXPECT_EQ(process_->WaitForExit(), 0);
  EXPECT_EQ(process_->Output(), "120 0 72 0 80 0 81 0 71 13 27 8 9 97 90 55 1 0 59 ");
}

TEST_F(WindowTest, CtrlCAndPauseAreCtrlBreak) {
  for (const char* key : {"ctrl+c", "Pause"}) {
    StartOnWindow(EchoKeysToOutput);
    const Window window = AwaitWindow();
    ASSERT_TRUE(Type(window, {"a"}));
    ASSERT_TRUE(AwaitOutput("97 ")) << key;
    ASSERT_TRUE(Type(window, {key}));
    EXPECT_EQ(process_->WaitForExit(), kExitBreak) << key;
    EXPECT_EQ(process_->Output(), "97 ") << key;
  }
}

TEST_P(WindowPictureTest, ScaleTwoGivesAWindowOf1440By800WithEachPixelASquare) {
  const std::vector<ScriptHost::Snapshot> screens =
      ScreensOfARun(issue_.Path(), [](ScriptHost& host) { host.Type("q"); });
  StartProgram({"--scale=2"});
  const Window window = AwaitWindow();
  EXPECT_EQ(client_->SizeOf(window), (std::pair{1440, 800}));
  EXPECT_EQ(AwaitCells(window, CellsThatMatter(screens[0].console, screens[0].dac), 2), "");
  client_->RequestClose(window);
  EXPECT_EQ(process_->WaitForExit(), 129);
}

TEST_P(WindowPictureTest, WithoutAScaleTheWindowFitsTheDesktopInTheMonitorsShape) {
  StartOnWindow(AllLightGrey, 0);
  const Window window = AwaitWindow();
  // The display is 1920 x 1200: at scale 2 the 4:3 picture is 1440 x 1080.
  EXPECT_EQ(client_->SizeOf(window), (std::pair{1440, 1080}));
  const Rgb grey{170, 170, 170};
  const auto all = [&](int x, int y, int width, int height, Rgb colour) {
    const std::vector<Rgb> pixels = client_->Pixels(window, x, y, width, height);
    return !pixels.empty() && std::all_of(pixels.begin(), pixels.end(),
                                          [colour](Rgb pixel) { return pixel == colour; });
  };
  EXPECT_TRUE(Eventually([&]() { return all(0, 0, 1440, 1080, grey); }));
  // Resized, the picture keeps its shape, centred between black bars.
  client_->Resize(window, 1640, 1080);
  EXPECT_TRUE(Eventually([&]() {
    return all(0, 0, 100, 1080, Rgb{}) && all(100, 0, 1440, 1080, grey) &&
           all(1540, 0, 100, 1080, Rgb{});
  })) << "wider";
  client_->Resize(window, 800, 800);
  EXPECT_TRUE(Eventually([&]() {
    return all(0, 0, 800, 100, Rgb{}) && all(0, 100, 800, 600, grey) &&
           all(0, 700, 800, 100, Rgb{});
  })) << "taller";
  ASSERT_TRUE(Type(window, {"space"}));
  EXPECT_EQ(process_->WaitForExit(), 0);
}

TEST_F(WindowTest, CloseRequestEndsAtOnceWithStatus129AndLeavesNothing) {
  StartProgram({"--window", "--scale", "1"});
  const Window window = AwaitWindow();
  ASSERT_NE(window, 0U);
  client_->RequestClose(window);
  EXPECT_EQ(process_->WaitForExit(), 129);
  EXPECT_FALSE(client_->WindowOf(process_->Pid()).has_value());
  EXPECT_EQ(process_->Errors(), "");
}

TEST_F(WindowTest, EndingSignalsAsInTheTerminal) {
  struct Case {
    int signalNumber;
    int status;
  };
  for (const Case c :
       {Case{SIGTERM, 128 + SIGTERM}, Case{SIGHUP, 128 + SIGHUP}, Case{SIGINT, kExitBreak}}) {
    StartProgram({"--window"});
    const Window window = AwaitWindow();
    // Once the intro is on its way in, the program runs.
    ASSERT_TRUE(Eventually([&]() {
      const auto [width, height] = client_->SizeOf(window);
      const std::vector<Rgb> pixels = client_->Pixels(window, 0, 0, width, height);
      return std::any_of(pixels.begin(), pixels.end(), [](Rgb pixel) { return pixel != Rgb{}; });
    }));
    kill(process_->Pid(), c.signalNumber);
    EXPECT_EQ(process_->WaitForExit(), c.status) << c.signalNumber;
    EXPECT_EQ(process_->Errors(), "") << c.signalNumber;
  }
}

TEST_P(WindowPictureTest, RunTimeErrorReportGoesToOutputAndStaysInTheWindowUntilAKey) {
  testing::TempFolder empty;
  ScreensOfARun(empty.Path(), [](ScriptHost&) {});
  // The report goes on the line below the cursor of the program's last screen.
  const int reportRow = Console().cursorRow + 1;
  ASSERT_LE(reportRow, kScreenRows);
  StartProgram({"--window", "--scale", "1"}, empty.Path().string());
  const Window window = AwaitWindow();
  ASSERT_TRUE(Eventually([&]() { return process_->Output().find("\r\n") != std::string::npos; }));
  const std::string report = process_->Output();
  EXPECT_EQ(report.rfind("Runtime error 002 at ", 0), 0U) << report;

  // In light grey on black, whatever the colours were.
  std::vector<LookedAt> line;
  for (std::size_t i = 0; i + 2 < report.size(); ++i) {
    const Cell cell{static_cast<std::uint8_t>(report[i]), Attribute(7, 0)};
    line.push_back(LookedAt{"report character " + std::to_string(i), static_cast<int>(i) + 1,
                            reportRow,
                            *ExpectedCellFor(VEXLOR_VGA_FONT_FILE, cell, StandardDac(), false)});
  }
  EXPECT_EQ(AwaitCells(window, line), "");
  EXPECT_TRUE(process_->Running()) << "the report waits for a key";
  ASSERT_TRUE(Type(window, {"space"}));
  EXPECT_EQ(process_->WaitForExit(), kErrorFileNotFound);
  // Only the line that says which issue file is missing, and how to read the bundled one.
  EXPECT_EQ(process_->Errors().rfind("vexlor: no vexlor.dat in ", 0), 0U) << process_->Errors();
  EXPECT_EQ(std::count(process_->Errors().begin(), process_->Errors().end(), '\n'), 1)
      << process_->Errors();
}

// What the desktop can do to the reader, each row with a display of its own when it harms the
// display; whatever happens, the reader ends at once with its status and at most a line of
// explanation, and leaves no scratch file behind.
TEST_F(WindowTest, FaultsOfTheDesktopEndTheReaderProperly) {
  enum class Desktop : std::uint8_t { kShared, kOwn, kOwnWithWindowManager, kNone };
  using Fault = std::function<void(testing::XClient&, testing::XvfbServer&, Window)>;
  struct Case {
    const char* name;
    Desktop desktop;
    std::vector<std::string> arguments;
    Fault fault;  // what the desktop does once the intro is shown; none: no window comes
    int status;
    const char* errors;  // how standard error begins; empty: nothing on it
  };
  const Case cases[] = {
      // A display name with no server behind it: SDL's offscreen driver is no window.
      {"a display that is not there",
       Desktop::kNone,
       {"--window"},
       nullptr,
       1,
       "vexlor: no window can be opened: "},
      {"a display that is not there, chosen without a terminal",
       Desktop::kNone,
       {},
       nullptr,
       1,
       "vexlor: no window can be opened: "},
      {"the close button",
       Desktop::kShared,
       {"--window"},
       [](testing::XClient& client, testing::XvfbServer&, Window window) {
         client.RequestClose(window);
       },
       129,
       ""},
      {"the window destroyed by the desktop",
       Desktop::kShared,
       {"--window"},
       [](testing::XClient& client, testing::XvfbServer&, Window window) {
         client.Destroy(window);
       },
       129,
       ""},
      {"the display server killed",
       Desktop::kOwn,
       {"--window"},
       [](testing::XClient&, testing::XvfbServer& server, Window) { server.Kill(); },
       129,
       "vexlor: the connection to the display was lost.\n"},
      // On 1920 x 1080 the picture at scale 2 is 1080 high: framed, it no longer fits.
      {"a fitted window framed by a window manager",
       Desktop::kOwnWithWindowManager,
       {},
       [](testing::XClient& client, testing::XvfbServer&, Window window) {
         testing::XClient::Placement placement;
         EXPECT_TRUE(Eventually([&]() {
           placement = client.PlacementOf(window);
           return placement.frameTop > 0 && placement.height < 1080;
         })) << "framed at "
             << placement.width << " x " << placement.height;
         EXPECT_GE(placement.y - placement.frameTop, 0);
         EXPECT_GE(placement.x - placement.frameLeft, 0);
         EXPECT_LE(placement.y + placement.height + placement.frameBottom, 1080);
         EXPECT_LE(placement.x + placement.width + placement.frameRight, 1920);
         EXPECT_EQ(std::pair(placement.width, placement.height), (std::pair{720, 540}));
         client.RequestClose(window);
       },
       129,
       ""},
  };
  const std::filesystem::path scratch = issue_.Path() / std::string(kScratchFileName);
  for (const Case& c : cases) {
    std::optional<testing::XvfbServer> own;
    std::optional<CaughtProcess> windowManager;
    std::vector<std::pair<std::string, std::string>> environment = Environment();
    if (c.desktop == Desktop::kNone)
      environment[0].second = ":" + std::to_string(4000 + getpid() % 1000);
    if (c.desktop == Desktop::kOwn || c.desktop == Desktop::kOwnWithWindowManager) {
      own.emplace(1920, 1080);
      ASSERT_FALSE(own->Name().empty()) << c.name;
      environment[0].second = own->Name();
    }
    std::optional<testing::XClient> ownClient;
    if (own) ownClient.emplace(own->Name());
    testing::XClient& client = ownClient ? *ownClient : *client_;
    if (c.desktop == Desktop::kOwnWithWindowManager) {
      windowManager.emplace("", environment, []() { return testing::Exec({"openbox"}); });
      ASSERT_TRUE(Eventually([&]() { return client.WindowManagerRunning(); }))
          << "openbox did not start: " << windowManager->Errors();
    }
    StartProgramIn(c.arguments, environment);
    if (c.fault) {
      std::optional<Window> window;
      ASSERT_TRUE(Eventually([&]() {
        window = client.WindowOf(process_->Pid());
        return window.has_value() || !process_->Running();
      })) << c.name;
      ASSERT_TRUE(window.has_value()) << c.name << ": no window; " << process_->Errors();
      // The intro is read from the scratch file, made at the start.
      ASSERT_TRUE(Eventually([&]() { return std::filesystem::exists(scratch); })) << c.name;
      c.fault(client, own ? *own : server_, *window);
    }
    EXPECT_EQ(process_->WaitForExit(), c.status) << c.name;
    const std::string errors = process_->Errors();
    EXPECT_EQ(errors.rfind(c.errors, 0), 0U) << c.name << ": " << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), *c.errors == '\0' ? 0 : 1)
        << c.name << ": " << errors;
    EXPECT_FALSE(std::filesystem::exists(scratch)) << c.name;
    process_.reset();
  }
}

TEST_F(WindowTest, FrontEndIsChosenByTheArgumentsAndTheSurroundings) {
  struct Case {
    std::vector<std::string> arguments;
    bool display;
    bool opensWindow;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {{}, true, true, 129, ""},
      {{}, false, false, 1, "vexlor: standard input and output must be a terminal.\n"},
      {{"--terminal"}, true, false, 1, "vexlor: standard input and output must be a terminal.\n"},
      {{"--window"},
       false,
       false,
       1,
       "vexlor: no window can be opened: there is no display (DISPLAY and WAYLAND_DISPLAY are "
       "unset).\n"},
      // A scale alone asks for the window; a wrong command line is the options' tests' concern.
      {{"--scale", "2"}, true, true, 129, ""},
      {{"--scale", "9"}, true, false, 64, nullptr},
  };
  for (const Case& c : cases) {
    std::string named;
    for (const std::string& argument : c.arguments) named += argument + " ";
    std::vector<std::pair<std::string, std::string>> environment = Environment();
    if (!c.display) environment[0].second = "";
    StartProgramIn(c.arguments, environment);
    if (c.opensWindow) {
      const Window window = AwaitWindow();
      ASSERT_NE(window, 0U) << named;
      client_->RequestClose(window);
    }
    EXPECT_EQ(process_->WaitForExit(), c.status) << named;
    if (c.message != nullptr) {
      EXPECT_EQ(process_->Errors(), c.message) << named;
    }
  }
}

}  // namespace
}  // namespace vexlor

// Whole runs of the program on the script host, from the intro to the end screen.

#include "magazine/shell/magazine.h"

#include <filesystem>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "headless/script_host.h"
#include "machine/fm_card.h"
#include "testing/magazine_fixture.h"

namespace vexlor {
namespace {

using testing::RowText;

class MagazineTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::WriteDevelopmentIssue(); }
  ProgramExit Run() { return host_.Run(RunMagazine); }

  testing::WorkingFolder directory_;
  ScriptHost host_;
};

// The drum with `selection` on the highlight row, every cell of columns 9 to 28 and the
// description at column 40 of row 22.
void ExpectMenu(const ConsoleModel& console, int selection) {
  const int rowForeground[] = {8, 7, 7, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 7, 7, 8};
  for (int k = 1; k <= 16; ++k) {
    const int row = 5 + k;
    const int entry = ((selection + k - 9 + 32) % 16) + 1;
    EXPECT_EQ(RowText(console, row, 9, 28), testing::PrintedEntryNumber(entry).label)
        << "row " << row;
    const int background = k == 8 ? (selection == 16 ? 4 : 6) : 0;
    for (int column = 9; column <= 28; ++column) {
      ASSERT_EQ(console.At(column, row).attribute, Attribute(rowForeground[k - 1], background))
          << "row " << row << " column " << column;
    }
  }
  const std::string_view caption = testing::PrintedEntryNumber(selection).caption;
  EXPECT_EQ(RowText(console, 22, 40, 77), "[" + std::string(caption) + "]");
  EXPECT_EQ(console.At(40, 22).attribute, 0x0F);
  EXPECT_EQ(console.At(41, 22).attribute, 0x07);
  EXPECT_EQ(console.At(77, 22).attribute, 0x0F);
}

bool AtFullBrightness(const DacModel& dac) {
  for (int entry = 0; entry < 64; ++entry) {
    if (!(dac.entries[entry] == StandardTextColour(entry))) return false;
  }
  return true;
}

TEST_F(MagazineTest, IntroThenMenuThenEndScreen) {
  host_.Type("xq");
  const ProgramExit outcome = Run();
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.report, "");
  const auto& reads = host_.KeyReads();
  ASSERT_EQ(reads.size(), 2u);

  const ConsoleModel& intro = reads[0].console;
  EXPECT_EQ(intro.At(1, 1), (Cell{0xDB, 0x00}));  // the parked cursor
  EXPECT_EQ(RowText(intro, 1, 2, 15), "=Intro= screen");
  EXPECT_EQ(intro.At(2, 1).attribute, 0x0E);
  EXPECT_EQ(intro.cursorColumn, 1);
  EXPECT_EQ(intro.cursorRow, 1);
  EXPECT_TRUE(AtFullBrightness(reads[0].dac));

  const ConsoleModel& main = reads[1].console;
  EXPECT_EQ(RowText(main, 1, 2, 14), "=Main= screen");
  ExpectMenu(main, 8);
  EXPECT_EQ(main.At(1, 1), (Cell{0xDB, 0x00}));
  EXPECT_TRUE(AtFullBrightness(reads[1].dac));

  const ConsoleModel& end = Console();
  EXPECT_EQ(RowText(end, 1, 2, 19), "=Endscreen= screen");
  EXPECT_EQ(end.At(1, 16), (Cell{0xDB, 0x00}));
  EXPECT_EQ(RowText(end, 6, 9, 28), std::string(20, ' '));
  EXPECT_EQ(end.cursorColumn, 1);
  EXPECT_EQ(end.cursorRow, 20);
  EXPECT_EQ(end.attribute, 0x07);
  EXPECT_TRUE(AtFullBrightness(Dac()));
  EXPECT_FALSE(std::filesystem::exists(kScratchFileName));
}

TEST_F(MagazineTest, DownArrivesAsTwoBytes) {
  host_.Type("x").Press(kScanDown).Type("q");
  ASSERT_EQ(Run().status, 0);
  const auto& reads = host_.KeyReads();
  ASSERT_EQ(reads.size(), 4u);
  // Reading the 0 changes nothing: the menu is drawn once more, unchanged, before the 80.
  EXPECT_EQ(reads[2].console.cells, reads[1].console.cells);
  ExpectMenu(reads[2].console, 8);
  ExpectMenu(reads[3].console, 9);
  // Turning among entries 8 to 10, which share a label, changes only the description.
  EXPECT_EQ(RowText(reads[3].console, 13, 9, 28), RowText(reads[1].console, 13, 9, 28));
}

TEST_F(MagazineTest, KeysThatTurnTheMenuAndKeysThatDoNothing) {
  struct Case {
    std::string_view name;
    std::string_view letters;
    std::vector<KeyCode> extended;
    int selection;
  };
  const Case cases[] = {
      {"P turns down", "P", {}, 9},
      {"H turns up", "H", {}, 7},
      {"Up", "", {kScanUp}, 7},
      {"sixteen downs come round", "PPPPPPPPPPPPPPPP", {}, 8},
      {"to the Quit entry", "HHHHHHHHHHHHHHHHH", {}, 7},
      {"keys without effect",
       "ap 1",
       {kScanLeft, kScanRight, kScanPageUp, kScanHome, kScanEnd, kScanF1},
       8},
  };
  for (const Case& c : cases) {
    testing::WriteDevelopmentIssue();
    ScriptHost host;
    host.Type("x").Type(c.letters);
    for (const KeyCode scanCode : c.extended) host.Press(scanCode);
    host.Type("q");
    ASSERT_EQ(host.Run(RunMagazine).status, 0) << c.name;
    ExpectMenu(host.KeyReads().back().console, c.selection);
  }
}

TEST_F(MagazineTest, QuitEntryHasARedBarAndEndsTheProgram) {
  host_.Type("xHHHHHHHH\r");
  const ProgramExit outcome = Run();
  EXPECT_EQ(outcome.status, 0);
  ExpectMenu(host_.KeyReads().back().console, 16);
  EXPECT_EQ(RowText(Console(), 1, 2, 19), "=Endscreen= screen");
}

TEST_F(MagazineTest, EveryQuitKeyEndsTheProgram) {
  for (const bool pageDown : {false, true}) {
    for (const std::string_view key : {"q", "Q", "\x1B"}) {
      testing::WriteDevelopmentIssue();
      ScriptHost host;
      host.Type("x").Type("P");
      if (pageDown) {
        host.Press(kScanPageDown);
      } else {
        host.Type(key);
      }
      ASSERT_EQ(host.Run(RunMagazine).status, 0) << key;
      EXPECT_EQ(RowText(Console(), 1, 2, 19), "=Endscreen= screen");
      if (pageDown) break;
    }
  }
}

TEST_F(MagazineTest, ACursorKeyAtTheIntroIsConsumedWhole) {
  host_.Press(kScanDown).Type("q");
  ASSERT_EQ(Run().status, 0);
  ASSERT_EQ(host_.KeyReads().size(), 3u);
  ExpectMenu(host_.KeyReads()[2].console, 8);
}

TEST_F(MagazineTest, EnterOpensTheEntryAndComesBackToTheSameSelection) {
  host_.Type("xPP\r").Press(kScanPageDown).Type("qq");
  ASSERT_EQ(Run().status, 0);
  const auto& reads = host_.KeyReads();
  // x, P, P, Enter, then in the viewer 0, 81, q, and q in the menu.
  ASSERT_EQ(reads.size(), 8u);
  const ConsoleModel& article = reads[4].console;
  EXPECT_EQ(RowText(article, 4, 13, 46), "from idea to ansi (and in between)");
  EXPECT_EQ(RowText(article, 3, 13, 19), "feltrix");
  EXPECT_EQ(RowText(article, 8, 1, 10), "=Fex-02= 1");
  EXPECT_EQ(RowText(reads[6].console, 8, 1, 11), "=Fex-02= 18");
  const ConsoleModel& back = reads[7].console;
  EXPECT_EQ(RowText(back, 1, 2, 14), "=Main= screen");
  ExpectMenu(back, 10);
  EXPECT_TRUE(AtFullBrightness(reads[7].dac));
}

TEST_F(MagazineTest, EveryEntryOpensItsOwnSection) {
  // From entry 8, turn up to entry 1, then open each entry in turn and leave it with Esc.
  host_.Type("x").Type("HHHHHHH");
  for (int entry = 1; entry <= 15; ++entry) host_.Type("\r").Type("\x1B").Type("P");
  host_.Type("\r");
  const ProgramExit outcome = Run();
  EXPECT_EQ(outcome.status, 0);
  EXPECT_FALSE(std::filesystem::exists(kScratchFileName));
  const auto& reads = host_.KeyReads();
  ASSERT_EQ(reads.size(), 1u + 7 + 15 * 3 + 1);
  for (int entry = 1; entry <= 15; ++entry) {
    const testing::PrintedEntry& printed = testing::PrintedEntryNumber(entry);
    const ConsoleModel& viewer = reads[8 + (entry - 1) * 3 + 1].console;
    const bool article = printed.action == EntryAction::kArticle;
    const int firstRow = article ? 8 : 1;
    const std::string first = std::string(printed.marker) + " 1";
    EXPECT_EQ(RowText(viewer, firstRow, 1, static_cast<int>(first.size()) + 1), first + " ")
        << entry;
    if (article) {
      EXPECT_EQ(RowText(viewer, 3, 11, 13 + static_cast<int>(printed.author.size())),
                "[ " + std::string(printed.author) + " ")
          << entry;
      EXPECT_EQ(RowText(viewer, 4, 11, 13 + static_cast<int>(printed.title.size())),
                "[ " + std::string(printed.title) + " ")
          << entry;
      EXPECT_EQ(RowText(viewer, 5, 13, 22), "1 of 24 ] ");
    } else {
      EXPECT_EQ(RowText(viewer, 2, 1, static_cast<int>(first.size()) + 1),
                std::string(printed.marker) + " 2 ")
          << entry;
    }
    ExpectMenu(reads[8 + (entry - 1) * 3 + 2].console, entry);
  }
}

// Whether DAC entries 0 to 63 hold the palette the program found (the text mode's) at a level
// of brightness, 0 to 63.
bool AtLevel(const DacModel& dac, int level) {
  const auto scaled = [level](std::uint8_t component) {
    return static_cast<std::uint8_t>(level * component / 63);
  };
  for (int entry = 0; entry < 64; ++entry) {
    const DacColour full = StandardTextColour(entry);
    if (!(dac.entries[entry] == DacColour{scaled(full.red), scaled(full.green), scaled(full.blue)}))
      return false;
  }
  return true;
}

// Fades, found in the pauses: 64 pauses of 10 ms each, going dark or light, each step showing the
// whole palette at its level and the same screen throughout.
struct Fade {
  bool toBlack = false;
  int keyReadsBefore = 0;
  friend bool operator==(const Fade&, const Fade&) = default;
};

struct FadeSeen {
  Fade fade;
  const ConsoleModel* screen = nullptr;  // what stood on the screen all along
};

std::vector<FadeSeen> FadesOf(const std::vector<ScriptHost::PauseRecord>& pauses) {
  std::vector<FadeSeen> fades;
  std::size_t i = 0;
  while (i < pauses.size()) {
    if (pauses[i].pauseMs != 10) {
      ++i;
      continue;
    }
    EXPECT_LE(i + 64, pauses.size());
    if (i + 64 > pauses.size()) break;
    const bool toBlack = AtLevel(pauses[i].dac, 63);
    for (std::size_t step = 0; step < 64; ++step) {
      const ScriptHost::PauseRecord& pause = pauses[i + step];
      EXPECT_EQ(pause.pauseMs, 10u);
      const int level = toBlack ? 63 - static_cast<int>(step) : static_cast<int>(step);
      EXPECT_TRUE(AtLevel(pause.dac, level)) << "pause " << i + step << ", level " << level;
      EXPECT_EQ(pause.console.cells, pauses[i].console.cells) << "pause " << i + step;
    }
    fades.push_back(FadeSeen{Fade{toBlack, pauses[i].keyReadsBefore}, &pauses[i].console});
    i += 64;
  }
  return fades;
}

TEST_F(MagazineTest, EveryChangeOfScreenIsFaded) {
  host_.Type("x\rqq");
  ASSERT_EQ(Run().status, 0);
  // Key reads: the intro's x, Enter on the menu, q in the viewer, q on the menu.
  const std::vector<Fade> expected = {
      {true, 0}, {false, 0},  // start-up: to black, the intro drawn, in
      {true, 1}, {false, 1},  // the intro left; the main screen and menu in
      {true, 2}, {false, 2},  // the viewer's way in
      {true, 3}, {false, 3},  // the viewer left; the main screen in again
      {true, 4}, {false, 4},  // shut-down: to black, the end screen, in
  };
  const std::vector<FadeSeen> fades = FadesOf(host_.Pauses());
  ASSERT_EQ(fades.size(), expected.size());
  const auto& reads = host_.KeyReads();
  ASSERT_EQ(reads.size(), 4u);
  for (std::size_t i = 0; i < fades.size(); ++i) {
    EXPECT_EQ(fades[i].fade, expected[i]) << "fade " << i;
    // A fade out dims the screen the last key was read on (at first, the blank screen of power
    // on); a fade in brightens the screen the next key is read on (at last, the end screen).
    const int k = fades[i].fade.keyReadsBefore;
    const ConsoleModel blank{};
    const ConsoleModel& shown = fades[i].fade.toBlack ? (k == 0 ? blank : reads[k - 1].console)
                                                      : (k < 4 ? reads[k].console : Console());
    EXPECT_EQ(fades[i].screen->cells, shown.cells) << "fade " << i;
  }
  // The music: the player settles for 30 ms before the intro fades in, and fades for 2000 ms
  // after the end screen has faded in.
  const auto& pauses = host_.Pauses();
  ASSERT_EQ(pauses.size(), 10u * 64 + 2);
  EXPECT_EQ(pauses[64].pauseMs, 30u);
  EXPECT_EQ(pauses.back().pauseMs, 2000u);
  EXPECT_TRUE(AtLevel(pauses.back().dac, 63));
  EXPECT_EQ(pauses.back().console.cells, Console().cells);
}

// The FM card's orders, each with the time on the virtual clock when it came.
class RecordingCard : public FmCard {
 public:
  struct Order {
    std::string_view what;
    std::uint64_t clockMs = 0;
    friend bool operator==(const Order&, const Order&) = default;
  };
  explicit RecordingCard(const ScriptHost& host) : host_(host) { InstallFmCard(this); }
  ~RecordingCard() override { InstallFmCard(nullptr); }
  RecordingCard(const RecordingCard&) = delete;
  RecordingCard& operator=(const RecordingCard&) = delete;

  bool Detect() override { return true; }
  void StartSong(const SongImage&) override { orders.push_back({"start", host_.ClockMs()}); }
  void FadeSong() override { orders.push_back({"fade", host_.ClockMs()}); }
  void StopSong() override { orders.push_back({"stop", host_.ClockMs()}); }
  void Hold(bool) override {}
  void Mute() noexcept override {}

  std::vector<Order> orders;

 private:
  const ScriptHost& host_;
};

std::ostream& operator<<(std::ostream& out, const RecordingCard::Order& order) {
  return out << order.what << " at " << order.clockMs << " ms";
}

TEST_F(MagazineTest, MusicStartsBehindTheIntroAndFadesTwoSecondsBeforeItStops) {
  const RecordingCard card(host_);
  host_.Type("xq");
  ASSERT_EQ(Run().status, 0);
  const auto& pauses = host_.Pauses();
  ASSERT_EQ(pauses.size(), 6u * 64 + 2);
  // Started after the player's 30 ms of settling, as the intro begins to fade in; the fade comes
  // once the end screen has faded in, and the stop 2000 ms after it.
  const std::uint64_t introFadesIn = pauses[65].clockMs;
  const std::uint64_t endScreenIn = pauses[pauses.size() - 2].clockMs + 10;
  const std::vector<RecordingCard::Order> expected = {
      {"start", introFadesIn}, {"fade", endScreenIn}, {"stop", endScreenIn + 2000}};
  ASSERT_GE(card.orders.size(), expected.size());
  EXPECT_EQ(std::vector(card.orders.begin(), card.orders.begin() + 3), expected);
  // Whatever follows is the machine making sure, after the program's end.
  for (std::size_t i = 3; i < card.orders.size(); ++i) EXPECT_EQ(card.orders[i].what, "stop");
}

TEST_F(MagazineTest, MissingIssueFileStopsAtTheIntroWithTheScreenBlack) {
  std::filesystem::remove(kIssueFileName);
  const ProgramExit outcome = Run();
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.report, "Runtime error 002 at 0001:0001.\r\n");
  EXPECT_TRUE(host_.KeyReads().empty());
  for (int entry = 0; entry < 64; ++entry) EXPECT_EQ(Dac().entries[entry], DacColour{}) << entry;
  // The issue file is opened first: the scratch file is never made.
  EXPECT_FALSE(std::filesystem::exists(kScratchFileName));
}

TEST_F(MagazineTest, CtrlBreakEndsWithStatus255Anywhere) {
  struct Case {
    std::string_view name;
    std::string_view keysBefore;
  };
  for (const Case& c : {Case{"intro", ""}, Case{"menu", "x"}, Case{"page viewer", "xHHHHHHH\r"},
                        Case{"article", "x\r"}}) {
    testing::WriteDevelopmentIssue();
    ScriptHost host;
    host.Type(c.keysBefore).Break();
    const ProgramExit outcome = host.Run(RunMagazine);
    EXPECT_EQ(outcome.status, 255) << c.name;
    EXPECT_EQ(outcome.report, "") << c.name;
    const ConsoleModel& console = Console();
    const int row = console.cursorRow - 1;
    EXPECT_EQ(RowText(console, row, 1, 2), "^C") << c.name;
    EXPECT_EQ(console.cursorColumn, 1) << c.name;
  }
}

}  // namespace
}  // namespace vexlor

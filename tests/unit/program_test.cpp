// RunProgram's promise for every way out of a run: the machine keeps no host of the run's
// behind, and the music stops; a machine without a host says so instead of crashing.

#include "machine/program.h"

#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "machine/console.h"
#include "machine/fm_card.h"
#include "machine/host.h"
#include "machine/run_error.h"
#include "testing/test_support.h"

namespace vexlor {
namespace {

class CountingCard : public FmCard {
 public:
  bool Detect() override { return true; }
  void StartSong(const SongImage& /*song*/) override { playing = true; }
  void FadeSong() override {}
  void StopSong() override {
    playing = false;
    ++stops;
  }
  void Hold(bool /*held*/) override {}
  void Mute() noexcept override {}
  bool playing = false;
  int stops = 0;
};

CountingCard* card = nullptr;

// Each way out of a run, with the music playing when it goes.
void EndsNormally() { card->StartSong(SongImage{}); }
void EndsWithAnExit() {
  card->StartSong(SongImage{});
  throw ProgramExit{3, "report\r\n"};
}
void EndsWithAnotherException() {
  card->StartSong(SongImage{});
  throw std::runtime_error("out of memory");
}

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    card = &card_;
    InstallFmCard(&card_);
    SetCurrentHost(nullptr);
  }
  void TearDown() override {
    InstallFmCard(nullptr);
    card = nullptr;
  }
  CountingCard card_;
  testing::QuietHost host_;
};

TEST_F(ProgramTest, EveryWayOutLeavesNoHostAndNoMusicBehind) {
  struct Case {
    const char* name;
    ProgramEntry entry;
    int status;
    bool throwsOn;
  };
  const Case cases[] = {
      {"normal end", EndsNormally, 0, false},
      {"ProgramExit", EndsWithAnExit, 3, false},
      {"another exception", EndsWithAnotherException, 0, true},
  };
  for (const Case& c : cases) {
    card_.stops = 0;
    if (c.throwsOn) {
      EXPECT_THROW(RunProgram(host_, c.entry), std::runtime_error) << c.name;
    } else {
      EXPECT_EQ(RunProgram(host_, c.entry).status, c.status) << c.name;
    }
    EXPECT_EQ(CurrentHostOrNull(), nullptr) << c.name;
    EXPECT_FALSE(card_.playing) << c.name;
    EXPECT_GE(card_.stops, 1) << c.name;
  }
}

TEST_F(ProgramTest, RunGivesBackTheHostItFound) {
  testing::QuietHost outer;
  SetCurrentHost(&outer);
  EXPECT_THROW(RunProgram(host_, EndsWithAnotherException), std::runtime_error);
  EXPECT_EQ(CurrentHostOrNull(), &outer);
  SetCurrentHost(nullptr);
}

TEST_F(ProgramTest, MachineWithoutAHostSaysSo) {
  try {
    PauseMs(10);
    FAIL() << "a pause without a host went through";
  } catch (const std::logic_error& error) {
    EXPECT_NE(std::string(error.what()).find("no host"), std::string::npos) << error.what();
  }
}

}  // namespace
}  // namespace vexlor

/*
 * Checks the fading of the first 64 DAC entries. SavePalette reads them through the ports, and
 * SetBrightness writes them back scaled by level / 63 from that saved copy; the fades step through
 * the levels with a pause after each. A palette therefore has to be saved before it is faded, and
 * saving in the middle of a fade would make the dimmed colours the new full level. The test host
 * adds up the pauses, which lets the tests check the timing.
 */
#include "magazine/palette/fades.h"

#include <gtest/gtest.h>

#include "machine/dac.h"
#include "machine/power.h"
#include "testing/test_support.h"

namespace vexlor {
namespace {

class FadesTest : public ::testing::Test {
 protected:
  void SetUp() override { PowerOn(host_); }
  static void SetEntry(int index, DacColour colour) {
    PortOut(kPortDacWriteIndex, static_cast<std::uint8_t>(index));
    PortOut(kPortDacData, colour.red);
    PortOut(kPortDacData, colour.green);
    PortOut(kPortDacData, colour.blue);
  }
  testing::QuietHost host_;
};

// Every level against every component value: entry i holds the value i in red, 63 - i in green.
TEST_F(FadesTest, SetBrightnessScalesEveryComponentAtEveryLevel) {
  for (int index = 0; index < 64; ++index) {
    SetEntry(index, {static_cast<std::uint8_t>(index), static_cast<std::uint8_t>(63 - index), 21});
  }
  // Saved once for all levels. Level 0 turns every faded entry black, so level 1 can come out
  // right only if the scaling starts from this copy.
  SavePalette();
  for (int level = 0; level <= 63; ++level) {
    SetBrightness(static_cast<std::uint8_t>(level));
    for (int index = 0; index < 64; ++index) {
      const DacColour expected{static_cast<std::uint8_t>(level * index / 63),
                               static_cast<std::uint8_t>(level * (63 - index) / 63),
                               static_cast<std::uint8_t>(level * 21 / 63)};
      ASSERT_EQ(Dac().entries[index], expected) << "level " << level << " entry " << index;
    }
  }
}

TEST_F(FadesTest, KnownValues) {
  SetEntry(0, {63, 40, 1});
  SavePalette();
  SetBrightness(62);
  EXPECT_EQ(Dac().entries[0].red, 62);
  SetBrightness(32);
  // 32 * 40 / 63 gives 20. Scaling the 39 that level 62 left in the DAC would give 19, so this
  // catches rounding losses that add up.
  EXPECT_EQ(Dac().entries[0].green, 20);
  // A component of 1 vanishes at every level below 63, because the division truncates: 62 * 1 / 63
  // is 0.
  for (int level = 0; level < 63; ++level) {
    SetBrightness(static_cast<std::uint8_t>(level));
    EXPECT_EQ(Dac().entries[0].blue, 0);
  }
}

TEST_F(FadesTest, PortAccessesComeInTheirOrder) {
  std::vector<PortAccess> log;
  RecordPortAccesses(&log);
  SavePalette();
  SetBrightness(63);
  RecordPortAccesses(nullptr);
  // Saving and setting each make four accesses per entry, an index and three components. The index
  // is sent anew each time, although the DAC would advance by itself.
  ASSERT_EQ(log.size(), 2u * 64 * 4);
  for (int index = 0; index < 64; ++index) {
    const DacColour colour = StandardTextColour(index);
    const auto at = [&log](std::size_t i) { return log[i]; };
    const std::size_t read = static_cast<std::size_t>(index) * 4;
    const std::uint8_t i8 = static_cast<std::uint8_t>(index);
    EXPECT_EQ(at(read), (PortAccess{kPortDacReadIndex, i8, true}));
    EXPECT_EQ(at(read + 1), (PortAccess{kPortDacData, colour.red, false}));
    EXPECT_EQ(at(read + 2), (PortAccess{kPortDacData, colour.green, false}));
    EXPECT_EQ(at(read + 3), (PortAccess{kPortDacData, colour.blue, false}));
    // The 256 accesses of the save come first, so entry 1 is read at positions 4 to 7 and written
    // at 260 to 263.
    const std::size_t write = 256 + read;
    EXPECT_EQ(at(write), (PortAccess{kPortDacWriteIndex, i8, true}));
    EXPECT_EQ(at(write + 1), (PortAccess{kPortDacData, colour.red, true}));
    EXPECT_EQ(at(write + 2), (PortAccess{kPortDacData, colour.green, true}));
    EXPECT_EQ(at(write + 3), (PortAccess{kPortDacData, colour.blue, true}));
  }
}

TEST_F(FadesTest, FadeOutAndInRestoreTheSavedColoursExactly) {
  SetEntry(9, {1, 2, 3});
  // Entry 100 lies outside the 64 that are faded; the comparison of all 256 entries below shows
  // whether it was left changed.
  SetEntry(100, {5, 5, 5});
  SavePalette();
  const DacModel before = Dac();
  FadeToBlack(10);
  for (int index = 0; index < 64; ++index) EXPECT_EQ(Dac().entries[index], DacColour{}) << index;
  // A fade makes 64 steps, one for each level from 63 to 0, of 10 ms each.
  EXPECT_EQ(host_.pausedMs, 640u);
  FadeFromBlack(10);
  EXPECT_EQ(host_.pausedMs, 1280u);
  for (int index = 0; index < 256; ++index)
    EXPECT_EQ(Dac().entries[index], before.entries[index]) << index;
  SavePalette();
  FadeToBlack(0);
  EXPECT_EQ(host_.pausedMs, 1280u);
}

// Each fade step is followed by its pause, a pause of 0 too: the whole palette seen during pause
// n is at level 63 - n going out, n coming in.
TEST_F(FadesTest, EveryStepIsFollowedByAPause) {
  class LevelHost : public testing::QuietHost {
   public:
    void Pause(unsigned pauseMs) override {
      // The base class keeps the running total. The DAC is then copied whole, which freezes the
      // palette as it is seen during this pause.
      QuietHost::Pause(pauseMs);
      pauses.push_back(pauseMs);
      palettes.push_back(Dac());
    }
    std::vector<unsigned> pauses;
    std::vector<DacModel> palettes;
  };
  for (const std::uint8_t pauseMs : {10, 0, 255}) {
    LevelHost host;
    PowerOn(host);
    SavePalette();
    FadeToBlack(pauseMs);
    FadeFromBlack(pauseMs);
    ASSERT_EQ(host.pauses, std::vector<unsigned>(128, pauseMs)) << int{pauseMs};
    for (int step = 0; step < 128; ++step) {
      // Steps 0 to 63 run from level 63 down to 0 and steps 64 to 127 from 0 up to 63, so black is
      // held for two pauses in a row.
      const int level = step < 64 ? 63 - step : step - 64;
      for (int index = 0; index < 64; ++index) {
        const DacColour full = StandardTextColour(index);
        const DacColour expected{static_cast<std::uint8_t>(level * full.red / 63),
                                 static_cast<std::uint8_t>(level * full.green / 63),
                                 static_cast<std::uint8_t>(level * full.blue / 63)};
        ASSERT_EQ(host.palettes[step].entries[index], expected)
            << "pause " << int{pauseMs} << ", step " << step << ", entry " << index;
      }
    }
  }
}

}  // namespace
}  // namespace vexlor

/*
 * Drives the palette registers of a VGA-style DAC through its ports and checks the state that
 * results. An index written to the read or write port selects an entry, and three data accesses
 * then pass its red, green and blue before the index moves on. The tests share one DAC, so the
 * fixture resets it before each of them; otherwise colours set by one test would leak into the
 * next.
 */
#include "machine/dac.h"

#include <gtest/gtest.h>

namespace vexlor {
namespace {

class DacTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetDac(); }
};

TEST_F(DacTest, StartsWithTheTextModeColoursOfTheSixteenAttributes) {
  struct Case {
    int attributeColour;
    Rgb expected;
  };
  const Case cases[] = {
      {0, {0, 0, 0}},      {1, {0, 0, 170}},     {2, {0, 170, 0}},     {3, {0, 170, 170}},
      {4, {170, 0, 0}},    {5, {170, 0, 170}},   {6, {170, 85, 0}},    {7, {170, 170, 170}},
      {8, {85, 85, 85}},   {9, {85, 85, 255}},   {10, {85, 255, 85}},  {11, {85, 255, 255}},
      {12, {255, 85, 85}}, {13, {255, 85, 255}}, {14, {255, 255, 85}}, {15, {255, 255, 255}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ScreenColours(Dac())[c.attributeColour], c.expected) << c.attributeColour;
  EXPECT_EQ(Dac().entries[64], DacColour{});
}

TEST_F(DacTest, WritesTakeEffectOnTheThirdByteAndAdvanceTheIndex) {
  PortOut(kPortDacWriteIndex, 7);
  PortOut(kPortDacData, 1);
  PortOut(kPortDacData, 2);
  EXPECT_EQ(Dac().entries[7], (DacColour{42, 42, 42}));
  PortOut(kPortDacData, 0xC3);  // only the low six bits are kept
  EXPECT_EQ(Dac().entries[7], (DacColour{1, 2, 3}));
  PortOut(kPortDacData, 10);
  PortOut(kPortDacData, 11);
  PortOut(kPortDacData, 12);
  EXPECT_EQ(Dac().entries[8], (DacColour{10, 11, 12}));
  // Entries 7 and 8 are complete, so the index has moved on twice.
  EXPECT_EQ(PortIn(kPortDacWriteIndex), 9);
}

TEST_F(DacTest, ANewIndexRestartsTheColourStep) {
  PortOut(kPortDacWriteIndex, 1);
  PortOut(kPortDacData, 5);
  PortOut(kPortDacWriteIndex, 2);
  PortOut(kPortDacData, 20);
  PortOut(kPortDacData, 21);
  PortOut(kPortDacData, 22);
  // The lone red byte 5 is dropped with its unfinished triple, so entry 1 keeps its reset colour.
  EXPECT_EQ(Dac().entries[1], (DacColour{0, 0, 42}));
  EXPECT_EQ(Dac().entries[2], (DacColour{20, 21, 22}));
}

TEST_F(DacTest, ReadsGiveRedGreenBlueAndAdvance) {
  PortOut(kPortDacReadIndex, 20);
  // Reading this port gives the mode and not the index: 3 after a read index was set, 0 after a
  // write index.
  EXPECT_EQ(PortIn(kPortDacReadIndex), 3);
  EXPECT_EQ(PortIn(kPortDacData), 42);
  EXPECT_EQ(PortIn(kPortDacData), 21);
  PortOut(kPortDacReadIndex, 63);
  EXPECT_EQ(PortIn(kPortDacData), 63);
  EXPECT_EQ(PortIn(kPortDacData), 63);
  EXPECT_EQ(PortIn(kPortDacData), 63);
  EXPECT_EQ(PortIn(kPortDacData), 0);  // entry 64
  PortOut(kPortDacWriteIndex, 0);
  EXPECT_EQ(PortIn(kPortDacReadIndex), 0);
}

TEST_F(DacTest, ScreenColourExpandsSixBitsToEight) {
  PortOut(kPortDacWriteIndex, 56);
  for (const std::uint8_t value : {std::uint8_t{1}, std::uint8_t{32}, std::uint8_t{63}})
    PortOut(kPortDacData, value);
  // Attribute 8 is shown from entry 56. The expansion must reach full white: shifting left by two
  // alone would give 4, 128 and 252.
  EXPECT_EQ(ScreenColours(Dac())[8], (Rgb{4, 130, 255}));
}

TEST_F(DacTest, AccessesCanBeRecordedInOrder) {
  std::vector<PortAccess> log;
  RecordPortAccesses(&log);
  PortOut(kPortDacReadIndex, 2);
  (void)PortIn(kPortDacData);
  // The log is a local vector, so recording has to stop before it goes out of scope. The read that
  // follows must add nothing.
  RecordPortAccesses(nullptr);
  (void)PortIn(kPortDacData);
  const std::vector<PortAccess> expected = {{kPortDacReadIndex, 2, true}, {kPortDacData, 0, false}};
  EXPECT_EQ(log, expected);
}

}  // namespace
}  // namespace vexlor

// The songs as a reader hears them for half an hour: each plays two minutes or more before it
// starts over, all five sit at one loudness with headroom under full scale, and none hisses or
// pierces. Measured from the renderer over one pass of each song, at the device's rate.

#include "tests/music_measures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/audio_out.h"
#include "audio/song_renderer.h"
#include "magazine/music/songs.h"

namespace vexlor {
namespace {

using testing::HighShares;
using testing::IntegratedLoudness;
using testing::SamplePeak;

constexpr int kRateHz = kAudioRateHz;

// One pass: from the first tick to the tick that plays the first row of the first position again.
struct Pass {
  std::vector<std::int16_t> samples;
  double seconds = 0.0;
};

Pass PlayOnce(const SongImage& song) {
  SongRenderer renderer(kRateHz);
  Pass pass;
  if (!renderer.Load(song)) return pass;
  std::vector<std::int16_t> tick;
  bool wrapped = false;
  int lastPosition = 0;
  const std::uint64_t limitTicks = static_cast<std::uint64_t>(18.2 * 60 * 10);
  for (std::uint64_t t = 0; t < limitTicks; ++t) {
    const std::size_t frames = TickFrame(t + 1, kRateHz) - TickFrame(t, kRateHz);
    tick.resize(frames * 2);
    renderer.Render(tick.data(), frames);
    wrapped = wrapped || renderer.Position() < lastPosition;
    lastPosition = renderer.Position();
    if (wrapped && renderer.Position() == 0 && renderer.Row() == 1) {
      pass.seconds = static_cast<double>(TickFrame(t, kRateHz)) / kRateHz;
      return pass;
    }
    pass.samples.insert(pass.samples.end(), tick.begin(), tick.end());
  }
  pass.samples.clear();
  return pass;
}

struct Measures {
  double loopSeconds = 0.0;
  double loudnessLufs = -INFINITY;
  double peakDbfs = 0.0;
  double highestShareDb = 0.0;  // above 10 kHz, the worst 10 s
  double highestShareAtSecond = 0.0;
};

const Measures& MeasuresOf(int index) {
  static std::map<int, Measures> measured;
  const auto found = measured.find(index);
  if (found != measured.end()) return found->second;
  const Pass pass = PlayOnce(SongAt(index));
  Measures m;
  m.loopSeconds = pass.seconds;
  if (!pass.samples.empty()) {
    m.loudnessLufs = IntegratedLoudness(pass.samples, kRateHz);
    m.peakDbfs = 20.0 * std::log10(std::max(1, SamplePeak(pass.samples)) / 32768.0);
    const std::vector<double> shares = HighShares(pass.samples, kRateHz, 10000.0, 10);
    const auto worst = std::max_element(shares.begin(), shares.end());
    if (worst != shares.end()) {
      m.highestShareDb = *worst;
      m.highestShareAtSecond = static_cast<double>(worst - shares.begin());
    }
  }
  return measured.emplace(index, m).first->second;
}

struct SongName {
  int index = 0;
  const char* title = "";
};

constexpr SongName kSongs[] = {
    {0, "Pixel Parade"},      {1, "Glasswater"},        {2, "Overdrive Run"},
    {3, "Rain on the Wires"}, {4, "Late Night Lounge"},
};

void PrintTo(const SongName& song, std::ostream* out) { *out << song.title; }

class SongMeasuresTest : public ::testing::TestWithParam<SongName> {
 protected:
  void SetUp() override {
    RecordProperty("loop_seconds", std::to_string(measures_.loopSeconds));
    RecordProperty("loudness_lufs", std::to_string(measures_.loudnessLufs));
    RecordProperty("peak_dbfs", std::to_string(measures_.peakDbfs));
    RecordProperty("high_share_db", std::to_string(measures_.highestShareDb));
  }
  const Measures& measures_ = MeasuresOf(GetParam().index);
};

// Half an hour of reading hears a song of two minutes some fifteen times; shorter, its first
// section comes round too often to ignore.
TEST_P(SongMeasuresTest, PlaysTwoMinutesBeforeItStartsOver) {
  EXPECT_GE(measures_.loopSeconds, 120.0);
}

// Room for the DAC's reconstruction and for the listener's own player: no sample within 1 dB of
// full scale.
TEST_P(SongMeasuresTest, PeaksStayBelowMinusOneDbfs) { EXPECT_LT(measures_.peakDbfs, -1.0); }

// A piercing patch (strong feedback on a half sine, high multiples) throws its energy far above
// the notes; over any 10 s the part above 10 kHz stays at or below -21 dB of the whole.
TEST_P(SongMeasuresTest, KeepsItsEnergyBelowTenKilohertz) {
  EXPECT_LE(measures_.highestShareDb, -21.0) << "at " << measures_.highestShareAtSecond << " s to "
                                             << measures_.highestShareAtSecond + 10 << " s";
}

INSTANTIATE_TEST_SUITE_P(AllSongs, SongMeasuresTest, ::testing::ValuesIn(kSongs),
                         [](const ::testing::TestParamInfo<SongName>& param) {
                           return "Song" + std::to_string(param.param.index);
                         });

// Whichever song the start-up picks, the reader hears the music at one level: the five
// integrated loudnesses lie within 1 LU of one another.
TEST(SongLoudnessTest, AllFiveWithinOneLoudnessUnit) {
  double quietest = INFINITY;
  double loudest = -INFINITY;
  std::string table;
  for (const SongName& song : kSongs) {
    const double lufs = MeasuresOf(song.index).loudnessLufs;
    quietest = std::min(quietest, lufs);
    loudest = std::max(loudest, lufs);
    table += std::string(song.title) + " " + std::to_string(lufs) + " LUFS; ";
  }
  EXPECT_LE(loudest - quietest, 1.0) << table;
}

// The meter itself, against the figures of BS.1770: a 997 Hz sine at full scale on one channel
// reads -3.01 LUFS; on both, 3 dB more; silence around the music is gated away, not averaged in:
// of 5 s of tone between silences only the six blocks across its edges, which hold three blocks'
// worth of its energy, weigh the reading down (47 + 3 blocks' energy over 53 blocks).
TEST(LoudnessMeterTest, ReadsTheStandardsReferenceTones) {
  const auto sine = [](double seconds, double amplitude, bool left, bool right) {
    const auto frames = static_cast<std::size_t>(seconds * kRateHz);
    std::vector<std::int16_t> samples(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
      const double value =
          amplitude * 32767.0 * std::sin(2.0 * std::numbers::pi * 997.0 * i / kRateHz);
      samples[2 * i] = left ? static_cast<std::int16_t>(std::lround(value)) : 0;
      samples[2 * i + 1] = right ? static_cast<std::int16_t>(std::lround(value)) : 0;
    }
    return samples;
  };
  EXPECT_NEAR(IntegratedLoudness(sine(5.0, 1.0, true, false), kRateHz), -3.01, 0.05);
  EXPECT_NEAR(IntegratedLoudness(sine(5.0, 0.1, true, true), kRateHz), -20.0, 0.05);

  std::vector<std::int16_t> withSilence(kRateHz * 2 * 5, 0);
  const auto tone = sine(5.0, 0.1, true, true);
  withSilence.insert(withSilence.end(), tone.begin(), tone.end());
  withSilence.resize(withSilence.size() + kRateHz * 2 * 5, 0);
  EXPECT_NEAR(IntegratedLoudness(withSilence, kRateHz), -20.0 + 10.0 * std::log10(50.0 / 53.0),
              0.05);
}

// The share above 10 kHz: a tone half a kilohertz below the corner reads as none, one half a
// kilohertz above it as all, and equal energy either side as half (-3 dB).
TEST(HighShareTest, SplitsTheEnergyAtTheCorner) {
  const auto tones = [](const std::vector<double>& hz) {
    const std::size_t frames = 12 * kRateHz;
    std::vector<std::int16_t> samples(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
      double value = 0.0;
      for (const double f : hz)
        value += 8000.0 * std::sin(2.0 * std::numbers::pi * f * i / kRateHz);
      samples[2 * i] = samples[2 * i + 1] = static_cast<std::int16_t>(std::lround(value));
    }
    return samples;
  };
  for (const double share : HighShares(tones({9500.0}), kRateHz, 10000.0, 10)) {
    EXPECT_LT(share, -60.0);
  }
  for (const double share : HighShares(tones({10500.0}), kRateHz, 10000.0, 10)) {
    EXPECT_GT(share, -0.01);
  }
  for (const double share : HighShares(tones({3000.0, 15000.0}), kRateHz, 10000.0, 10)) {
    EXPECT_NEAR(share, -3.01, 0.05);
  }
}

}  // namespace
}  // namespace vexlor

// The music as the sound device gets it: rendered ahead on the stream's worker, faded in the
// FM chip's attenuation steps, ended with a short ramp, held and muted at once, and carrying no
// DC. Expected figures come from the chip and the player: 0.75 dB a step, one step per tick of
// 18.2 per second, 63 steps, the cut 2000 ms after the fade began; a ramp of 20 to 50 ms.

#include "audio/music_stream.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "audio/song_renderer.h"
#include "magazine/music/songs.h"
#include "tests/music_support.h"

namespace vexlor {
namespace {

constexpr int kRateHz = 44100;
// Frames in ms milliseconds.
constexpr std::size_t Ms(std::size_t ms) { return ms * kRateHz / 1000; }

std::vector<std::int16_t> Pull(MusicStream& stream, std::size_t frames) {
  std::vector<std::int16_t> samples(frames * 2);
  stream.Pull(samples.data(), frames);
  return samples;
}

std::vector<std::int16_t> Frames(const std::vector<std::int16_t>& samples, std::size_t first,
                                 std::size_t last) {
  return {samples.begin() + static_cast<std::ptrdiff_t>(2 * first),
          samples.begin() + static_cast<std::ptrdiff_t>(2 * last)};
}

std::vector<std::int16_t> Join(std::vector<std::int16_t> first,
                               const std::vector<std::int16_t>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

bool AllSilent(const std::vector<std::int16_t>& samples) {
  return std::all_of(samples.begin(), samples.end(), [](std::int16_t s) { return s == 0; });
}

TEST(MusicStreamTest, WorkerOutputIsTheRenderersSampleForSample) {
  // The ring is refilled and wrapped several times over, while a consumer on another thread
  // takes frames in uneven pieces, as devices of any buffer size do.
  constexpr std::size_t kFrames = 8 * kRenderBatchFrames + 1234;
  for (const int index : {0, 2}) {
    MusicStream stream;
    ASSERT_TRUE(stream.Start(SongAt(index), kRateHz));
    std::vector<std::int16_t> heard(kFrames * 2);
    std::thread consumer([&] {
      std::size_t done = 0;
      for (std::size_t piece = 1; done < kFrames; piece = piece * 7 % 4099 + 1) {
        const std::size_t count = std::min(piece, kFrames - done);
        stream.Pull(heard.data() + 2 * done, count);
        done += count;
      }
    });
    consumer.join();
    EXPECT_EQ(heard, testing::RenderedFromStart(SongAt(index), kFrames)) << "song " << index;
    EXPECT_EQ(stream.UnderrunFrames(), 0u);
  }
}

TEST(MusicStreamTest, FadeFollowsTheChipsAttenuationStepsFromTheNextTick) {
  constexpr std::size_t kPlayed = kRateHz;  // inside tick 18, not on a boundary
  constexpr std::size_t kFadeFrames = 4 * kRateHz;
  MusicStream stream;
  ASSERT_TRUE(stream.Start(kSong0, kRateHz));
  const std::vector<std::int16_t> before = Pull(stream, kPlayed);
  stream.Fade();
  const std::vector<std::int16_t> heard = Join(before, Pull(stream, kFadeFrames));
  const std::vector<std::int16_t> reference =
      testing::RenderedFromStart(kSong0, kPlayed + kFadeFrames);

  std::size_t firstTick = 0;
  while (testing::FirstFrameOfTick(firstTick) < kPlayed) ++firstTick;
  const std::size_t fadeFrame = testing::FirstFrameOfTick(firstTick);
  ASSERT_LE(fadeFrame - kPlayed, testing::FirstFrameOfTick(1)) << "more than a tick late";
  EXPECT_EQ(Frames(heard, 0, fadeFrame), Frames(reference, 0, fadeFrame))
      << "the volume changed before the next tick";

  // Each step holds its level exactly, once it has glided in from the last.
  const auto scaled = [&](std::size_t i, int steps) {
    return static_cast<int>(std::lround(reference[i] * testing::FadeLevel(steps)));
  };
  for (int step = 1; step <= 63; ++step) {
    const std::size_t first = testing::FirstFrameOfTick(firstTick + step - 1);
    const std::size_t last = testing::FirstFrameOfTick(firstTick + step);
    int wrong = 0;
    for (std::size_t i = 2 * first; i < 2 * last; ++i) {
      const int now = scaled(i, step);
      if (i < 2 * (first + kFadeStepGlideFrames)) {
        const int was = scaled(i, step - 1);
        if (heard[i] < std::min(now, was) || heard[i] > std::max(now, was)) ++wrong;
      } else if (heard[i] != now) {
        ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0) << "step " << step << " should be " << -0.75 * step << " dB";
  }
  EXPECT_TRUE(
      AllSilent(Frames(heard, testing::FirstFrameOfTick(firstTick + 63), kPlayed + kFadeFrames)))
      << "silence after the 63rd step";

  // Where the shut-down cuts it, 2000 ms after the fade was asked for.
  const std::size_t cutFrame = kPlayed + 2 * kRateHz;
  std::size_t cutTick = firstTick;
  while (testing::FirstFrameOfTick(cutTick + 1) <= cutFrame) ++cutTick;
  const double atCutDb =
      testing::Decibels(testing::GainOver(heard, reference, testing::FirstFrameOfTick(cutTick),
                                          testing::FirstFrameOfTick(cutTick + 1)));
  RecordProperty("dbAtCut", std::to_string(atCutDb));
  EXPECT_LE(atCutDb, -25.0);
}

// What is heard around a stop, against a twin stream given the same orders but no stop.
struct StopCase {
  const char* name = "";
  bool fading = false;
  std::size_t fadeFrames = 0;  // heard between the fade and the stop
};
void PrintTo(const StopCase& stop, std::ostream* out) { *out << stop.name; }

class StopRampTest : public ::testing::TestWithParam<StopCase> {};

TEST_P(StopRampTest, RampsToExactSilenceWithinTwentyToFiftyMs) {
  const StopCase& c = GetParam();
  constexpr std::size_t kPlayed = kRateHz / 2 + 123;
  MusicStream stopped;
  MusicStream twin;
  std::vector<std::int16_t> heard;
  std::vector<std::int16_t> unstopped;
  for (MusicStream* stream : {&stopped, &twin}) {
    ASSERT_TRUE(stream->Start(kSong2, kRateHz));
    std::vector<std::int16_t>& out = stream == &stopped ? heard : unstopped;
    out = Pull(*stream, kPlayed);
    if (c.fading) {
      stream->Fade();
      out = Join(out, Pull(*stream, c.fadeFrames));
    }
  }
  const std::size_t stopFrame = heard.size() / 2;
  stopped.BeginStop();
  EXPECT_FALSE(stopped.Stopped());
  heard = Join(heard, Pull(stopped, Ms(20)));
  EXPECT_FALSE(stopped.Stopped()) << "the ramp ended before 20 ms";
  heard = Join(heard, Pull(stopped, Ms(30)));
  EXPECT_TRUE(stopped.Stopped()) << "the ramp lasted beyond 50 ms";
  heard = Join(heard, Pull(stopped, Ms(50)));
  unstopped = Join(unstopped, Pull(twin, Ms(100)));

  EXPECT_EQ(Frames(heard, 0, stopFrame), Frames(unstopped, 0, stopFrame));
  std::size_t lastSound = stopFrame;
  for (std::size_t frame = stopFrame; frame < heard.size() / 2; ++frame) {
    if (heard[2 * frame] != 0 || heard[2 * frame + 1] != 0) lastSound = frame;
  }
  const std::size_t rampFrames = lastSound + 1 - stopFrame;
  RecordProperty("rampMs", std::to_string(1000.0 * static_cast<double>(rampFrames) / kRateHz));
  EXPECT_GE(rampFrames, Ms(20));
  EXPECT_LE(rampFrames, Ms(50));

  // Down from the first frame on, gradually: no millisecond falls by more than a twentieth of
  // the way, which a ramp of at least 20 ms cannot. Both streams round their samples.
  double previous = 1.0;
  for (std::size_t ms = 0; stopFrame + Ms(ms + 1) <= lastSound; ++ms) {
    const std::size_t first = stopFrame + Ms(ms);
    const std::size_t last = stopFrame + Ms(ms + 1);
    const double gain = testing::GainOver(heard, unstopped, first, last);
    const double spread = 2 * testing::RoundingSpread(unstopped, first, last);
    if (ms == 0) {
      EXPECT_LT(gain, 1.0) << "the ramp did not start at once";
    }
    EXPECT_LE(gain, previous + spread) << "ms " << ms;
    EXPECT_GE(gain, previous - 1.0 / 20 - spread) << "ms " << ms;
    previous = gain;
  }
}

INSTANTIATE_TEST_SUITE_P(Stops, StopRampTest,
                         ::testing::Values(StopCase{"AtFullVolume", false, 0},
                                           StopCase{"WhileFading", true, kRateHz / 3 + 1200},
                                           StopCase{"WhereTheShutDownStops", true, 2 * kRateHz}),
                         [](const ::testing::TestParamInfo<StopCase>& stop) {
                           return std::string(stop.param.name);
                         });

TEST(MusicStreamTest, StopAfterTheFadeHasEndedIsSilentAtOnce) {
  MusicStream stream;
  ASSERT_TRUE(stream.Start(kSong1, kRateHz));
  stream.Fade();
  Pull(stream, testing::FirstFrameOfTick(64));
  stream.BeginStop();
  EXPECT_TRUE(AllSilent(Pull(stream, 1)));
  EXPECT_TRUE(stream.Stopped());
}

TEST(MusicStreamTest, HoldGivesSilenceAndTheSongGoesOnWhereItWas) {
  constexpr std::size_t kBefore = kRateHz / 2;
  constexpr std::size_t kAfter = 2 * kRateHz;
  MusicStream stream;
  ASSERT_TRUE(stream.Start(kSong3, kRateHz));
  std::vector<std::int16_t> heard = Pull(stream, kBefore);
  stream.Hold(true);
  // A suspended program: the device may go on asking for a long time.
  EXPECT_TRUE(AllSilent(Pull(stream, 3 * kRenderBatchFrames)));
  stream.Hold(false);
  heard = Join(heard, Pull(stream, kAfter));
  EXPECT_EQ(heard, testing::RenderedFromStart(kSong3, kBefore + kAfter));
}

MusicStream* streamToMute = nullptr;
void MuteOnSignal(int /*signalNumber*/) { streamToMute->Mute(); }

TEST(MusicStreamTest, MuteFromASignalHandlerSilencesForGood) {
  MusicStream stream;
  ASSERT_TRUE(stream.Start(kSong4, kRateHz));
  EXPECT_FALSE(AllSilent(Pull(stream, kRateHz / 2)));
  streamToMute = &stream;
  const auto previous = std::signal(SIGUSR1, MuteOnSignal);
  std::raise(SIGUSR1);
  std::signal(SIGUSR1, previous);
  EXPECT_TRUE(stream.Stopped());
  EXPECT_TRUE(AllSilent(Pull(stream, kRateHz)));
  stream.Hold(true);
  stream.Hold(false);
  ASSERT_TRUE(stream.Start(kSong4, kRateHz));
  EXPECT_TRUE(AllSilent(Pull(stream, kRateHz / 2))) << "a new song after the mute was heard";
}

// The sound card's output is AC-coupled: what a song leaves on the line as DC, averaged over a
// long play, stays within 0.002% of full scale on both channels. The DC left grows with the
// coupling's time constant: at half the corner (5 Hz) a song passes this bound.
class SongDcTest : public ::testing::TestWithParam<int> {};

TEST_P(SongDcTest, CarriesNoDc) {
  constexpr std::size_t kFrames = 40 * kRateHz;
  const std::vector<std::int16_t> heard = testing::RenderedFromStart(SongAt(GetParam()), kFrames);
  for (const int channel : {0, 1}) {
    double sum = 0.0;
    for (std::size_t i = channel; i < heard.size(); i += 2) sum += heard[i];
    const double dcOfFullScale = sum / kFrames / 32768.0;
    RecordProperty(channel == 0 ? "dcLeft" : "dcRight", std::to_string(dcOfFullScale));
    EXPECT_LE(std::abs(dcOfFullScale), 0.00002)
        << "song " << GetParam() << (channel == 0 ? " left" : " right") << ": " << dcOfFullScale;
  }
}

INSTANTIATE_TEST_SUITE_P(Songs, SongDcTest, ::testing::Range(0, kSongCount),
                         [](const ::testing::TestParamInfo<int>& song) {
                           return "Song" + std::to_string(song.param);
                         });

}  // namespace
}  // namespace vexlor

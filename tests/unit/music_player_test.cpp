// The music player's five operations and what they make heard. No sound device is opened in
// tests (the host plays no audio); the FM card's output is pulled by hand, as the device's
// callback would.

#include "machine/music_player.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/audio_out.h"
#include "audio/music_stream.h"
#include "audio/song_renderer.h"
#include "machine/power.h"
#include "magazine/music/songs.h"
#include "testing/test_support.h"
#include "tests/music_support.h"

namespace vexlor {
namespace {

// Counts here are in stereo frames, not samples; a buffer holds two samples for each frame.
constexpr std::size_t kFramesPerSecond = kAudioRateHz;

// Takes the next frames from the installed card and so moves its output on: each call continues
// where the last one ended. A test must therefore count every pull, even one whose samples it
// throws away.
std::vector<std::int16_t> Pull(std::size_t frames) {
  std::vector<std::int16_t> samples(frames * 2);
  PullAudioFrames(samples.data(), frames);
  return samples;
}

// Zero means that every sample of both channels is zero, which is how the tests check silence; an
// empty vector gives zero too. Working in int keeps the magnitude of -32768, which does not fit in
// 16 bits.
int Peak(const std::vector<std::int16_t>& samples) {
  int peak = 0;
  for (const std::int16_t sample : samples) peak = std::max(peak, std::abs(int{sample}));
  return peak;
}

// Copies whole frames, so Slice(samples, 100, 50) gives samples 200 to 299. The range is not
// checked: fromFrame + frames must not pass the end of the input.
std::vector<std::int16_t> Slice(const std::vector<std::int16_t>& samples, std::size_t fromFrame,
                                std::size_t frames) {
  return {samples.begin() + static_cast<std::ptrdiff_t>(fromFrame * 2),
          samples.begin() + static_cast<std::ptrdiff_t>((fromFrame + frames) * 2)};
}

class MusicPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PowerOn(host_);
    InstallFmCard(&SoundCard());
  }
  // The song is stopped while the card is still installed, so none plays on into the next test.
  void TearDown() override {
    SoundCard().StopSong();
    InstallFmCard(nullptr);
  }

  testing::QuietHost host_;
  MusicPlayer player_;
};

// A song is selected first so that Init has something to forget.
TEST_F(MusicPlayerTest, InitForgetsTheSongAndGivesTheCardThirtyMilliseconds) {
  player_.SelectSong(kSong1);
  player_.Init();
  EXPECT_EQ(player_.Song(), nullptr);
  EXPECT_FALSE(player_.OwnsSong());
  EXPECT_FALSE(player_.Playing());
  EXPECT_FALSE(player_.Fading());
  EXPECT_EQ(host_.pausedMs, 30u);
  EXPECT_FALSE(AudioDeviceOpen());
}

TEST_F(MusicPlayerTest, StartPlaysTheSelectedSongFromItsFirstPosition) {
  player_.Init();
  player_.SelectSong(kSong3);
  EXPECT_EQ(player_.Song(), &kSong3);
  EXPECT_EQ(player_.SongSize(), kSong3.size);
  // This pull also uses up output before Start. The comparison below still begins at the song's
  // first frame, so the song must count from Start, not from the selection.
  EXPECT_EQ(Peak(Pull(kFramesPerSecond / 10)), 0) << "selecting must not start the song";
  player_.Start();
  EXPECT_TRUE(player_.Playing());
  EXPECT_EQ(Pull(2 * kFramesPerSecond), testing::RenderedFromStart(kSong3, 2 * kFramesPerSecond));
}

// The states a test can put the player in, and the operations from each.
enum class State { kReady, kSelected, kPlaying, kFading, kFinished };
enum class Operation { kSelectSong, kStart, kFade, kDone };
// What the pulled output is compared with. kSongFromStart and kSongGoesOn differ only in where the
// reference begins: at frame 0, or at kPlayedFrames.
enum class Heard { kSilence, kSongGoesOn, kSongFromStart, kFallingTickByTick };

// One row of the state table. The name becomes part of the test's name, so it must be unique and
// hold only letters, digits and underscores.
struct TransitionCase {
  const char* name = "";
  State from = State::kReady;
  Operation operation = Operation::kStart;
  bool playingAfter = false;
  bool fadingAfter = false;
  Heard heard = Heard::kSilence;
};
// Test lists name a case by its name, not by its bytes.
void PrintTo(const TransitionCase& transition, std::ostream* out) { *out << transition.name; }

// No row expects both flags: a fade clears Playing as it sets Fading. A finished song still
// reports Fading, since it is reached by Fade and then Done, and Done leaves the flags alone.
constexpr TransitionCase kTransitions[] = {
    {"StartInReadyDoesNothing", State::kReady, Operation::kStart, false, false, Heard::kSilence},
    {"StartWhilePlayingKeepsPlaying", State::kPlaying, Operation::kStart, true, false,
     Heard::kSongGoesOn},
    {"StartFromSelectedPlays", State::kSelected, Operation::kStart, true, false,
     Heard::kSongFromStart},
    {"FadeInReadyDoesNothing", State::kReady, Operation::kFade, false, false, Heard::kSilence},
    {"FadeInSelectedDoesNothing", State::kSelected, Operation::kFade, false, false,
     Heard::kSilence},
    {"FadeWhileFadingGoesOnFading", State::kFading, Operation::kFade, false, true,
     Heard::kFallingTickByTick},
    {"FadeWhilePlayingFades", State::kPlaying, Operation::kFade, false, true,
     Heard::kFallingTickByTick},
    {"SelectSongWhilePlayingStopsIt", State::kPlaying, Operation::kSelectSong, false, false,
     Heard::kSilence},
    {"SelectSongWhileFadingStopsIt", State::kFading, Operation::kSelectSong, false, false,
     Heard::kSilence},
    {"DoneInReady", State::kReady, Operation::kDone, false, false, Heard::kSilence},
    {"DoneInSelected", State::kSelected, Operation::kDone, false, false, Heard::kSilence},
    // Done leaves the flags as they were; only the sound stops.
    {"DoneWhilePlaying", State::kPlaying, Operation::kDone, true, false, Heard::kSilence},
    {"DoneWhileFading", State::kFading, Operation::kDone, false, true, Heard::kSilence},
    {"DoneWhenFinished", State::kFinished, Operation::kDone, false, true, Heard::kSilence},
};

// The fixture is already a testing::Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class TransitionTest : public MusicPlayerTest,
                       public ::testing::WithParamInterface<TransitionCase> {
 protected:
  static constexpr std::size_t kPlayedFrames = kFramesPerSecond;  // heard before the operation

  // Walks through the states in order and returns at the one asked for. No frames are pulled after
  // Fade, so in kFading the fade has been requested but none of it has been heard.
  void Reach(State state) {
    player_.Init();
    if (state == State::kReady) return;
    player_.SelectSong(kSong0);
    if (state == State::kSelected) return;
    player_.Start();
    Pull(kPlayedFrames);
    if (state == State::kPlaying) return;
    player_.Fade();
    if (state == State::kFading) return;
    player_.Done();
  }

  void Apply(Operation operation) {
    switch (operation) {
      case Operation::kSelectSong:
        // A different song from the one Reach selects, so that a changed song pointer shows.
        player_.SelectSong(kSong2);
        break;
      case Operation::kStart:
        player_.Start();
        break;
      case Operation::kFade:
        player_.Fade();
        break;
      case Operation::kDone:
        player_.Done();
        break;
    }
  }
};

TEST_P(TransitionTest, FlagsAndSound) {
  const TransitionCase& c = GetParam();
  Reach(c.from);
  // Null when the state is kReady. Operations other than SelectSong must leave the pointer as it
  // was.
  const SongImage* songBefore = player_.Song();
  Apply(c.operation);
  EXPECT_EQ(player_.Playing(), c.playingAfter);
  EXPECT_EQ(player_.Fading(), c.fadingAfter);
  EXPECT_EQ(player_.Song(), c.operation == Operation::kSelectSong ? &kSong2 : songBefore);

  constexpr int kTicks = 90;  // past the end of any fade
  const auto frames = static_cast<std::size_t>(std::ceil(kTicks * kAudioRateHz / kTicksPerSecond));
  const std::vector<std::int16_t> heard = Pull(frames);
  switch (c.heard) {
    case Heard::kSilence:
      EXPECT_EQ(Peak(heard), 0);
      break;
    case Heard::kSongFromStart:
      EXPECT_EQ(heard, testing::RenderedFromStart(kSong0, frames));
      break;
    case Heard::kSongGoesOn:
      EXPECT_EQ(heard, Slice(testing::RenderedFromStart(kSong0, kPlayedFrames + frames),
                             kPlayedFrames, frames));
      break;
    case Heard::kFallingTickByTick: {
      // The fade began at the first tick at or after kPlayedFrames; from there each tick is
      // one attenuation step of the chip (0.75 dB) quieter, and the 63rd step is silence.
      std::size_t tick = 0;
      while (testing::FirstFrameOfTick(tick) < kPlayedFrames) ++tick;
      // The same stretch of the song without a fade, so frame n here and frame n in heard are the
      // same moment of the song.
      const std::vector<std::int16_t> reference =
          Slice(testing::RenderedFromStart(kSong0, kPlayedFrames + frames), kPlayedFrames, frames);
      // Turns a frame counted from the song's start into an index into heard. The subtraction is
      // unsigned, so songFrame must not be below kPlayedFrames; the search for the first tick
      // above ensures that.
      const auto heardFrame = [](std::size_t songFrame) { return songFrame - kPlayedFrames; };
      // With 18.2 ticks a second and one second played, the first fading tick is 19. Steps 1 to 62
      // are measured on ticks 19 to 80, and the loop leaves tick at 81, the silent 63rd step.
      for (int step = 1; step < kFadeSteps; ++step, ++tick) {
        // Measured once the step has glided in.
        const std::size_t first =
            heardFrame(testing::FirstFrameOfTick(tick)) + kFadeStepGlideFrames;
        const std::size_t last = heardFrame(testing::FirstFrameOfTick(tick + 1));
        // Both sides are plain gains, not decibels: step 8 is -6 dB, about 0.501. The tolerance is
        // worked out from the reference over the same frames, and 1e-9 leaves room for
        // floating-point error.
        EXPECT_NEAR(testing::GainOver(heard, reference, first, last), testing::FadeLevel(step),
                    testing::RoundingSpread(reference, first, last) + 1e-9)
            << "step " << step << " should be " << -0.75 * step << " dB";
      }
      // Checked from the tick after the last step, tick 82 in the example, so that the glide into
      // silence is not counted as sound.
      EXPECT_EQ(Peak(Slice(heard, heardFrame(testing::FirstFrameOfTick(tick + 1)),
                           frames - heardFrame(testing::FirstFrameOfTick(tick + 1)))),
                0)
          << "silence after the last step";
      break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(StateTable, TransitionTest, ::testing::ValuesIn(kTransitions),
                         [](const ::testing::TestParamInfo<TransitionCase>& caseInfo) {
                           return std::string(caseInfo.param.name);
                         });

// There is no Init or Done between the songs. An exact match with a fresh rendering shows that
// neither the position nor the sound of the first song carries over.
TEST_F(MusicPlayerTest, SongSelectedWhilePlayingStartsFromItsOwnBeginning) {
  player_.Init();
  player_.SelectSong(kSong0);
  player_.Start();
  Pull(kFramesPerSecond / 2);
  player_.SelectSong(kSong4);
  player_.Start();
  EXPECT_EQ(Pull(kFramesPerSecond), testing::RenderedFromStart(kSong4, kFramesPerSecond));
}

// The silence pulled during the hold is left out of heard. The two played parts then line up with
// an unbroken reference only if the song stood still while the card was held.
TEST_F(MusicPlayerTest, HeldCardIsSilentAndGoesOnWhereItWas) {
  player_.Init();
  player_.SelectSong(kSong1);
  player_.Start();
  std::vector<std::int16_t> heard = Pull(kFramesPerSecond);
  CurrentFmCard().Hold(true);
  player_.Fade();  // asked for while suspended: begins once the song goes on
  EXPECT_EQ(Peak(Pull(2 * kFramesPerSecond)), 0);
  CurrentFmCard().Hold(false);
  const std::vector<std::int16_t> after = Pull(kFramesPerSecond);
  heard.insert(heard.end(), after.begin(), after.end());
  const std::vector<std::int16_t> reference =
      testing::RenderedFromStart(kSong1, 2 * kFramesPerSecond);
  std::size_t tick = 0;
  while (testing::FirstFrameOfTick(tick) < kFramesPerSecond) ++tick;
  // The first tick at or after one second, tick 19 at about 1.044 s. Up to this frame the song
  // must match the reference exactly, although the fade was asked for earlier.
  const std::size_t fadeFrame = testing::FirstFrameOfTick(tick);
  EXPECT_EQ(Slice(heard, 0, fadeFrame), Slice(reference, 0, fadeFrame));
  // Step 1 falls on tick, so tick + 2 is step 3, or 2.25 dB down. The measurement starts after
  // that step's glide and ends where step 4 begins.
  EXPECT_NEAR(testing::Decibels(testing::GainOver(
                  heard, reference, testing::FirstFrameOfTick(tick + 2) + kFadeStepGlideFrames,
                  testing::FirstFrameOfTick(tick + 3))),
              -0.75 * 3, 0.05);
}

// Stops the card before a song has started, then twice in a row after one has played.
TEST_F(MusicPlayerTest, StopAudioNowSilencesAndMayBeCalledAgain) {
  SoundCard().StopSong();
  player_.Init();
  player_.SelectSong(kSong1);
  player_.Start();
  EXPECT_GT(Peak(Pull(kFramesPerSecond)), 0);
  SoundCard().StopSong();
  SoundCard().StopSong();
  EXPECT_EQ(Peak(Pull(kFramesPerSecond / 10)), 0);
  EXPECT_FALSE(AudioDeviceOpen());
}

// Ticks fall at multiples of rate / 18.2 frames, however the output is asked for.
struct RateCase {
  int rateHz = 0;
  std::size_t chunkFrames = 0;
};
void PrintTo(const RateCase& rate, std::ostream* out) {
  *out << rate.rateHz << " Hz in buffers of " << rate.chunkFrames << " frames";
}

class TickTimingTest : public ::testing::TestWithParam<RateCase> {};

TEST_P(TickTimingTest, TicksStayExactOverLongRuns) {
  const RateCase& c = GetParam();
  SongRenderer renderer(c.rateHz);  // nothing loaded: silent, but the tick still runs
  std::vector<std::int16_t> buffer(c.chunkFrames * 2);
  const std::size_t totalFrames = static_cast<std::size_t>(c.rateHz) * 600;  // ten minutes
  std::size_t done = 0;
  while (done < totalFrames) {
    // The last buffer is cut short so that exactly totalFrames are rendered: at 44100 Hz in
    // buffers of 1024 it holds 864 frames.
    const std::size_t n = std::min(c.chunkFrames, totalFrames - done);
    renderer.Render(buffer.data(), n);
    done += n;
  }
  // Ticks at frames ceil(k * rate / 18.2), k = 0, 1, ...: those before the last frame rendered.
  const auto expected = static_cast<std::uint64_t>((totalFrames - 1) * 91 /
                                                   (static_cast<std::uint64_t>(c.rateHz) * 5)) +
                        1;
  // The sum uses 18.2 = 91/5 to stay in whole numbers. At 44100 Hz, 26459999 * 91 / 220500 rounds
  // down to 10919, and tick 0 makes 10920. Tick 10920 itself would fall on the first frame not
  // rendered.
  EXPECT_EQ(renderer.TicksPlayed(), expected);
  // Ten minutes hold 10920 ticks at every rate; multiplying before dividing keeps the figure
  // exact.
  EXPECT_EQ(expected, 600u * 182u / 10u);
}

INSTANTIATE_TEST_SUITE_P(Rates, TickTimingTest,
                         ::testing::Values(RateCase{44100, 1024}, RateCase{48000, 1},
                                           RateCase{22050, 4093}, RateCase{49716, 512}),
                         [](const ::testing::TestParamInfo<RateCase>& rate) {
                           return std::to_string(rate.param.rateHz) + "HzBuffersOf" +
                                  std::to_string(rate.param.chunkFrames);
                         });

// The chunk sizes run 1, 4, 13, 40, 121, 364, 1093, 1233 and so on. The remainder plus one stays
// between 1 and 2047, so the loop always advances, and buffer edges fall at uneven places between
// ticks.
TEST(SongRendererTest, OutputDoesNotDependOnHowItIsCutIntoBuffers) {
  const std::size_t frames = kFramesPerSecond * 3;
  const std::vector<std::int16_t> whole = testing::RenderedFromStart(kSong2, frames);
  SongRenderer renderer(kAudioRateHz);
  ASSERT_TRUE(renderer.Load(kSong2));
  std::vector<std::int16_t> pieces(frames * 2);
  std::size_t done = 0;
  for (std::size_t chunk = 1; done < frames; chunk = chunk * 3 % 2047 + 1) {
    const std::size_t n = std::min(chunk, frames - done);
    renderer.Render(pieces.data() + done * 2, n);
    done += n;
  }
  EXPECT_EQ(pieces, whole);
}

}  // namespace
}  // namespace vexlor

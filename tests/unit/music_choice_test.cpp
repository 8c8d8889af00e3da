// The program's use of the player: one of the songs, chosen from the time of day, started at
// once, and faded out over two seconds at the end.

#include <algorithm>
#include <cstdint>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "audio/audio_out.h"
#include "audio/song_renderer.h"
#include "machine/power.h"
#include "machine/random.h"
#include "magazine/music/background_music.h"
#include "magazine/music/songs.h"
#include "testing/test_support.h"
#include "tests/music_support.h"

namespace vexlor {
namespace {

// Lets a test set the time of day that the choice of song depends on.
class ClockHost : public testing::QuietHost {
 public:
  std::uint32_t TimeOfDayMs() override { return timeOfDayMs; }
  std::uint32_t timeOfDayMs = 0;
};

class BackgroundMusicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PowerOn(host_);
    InstallFmCard(&SoundCard());
  }
  // The song is stopped while its card is still installed; only then does the null take the card
  // out.
  void TearDown() override {
    SoundCard().StopSong();
    InstallFmCard(nullptr);
  }

  ClockHost host_;
  MusicPlayer player_;
};

// A frame is two samples, so 100 frames come back as 200 values.
std::vector<std::int16_t> Pull(std::size_t frames) {
  std::vector<std::int16_t> samples(frames * 2);
  PullAudioFrames(samples.data(), frames);
  return samples;
}

TEST_F(BackgroundMusicTest, TimeOfDayChoosesEachSongAndThatSongPlays) {
  std::vector<std::vector<std::int16_t>> openings;
  constexpr std::size_t kFrames = kAudioRateHz / 5;
  openings.reserve(kSongCount);
  for (int index = 0; index < kSongCount; ++index)
    openings.push_back(testing::RenderedFromStart(SongAt(index), kFrames));

  std::set<int> chosen;
  // Steps of 997,003 ms from 0 to 39,880,120 make 41 starts over some eleven hours, and among them
  // each song has to come up at least once.
  for (std::uint32_t timeOfDayMs = 0; timeOfDayMs < 40'000'000; timeOfDayMs += 997'003) {
    host_.timeOfDayMs = timeOfDayMs;
    std::int16_t songIndex = -1;
    StartMusic(player_, songIndex);
    // Seeding again with the same time replays the draw: the index matches only if StartMusic's
    // choice equals the first draw after that seed.
    SeedRandom(timeOfDayMs);
    ASSERT_EQ(songIndex, RandomBelow(kSongCount)) << "the choice must come from the time of day";
    ASSERT_GE(songIndex, 0);
    ASSERT_LT(songIndex, kSongCount);
    chosen.insert(songIndex);
    EXPECT_EQ(player_.Song(), &SongAt(songIndex));
    EXPECT_TRUE(player_.Playing());
    // The index alone could be right while another song sounds, so the samples are compared with
    // that song's own opening.
    EXPECT_EQ(Pull(kFrames), openings[songIndex]) << "time of day " << timeOfDayMs;
    player_.Done();
  }
  EXPECT_EQ(chosen.size(), static_cast<std::size_t>(kSongCount));
}

TEST_F(BackgroundMusicTest, EndMusicFadesForTwoSecondsThenStops) {
  std::int16_t songIndex = -1;
  StartMusic(player_, songIndex);
  Pull(kAudioRateHz);
  // Cleared after the start, so that the 2000 ms below are EndMusic's alone.
  host_.pausedMs = 0;
  EndMusic(player_);
  EXPECT_EQ(host_.pausedMs, 2000u);
  // Fading stays true after the song has ended, so Playing is what tells that it stopped; the half
  // second pulled next must be all zeros.
  EXPECT_TRUE(player_.Fading());
  EXPECT_FALSE(player_.Playing());
  const std::vector<std::int16_t> after = Pull(kAudioRateHz / 2);
  EXPECT_TRUE(std::all_of(after.begin(), after.end(), [](std::int16_t s) { return s == 0; }));
}

}  // namespace
}  // namespace vexlor

// The FM card with a sound device open: SDL's disk driver stands in for the sound card and
// writes what it is given to a file, at the pace of a real one. So the file shows what a
// listener hears: the song from its first frame, silence while the card is held, and at the
// stop a ramp to silence that the card waits for before it closes the device.

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "audio/audio_out.h"
#include "audio/music_stream.h"
#include "machine/power.h"
#include "magazine/music/songs.h"
#include "testing/test_support.h"
#include "tests/music_support.h"

namespace vexlor {
namespace {

// Frames in ms milliseconds.
constexpr std::size_t Ms(std::size_t ms) { return ms * kAudioRateHz / 1000; }

class AudibleHost : public testing::QuietHost {
 public:
  [[nodiscard]] bool PlaysAudio() const override { return true; }
};

class MusicDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", audioFile_.c_str(), 1);
    PowerOn(host_);
    InstallFmCard(&SoundCard());
  }
  void TearDown() override {
    SoundCard().StopSong();
    InstallFmCard(nullptr);
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
  }

  [[nodiscard]] std::size_t FramesWritten() const {
    std::error_code error;
    const auto bytes = std::filesystem::file_size(audioFile_, error);
    return error ? 0 : static_cast<std::size_t>(bytes / 4);
  }

  // Waits until the device has written frames more than now; a generous deadline, since the
  // machine may be busy.
  void LetPlay(std::size_t frames) {
    const std::size_t target = FramesWritten() + frames;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (FramesWritten() < target && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_GE(FramesWritten(), target) << "the device stopped playing";
  }

  [[nodiscard]] std::vector<std::int16_t> Written() const {
    std::ifstream in(audioFile_, std::ios::binary);
    std::vector<std::int16_t> samples;
    std::int16_t sample = 0;
    while (in.read(reinterpret_cast<char*>(&sample), sizeof sample)) samples.push_back(sample);
    return samples;
  }

  testing::WorkingFolder folder_;
  std::filesystem::path audioFile_ = folder_.Path() / "card.raw";
  AudibleHost host_;
};

bool SilentFrame(const std::vector<std::int16_t>& samples, std::size_t frame) {
  return samples[2 * frame] == 0 && samples[2 * frame + 1] == 0;
}

TEST_F(MusicDeviceTest, HeldSilenceThenTheSongGoesOnAndTheStopRampsToSilenceBeforeItReturns) {
  SoundCard().StartSong(kSong1);
  ASSERT_TRUE(AudioDeviceOpen()) << "SDL's disk driver did not open";
  LetPlay(kAudioRateHz / 2);
  SoundCard().Hold(true);
  LetPlay(kAudioRateHz / 4);
  SoundCard().Hold(false);
  LetPlay(kAudioRateHz / 2);
  SoundCard().StopSong();
  EXPECT_FALSE(AudioDeviceOpen());

  // The device plays silence until the song is handed to it; from the first sound on, the file
  // is the song from its first frame.
  std::vector<std::int16_t> heard = Written();
  const std::vector<std::int16_t> opening = testing::RenderedFromStart(kSong1, kAudioRateHz / 10);
  const auto firstSound = [](const std::vector<std::int16_t>& samples) {
    std::size_t frame = 0;
    while (2 * frame < samples.size() && SilentFrame(samples, frame)) ++frame;
    return frame;
  };
  ASSERT_LT(firstSound(opening), opening.size() / 2);
  ASSERT_GE(firstSound(heard), firstSound(opening));
  heard.erase(heard.begin(), heard.begin() + static_cast<std::ptrdiff_t>(
                                                 2 * (firstSound(heard) - firstSound(opening))));

  // The held stretch: the longest run of silent frames after the first sound and before the
  // last. Taken out, what is left is the song, until the stop.
  std::size_t frames = heard.size() / 2;
  std::size_t lastSound = frames;
  while (lastSound > 0 && SilentFrame(heard, lastSound - 1)) --lastSound;
  ASSERT_GT(lastSound, 0u) << "nothing was heard";
  --lastSound;
  EXPECT_GT(frames, lastSound + 1) << "the device was closed before the ramp reached silence";

  std::size_t heldFirst = 0;
  std::size_t heldLength = 0;
  for (std::size_t frame = firstSound(heard), run = 0; frame < lastSound; ++frame) {
    run = SilentFrame(heard, frame) ? run + 1 : 0;
    if (run > heldLength) {
      heldLength = run;
      heldFirst = frame + 1 - run;
    }
  }
  EXPECT_GE(heldLength, kAudioRateHz / 4) << "the card was not held";
  heard.erase(heard.begin() + static_cast<std::ptrdiff_t>(2 * heldFirst),
              heard.begin() + static_cast<std::ptrdiff_t>(2 * (heldFirst + heldLength)));
  frames = heard.size() / 2;
  lastSound -= heldLength;

  const std::vector<std::int16_t> reference = testing::RenderedFromStart(kSong1, frames);
  std::size_t stopFrame = 0;
  while (stopFrame < frames && heard[2 * stopFrame] == reference[2 * stopFrame] &&
         heard[2 * stopFrame + 1] == reference[2 * stopFrame + 1])
    ++stopFrame;
  EXPECT_GE(stopFrame, heldFirst + kAudioRateHz / 2) << "the song did not go on where it was";
  ASSERT_LE(stopFrame, lastSound);
  EXPECT_GE(lastSound + 1 - stopFrame, Ms(20)) << "no ramp: the sound was cut";
  EXPECT_LE(lastSound + 1 - stopFrame, Ms(50));
}

}  // namespace
}  // namespace vexlor

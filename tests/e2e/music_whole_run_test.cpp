// The reader run whole in a terminal, with SDL's disk driver as the sound card: the music is
// heard from the intro through the menu and a viewer, fades at the end in the FM chip's steps,
// ramps down to silence when the player is done; the program ends with status 0.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "audio/music_stream.h"
#include "audio/song_renderer.h"
#include "magazine/music/songs.h"
#include "testing/pty_harness.h"
#include "testing/test_support.h"
#include "tests/music_support.h"

namespace vexlor {
namespace {

constexpr int kRateHz = 44100;  // what the reader asks of the device; the disk driver grants it

// The program in a pseudo-terminal, with SDL's disk driver writing what it plays to audioFile;
// its output is read away as it comes.
testing::PtyOptions DiskAudio(const std::filesystem::path& directory,
                              const std::filesystem::path& audioFile) {
  testing::PtyOptions options;
  options.directory = directory.string();
  options.environment = {{"TERM", "xterm-256color"},
                         {"SDL_AUDIODRIVER", "disk"},
                         {"SDL_DISKAUDIOFILE", audioFile.string()}};
  return options;
}

std::vector<std::int16_t> Samples(const std::filesystem::path& audioFile) {
  std::ifstream in(audioFile, std::ios::binary);
  std::vector<std::int16_t> samples;
  std::int16_t sample = 0;
  while (in.read(reinterpret_cast<char*>(&sample), sizeof sample)) samples.push_back(sample);
  return samples;
}

std::size_t FramesWritten(const std::filesystem::path& audioFile) {
  std::error_code error;
  const auto bytes = std::filesystem::file_size(audioFile, error);
  return error ? 0 : static_cast<std::size_t>(bytes / 4);
}

// The first frame of tick k: ticks come every kRateHz / 18.2 frames, the first at frame 0.
std::size_t TickFrame(std::size_t tick) { return (tick * kRateHz * 5 + 90) / 91; }

TEST(MusicWholeRunTest, PlaysThroughTheReadingFadesAtTheEndThenStops) {
  testing::WorkingFolder directory;
  std::filesystem::copy_file(std::filesystem::path(VEXLOR_CONTENT_DIR) / "vexlor.dat",
                             directory.Path() / "vexlor.dat");
  const std::filesystem::path audioFile = directory.Path() / "music.raw";

  // Frames on disk when each part of the run began: the disk driver writes in step with time.
  std::vector<std::size_t> marks;
  {
    testing::PtySession program(VEXLOR_PROGRAM, DiskAudio(directory.Path(), audioFile));
    ASSERT_TRUE(program.Started());
    program.ReadInBackground();
    const auto settle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(1500)); };
    settle();
    marks.push_back(FramesWritten(audioFile));  // the intro is up, the music on
    settle();
    program.Send(" ");  // past the intro, to the menu
    settle();
    marks.push_back(FramesWritten(audioFile));
    program.Send("\r");  // the first entry's viewer
    settle();
    marks.push_back(FramesWritten(audioFile));
    program.Send("q");  // back to the menu
    settle();
    program.Send("q");  // quit: end screen, fade, done
    EXPECT_EQ(testing::ExitStatus(program.WaitForExit()), 0);
  }

  std::vector<std::int16_t> heard = Samples(audioFile);
  ASSERT_GT(heard.size(), 16u * kRateHz) << "too little music was written";
  ASSERT_GT(marks.front(), 0u) << "no music during the intro";

  // The music is one of the songs from its first position on, sample for sample. The
  // device may hand out a little silence before the song is in place; that is left out.
  auto firstSound = [](const std::vector<std::int16_t>& samples) {
    return static_cast<std::size_t>(
               std::find_if(samples.begin(), samples.end(), [](std::int16_t s) { return s != 0; }) -
               samples.begin()) /
           2;
  };
  const std::size_t heardSoundFrame = firstSound(heard);
  int index = -1;
  std::vector<std::int16_t> reference;
  for (int candidate = 0; candidate < kSongCount && index < 0; ++candidate) {
    reference = testing::RenderedFromStart(SongAt(candidate), heard.size() / 2, kRateHz);
    const std::size_t referenceSoundFrame = firstSound(reference);
    if (heardSoundFrame < referenceSoundFrame) continue;
    const auto lead = static_cast<std::ptrdiff_t>(2 * (heardSoundFrame - referenceSoundFrame));
    if (std::equal(heard.begin() + lead, heard.begin() + lead + kRateHz / 5, reference.begin())) {
      index = candidate;
      heard.erase(heard.begin(), heard.begin() + lead);
      for (std::size_t& mark : marks) mark -= static_cast<std::size_t>(lead / 2);
    }
  }
  ASSERT_GE(index, 0) << "the sound is none of the songs";
  const std::size_t frames = heard.size() / 2;

  // Unchanged through the intro, the menu and the viewer, until the fade begins at a tick.
  const auto firstDifference =
      static_cast<std::size_t>(std::mismatch(heard.begin(), heard.end(), reference.begin()).first -
                               heard.begin()) /
      2;
  EXPECT_GT(firstDifference, marks.back()) << "the song changed before the reader quit";
  std::size_t fadeTick = 0;
  while (TickFrame(fadeTick + 1) <= firstDifference) ++fadeTick;

  // Then each tick is one attenuation step of the FM chip (0.75 dB) quieter, until the player
  // is done: once each step has glided in, every sample is the song's at that tick's level,
  // rounded. The first that is not begins the stop's ramp. (Measured frame by frame: a tick's
  // gain taken as a whole lets a quiet tick with the ramp's start in it pass as a step.)
  const auto level = [](std::size_t steps) { return std::pow(10.0, -0.75 * steps / 20.0); };
  std::size_t rampStart = TickFrame(fadeTick);
  std::size_t tick = fadeTick;
  for (; rampStart < frames; ++rampStart) {
    while (TickFrame(tick + 1) <= rampStart) ++tick;
    if (rampStart < TickFrame(tick) + kFadeStepGlideFrames) continue;
    const double gain = level(tick - fadeTick + 1);
    if (heard[2 * rampStart] != std::lround(reference[2 * rampStart] * gain) ||
        heard[2 * rampStart + 1] != std::lround(reference[2 * rampStart + 1] * gain))
      break;
  }
  const std::size_t fallingTicks = tick - fadeTick;
  RecordProperty("song", index);
  RecordProperty("fadeTicksHeard", static_cast<int>(fallingTicks));
  EXPECT_GE(fallingTicks, 5u) << "no fade was heard before the sound stopped";

  // ... when the sound ramps down to exact silence within 20 to 50 ms, and nothing more is heard.
  std::size_t lastSound = frames - 1;
  while (lastSound > 0 && heard[2 * lastSound] == 0 && heard[2 * lastSound + 1] == 0) --lastSound;
  EXPECT_LT(lastSound + 1, frames) << "the device was closed before the ramp reached silence";
  ASSERT_GT(lastSound + 1, rampStart) << "the sound was cut, not ramped down";
  // Where the faded song is itself within two units of silence, the ramp's tail rounds to
  // silence: the ramp ends where the song would next be clearly heard.
  const double stopLevel = level(fallingTicks + 1);
  const auto faintAtTheStop = [&](std::size_t frame) {
    return std::abs(std::lround(reference[2 * frame] * stopLevel)) < 3 &&
           std::abs(std::lround(reference[2 * frame + 1] * stopLevel)) < 3;
  };
  std::size_t rampEnd = lastSound + 1;
  while (rampEnd < frames && faintAtTheStop(rampEnd)) ++rampEnd;
  const std::size_t rampFrames = rampEnd - rampStart;
  RecordProperty("rampFrames", static_cast<int>(rampFrames));
  EXPECT_GE(rampFrames, 20u * kRateHz / 1000) << "the sound was cut, not ramped down";
  EXPECT_LE(rampFrames, 50u * kRateHz / 1000);
}

}  // namespace
}  // namespace vexlor

#pragma once
// What the music tests compare against: a song as the engine plays it from its first position,
// untouched by any player operation.

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "audio/audio_out.h"
#include "audio/song_renderer.h"
#include "magazine/music/songs.h"

namespace vexlor::testing {

// Stereo frames, interleaved.
inline std::vector<std::int16_t> RenderedFromStart(const SongImage& song, std::size_t frames,
                                                   int sampleRateHz = kAudioRateHz) {
  SongRenderer renderer(sampleRateHz);
  EXPECT_TRUE(renderer.Load(song));
  std::vector<std::int16_t> samples(frames * 2);
  renderer.Render(samples.data(), frames);
  return samples;
}

}  // namespace vexlor::testing

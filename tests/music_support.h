#pragma once
// What the music tests compare against: a song as the engine plays it from its first position,
// untouched by any player operation, and the figures read off what was heard against it.

#include <cmath>
#include <cstddef>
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

// The first frame of tick k, from the tick's rate of 18.2 per second: ceil(k * rate / 18.2).
inline std::size_t FirstFrameOfTick(std::size_t tick, int sampleRateHz = kAudioRateHz) {
  return (tick * static_cast<std::size_t>(sampleRateHz) * 10 + 181) / 182;
}

// The gain that makes reference heard over frames [first, last): least squares, so rounding and
// a moment of silence in the music weigh as little as they should. Zero where the reference is
// silent.
inline double GainOver(const std::vector<std::int16_t>& heard,
                       const std::vector<std::int16_t>& reference, std::size_t first,
                       std::size_t last) {
  double cross = 0.0;
  double power = 0.0;
  for (std::size_t i = 2 * first; i < 2 * last; ++i) {
    cross += static_cast<double>(heard[i]) * reference[i];
    power += static_cast<double>(reference[i]) * reference[i];
  }
  return power > 0.0 ? cross / power : 0.0;
}

// How far GainOver can stray from the true gain when each heard sample is rounded to a whole
// number: half a unit per sample, weighed as GainOver weighs it.
inline double RoundingSpread(const std::vector<std::int16_t>& reference, std::size_t first,
                             std::size_t last) {
  double magnitude = 0.0;
  double power = 0.0;
  for (std::size_t i = 2 * first; i < 2 * last; ++i) {
    magnitude += std::abs(static_cast<double>(reference[i]));
    power += static_cast<double>(reference[i]) * reference[i];
  }
  return power > 0.0 ? 0.5 * magnitude / power : 0.0;
}

inline double Decibels(double gain) { return 20.0 * std::log10(gain); }

// The gain after steps of the fade: each step one attenuation step of the FM chip (0.75 dB),
// and after the 63rd step silence.
inline double FadeLevel(int steps) {
  return steps >= 63 ? 0.0 : std::pow(10.0, -0.75 * steps / 20.0);
}

}  // namespace vexlor::testing

#pragma once
// The reader's own output of a song, condensed to one number: the first 30 s as the sound
// device takes them from the music stream (the render worker, the 10 Hz coupling, and a fade
// asked for at 26 s, so that the fade's steps are in it as well), hashed with 64-bit FNV-1a
// over the 16-bit samples in little-endian order. Any change of a single sample changes it.
//
// The expected values live in tests/unit/music_output_test.cpp; vexlor_music_hashes prints
// them anew for the songs as they are now.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/audio_out.h"
#include "audio/music_stream.h"
#include "machine/fm_card.h"

namespace vexlor::testing {

inline constexpr std::size_t kHashedOutputFrames = 30 * static_cast<std::size_t>(kAudioRateHz);
inline constexpr std::size_t kHashedFadeFrame = 26 * static_cast<std::size_t>(kAudioRateHz);

// 64-bit FNV-1a, continued from hash.
inline std::uint64_t Fnv1a(const std::int16_t* samples, std::size_t count,
                           std::uint64_t hash = 0xcbf29ce484222325ULL) {
  for (std::size_t i = 0; i < count; ++i) {
    const auto value = static_cast<std::uint16_t>(samples[i]);
    for (const unsigned byte : {value & 0xFFU, static_cast<unsigned>(value >> 8U)}) {
      hash ^= byte;
      hash *= 0x100000001b3ULL;
    }
  }
  return hash;
}

inline std::uint64_t ReaderOutputHash(const SongImage& song) {
  MusicStream stream;
  if (!stream.Start(song, kAudioRateHz)) return 0;
  std::vector<std::int16_t> buffer(static_cast<std::size_t>(kDeviceBufferFrames) * 2);
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  // One device buffer at a time, as the device's callback asks.
  for (std::size_t done = 0; done < kHashedOutputFrames;) {
    if (done == kHashedFadeFrame) stream.Fade();
    const std::size_t until = done < kHashedFadeFrame ? kHashedFadeFrame : kHashedOutputFrames;
    const std::size_t count = std::min<std::size_t>(kDeviceBufferFrames, until - done);
    stream.Pull(buffer.data(), count);
    hash = Fnv1a(buffer.data(), count * 2, hash);
    done += count;
  }
  stream.End();
  return hash;
}

}  // namespace vexlor::testing

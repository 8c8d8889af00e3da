#pragma once
// The five background songs, embedded in the program as song images (HSC-Tracker layout: 128
// instruments of 12 bytes, a 51-byte order list, then patterns of 64 rows x 9 channels x 2
// bytes). Their sources are music/songs/*.song; the build compiles them into these images.

#include <cstdint>

namespace vexlor {

struct SongImage {
  const std::uint8_t* bytes = nullptr;
  std::uint16_t size = 0;
};

extern const SongImage kSong0;
extern const SongImage kSong1;
extern const SongImage kSong2;
extern const SongImage kSong3;
extern const SongImage kSong4;

inline constexpr int kSongCount = 5;

// kSong0 ... kSong4 by number; index must be 0 to kSongCount - 1.
[[nodiscard]] const SongImage& SongAt(int index);

}  // namespace vexlor

#pragma once
// The five background songs, embedded in the program as song images. Their sources are
// music/songs/*.song; the build compiles them into these images.

#include "machine/fm_card.h"

namespace vexlor {

extern const SongImage kSong0;
extern const SongImage kSong1;
extern const SongImage kSong2;
extern const SongImage kSong3;
extern const SongImage kSong4;

inline constexpr int kSongCount = 5;

// kSong0 ... kSong4 by number; index must be 0 to kSongCount - 1.
[[nodiscard]] const SongImage& SongAt(int index);

}  // namespace vexlor

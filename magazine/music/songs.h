#pragma once
// The background songs, embedded in the program as song images. Their sources are
// music/songs/*.song; the build compiles them, in the order magazine/CMakeLists.txt lists them,
// into the images, their count and the table of them by number.

#include "machine/fm_card.h"

namespace vexlor {

// How many songs the build compiled.
extern const int kSongCount;

// The songs by number; index must be 0 to kSongCount - 1.
[[nodiscard]] const SongImage& SongAt(int index);

// The first songs by name, as the tests pick them.
extern const SongImage kSong0;
extern const SongImage kSong1;
extern const SongImage kSong2;
extern const SongImage kSong3;
extern const SongImage kSong4;

}  // namespace vexlor

#pragma once
// The reader's background music: one of the songs (magazine/music/songs.h), chosen at random
// when the program starts, faded out when it ends.

#include <cstdint>

#include "machine/music_player.h"

namespace vexlor {

// Sets the player up, picks a song from the time of day and starts it. songIndex receives the
// song's number, 0 to kSongCount - 1.
void StartMusic(MusicPlayer& player, std::int16_t& songIndex);

// Fades the song out over two seconds, then stops the player.
void EndMusic(MusicPlayer& player);

}  // namespace vexlor

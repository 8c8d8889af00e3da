/*
 * Starts a randomly chosen song, and later fades and stops it.
 */
#include "magazine/music/background_music.h"

#include "machine/console.h"
#include "machine/random.h"
#include "magazine/music/songs.h"

namespace vexlor {

void StartMusic(MusicPlayer& player, std::int16_t& songIndex) {
  player.Init();
  Randomize();
  songIndex = static_cast<std::int16_t>(RandomBelow(kSongCount));
  player.SelectSong(SongAt(songIndex));
  player.Start();
}

void EndMusic(MusicPlayer& player) {
  player.Fade();
  // Gives the fade time to be heard before Done.
  PauseMs(2000);
  player.Done();
}

}  // namespace vexlor

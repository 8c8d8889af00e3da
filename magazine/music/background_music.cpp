#include "magazine/music/background_music.h"

#include "machine/console.h"
#include "machine/random.h"
#include "magazine/music/songs.h"

namespace vexlor {

void StartMusic(MusicPlayer& player, std::int16_t& songIndex) {
  player.Init();
  Randomize();
  songIndex = static_cast<std::int16_t>(RandomBelow(kSongCount));
  if (songIndex == 0) player.SelectSong(kSong0);
  if (songIndex == 1) player.SelectSong(kSong1);
  if (songIndex == 2) player.SelectSong(kSong2);
  if (songIndex == 3) player.SelectSong(kSong3);
  if (songIndex == 4) player.SelectSong(kSong4);
  player.Start();
}

void EndMusic(MusicPlayer& player) {
  player.Fade();
  PauseMs(2000);
  player.Done();
}

}  // namespace vexlor

/*
 * Turns a song number into its image through a fixed pointer table.
 */
#include "magazine/music/songs.h"

namespace vexlor {

const SongImage& SongAt(int index) {
  static const SongImage* const kSongs[kSongCount] = {&kSong0, &kSong1, &kSong2, &kSong3, &kSong4};
  return *kSongs[index];
}

}  // namespace vexlor

// Prints the hash of the reader's own output of every song (tests/music_output_hash.h), as the
// table of expected values in tests/unit/music_output_test.cpp has it. After a song has been
// changed on purpose: vexlor_music_hashes, and paste its lines over the table's.

#include <cinttypes>
#include <cstdio>

#include "magazine/music/songs.h"
#include "tests/music_output_hash.h"

int main() {
  for (int index = 0; index < vexlor::kSongCount; ++index) {
    std::printf("    0x%016" PRIx64 "ULL,  // song %d\n",
                vexlor::testing::ReaderOutputHash(vexlor::SongAt(index)), index);
  }
  return 0;
}

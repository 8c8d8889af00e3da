// The engine's samples of one song on Debian's libadplug (tests/engine_samples.h), for the
// exactness test of the engine built from source: prints "<loop ticks> <frames> <hash>".
//
// Usage: vexlor_engine_reference SONG-INDEX

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "magazine/music/songs.h"
#include "tests/engine_samples.h"

int main(int argc, char** argv) {
  const int index = argc == 2 ? std::atoi(argv[1]) : -1;
  if (index < 0 || index >= vexlor::kSongCount) {
    std::fprintf(stderr, "usage: vexlor_engine_reference SONG-INDEX (0 to %d)\n",
                 vexlor::kSongCount - 1);
    return 2;
  }
  const vexlor::testing::EngineRun run = vexlor::testing::RunEngine(vexlor::SongAt(index));
  if (!run.loaded) return 1;
  std::printf("%" PRIu64 " %" PRIu64 " %016" PRIx64 "\n", run.loopTicks, run.frames, run.hash);
  return 0;
}

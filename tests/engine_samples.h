#pragma once
// The engine's own samples of a song, untouched by the reader's coupling, fade or stream:
// AdPlug's HSC player on its Nuked OPL3 at 44.1 kHz, ticked as the renderer ticks it, from the
// first position through one whole loop of the song and a minute more. Compiled both into the
// tests (against the engine the build uses) and into vexlor_engine_reference (against Debian's
// libadplug), so the two can be compared by their hashes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <adplug/hsc.h>
#include <adplug/nemuopl.h>

#include "audio/song_renderer.h"
#include "machine/fm_card.h"
#include "tests/music_output_hash.h"

namespace vexlor::testing {

struct EngineRun {
  bool loaded = false;
  std::uint64_t loopTicks = 0;  // ticks until the song is back at its first position
  std::uint64_t frames = 0;
  std::uint64_t hash = 0;  // 64-bit FNV-1a of the samples, as ReaderOutputHash
};

inline constexpr int kEngineRateHz = 44100;
inline constexpr std::uint64_t kEngineExtraFrames = 60ULL * kEngineRateHz;
// A song that never comes back (none of ours) is not followed past this.
inline constexpr std::uint64_t kEngineLongestLoopTicks = 600ULL * 182 / 10;

inline EngineRun RunEngine(const SongImage& song) {
  EngineRun run;
  CNemuopl opl(kEngineRateHz);
  ChscPlayer player(&opl);
  opl.init();
  run.loaded = player.load(SongImageProvider::kName, SongImageProvider(song));
  if (!run.loaded) return run;

  std::vector<std::int16_t> buffer;
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  std::uint64_t frame = 0;
  bool leftFirstPosition = false;
  for (std::uint64_t tick = 0;; ++tick) {
    if (run.loopTicks == 0 && tick > 0 && leftFirstPosition && player.getorder() == 0)
      run.loopTicks = tick;
    if (run.loopTicks == 0 && tick >= kEngineLongestLoopTicks) run.loopTicks = tick;
    const std::uint64_t end = run.loopTicks == 0
                                  ? TickFrame(tick + 1, kEngineRateHz)
                                  : TickFrame(run.loopTicks, kEngineRateHz) + kEngineExtraFrames;
    if (run.loopTicks != 0 && frame >= end) break;
    player.update();
    leftFirstPosition = leftFirstPosition || player.getorder() != 0;
    const std::uint64_t until = std::min(TickFrame(tick + 1, kEngineRateHz), end);
    buffer.resize(static_cast<std::size_t>(until - frame) * 2);
    opl.update(buffer.data(), static_cast<int>(until - frame));
    hash = Fnv1a(buffer.data(), buffer.size(), hash);
    frame = until;
  }
  run.frames = frame;
  run.hash = hash;
  return run;
}

}  // namespace vexlor::testing

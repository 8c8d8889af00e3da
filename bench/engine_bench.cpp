// The sound engine alone: AdPlug's HSC player on its Nuked OPL3, warm, one tick of the song at a
// time, in CPU seconds per second of music. Built twice, on the engine the build uses
// (vexlor_engine_bench) and on Debian's libadplug (vexlor_engine_bench_debian), which
// bench/engine_rounds.py runs by turns.

#include <cstdint>
#include <vector>

#include <adplug/hsc.h>
#include <adplug/nemuopl.h>
#include <benchmark/benchmark.h>

#include "audio/song_renderer.h"
#include "magazine/music/songs.h"

namespace vexlor {
namespace {

constexpr int kRateHz = 44100;

void BM_Engine(benchmark::State& state) {
  CNemuopl opl(kRateHz);
  ChscPlayer player(&opl);
  opl.init();
  if (!player.load(SongImageProvider::kName,
                   SongImageProvider(SongAt(static_cast<int>(state.range(0)))))) {
    state.SkipWithError("the player rejects the song");
    return;
  }
  std::vector<std::int16_t> buffer(2 * (TickFrame(1, kRateHz) + 1));
  std::uint64_t tick = 0;
  std::uint64_t frames = 0;
  for (auto _ : state) {
    player.update();
    const auto count = static_cast<int>(TickFrame(tick + 1, kRateHz) - TickFrame(tick, kRateHz));
    opl.update(buffer.data(), count);
    benchmark::DoNotOptimize(buffer.data());
    frames += static_cast<std::uint64_t>(count);
    ++tick;
  }
  state.counters["cpu_s_per_music_s"] =
      benchmark::Counter(static_cast<double>(frames) / kRateHz,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Engine)
    ->ArgName("song")
    ->DenseRange(0, kSongCount - 1)
    ->MinWarmUpTime(0.5)
    ->MinTime(1.0);

}  // namespace
}  // namespace vexlor

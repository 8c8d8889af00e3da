// What the background music costs: CPU seconds spent per second of music rendered (the
// real-time factor; 0.02 means the engine uses 2% of one core while a song plays).

#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "audio/audio_out.h"
#include "audio/song_renderer.h"
#include "magazine/music/songs.h"

namespace vexlor {
namespace {

// One device buffer at a time, as the sound device's callback asks for it.
void BM_RenderSong(benchmark::State& state) {
  const int index = static_cast<int>(state.range(0));
  const int rateHz = static_cast<int>(state.range(1));
  constexpr std::size_t kBufferFrames = 1024;
  SongRenderer renderer(rateHz);
  renderer.Load(SongAt(index));
  std::vector<std::int16_t> buffer(kBufferFrames * 2);
  std::size_t frames = 0;
  for (auto _ : state) {
    renderer.Render(buffer.data(), kBufferFrames);
    benchmark::DoNotOptimize(buffer.data());
    frames += kBufferFrames;
  }
  const double musicSeconds = static_cast<double>(frames) / rateHz;
  state.counters["cpu_s_per_music_s"] =
      benchmark::Counter(musicSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RenderSong)
    ->ArgNames({"song", "rateHz"})
    ->ArgsProduct({{0, 1, 2, 3, 4}, {kAudioRateHz}})
    ->Args({2, 48000})
    ->Args({2, 22050});

// Loading and rewinding, as StartMusic does once per run.
void BM_LoadSong(benchmark::State& state) {
  SongRenderer renderer(kAudioRateHz);
  for (auto _ : state) benchmark::DoNotOptimize(renderer.Load(SongAt(2)));
}
BENCHMARK(BM_LoadSong);

}  // namespace
}  // namespace vexlor

// What the background music costs: CPU seconds spent per second of music rendered (the
// real-time factor; 0.02 means the engine uses 2% of one core while a song plays).

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "audio/audio_out.h"
#include "audio/music_stream.h"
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
// Warmed up first: what the engine costs on a core that is already busy.
BENCHMARK(BM_RenderSong)
    ->MinWarmUpTime(1.0)
    ->ArgNames({"song", "rateHz"})
    ->ArgsProduct({{0, 1, 2, 3, 4}, {kAudioRateHz}})
    ->Args({2, 48000})
    ->Args({2, 22050});

// Paced as a song plays: a batch of frames, then a sleep as long as the batch lasts. On a
// machine whose core slows down while it sleeps, the first frames after each wake-up cost more
// than a warm loop's; rendering ahead in large batches wakes the emulator up seldom. The CPU
// time is the process's, so the sleeps cost nothing.
void BM_RenderPaced(benchmark::State& state) {
  const auto batchFrames = static_cast<std::size_t>(state.range(0));
  SongRenderer renderer(kAudioRateHz);
  renderer.Load(SongAt(0));
  std::vector<std::int16_t> buffer(batchFrames * 2);
  const auto batchDuration = std::chrono::microseconds(batchFrames * 1'000'000 / kAudioRateHz);
  std::size_t frames = 0;
  for (auto _ : state) {
    renderer.Render(buffer.data(), batchFrames);
    benchmark::DoNotOptimize(buffer.data());
    frames += batchFrames;
    std::this_thread::sleep_for(batchDuration);
  }
  const double musicSeconds = static_cast<double>(frames) / kAudioRateHz;
  state.counters["cpu_s_per_music_s"] =
      benchmark::Counter(musicSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// Some twelve seconds of music each: one device buffer at a time, and the stream's batches.
BENCHMARK(BM_RenderPaced)->ArgName("batch")->Arg(kDeviceBufferFrames)->Iterations(512);
BENCHMARK(BM_RenderPaced)
    ->ArgName("batch")
    ->Arg(kRenderBatchFrames)
    ->Iterations(12 * kAudioRateHz / kRenderBatchFrames + 1);

// Loading and rewinding, as StartMusic does once per run.
void BM_LoadSong(benchmark::State& state) {
  SongRenderer renderer(kAudioRateHz);
  for (auto _ : state) benchmark::DoNotOptimize(renderer.Load(SongAt(2)));
}
BENCHMARK(BM_LoadSong);

}  // namespace
}  // namespace vexlor

// The sound engine of the page's sound worklet, compiled to a wasm of its own: the same song
// renderer as the native program's (AdPlug's HSC player on Nuked OPL3, the 10 Hz coupling), and
// the gains the native device side applies as it copies the frames out (the fade in the chip's
// 0.75 dB steps, one a tick, each glided in; the stop's straight ramp). Hold and mute are the
// worklet's: it gives silence without asking for frames.
//
// One song at a time, one caller (the worklet's process()).

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>

#include "audio/music_stream.h"
#include "audio/song_renderer.h"

namespace {

using vexlor::TickFrame;

constexpr std::size_t kLargestSongBytes = 65535;
constexpr std::size_t kLargestRenderFrames = 4096;

// Kept apart from the engine's state, which is set anew for every song.
std::array<std::uint8_t, kLargestSongBytes> songBytes{};
std::array<std::int16_t, kLargestRenderFrames * 2> renderedFrames{};

struct Engine {
  std::unique_ptr<vexlor::SongRenderer> renderer;
  int rateHz = 0;
  std::uint64_t frame = 0;  // the next frame to render
  std::array<double, vexlor::kFadeSteps + 1> fadeLevels{};
  bool fading = false;
  std::uint64_t fadeFirstTick = 0;
  bool stopping = false;
  std::uint64_t stopFirstFrame = 0;
  std::uint64_t stopRampFrames = 0;
  bool stopped = true;
};

Engine engine;

std::uint64_t TickAt(std::uint64_t frame) {
  return frame * 91 / (static_cast<std::uint64_t>(engine.rateHz) * 5);
}

double GainAt(std::uint64_t frame) {
  double gain = 1.0;
  if (engine.fading) {
    const std::uint64_t tick = TickAt(frame);
    if (tick >= engine.fadeFirstTick) {
      const auto step = static_cast<std::size_t>(
          std::min<std::uint64_t>(tick - engine.fadeFirstTick + 1, vexlor::kFadeSteps));
      const std::uint64_t glided =
          frame - TickFrame(engine.fadeFirstTick + step - 1, engine.rateHz);
      gain = engine.fadeLevels[step];
      if (glided < vexlor::kFadeStepGlideFrames) {
        const double share = static_cast<double>(glided + 1) / vexlor::kFadeStepGlideFrames;
        gain = engine.fadeLevels[step - 1] +
               (engine.fadeLevels[step] - engine.fadeLevels[step - 1]) * share;
      }
    }
  }
  if (engine.stopping) {
    const std::uint64_t ramped = frame - engine.stopFirstFrame + 1;
    gain *= ramped >= engine.stopRampFrames
                ? 0.0
                : 1.0 - static_cast<double>(ramped) / static_cast<double>(engine.stopRampFrames);
  }
  return gain;
}

}  // namespace

extern "C" {

// Where the worklet puts the song's bytes before vexlor_sound_load.
std::uint8_t* vexlor_sound_song() { return songBytes.data(); }
// The frames of the last render, left and right interleaved.
std::int16_t* vexlor_sound_frames() { return renderedFrames.data(); }

// Loads the song of size bytes at its first position, full volume. 0 when the player rejects it.
int vexlor_sound_load(int size, int rateHz) {
  engine = Engine{};
  engine.rateHz = rateHz;
  for (int step = 0; step < vexlor::kFadeSteps; ++step)
    engine.fadeLevels[static_cast<std::size_t>(step)] =
        std::pow(10.0, -vexlor::kFadeStepDb * step / 20.0);
  engine.fadeLevels[vexlor::kFadeSteps] = 0.0;
  engine.stopRampFrames = static_cast<std::uint64_t>(rateHz) * vexlor::kStopRampMs / 1000;
  engine.renderer = std::make_unique<vexlor::SongRenderer>(rateHz);
  const vexlor::SongImage image{songBytes.data(),
                                static_cast<std::uint16_t>(std::min<int>(size, kLargestSongBytes))};
  if (!engine.renderer->Load(image)) {
    engine.renderer.reset();
    return 0;
  }
  engine.stopped = false;
  return 1;
}

// From the first tick at or after the next frame on, each tick one step quieter.
void vexlor_sound_fade() {
  if (engine.fading || engine.stopped) return;
  engine.fading = true;
  engine.fadeFirstTick = TickAt(engine.frame);
  if (TickFrame(engine.fadeFirstTick, engine.rateHz) < engine.frame) ++engine.fadeFirstTick;
}

// From the next frame on, the ramp to silence.
void vexlor_sound_stop() {
  if (engine.stopping || engine.stopped) return;
  const bool alreadySilent = GainAt(engine.frame) == 0.0;
  engine.stopping = true;
  engine.stopFirstFrame = engine.frame;
  if (alreadySilent) engine.stopped = true;
}

// Renders the next frames (at most 4096) into vexlor_sound_frames(). Returns 1 once nothing
// more will be heard (the stop's ramp is through, or no song is loaded), else 0.
int vexlor_sound_render(int frames) {
  const auto count =
      static_cast<std::size_t>(std::clamp<int>(frames, 0, static_cast<int>(kLargestRenderFrames)));
  std::int16_t* out = renderedFrames.data();
  if (engine.stopped || !engine.renderer) {
    std::fill_n(out, count * 2, std::int16_t{0});
    return 1;
  }
  engine.renderer->Render(out, count);
  if (engine.fading || engine.stopping) {
    for (std::size_t i = 0; i < count; ++i) {
      const double gain = GainAt(engine.frame + i);
      out[2 * i] = static_cast<std::int16_t>(std::lround(out[2 * i] * gain));
      out[2 * i + 1] = static_cast<std::int16_t>(std::lround(out[2 * i + 1] * gain));
    }
  }
  engine.frame += count;
  if (engine.stopping && engine.frame >= engine.stopFirstFrame + engine.stopRampFrames - 1) {
    engine.stopped = true;
    engine.renderer.reset();
  }
  return engine.stopped ? 1 : 0;
}

}  // extern "C"

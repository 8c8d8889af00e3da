#include "audio/audio_out.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <utility>

#include <SDL.h>

#include "audio/song_renderer.h"
#include "machine/host.h"

namespace vexlor {
namespace {

// The callback thread reads the renderer under renderMutex; the main thread swaps it in and out
// under the same lock, so neither sees the other half-way. Device state is the main thread's.
std::mutex renderMutex;
std::unique_ptr<SongRenderer> activeRenderer;  // guarded by renderMutex

SDL_AudioDeviceID device = 0;
// Set from a signal handler on the way out: the callback gives silence from then on.
std::atomic<bool> muted{false};
static_assert(std::atomic<bool>::is_always_lock_free);
bool sdlAudioUp = false;

// Libraries must leave the reader's screen alone.
void DiscardLog(void* /*userdata*/, int /*category*/, SDL_LogPriority /*priority*/,
                const char* /*message*/) {}

bool BringUpSdlAudio() {
  if (sdlAudioUp) return true;
  // The program runner owns SIGINT and SIGTERM.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_LogSetOutputFunction(DiscardLog, nullptr);
  sdlAudioUp = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
  return sdlAudioUp;
}

void TakeDownSdlAudio() {
  if (!sdlAudioUp) return;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  sdlAudioUp = false;
}

void AudioCallback(void* /*userdata*/, Uint8* stream, int bytes) {
  PullAudioFrames(reinterpret_cast<std::int16_t*>(stream),
                  static_cast<std::size_t>(bytes) / (2 * sizeof(std::int16_t)));
}

SDL_AudioDeviceID OpenDevice(int& rateHz) {
  if (!BringUpSdlAudio()) return 0;
  SDL_AudioSpec wanted{};
  wanted.freq = kAudioRateHz;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = 2;
  wanted.samples = 1024;  // about 23 ms: fine for background music, light on the CPU
  wanted.callback = AudioCallback;
  SDL_AudioSpec obtained{};
  const SDL_AudioDeviceID opened =
      SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (opened != 0) rateHz = obtained.freq;
  return opened;
}

void CloseDevice() {
  // SDL_CloseAudioDevice waits for a callback in progress, so none runs after this.
  if (device != 0) SDL_CloseAudioDevice(device);
  device = 0;
  TakeDownSdlAudio();
}

void SwapRenderer(std::unique_ptr<SongRenderer> renderer) {
  std::unique_ptr<SongRenderer> old;
  {
    const std::lock_guard lock(renderMutex);
    old = std::exchange(activeRenderer, std::move(renderer));
  }
  // The old engine is freed outside the lock, away from the callback's way.
}

}  // namespace

bool DetectAudioDevice() {
  if (!CurrentHost().PlaysAudio()) return false;
  int rateHz = kAudioRateHz;
  const SDL_AudioDeviceID probe = OpenDevice(rateHz);
  if (probe != 0) SDL_CloseAudioDevice(probe);
  if (device == 0) TakeDownSdlAudio();
  return probe != 0;
}

void StartAudioSong(const SongImage& song) {
  StopAudioSong();
  int rateHz = kAudioRateHz;
  if (CurrentHost().PlaysAudio()) {
    device = OpenDevice(rateHz);
    if (device == 0) TakeDownSdlAudio();
  }
  auto renderer = std::make_unique<SongRenderer>(rateHz);
  renderer->Load(song);
  SwapRenderer(std::move(renderer));
  if (device != 0) SDL_PauseAudioDevice(device, 0);
}

void FadeAudioSong() {
  const std::lock_guard lock(renderMutex);
  if (activeRenderer) activeRenderer->BeginFade();
}

void StopAudioSong() {
  if (device != 0) {
    {
      const std::lock_guard lock(renderMutex);
      if (activeRenderer) activeRenderer->SilenceSoon();
    }
    // Let the callback play the short ramp down before the device goes; a device that has
    // stopped calling back is not waited for long.
    for (int waitedMs = 0; waitedMs < 200; waitedMs += 5) {
      {
        const std::lock_guard lock(renderMutex);
        if (!activeRenderer || activeRenderer->Silent()) break;
      }
      SDL_Delay(5);
    }
  }
  CloseDevice();
  SwapRenderer(nullptr);
}

void PullAudioFrames(std::int16_t* interleaved, std::size_t frames) {
  const std::lock_guard lock(renderMutex);
  if (activeRenderer && !muted.load()) {
    activeRenderer->Render(interleaved, frames);
  } else {
    std::fill_n(interleaved, frames * 2, std::int16_t{0});
  }
}

bool AudioDeviceOpen() { return device != 0; }

namespace {

class SdlFmCard final : public FmCard {
 public:
  bool Detect() override { return DetectAudioDevice(); }
  void StartSong(const SongImage& song) override { StartAudioSong(song); }
  void FadeSong() override { FadeAudioSong(); }
  void StopSong() override { StopAudioSong(); }
  void Hold(bool held) override {
    if (device != 0) SDL_PauseAudioDevice(device, held ? 1 : 0);
  }
  void Mute() noexcept override { muted.store(true); }
};

SdlFmCard soundCard;

}  // namespace

FmCard& SoundCard() { return soundCard; }

}  // namespace vexlor

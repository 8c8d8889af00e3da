#include "audio/audio_out.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>

#include <SDL.h>

#include "audio/music_stream.h"
#include "machine/host.h"

namespace vexlor {
namespace {

// What the device plays, made when the first song starts: a run that plays none (--help, no
// sound card) starts no thread and holds no ring. Its callback is the stream's only consumer
// while the device is open; the main thread opens and closes the device around the stream's
// Start and End. Published through an atomic for Mute, which a signal handler may call.
std::unique_ptr<MusicStream> streamOwner;
std::atomic<MusicStream*> stream{nullptr};

MusicStream& Stream() {
  if (stream.load() == nullptr) {
    streamOwner = std::make_unique<MusicStream>();
    stream.store(streamOwner.get());
  }
  return *stream.load();
}

SDL_AudioDeviceID device = 0;
bool held = false;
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

void AudioCallback(void* /*userdata*/, Uint8* bytes, int length) {
  stream.load()->Fill(reinterpret_cast<std::int16_t*>(bytes),
                      static_cast<std::size_t>(length) / (2 * sizeof(std::int16_t)));
}

SDL_AudioDeviceID OpenDevice(int& rateHz) {
  if (!BringUpSdlAudio()) return 0;
  SDL_AudioSpec wanted{};
  wanted.freq = kAudioRateHz;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = 2;
  wanted.samples = kDeviceBufferFrames;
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

// The device takes the ramp within a buffer or two of the ramp's own length; one that has
// stopped calling back is not waited for longer than this.
constexpr auto kStopWaitLimit = std::chrono::milliseconds(kStopRampMs + 500);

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
  Stream().Start(song, rateHz);
  if (device != 0) SDL_PauseAudioDevice(device, 0);
}

void FadeAudioSong() {
  if (MusicStream* playing = stream.load()) playing->Fade();
}

void StopAudioSong() {
  MusicStream* playing = stream.load();
  if (playing == nullptr) return;  // no song was ever started, so no device is open
  playing->BeginStop();
  if (device != 0 && !held) {
    const auto deadline = std::chrono::steady_clock::now() + kStopWaitLimit;
    while (!playing->Stopped() && std::chrono::steady_clock::now() < deadline) SDL_Delay(1);
  }
  CloseDevice();
  playing->End();
  held = false;
}

void PullAudioFrames(std::int16_t* interleaved, std::size_t frames) {
  if (MusicStream* playing = stream.load()) {
    playing->Pull(interleaved, frames);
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
  void Hold(bool hold) override {
    held = hold;
    if (MusicStream* playing = stream.load()) playing->Hold(hold);
    // A paused device does not call back at all: nothing to wake for while suspended.
    if (device != 0) SDL_PauseAudioDevice(device, hold ? 1 : 0);
  }
  void Mute() noexcept override {
    if (MusicStream* playing = stream.load()) playing->Mute();
  }
};

SdlFmCard soundCard;

}  // namespace

FmCard& SoundCard() { return soundCard; }

}  // namespace vexlor

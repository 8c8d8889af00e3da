#include "audio/audio_out.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include <SDL.h>

#include "audio/music_stream.h"
#include "machine/host.h"

namespace vexlor {
namespace {

// What the device plays, made when the first song starts: a run that plays none (--help, no
// sound card) starts no thread and holds no ring. Its callback is the stream's only consumer
// while the device calls back; the device is paused around the stream's Start and End. Published
// through an atomic for Mute, which a signal handler may call.
std::unique_ptr<MusicStream> streamOwner;
std::atomic<MusicStream*> stream{nullptr};

MusicStream& Stream() {
  if (stream.load() == nullptr) {
    streamOwner = std::make_unique<MusicStream>();
    stream.store(streamOwner.get());
  }
  return *stream.load();
}

// Libraries must leave the reader's screen alone.
void DiscardLog(void* /*userdata*/, int /*category*/, SDL_LogPriority /*priority*/,
                const char* /*message*/) {}

void AudioCallback(void* /*userdata*/, Uint8* bytes, int length) {
  stream.load()->Fill(reinterpret_cast<std::int16_t*>(bytes),
                      static_cast<std::size_t>(length) / (2 * sizeof(std::int16_t)));
}

// The sound device lives on a thread of its own: bringing SDL's audio up, opening the device,
// closing it and taking SDL's audio down may each wait on a sound server or a file for as long
// as it likes (a server that never answers, a FIFO nobody reads), and only that thread waits.
// The main thread says what it wants and waits for an answer at most kOpenWaitLimit or
// kCloseWaitLimit; a device that comes later plays from then on, the song from the frame the
// stream stands at (its first, when nothing was heard yet). Pausing and resuming
// the callback the main thread does itself under the lock: SDL does that at once, since the
// callback never waits, and the lock keeps the device thread from closing that device meanwhile.
//
// Fill runs only while `calling` is true; it becomes true only with `playing` set, under the
// lock, and SDL_PauseAudioDevice returns once no callback runs. So the stream's Start and End,
// which the main thread calls with `playing` false, never meet a Fill.
constexpr auto kOpenWaitLimit = std::chrono::milliseconds(500);
constexpr auto kCloseWaitLimit = std::chrono::milliseconds(250);

struct DeviceState {
  std::mutex lock;
  std::condition_variable changed;
  // The main thread's wishes.
  bool wanted = false;         // a device open
  bool playing = false;        // its callback running: a song is in the stream and not held
  std::uint64_t requests = 0;  // each new wish for a device: one attempt to open it
  // The device thread's doing.
  bool threadRunning = false;
  std::uint64_t answered = 0;  // the last request an attempt was made for
  SDL_AudioDeviceID open = 0;
  bool calling = false;  // open and not paused
  bool sdlAudioUp = false;
  bool inSdl = false;  // opening or closing right now
  // The main thread's own: the waits it has given up on, not to be waited for again.
  std::uint64_t openGivenUp = 0;
  bool closeGivenUp = false;
};

// Never destroyed: at exit the device thread may still be blocked inside SDL, holding on to it.
DeviceState& Device() {
  static DeviceState& state = *new DeviceState;
  return state;
}

bool songInStream = false;  // the main thread's: Start until the stop
bool held = false;          // the main thread's

SDL_AudioDeviceID OpenDevice() {
  SDL_AudioSpec wanted{};
  wanted.freq = kAudioRateHz;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = 2;
  wanted.samples = kDeviceBufferFrames;
  wanted.callback = AudioCallback;
  // The stream is rendered at kAudioRateHz before the device is there; SDL converts for a device
  // that runs at another rate.
  SDL_AudioSpec obtained{};
  return SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
}

void RunDevice() {
  DeviceState& device = Device();
  std::unique_lock guard(device.lock);
  for (;;) {
    device.changed.wait(guard, [&device] {
      return device.wanted ? device.open == 0 && device.answered != device.requests
                           : device.open != 0 || device.sdlAudioUp;
    });
    if (device.wanted) {
      const std::uint64_t request = device.requests;
      const bool sdlAudioUp = device.sdlAudioUp;
      device.inSdl = true;
      guard.unlock();
      const bool up = sdlAudioUp || SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
      const SDL_AudioDeviceID opened = up ? OpenDevice() : 0;
      guard.lock();
      device.inSdl = false;
      device.sdlAudioUp = up;
      device.answered = request;
      device.open = opened;
      if (opened != 0 && device.playing) {
        SDL_PauseAudioDevice(opened, 0);
        device.calling = true;
      }
    } else {
      const SDL_AudioDeviceID closing = device.open;
      if (device.calling) SDL_PauseAudioDevice(closing, 1);
      device.calling = false;
      device.open = 0;
      device.inSdl = true;
      guard.unlock();
      // SDL_CloseAudioDevice waits for a callback in progress, so none runs after this.
      if (closing != 0) SDL_CloseAudioDevice(closing);
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      guard.lock();
      device.inSdl = false;
      device.sdlAudioUp = false;
    }
    device.changed.notify_all();
  }
}

// Asks for a device, starting the device thread the first time. Its signals are all blocked,
// and so are those of SDL's threads, which it starts: the process's signals are the main
// thread's.
void WantDevice() {
  DeviceState& device = Device();
  const std::lock_guard guard(device.lock);
  if (!device.threadRunning) {
    // The program runner owns SIGINT and SIGTERM.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_LogSetOutputFunction(DiscardLog, nullptr);
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS})
      sigdelset(&all, fault);
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    try {
      // Detached: a thread blocked in SDL must not keep the process from ending.
      std::thread thread(RunDevice);
      pthread_setname_np(thread.native_handle(), "vexlor-audio");
      thread.detach();
      device.threadRunning = true;
    } catch (const std::system_error&) {
      // No thread, no device: the song goes on unheard.
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (!device.threadRunning) return;
  }
  if (!device.wanted) {
    device.wanted = true;
    ++device.requests;
    device.closeGivenUp = false;
  }
  device.changed.notify_all();
}

// Whether the device is open, once the device thread has tried to open it or kOpenWaitLimit has
// passed. An attempt not answered in time is not waited for again.
bool AwaitDevice() {
  DeviceState& device = Device();
  std::unique_lock guard(device.lock);
  if (!device.wanted || device.openGivenUp == device.requests) return device.open != 0;
  if (!device.changed.wait_for(guard, kOpenWaitLimit,
                               [&device] { return device.answered == device.requests; }))
    device.openGivenUp = device.requests;
  return device.open != 0;
}

// Lets the device call back, or stops it and returns once no callback runs.
void SetPlaying(bool playing) {
  DeviceState& device = Device();
  const std::lock_guard guard(device.lock);
  device.playing = playing;
  if (device.open != 0 && device.calling != playing) {
    SDL_PauseAudioDevice(device.open, playing ? 0 : 1);
    device.calling = playing;
  }
}

bool DeviceCallingBack() {
  DeviceState& device = Device();
  const std::lock_guard guard(device.lock);
  return device.calling;
}

// Gives the device up, and waits at most kCloseWaitLimit for it to be closed; a close that
// hangs is left to itself.
void ReleaseDevice() {
  DeviceState& device = Device();
  std::unique_lock guard(device.lock);
  if (!device.threadRunning) return;
  device.wanted = false;
  device.playing = false;
  device.changed.notify_all();
  // An open that did not answer in time and still has not is not waited for to close either.
  const bool openHangs =
      device.openGivenUp == device.requests && device.answered != device.requests;
  if (device.closeGivenUp || openHangs) return;
  if (!device.changed.wait_for(guard, kCloseWaitLimit, [&device] {
        return device.open == 0 && !device.sdlAudioUp && !device.inSdl;
      }))
    device.closeGivenUp = true;
}

// The device takes the ramp within a buffer or two of the ramp's own length; one that has
// stopped calling back is not waited for longer than this.
constexpr auto kStopWaitLimit = std::chrono::milliseconds(kStopRampMs + 500);

// Ramps the song down, waits for the device to have taken the ramp, and ends the stream.
void StopStream() {
  MusicStream* playing = stream.load();
  if (playing == nullptr) return;  // no song was ever started
  playing->BeginStop();
  if (DeviceCallingBack()) {
    const auto deadline = std::chrono::steady_clock::now() + kStopWaitLimit;
    while (!playing->Stopped() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  SetPlaying(false);
  playing->End();
  songInStream = false;
  held = false;
}

}  // namespace

bool DetectAudioDevice() {
  if (!CurrentHost().PlaysAudio()) return false;
  WantDevice();
  return AwaitDevice();
}

void StartAudioSong(const SongImage& song) {
  StopStream();
  const bool audible = CurrentHost().PlaysAudio();
  if (audible) WantDevice();
  Stream().Start(song, kAudioRateHz);
  songInStream = true;
  if (audible) {
    static_cast<void>(AwaitDevice());
    SetPlaying(true);
  }
}

void FadeAudioSong() {
  if (MusicStream* playing = stream.load()) playing->Fade();
}

void StopAudioSong() {
  StopStream();
  ReleaseDevice();
}

void PullAudioFrames(std::int16_t* interleaved, std::size_t frames) {
  if (MusicStream* playing = stream.load()) {
    playing->Pull(interleaved, frames);
  } else {
    std::fill_n(interleaved, frames * 2, std::int16_t{0});
  }
}

bool AudioDeviceOpen() {
  DeviceState& device = Device();
  const std::lock_guard guard(device.lock);
  return device.open != 0;
}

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
    if (songInStream) SetPlaying(!hold);
  }
  void Mute() noexcept override {
    if (MusicStream* playing = stream.load()) playing->Mute();
  }
};

SdlFmCard soundCard;

}  // namespace

FmCard& SoundCard() { return soundCard; }

}  // namespace vexlor

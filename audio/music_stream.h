#pragma once
// The song as the sound device hears it. A worker thread of its own renders the song ahead in
// large batches, so that the emulated chip runs in long warm stretches instead of once per
// device buffer; the device's callback only copies the frames out and applies what must take
// effect at once: the fade, the ramp that ends a stop, hold and mute. What is heard is thus the
// renderer's output sample for sample, times those gains.
//
// Threads: Start, Fade, BeginStop, End and Hold belong to one controlling thread; Fill belongs
// to the device's thread (or Pull to a puller without a device), one consumer at a time; the
// worker is the stream's own. Start and End run only while no Fill or Pull does (the device is
// closed). Mute may be called from anywhere, a signal handler included.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <semaphore>
#include <thread>
#include <vector>

#include "audio/song_renderer.h"
#include "machine/fm_card.h"

namespace vexlor {

// The worker is woken once a batch of frames has been played (about 1.5 s at 44.1 kHz) and
// renders the batch anew in one run; the stream holds two batches. A core that has slept runs
// the emulator slowly for its first milliseconds, so the fewer wake-ups the better; the device
// hears every gain at once all the same. Batches up to 16 times longer measured no cheaper at
// rest (within the rounds' spread) while each doubling held about 1.5 MB more. The worker renders
// in pieces, each handed over as soon as it is in, so that the device never waits for a whole
// batch.
inline constexpr std::size_t kRenderBatchFrames = 65536;
inline constexpr std::size_t kRenderPieceFrames = 4096;

// The fade: one of kFadeSteps steps per tick, each an attenuation step of the FM chip; the
// last step is silence. Each step glides in over kFadeStepGlideFrames, so it does not click.
inline constexpr int kFadeSteps = 63;
inline constexpr double kFadeStepDb = 0.75;
inline constexpr std::size_t kFadeStepGlideFrames = 64;

// A stop ends the sound with a straight ramp to silence of this length.
inline constexpr int kStopRampMs = 30;

class MusicStream {
 public:
  MusicStream();
  ~MusicStream();
  MusicStream(const MusicStream&) = delete;
  MusicStream& operator=(const MusicStream&) = delete;

  // Ends any song, loads this one at sampleRateHz, renders its first batch and starts the worker.
  // Full volume, not held. False when the player rejects the image: the stream is then silent.
  bool Start(const SongImage& song, int sampleRateHz);
  // From the first tick the consumer reaches on, each tick is one step quieter.
  void Fade();
  // From the next frame the consumer takes, a ramp of kStopRampMs to silence.
  void BeginStop();
  // Nothing more will be heard: the ramp has been taken whole, or the stream is muted, or no
  // song is in it. Any thread.
  [[nodiscard]] bool Stopped() const;
  // Stops the worker and drops the song; silence from then on. Safe when no song is in it.
  void End();
  // While held, the consumer gets silence and the song does not advance.
  void Hold(bool held);
  // Silence from now on, for good. Async-signal-safe.
  void Mute() noexcept;

  // The device's callback: the next frames as heard. Never waits: frames not yet rendered are
  // given as silence and played later.
  void Fill(std::int16_t* interleaved, std::size_t frames) noexcept;
  // Fill for a consumer without a clock of its own: waits for the worker instead of giving
  // silence where frames are not rendered yet.
  void Pull(std::int16_t* interleaved, std::size_t frames);

  // Frames given as silence because the worker had not rendered them in time.
  [[nodiscard]] std::uint64_t UnderrunFrames() const { return underrunFrames_.load(); }

 private:
  static constexpr std::size_t kCapacityFrames = 2 * kRenderBatchFrames;

  void Work();
  void WakeWorker();
  [[nodiscard]] std::size_t Rendered() const;
  // The consumer's gain for the song's frame, from the fade and the stop ramp.
  [[nodiscard]] double GainAt(std::uint64_t frame) const;
  void NoteRequests();

  // The ring of rendered frames, allocated once: the worker writes [read, write + batch) while
  // the consumer reads [read, write). Both counters only grow.
  std::vector<std::int16_t> ring_;
  std::atomic<std::uint64_t> writeFrame_{0};
  std::atomic<std::uint64_t> readFrame_{0};

  std::unique_ptr<SongRenderer> renderer_;  // the worker's while it runs
  std::thread worker_;
  std::atomic<bool> quit_{false};
  // Wakes the worker. Released only on the false-to-true change of wakePending_, and the worker
  // clears wakePending_ after each acquire, so the count never passes one.
  std::binary_semaphore wake_{0};
  std::atomic<bool> wakePending_{false};
  // For Pull: the worker says here that a batch is in.
  std::mutex renderedMutex_;
  std::condition_variable renderedChanged_;

  // Set by the controlling thread, acted on by the consumer.
  std::atomic<bool> playing_{false};
  std::atomic<bool> fadeRequested_{false};
  std::atomic<bool> stopRequested_{false};
  std::atomic<bool> held_{false};
  std::atomic<bool> muted_{false};
  static_assert(std::atomic<bool>::is_always_lock_free);
  std::atomic<bool> stopped_{false};
  std::atomic<std::uint64_t> underrunFrames_{0};

  // The consumer's own.
  int sampleRateHz_ = 0;
  std::vector<double> fadeLevels_;  // gain after each step, kFadeSteps + 1 of them
  bool fading_ = false;
  std::uint64_t fadeFirstTick_ = 0;
  bool stopping_ = false;
  std::uint64_t stopFirstFrame_ = 0;
  std::uint64_t stopRampFrames_ = 0;
};

}  // namespace vexlor

/*
 * Passes a song from a rendering thread to a consumer through a ring of stereo frames addressed by
 * two growing counters. Start clears the state, renders the first piece and launches Work, which
 * alone moves writeFrame_ from then on; Fill copies frames out, moves readFrame_ and wakes the
 * worker once a batch of room is free. Fade and BeginStop only raise flags, which the consumer
 * pins to frames in NoteRequests and turns into gains in GainAt.
 */
#include "audio/music_stream.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <cmath>

namespace vexlor {
namespace {

// A thread of the audio must not take the process's signals: their handlers expect to
// interrupt the main thread. Faults stay deliverable, since they belong to the thread that
// made them.
class AsyncSignalsBlocked {
 public:
  AsyncSignalsBlocked() {
    sigset_t blocked;
    sigfillset(&blocked);
    for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS})
      sigdelset(&blocked, fault);
    pthread_sigmask(SIG_BLOCK, &blocked, &previous_);
  }
  ~AsyncSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  AsyncSignalsBlocked(const AsyncSignalsBlocked&) = delete;
  AsyncSignalsBlocked& operator=(const AsyncSignalsBlocked&) = delete;

 private:
  sigset_t previous_{};
};

}  // namespace

// Level 0 is full volume, level 1 about 0.917, level 62 is 46.5 dB down, and level 63 is an exact
// zero, which the powers would never reach.
MusicStream::MusicStream() : ring_(kCapacityFrames * 2) {
  fadeLevels_.reserve(kFadeSteps + 1);
  for (int step = 0; step < kFadeSteps; ++step)
    fadeLevels_.push_back(std::pow(10.0, -kFadeStepDb * step / 20.0));
  fadeLevels_.push_back(0.0);
}

MusicStream::~MusicStream() { End(); }

// muted_ is left as it is, so a mute outlasts the change of song.
bool MusicStream::Start(const SongImage& song, int sampleRateHz) {
  End();
  sampleRateHz_ = sampleRateHz;
  fading_ = false;
  stopping_ = false;
  stopRampFrames_ = static_cast<std::uint64_t>(sampleRateHz) * kStopRampMs / 1000;
  readFrame_.store(0);
  writeFrame_.store(0);
  fadeRequested_.store(false);
  stopRequested_.store(false);
  held_.store(false);
  stopped_.store(false);
  underrunFrames_.store(0);
  quit_.store(false);
  // End may leave a token behind when the worker quits without sleeping; a release on top of it
  // would exceed the semaphore's maximum of one.
  while (wake_.try_acquire()) {
  }
  wakePending_.store(false);

  renderer_ = std::make_unique<SongRenderer>(sampleRateHz);
  if (!renderer_->Load(song)) {
    renderer_.reset();
    return false;
  }
  // The first piece is in before the device asks, so the song starts on its first frame; the
  // worker fills the rest of the ring while the device plays it.
  renderer_->Render(ring_.data(), kRenderPieceFrames);
  writeFrame_.store(kRenderPieceFrames);
  playing_.store(true);
  {
    // A new thread inherits its creator's signal mask, so the worker never runs with these signals
    // open.
    const AsyncSignalsBlocked blocked;
    worker_ = std::thread([this] { Work(); });
  }
  pthread_setname_np(worker_.native_handle(), "vexlor-music");
  return true;
}

void MusicStream::Fade() { fadeRequested_.store(true); }

void MusicStream::BeginStop() { stopRequested_.store(true); }

bool MusicStream::Stopped() const { return stopped_.load() || muted_.load() || !playing_.load(); }

void MusicStream::End() {
  playing_.store(false);
  if (worker_.joinable()) {
    // quit_ goes up before the wake, so a sleeping worker finds it set. The renderer may go only
    // after the join, since Work uses it without a lock.
    quit_.store(true);
    WakeWorker();
    worker_.join();
  }
  renderer_.reset();
}

void MusicStream::Hold(bool held) { held_.store(held); }

void MusicStream::Mute() noexcept { muted_.store(true); }

void MusicStream::WakeWorker() {
  if (!wakePending_.exchange(true)) wake_.release();
}

std::size_t MusicStream::Rendered() const {
  return static_cast<std::size_t>(writeFrame_.load() - readFrame_.load());
}

void MusicStream::Work() {
  // Woken with a batch's room free, the worker fills the whole ring in one run of pieces, each
  // handed over as soon as it is in.
  bool filling = true;
  while (!quit_.load()) {
    const std::uint64_t write = writeFrame_.load();
    const std::size_t room = kCapacityFrames - static_cast<std::size_t>(write - readFrame_.load());
    if (room > 0 && (filling || room >= kRenderBatchFrames)) {
      filling = true;
      const auto at = static_cast<std::size_t>(write % kCapacityFrames);
      // A piece stops at the ring's end so that Render gets one contiguous span: at 129000 of
      // 131072, at most 2072 frames come before the wrap to 0.
      const std::size_t count = std::min({room, kRenderPieceFrames, kCapacityFrames - at});
      renderer_->Render(ring_.data() + at * 2, count);
      // The samples are in place before the counter admits the consumer to them. The empty lock
      // that follows keeps Pull from missing the notification between testing its condition and
      // going to sleep.
      writeFrame_.store(write + count);
      { const std::lock_guard lock(renderedMutex_); }
      renderedChanged_.notify_all();
      continue;
    }
    filling = false;
    wake_.acquire();
    // Cleared before the counters are read again: a Fill that found the flag still set skipped its
    // release, but had already moved readFrame_, so the next pass sees that room.
    wakePending_.store(false);
  }
}

double MusicStream::GainAt(std::uint64_t frame) const {
  double gain = 1.0;
  if (fading_) {
    // The last tick begun by this frame: TickFrame(tick) <= frame < TickFrame(tick + 1).
    const std::uint64_t tick = frame * 91 / (static_cast<std::uint64_t>(sampleRateHz_) * 5);
    if (tick >= fadeFirstTick_) {
      const auto step =
          static_cast<std::size_t>(std::min<std::uint64_t>(tick - fadeFirstTick_ + 1, kFadeSteps));
      // step stays at 63 once the fade is over, so glided keeps growing from that last tick and
      // the glide is not repeated.
      const std::uint64_t glided = frame - TickFrame(fadeFirstTick_ + step - 1, sampleRateHz_);
      gain = fadeLevels_[step];
      if (glided < kFadeStepGlideFrames) {
        const double share = static_cast<double>(glided + 1) / kFadeStepGlideFrames;
        gain = fadeLevels_[step - 1] + (fadeLevels_[step] - fadeLevels_[step - 1]) * share;
      }
    }
  }
  if (stopping_) {
    // Counts from 1: at 44100 Hz the ramp has 1323 frames, the first at 1322/1323 and the last at
    // zero.
    const std::uint64_t ramped = frame - stopFirstFrame_ + 1;
    gain *= ramped >= stopRampFrames_
                ? 0.0
                : 1.0 - static_cast<double>(ramped) / static_cast<double>(stopRampFrames_);
  }
  return gain;
}

void MusicStream::NoteRequests() {
  const std::uint64_t read = readFrame_.load();
  if (!fading_ && fadeRequested_.load()) {
    fading_ = true;
    // The first tick at or after the next frame heard.
    fadeFirstTick_ = read * 91 / (static_cast<std::uint64_t>(sampleRateHz_) * 5);
    if (TickFrame(fadeFirstTick_, sampleRateHz_) < read) ++fadeFirstTick_;
  }
  if (!stopping_ && stopRequested_.load()) {
    // Asked before stopping_ is set, so that it measures the fade alone; after a finished fade no
    // ramp is needed.
    const bool alreadySilent = GainAt(read) == 0.0;
    stopping_ = true;
    stopFirstFrame_ = read;
    if (alreadySilent) stopped_.store(true);
  }
}

void MusicStream::Fill(std::int16_t* interleaved, std::size_t frames) noexcept {
  if (!playing_.load() || muted_.load() || stopped_.load() || held_.load()) {
    std::fill_n(interleaved, frames * 2, std::int16_t{0});
    // The read position stands still here, so a fade or stop asked for during a hold is pinned to
    // the frame where the song resumes.
    if (playing_.load()) NoteRequests();
    return;
  }
  NoteRequests();
  const std::uint64_t read = readFrame_.load();
  const std::uint64_t write = writeFrame_.load();
  const auto taken = static_cast<std::size_t>(std::min<std::uint64_t>(frames, write - read));
  if (!fading_ && !stopping_) {
    for (std::size_t i = 0; i < taken; ++i) {
      const std::size_t at = ((read + i) % kCapacityFrames) * 2;
      interleaved[2 * i] = ring_[at];
      interleaved[2 * i + 1] = ring_[at + 1];
    }
  } else {
    for (std::size_t i = 0; i < taken; ++i) {
      const std::size_t at = ((read + i) % kCapacityFrames) * 2;
      const double gain = GainAt(read + i);
      interleaved[2 * i] = static_cast<std::int16_t>(std::lround(ring_[at] * gain));
      interleaved[2 * i + 1] = static_cast<std::int16_t>(std::lround(ring_[at + 1] * gain));
    }
  }
  std::fill(interleaved + taken * 2, interleaved + frames * 2, std::int16_t{0});
  // Moved only after the copy, since the worker may overwrite everything before it.
  readFrame_.store(read + taken);

  // The minus one counts the ramp as done when only its last frame, whose gain is zero, is left.
  if (stopping_ && (taken < frames || read + taken >= stopFirstFrame_ + stopRampFrames_ - 1)) {
    // The ramp is through, or the frames ran out under it: silence either way.
    stopped_.store(true);
  } else if (taken < frames) {
    underrunFrames_.fetch_add(frames - taken);
  }
  if (kCapacityFrames - (write - (read + taken)) >= kRenderBatchFrames) WakeWorker();
}

void MusicStream::Pull(std::int16_t* interleaved, std::size_t frames) {
  while (frames > 0) {
    // The worker may sleep with just over 65536 frames unread, so a wait for more might never be
    // met.
    const std::size_t count = std::min(frames, kRenderBatchFrames);
    {
      std::unique_lock lock(renderedMutex_);
      renderedChanged_.wait(lock, [&] {
        return !playing_.load() || muted_.load() || stopped_.load() || held_.load() ||
               Rendered() >= count;
      });
    }
    Fill(interleaved, count);
    interleaved += count * 2;
    frames -= count;
  }
}

}  // namespace vexlor

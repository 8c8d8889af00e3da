/*
 * Turns a song image into 16-bit stereo by updating the player at each timer tick and taking
 * samples from the emulated chip in between. Render keeps the tick clock across calls, so the size
 * of a request does not move the ticks. Until Load succeeds, it gives silence.
 */
#include "audio/song_renderer.h"

#include <binstr.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include <adplug/hsc.h>
#include <adplug/nemuopl.h>

namespace vexlor {

binistream* SongImageProvider::open(std::string name) const {
  if (name != kName || song_.bytes == nullptr) return nullptr;
  // binisstream only reads through the pointer, despite its signature.
  return new binisstream(const_cast<std::uint8_t*>(song_.bytes), song_.size);
}

void SongImageProvider::close(binistream* stream) const { delete stream; }

// opl_ is declared before player_, so the chip exists when the player is given its pointer and is
// destroyed after it.
SongRenderer::SongRenderer(int sampleRateHz)
    : sampleRateHz_(sampleRateHz),
      phasePerTick_(static_cast<std::int64_t>(sampleRateHz) * 5),
      // The RC high-pass in discrete time: a = RC / (RC + dt), RC = 1 / (2 pi fc).
      couplingPole_(1.0 / (1.0 + 2.0 * std::numbers::pi * kHighPassHz / sampleRateHz)),
      opl_(std::make_unique<CNemuopl>(sampleRateHz)),
      player_(std::make_unique<ChscPlayer>(opl_.get())) {}

// Defined here, where CNemuopl and ChscPlayer are complete types, as unique_ptr needs to delete
// them.
SongRenderer::~SongRenderer() = default;

bool SongRenderer::Load(const SongImage& song) {
  opl_->init();
  loaded_ = player_->load(SongImageProvider::kName, SongImageProvider(song));
  left_ = {};
  right_ = {};
  // Zero makes the next Render tick before its first frame.
  phaseUntilTick_ = 0;
  ticksPlayed_ = 0;
  return loaded_;
}

int SongRenderer::Position() const { return static_cast<int>(player_->getorder()); }
int SongRenderer::Row() const { return static_cast<int>(player_->getrow()); }

void SongRenderer::Tick() {
  ++ticksPlayed_;
  // At the end of the order list the player starts over at the first position by itself.
  if (loaded_) player_->update();
}

void SongRenderer::CoupleOut(std::int16_t* interleaved, std::size_t frames) {
  const auto pass = [pole = couplingPole_](Coupling& coupling, std::int16_t& sample) {
    const double in = sample;
    // The unrounded output is carried on, so rounding errors do not feed back: a step from 0 to
    // 1000 at 44100 Hz gives 998.58, then 997.16, sinking towards zero.
    coupling.previousOut = pole * (coupling.previousOut + in - coupling.previousIn);
    coupling.previousIn = in;
    sample =
        static_cast<std::int16_t>(std::clamp(std::lround(coupling.previousOut), -32768L, 32767L));
  };
  for (std::size_t i = 0; i < frames; ++i) {
    pass(left_, interleaved[2 * i]);
    pass(right_, interleaved[2 * i + 1]);
  }
}

void SongRenderer::Render(std::int16_t* interleaved, std::size_t frames) {
  while (frames > 0) {
    if (phaseUntilTick_ <= 0) {
      Tick();
      phaseUntilTick_ += phasePerTick_;
    }
    // Rounded up, with the overshoot left as a negative phase for the next tick: at 44100 Hz the
    // first tick lasts 2424 frames and leaves -84, so the next lasts 2423 and the third starts at
    // frame 4847.
    const auto framesToTick =
        static_cast<std::size_t>((phaseUntilTick_ + kPhasePerFrame - 1) / kPhasePerFrame);
    const std::size_t count = std::min(frames, framesToTick);
    if (loaded_) {
      opl_->update(interleaved, static_cast<int>(count));
      CoupleOut(interleaved, count);
    } else {
      std::fill_n(interleaved, count * 2, std::int16_t{0});
    }
    interleaved += count * 2;
    frames -= count;
    phaseUntilTick_ -= static_cast<std::int64_t>(count) * kPhasePerFrame;
  }
}

}  // namespace vexlor

#include "audio/song_renderer.h"

#include <binstr.h>

#include <algorithm>
#include <cmath>

#include <adplug/hsc.h>
#include <adplug/nemuopl.h>

namespace vexlor {

binistream* SongImageProvider::open(std::string name) const {
  if (name != kName || song_.bytes == nullptr) return nullptr;
  // binisstream only reads through the pointer, despite its signature.
  return new binisstream(const_cast<std::uint8_t*>(song_.bytes), song_.size);
}

void SongImageProvider::close(binistream* stream) const { delete stream; }

SongRenderer::SongRenderer(int sampleRateHz)
    : sampleRateHz_(sampleRateHz),
      phasePerTick_(static_cast<std::int64_t>(sampleRateHz) * 5),
      opl_(std::make_unique<CNemuopl>(sampleRateHz)),
      player_(std::make_unique<ChscPlayer>(opl_.get())) {
  gainStepPerFrame_ =
      static_cast<double>(kPhasePerFrame) / (static_cast<double>(phasePerTick_) * kFadeSteps);
  silenceStepPerFrame_ = 1000.0 / (static_cast<double>(sampleRateHz) * kSilenceMs);
}

SongRenderer::~SongRenderer() = default;

bool SongRenderer::Load(const SongImage& song) {
  opl_->init();
  loaded_ = player_->load(SongImageProvider::kName, SongImageProvider(song));
  fading_ = false;
  silencing_ = false;
  volumeSteps_ = kFadeSteps;
  gain_ = 1.0;
  phaseUntilTick_ = 0;
  ticksPlayed_ = 0;
  return loaded_;
}

void SongRenderer::BeginFade() { fading_ = true; }

void SongRenderer::SilenceSoon() {
  silencing_ = true;
  volumeSteps_ = 0;
}

int SongRenderer::Position() const { return static_cast<int>(player_->getorder()); }
int SongRenderer::Row() const { return static_cast<int>(player_->getrow()); }

void SongRenderer::Tick() {
  ++ticksPlayed_;
  if (fading_ && volumeSteps_ > 0) --volumeSteps_;
  // The song goes on past its end: the player starts over at the first position by itself.
  // Once a fade has reached silence the song stops moving.
  if (loaded_ && gain_ > 0.0) player_->update();
}

void SongRenderer::Render(std::int16_t* interleaved, std::size_t frames) {
  while (frames > 0) {
    if (phaseUntilTick_ <= 0) {
      Tick();
      phaseUntilTick_ += phasePerTick_;
    }
    const auto framesToTick =
        static_cast<std::size_t>((phaseUntilTick_ + kPhasePerFrame - 1) / kPhasePerFrame);
    const std::size_t count = std::min(frames, framesToTick);
    const double target = static_cast<double>(volumeSteps_) / kFadeSteps;
    if (Silent()) {
      std::fill_n(interleaved, count * 2, std::int16_t{0});
    } else {
      opl_->update(interleaved, static_cast<int>(count));
      if (gain_ != 1.0 || target != 1.0) {
        const double step = silencing_ ? silenceStepPerFrame_ : gainStepPerFrame_;
        for (std::size_t i = 0; i < count; ++i) {
          gain_ = std::max(target, gain_ - step);
          interleaved[2 * i] = static_cast<std::int16_t>(std::lround(interleaved[2 * i] * gain_));
          interleaved[2 * i + 1] =
              static_cast<std::int16_t>(std::lround(interleaved[2 * i + 1] * gain_));
        }
      }
    }
    interleaved += count * 2;
    frames -= count;
    phaseUntilTick_ -= static_cast<std::int64_t>(count) * kPhasePerFrame;
  }
}

}  // namespace vexlor

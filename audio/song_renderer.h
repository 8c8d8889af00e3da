#pragma once
// The FM music engine without a sound device: AdPlug's HSC player driving an emulated OPL chip,
// advanced by the player's timer tick (18.2 per second) and rendered as 16-bit stereo. The sound
// device's callback runs one of these; tests and benchmarks run it directly.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <adplug/fprovide.h>

#include "machine/fm_card.h"

class ChscPlayer;
class CNemuopl;

namespace vexlor {

inline constexpr int kFadeSteps = 63;

// The player reads songs only through a file provider and only under a name ending in ".hsc";
// this one serves an image from memory under kName, so no song file is read at run time. The
// image must outlive the provider.
class SongImageProvider : public CFileProvider {
 public:
  static constexpr const char* kName = "song0.hsc";
  explicit SongImageProvider(const SongImage& song) : song_(song) {}
  binistream* open(std::string name) const override;
  void close(binistream* stream) const override;

 private:
  const SongImage& song_;
};

inline constexpr double kTicksPerSecond = 18.2;

class SongRenderer {
 public:
  explicit SongRenderer(int sampleRateHz);
  ~SongRenderer();
  SongRenderer(const SongRenderer&) = delete;
  SongRenderer& operator=(const SongRenderer&) = delete;

  // Loads the image and sets the song at its first position, full volume. False when the player
  // rejects the image; the renderer then gives silence.
  bool Load(const SongImage& song);

  // From the next tick on, each tick lowers the volume one of kFadeSteps steps, until silence.
  void BeginFade();

  // Goes silent within kSilenceMs: what stopping sounds like, since a cut mid-wave clicks.
  void SilenceSoon();
  static constexpr int kSilenceMs = 5;

  // Fills frames stereo frames (left, right interleaved). The first frame after Load starts the
  // first tick; ticks then fall every sampleRateHz / 18.2 frames, exact over any length of time.
  void Render(std::int16_t* interleaved, std::size_t frames);

  [[nodiscard]] bool Fading() const { return fading_; }
  // Nothing more will be heard: a fade or SilenceSoon has run its course, or no song loaded.
  [[nodiscard]] bool Silent() const { return !loaded_ || (volumeSteps_ == 0 && gain_ <= 0.0); }
  [[nodiscard]] std::uint64_t TicksPlayed() const { return ticksPlayed_; }
  // Where the player is: position in the order list, and row in its pattern.
  [[nodiscard]] int Position() const;
  [[nodiscard]] int Row() const;

 private:
  void Tick();

  // A tick lasts sampleRateHz * 5 / 91 frames; time is counted in 91ths of a frame so that no
  // rounding accumulates.
  static constexpr std::int64_t kPhasePerFrame = 91;

  int sampleRateHz_ = 0;
  std::int64_t phasePerTick_ = 0;
  std::int64_t phaseUntilTick_ = 0;
  std::unique_ptr<CNemuopl> opl_;
  std::unique_ptr<ChscPlayer> player_;
  bool loaded_ = false;
  bool fading_ = false;
  int volumeSteps_ = kFadeSteps;
  // The gain follows volumeSteps_ / kFadeSteps in a ramp over each tick, so a step is no click.
  double gain_ = 1.0;
  double gainStepPerFrame_ = 0.0;
  double silenceStepPerFrame_ = 0.0;
  bool silencing_ = false;
  std::uint64_t ticksPlayed_ = 0;
};

}  // namespace vexlor

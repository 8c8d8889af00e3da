#pragma once
// The FM music engine without a sound device: AdPlug's HSC player driving an emulated OPL chip,
// advanced by the player's timer tick (18.2 per second) and rendered as 16-bit stereo through
// the AC coupling of a sound card's output. The music stream runs one of these on its worker;
// tests and benchmarks run it directly.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <adplug/fprovide.h>

#include "machine/fm_card.h"

class ChscPlayer;
class CNemuopl;

namespace vexlor {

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

// The first frame of tick number tick at sampleRateHz: the first tick falls on frame 0, the
// others every sampleRateHz / 18.2 frames, rounded up to a whole frame and never drifting.
constexpr std::uint64_t TickFrame(std::uint64_t tick, int sampleRateHz) {
  return (tick * static_cast<std::uint64_t>(sampleRateHz) * 5 + 90) / 91;
}

// The corner of the sound card's output coupling: it keeps a song's DC off the line (and off
// the speaker), and nothing a song plays lies this low.
inline constexpr double kHighPassHz = 10.0;

class SongRenderer {
 public:
  explicit SongRenderer(int sampleRateHz);
  ~SongRenderer();
  SongRenderer(const SongRenderer&) = delete;
  SongRenderer& operator=(const SongRenderer&) = delete;

  // Loads the image and sets the song at its first position. False when the player rejects the
  // image; the renderer then gives silence.
  bool Load(const SongImage& song);

  // Fills frames stereo frames (left, right interleaved). The first frame after Load starts the
  // first tick; ticks then fall on TickFrame(1), TickFrame(2), ... however the frames are asked
  // for. The song goes on past its end from its first position.
  void Render(std::int16_t* interleaved, std::size_t frames);

  [[nodiscard]] int SampleRateHz() const { return sampleRateHz_; }
  [[nodiscard]] std::uint64_t TicksPlayed() const { return ticksPlayed_; }
  // Where the player is: position in the order list, and row in its pattern.
  [[nodiscard]] int Position() const;
  [[nodiscard]] int Row() const;

 private:
  void Tick();
  void CoupleOut(std::int16_t* interleaved, std::size_t frames);

  // A tick lasts sampleRateHz * 5 / 91 frames; time is counted in 91ths of a frame so that no
  // rounding accumulates.
  static constexpr std::int64_t kPhasePerFrame = 91;

  // One pole and one zero at DC, per channel: y[n] = a * (y[n-1] + x[n] - x[n-1]).
  struct Coupling {
    double previousIn = 0.0;
    double previousOut = 0.0;
  };

  int sampleRateHz_ = 0;
  std::int64_t phasePerTick_ = 0;
  std::int64_t phaseUntilTick_ = 0;
  double couplingPole_ = 0.0;
  Coupling left_;
  Coupling right_;
  std::unique_ptr<CNemuopl> opl_;
  std::unique_ptr<ChscPlayer> player_;
  bool loaded_ = false;
  std::uint64_t ticksPlayed_ = 0;
};

}  // namespace vexlor

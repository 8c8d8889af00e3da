#pragma once
// The FM sound card as the music player kit drives it. The machine holds no sound of its own:
// the audio installs the card that makes one, and without a card every order is taken and
// nothing is heard, as on a PC without a sound card.

#include <cstdint>

namespace vexlor {

// A song image in memory, in the layout the player reads (HSC-Tracker: 128 instruments of
// 12 bytes, a 51-byte order list, then patterns of 64 rows x 9 channels x 2 bytes).
struct SongImage {
  const std::uint8_t* bytes = nullptr;
  std::uint16_t size = 0;
};

class FmCard {
 public:
  virtual ~FmCard() = default;
  // Whether a card answers; looking for one leaves nothing playing.
  virtual bool Detect() = 0;
  // Plays the song from its first position at full volume, from the next tick on. A song
  // already playing is stopped first.
  virtual void StartSong(const SongImage& song) = 0;
  // From the next tick on, each tick lowers the volume one step, until silence.
  virtual void FadeSong() = 0;
  // Silences the card and drops the song; returns once nothing more is heard. Safe when
  // nothing plays, and again.
  virtual void StopSong() = 0;
  // While held (the program is suspended), nothing is heard and the song does not advance;
  // released, it goes on where it was.
  virtual void Hold(bool held) = 0;
  // From now on nothing more is heard. Async-signal-safe, for a handler on its way out of the
  // process.
  virtual void Mute() noexcept = 0;
};

// The card of the running machine: the one installed, or a card that takes every order and
// stays silent.
FmCard& CurrentFmCard();
// nullptr takes the card out again.
void InstallFmCard(FmCard* card);

}  // namespace vexlor

#pragma once
// The background music player as the program sees it: a song to play and two flags, changed
// only by the five operations below. The sound itself is the FM card's.
//
//   Ready     --SelectSong-->  Selected   (from any state; a playing or fading song stops first)
//   Selected  --Start------->  Playing
//   Playing   --Fade-------->  Fading
//   any       --Done-------->  Finished   (stops the sound only when Playing or Fading)
//
// Start in Ready or Playing, and Fade outside Playing, change nothing.

#include <cstdint>

#include "machine/fm_card.h"

namespace vexlor {

class MusicPlayer {
 public:
  // No song, all flags clear; looks for the FM card (the result does not matter: without one
  // everything goes on, silent) and gives it 30 ms to settle.
  void Init();
  // Records the song (not started). A playing or fading song is stopped first.
  void SelectSong(const SongImage& song);
  // Starts the recorded song from its first position, unless playing or no song is recorded.
  void Start();
  // While playing: the volume sinks one of 63 steps per tick, towards silence.
  void Fade();
  // Stops the sound if playing or fading, and frees the song if the player owns it.
  void Done();

  [[nodiscard]] const SongImage* Song() const { return song_; }
  [[nodiscard]] bool OwnsSong() const { return ownsSong_ != 0; }
  [[nodiscard]] std::uint16_t SongSize() const { return songSize_; }
  [[nodiscard]] bool Playing() const { return playing_ != 0; }
  [[nodiscard]] bool Fading() const { return fading_ != 0; }

 private:
  void StopSound();
  void FreeOwnedSong();

  const SongImage* song_ = nullptr;
  // Set when the player itself allocated the song (image and bytes); songs compiled into the
  // program are never owned.
  std::uint8_t ownsSong_ = 0;
  std::uint16_t songSize_ = 0;
  std::uint8_t playing_ = 0;
  std::uint8_t fading_ = 0;
};

}  // namespace vexlor

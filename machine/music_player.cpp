/*
 * Turns the player's calls into orders to the current FM card, with two flags deciding which go
 * out. The flags follow the calls, not the card: fading_ stays set even after the volume has
 * reached silence.
 */
#include "machine/music_player.h"

#include "machine/console.h"

namespace vexlor {

void MusicPlayer::Init() {
  song_ = nullptr;
  ownsSong_ = 0;
  playing_ = 0;
  fading_ = 0;
  static_cast<void>(CurrentFmCard().Detect());
  PauseMs(30);
}

void MusicPlayer::SelectSong(const SongImage& song) {
  if (playing_ != 0 || fading_ != 0) {
    StopSound();
    playing_ = 0;
    fading_ = 0;
    // Must come before song_ is overwritten, since it deletes through the old pointer.
    FreeOwnedSong();
  }
  ownsSong_ = 0;
  // Stores the address, not a copy, so the caller's SongImage must stay alive while selected.
  song_ = &song;
  songSize_ = song.size;
}

void MusicPlayer::Start() {
  if (playing_ != 0 || song_ == nullptr) return;
  CurrentFmCard().StartSong(*song_);
  playing_ = 1;
}

void MusicPlayer::Fade() {
  if (playing_ == 0) return;
  CurrentFmCard().FadeSong();
  fading_ = 1;
  playing_ = 0;
}

void MusicPlayer::Done() {
  if (playing_ != 0 || fading_ != 0) StopSound();
  FreeOwnedSong();
}

void MusicPlayer::StopSound() { CurrentFmCard().StopSong(); }

void MusicPlayer::FreeOwnedSong() {
  if (ownsSong_ == 0) return;
  // The bytes go first because they are reached through song_.
  delete[] song_->bytes;
  delete song_;
  song_ = nullptr;
  ownsSong_ = 0;
}

}  // namespace vexlor

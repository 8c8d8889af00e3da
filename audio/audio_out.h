#pragma once
// The FM card of this machine: one song engine (SongRenderer) shared by the main thread and the
// sound device's callback thread. The callback is the player's timer tick; with no device (the
// host plays no audio, or none can be opened) the engine still takes every order and stays
// silent, and PullAudioFrames renders it by hand.
//
// All functions but PullAudioFrames belong to the main thread. They are not async-signal-safe:
// a signal handler should only note the signal, and the code it returns to stops the song.

#include <cstddef>
#include <cstdint>

#include "machine/fm_card.h"

namespace vexlor {

inline constexpr int kAudioRateHz = 44100;

// Opens the sound device and closes it again. True when there is one to play on.
bool DetectAudioDevice();

// Loads the song at its first position, full volume, and starts the tick (opening the device
// when the host plays audio). A song already playing is stopped first.
void StartAudioSong(const SongImage& song);

// Lowers the volume one step of 63 per tick from now on, until silence. Nothing when no song.
void FadeAudioSong();

// Silences the output at once, closes the device and drops the song. Safe when nothing plays.
void StopAudioSong();

// What the device's callback does: fills frames stereo frames (left, right) with the song, or
// with silence when none plays. Any thread.
void PullAudioFrames(std::int16_t* interleaved, std::size_t frames);

// Whether a sound device is open right now.
[[nodiscard]] bool AudioDeviceOpen();

// The FM card these functions make: install it with InstallFmCard for the music to be heard.
FmCard& SoundCard();

}  // namespace vexlor

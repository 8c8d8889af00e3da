#pragma once
// The FM card of this machine: one music stream (MusicStream) played by the sound device. With
// no device (the host plays no audio, or none can be opened) the card still takes every order
// and stays silent, and PullAudioFrames takes the stream's frames by hand.
//
// The device is opened and closed on a thread of its own, which the functions below wait for a
// bounded time only: a sound system that never answers leaves the music unheard, nothing else.
//
// All functions but Mute belong to the main thread. They are not async-signal-safe: a signal
// handler should only note the signal (and may mute), and the code it returns to stops the song.

#include <cstddef>
#include <cstdint>

#include "machine/fm_card.h"

namespace vexlor {

inline constexpr int kAudioRateHz = 44100;
// Frames per device buffer: about 23 ms, the delay between a change of gain and hearing it.
inline constexpr int kDeviceBufferFrames = 1024;

// Asks for the sound device when the host plays audio, and waits at most 500 ms for it. True
// when it is open; it stays open, silent, for the song.
bool DetectAudioDevice();

// Loads the song at its first position, full volume, and plays it (asking for the device when
// the host plays audio, and waiting for it at most 500 ms: one that comes later plays the song
// from then on). A song already playing is stopped first.
void StartAudioSong(const SongImage& song);

// From the next tick on, each tick lowers the volume one step, until silence. Nothing when no
// song.
void FadeAudioSong();

// Ramps the sound down to silence, waits until the device has taken the ramp, drops the song and
// gives the device up, waiting at most 250 ms for it to close. Safe when nothing plays.
void StopAudioSong();

// While no device is open: the next frames (left, right interleaved) as the device would hear
// them, rendered if need be.
void PullAudioFrames(std::int16_t* interleaved, std::size_t frames);

// Whether a sound device is open right now.
[[nodiscard]] bool AudioDeviceOpen();

// The FM card these functions make: install it with InstallFmCard for the music to be heard.
FmCard& SoundCard();

}  // namespace vexlor

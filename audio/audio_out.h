#pragma once
// The FM card of this machine: one music stream (MusicStream) played by the sound device. With
// no device (the host plays no audio, or none can be opened) the card still takes every order
// and stays silent, and PullAudioFrames takes the stream's frames by hand.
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

// Opens the sound device and closes it again. True when there is one to play on.
bool DetectAudioDevice();

// Loads the song at its first position, full volume, and plays it (opening the device when the
// host plays audio). A song already playing is stopped first.
void StartAudioSong(const SongImage& song);

// From the next tick on, each tick lowers the volume one step, until silence. Nothing when no
// song.
void FadeAudioSong();

// Ramps the sound down to silence, waits until the device has taken the ramp, closes the device
// and drops the song. Safe when nothing plays.
void StopAudioSong();

// While no device is open: the next frames (left, right interleaved) as the device would hear
// them, rendered if need be.
void PullAudioFrames(std::int16_t* interleaved, std::size_t frames);

// Whether a sound device is open right now.
[[nodiscard]] bool AudioDeviceOpen();

// The FM card these functions make: install it with InstallFmCard for the music to be heard.
FmCard& SoundCard();

}  // namespace vexlor

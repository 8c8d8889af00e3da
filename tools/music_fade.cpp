// Records the end of a song as the sound device gets it, for the picture of the fade and the
// cut: the song from its first position for a second, then the fade for the 2000 ms of the
// shut-down's pause, then the stop and its ramp, taken from the music stream as the device's
// callback takes it. Beside it, the same frames of the song untouched.
//
// Usage: vexlor_music_fade OUTPUT-FOLDER [SONG-INDEX]
// Writes heard.raw and reference.raw (16-bit stereo, native byte order) and prints the rate and
// the frames at which the fade and the stop were asked for, as JSON.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "audio/audio_out.h"
#include "audio/music_stream.h"
#include "audio/song_renderer.h"
#include "magazine/music/songs.h"

namespace {

constexpr std::size_t kBeforeFadeFrames = vexlor::kAudioRateHz;
constexpr std::size_t kFadeFrames = 2 * vexlor::kAudioRateHz;  // the shut-down's 2000 ms
constexpr std::size_t kAfterStopFrames = vexlor::kAudioRateHz / 5;

void Append(vexlor::MusicStream& stream, std::vector<std::int16_t>& heard, std::size_t frames) {
  const std::size_t at = heard.size();
  heard.resize(at + frames * 2);
  // One device buffer at a time, as the callback asks.
  for (std::size_t done = 0; done < frames; done += vexlor::kDeviceBufferFrames) {
    const std::size_t count = std::min<std::size_t>(vexlor::kDeviceBufferFrames, frames - done);
    stream.Pull(heard.data() + at + done * 2, count);
  }
}

bool Write(const std::filesystem::path& path, const std::vector<std::int16_t>& samples) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(samples.data()),
            static_cast<std::streamsize>(samples.size() * sizeof(std::int16_t)));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: vexlor_music_fade OUTPUT-FOLDER [SONG-INDEX]\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  const int index = argc == 3 ? std::atoi(argv[2]) : 0;
  if (index < 0 || index >= vexlor::kSongCount) {
    std::fprintf(stderr, "vexlor_music_fade: no song %s (0 to %d)\n", argv[2],
                 vexlor::kSongCount - 1);
    return 2;
  }
  const vexlor::SongImage& song = vexlor::SongAt(index);

  vexlor::MusicStream stream;
  if (!stream.Start(song, vexlor::kAudioRateHz)) {
    std::fprintf(stderr, "vexlor_music_fade: the player rejects song %d\n", index);
    return 1;
  }
  std::vector<std::int16_t> heard;
  Append(stream, heard, kBeforeFadeFrames);
  stream.Fade();
  Append(stream, heard, kFadeFrames);
  stream.BeginStop();
  Append(stream, heard, kAfterStopFrames);
  stream.End();

  std::vector<std::int16_t> reference(heard.size());
  vexlor::SongRenderer renderer(vexlor::kAudioRateHz);
  renderer.Load(song);
  renderer.Render(reference.data(), reference.size() / 2);

  if (!Write(folder / "heard.raw", heard) || !Write(folder / "reference.raw", reference)) {
    std::fprintf(stderr, "vexlor_music_fade: cannot write to %s\n", folder.c_str());
    return 1;
  }
  std::printf("{\"rate_hz\": %d, \"song\": %d, \"fade_frame\": %zu, \"stop_frame\": %zu}\n",
              vexlor::kAudioRateHz, index, kBeforeFadeFrames, kBeforeFadeFrames + kFadeFrames);
  return 0;
}

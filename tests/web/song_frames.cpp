// The native renderer's frames of a song, for the browser's sound tests: the song image's first
// FRAMES stereo frames at 44.1 kHz, as 16-bit little-endian samples on standard output.
//
// Usage: vexlor_web_song_frames SONG.hsc FRAMES

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "audio/song_renderer.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: vexlor_web_song_frames SONG.hsc FRAMES\n", stderr);
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                        std::istreambuf_iterator<char>());
  if (!file.is_open() || bytes.empty() || bytes.size() > 0xFFFF) {
    std::fprintf(stderr, "%s: no song image\n", argv[1]);
    return 1;
  }
  vexlor::SongRenderer renderer(44100);
  if (!renderer.Load(vexlor::SongImage{bytes.data(), static_cast<std::uint16_t>(bytes.size())})) {
    std::fprintf(stderr, "%s: the player rejects the song\n", argv[1]);
    return 1;
  }
  std::size_t left = std::strtoull(argv[2], nullptr, 10);
  std::vector<std::int16_t> frames(2 * 4096);
  while (left > 0) {
    const std::size_t count = left < 4096 ? left : 4096;
    renderer.Render(frames.data(), count);
    std::fwrite(frames.data(), sizeof(std::int16_t), count * 2, stdout);
    left -= count;
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}

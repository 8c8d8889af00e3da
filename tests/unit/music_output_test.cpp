// The reader's own music output, the render worker, the 10 Hz coupling and the fade together,
// stays what it was bit for bit: the first 30 s of every song as the device takes them, hashed
// (tests/music_output_hash.h). The expected values were taken from the reader playing on
// Debian's libadplug; after a song is changed on purpose, vexlor_music_hashes prints them anew.

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <iterator>

#include <gtest/gtest.h>

#include "magazine/music/songs.h"
#include "tests/music_output_hash.h"

namespace vexlor {
namespace {

// One hash for each song the build compiles.
constexpr std::uint64_t kExpectedOutputHashes[] = {
    0x0f9dbf54f5bef1c4ULL,  // song 0
    0xb635aa2eb1d17396ULL,  // song 1
    0x6ecc4053b1bab0c5ULL,  // song 2
    0x160b3cf048a0d256ULL,  // song 3
    0xb8e48f175d35c7d5ULL,  // song 4
};

class ReaderOutput : public ::testing::TestWithParam<int> {};

TEST_P(ReaderOutput, FirstThirtySecondsWithTheFadeAreUnchanged) {
  const std::uint64_t hash = testing::ReaderOutputHash(SongAt(GetParam()));
  char shown[32];
  std::snprintf(shown, sizeof shown, "0x%016" PRIx64, hash);
  ASSERT_EQ(std::size(kExpectedOutputHashes), static_cast<std::size_t>(kSongCount));
  EXPECT_EQ(hash, kExpectedOutputHashes[GetParam()]) << "song " << GetParam() << " gives " << shown;
}

INSTANTIATE_TEST_SUITE_P(EverySong, ReaderOutput, ::testing::Range(0, kSongCount));

}  // namespace
}  // namespace vexlor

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
    0xc6b1e7e1acf82e98ULL,  // song 0
    0x7cc7b7688bdf0942ULL,  // song 1
    0xa9842547c35d7b84ULL,  // song 2
    0xe46b31d448dc1983ULL,  // song 3
    0xfcade337c55551d3ULL,  // song 4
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

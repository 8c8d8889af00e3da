// The engine built from Debian's source with the project's patches plays every song exactly as
// Debian's libadplug does: the same samples, hashed, over one whole loop of the song and a
// minute more. Debian's side comes from vexlor_engine_reference, a program of its own, since
// the two engines share every name.

#include <cinttypes>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "magazine/music/songs.h"
#include "tests/engine_samples.h"

namespace vexlor {
namespace {

std::string Reference(int index) {
  const std::string command = std::string(VEXLOR_ENGINE_REFERENCE) + " " + std::to_string(index);
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "cannot run " + command;
  std::string output;
  char chunk[256];
  while (std::fgets(chunk, sizeof chunk, pipe) != nullptr) output += chunk;
  const int status = pclose(pipe);
  return status == 0 ? output : command + " ended with status " + std::to_string(status);
}

class EngineExactness : public ::testing::TestWithParam<int> {};

TEST_P(EngineExactness, SamplesEqualDebiansLibadplugOverAWholeLoopAndAMinute) {
  if (!VEXLOR_ENGINE_FROM_SOURCE) GTEST_SKIP() << "this build plays on Debian's libadplug";
  if (std::string(VEXLOR_ENGINE_REFERENCE).empty())
    GTEST_SKIP() << "Debian's libadplug is not installed to compare with";
  const testing::EngineRun ours = testing::RunEngine(SongAt(GetParam()));
  ASSERT_TRUE(ours.loaded);
  // The song did come back to its first position: the whole loop is in the hash.
  EXPECT_LT(ours.loopTicks, testing::kEngineLongestLoopTicks);
  char line[128];
  std::snprintf(line, sizeof line, "%" PRIu64 " %" PRIu64 " %016" PRIx64 "\n", ours.loopTicks,
                ours.frames, ours.hash);
  EXPECT_EQ(line, Reference(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(EverySong, EngineExactness, ::testing::Range(0, kSongCount));

}  // namespace
}  // namespace vexlor

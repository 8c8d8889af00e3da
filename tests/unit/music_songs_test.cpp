// The five embedded songs: their images have the shape the program promises, AdPlug reads them
// as such, and each sounds right when played through the emulated chip from start to loop.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

#include <adplug/hsc.h>
#include <adplug/silentopl.h>
#include <gtest/gtest.h>

#include "audio/song_renderer.h"
#include "magazine/music/songs.h"

namespace vexlor {
namespace {

constexpr int kInstrumentBytes = 12;
constexpr int kOrderOffset = 128 * kInstrumentBytes;
constexpr int kOrderBytes = 51;
constexpr int kPatternsOffset = kOrderOffset + kOrderBytes;
constexpr int kPatternBytes = 64 * 9 * 2;

struct SongShape {
  int index = 0;
  int storedPatterns = 0;
  int positionsPlayed = 0;
  int highestPattern = 0;
  int trailingBytes = 0;  // after the last pattern; never read by the player
};

constexpr SongShape kShapes[] = {
    {.index = 0,
     .storedPatterns = 9,
     .positionsPlayed = 19,
     .highestPattern = 7,
     .trailingBytes = 1},
    {.index = 1, .storedPatterns = 3, .positionsPlayed = 10, .highestPattern = 2},
    {.index = 2, .storedPatterns = 15, .positionsPlayed = 34, .highestPattern = 14},
    {.index = 3, .storedPatterns = 7, .positionsPlayed = 14, .highestPattern = 6},
    {.index = 4, .storedPatterns = 5, .positionsPlayed = 12, .highestPattern = 4},
};

void PrintTo(const SongShape& shape, std::ostream* out) { *out << "song " << shape.index; }

std::string ShapeName(const ::testing::TestParamInfo<SongShape>& info) {
  return "Song" + std::to_string(info.param.index);
}

class SongImageTest : public ::testing::TestWithParam<SongShape> {
 protected:
  const SongImage& Song() const { return SongAt(GetParam().index); }
  std::uint8_t Byte(int offset) const { return Song().bytes[offset]; }
};

TEST_P(SongImageTest, SizeIsHeaderPlusStoredPatterns) {
  const SongShape& shape = GetParam();
  ASSERT_NE(Song().bytes, nullptr);
  EXPECT_EQ(Song().size,
            kPatternsOffset + shape.storedPatterns * kPatternBytes + shape.trailingBytes);
  for (int i = 0; i < shape.trailingBytes; ++i) EXPECT_EQ(Byte(Song().size - 1 - i), 0);
}

TEST_P(SongImageTest, OrderListPlaysItsPositionsThenEnds) {
  const SongShape& shape = GetParam();
  int highest = -1;
  for (int position = 0; position < shape.positionsPlayed; ++position) {
    const std::uint8_t entry = Byte(kOrderOffset + position);
    ASSERT_LT(entry, 0x80) << "position " << position << " is no plain pattern";
    highest = std::max<int>(highest, entry);
  }
  EXPECT_EQ(highest, shape.highestPattern);
  for (int position = shape.positionsPlayed; position < kOrderBytes; ++position) {
    EXPECT_EQ(Byte(kOrderOffset + position), 0xFF) << "position " << position;
  }
}

// Notes 1-96 or key off, instrument changes to defined instruments, jumps only to positions
// played: anything else would be read by the player as something the composer never meant.
TEST_P(SongImageTest, PatternCellsAreAllMeaningful) {
  const SongShape& shape = GetParam();
  auto instrumentDefined = [&](int instrument) {
    const std::uint8_t* bytes = Song().bytes + instrument * kInstrumentBytes;
    return std::any_of(bytes, bytes + kInstrumentBytes, [](std::uint8_t b) { return b != 0; });
  };
  for (int instrument = 0; instrument < 9; ++instrument) {
    EXPECT_TRUE(instrumentDefined(instrument)) << "channel " << instrument << " starts silent";
  }
  for (int cell = 0; cell < shape.storedPatterns * 64 * 9; ++cell) {
    const std::uint8_t note = Byte(kPatternsOffset + 2 * cell);
    const std::uint8_t effect = Byte(kPatternsOffset + 2 * cell + 1);
    SCOPED_TRACE(::testing::Message() << "pattern " << cell / 576 << " row " << cell % 576 / 9
                                      << " channel " << cell % 9);
    if (note & 0x80) {
      EXPECT_LT(effect, 128);
      EXPECT_TRUE(instrumentDefined(effect));
      continue;
    }
    EXPECT_TRUE(note <= 96 || note == 0x7F) << int{note};
    if ((effect >> 4) == 0xD) {
      EXPECT_LT(effect & 0x0F, shape.positionsPlayed);
    }
  }
}

TEST_P(SongImageTest, AdPlugLoadsItWithTheSamePositionsAndPatterns) {
  const SongShape& shape = GetParam();
  CSilentopl opl;
  ChscPlayer player(&opl);
  ASSERT_TRUE(player.load(SongImageProvider::kName, SongImageProvider(Song())));
  EXPECT_EQ(player.getorders(), static_cast<unsigned>(shape.positionsPlayed));
  EXPECT_EQ(player.getpatterns(), static_cast<unsigned>(shape.highestPattern + 1));
}

INSTANTIATE_TEST_SUITE_P(AllSongs, SongImageTest, ::testing::ValuesIn(kShapes), ShapeName);

// One full pass of a song, from the first position through the wrap to the first position again,
// measured in 10 ms windows.
struct Playthrough {
  struct Window {
    int position = 0;
    int peak = 0;
    double rms = 0.0;
  };
  std::vector<Window> windows;
  std::size_t wrapWindow = 0;  // the first window after the order list started over
  int peak = 0;
};

constexpr int kRateHz = 22050;
constexpr std::size_t kWindowFrames = kRateHz / 100;

Playthrough PlayThrough(const SongImage& song) {
  SongRenderer renderer(kRateHz);
  if (!renderer.Load(song)) return {};
  Playthrough result;
  std::vector<std::int16_t> buffer(kWindowFrames * 2);
  int lastPosition = 0;
  const std::size_t limitWindows = 100 * 60 * 6;  // a song longer than this never loops
  for (std::size_t w = 0; w < limitWindows; ++w) {
    const int position = renderer.Position();
    renderer.Render(buffer.data(), kWindowFrames);
    Playthrough::Window window{.position = position};
    double squares = 0.0;
    for (const std::int16_t sample : buffer) {
      window.peak = std::max(window.peak, std::abs(int{sample}));
      squares += static_cast<double>(sample) * sample;
    }
    window.rms = std::sqrt(squares / static_cast<double>(buffer.size()));
    result.peak = std::max(result.peak, window.peak);
    result.windows.push_back(window);
    if (result.wrapWindow == 0 && renderer.Position() < lastPosition) result.wrapWindow = w + 1;
    lastPosition = renderer.Position();
    if (result.wrapWindow != 0 && w >= result.wrapWindow + 300) break;  // 3 s into the new round
  }
  return result;
}

class SongSoundTest : public ::testing::TestWithParam<SongShape> {};

// Minutes of music per song, so one pass serves all the checks.
TEST_P(SongSoundTest, SoundsRightFromStartThroughTheLoop) {
  const Playthrough heard = PlayThrough(SongAt(GetParam().index));
  ASSERT_NE(heard.wrapWindow, 0u) << "the song never started over";

  EXPECT_LT(heard.peak, 32767) << "a sample reaches full scale";

  // Every position played is heard.
  std::map<int, double> loudest;
  for (std::size_t w = 0; w < heard.wrapWindow; ++w) {
    const auto& window = heard.windows[w];
    loudest[window.position] = std::max(loudest[window.position], window.rms);
  }
  for (int position = 0; position < GetParam().positionsPlayed; ++position) {
    EXPECT_GT(loudest[position], 1000.0) << "position " << position << " is (nearly) silent";
  }

  // A quarter of a second is long enough to hear as a hole in the music.
  auto rms = [&](std::size_t first, std::size_t count) {
    double squares = 0.0;
    for (std::size_t k = first; k < first + count; ++k)
      squares += heard.windows[k].rms * heard.windows[k].rms;
    return std::sqrt(squares / static_cast<double>(count));
  };
  for (std::size_t w = 0; w + 25 <= heard.windows.size(); w += 25) {
    EXPECT_GT(rms(w, 25), 500.0) << "quiet at " << static_cast<double>(w) / 100 << " s";
  }

  // From two seconds before the order list starts over to three seconds after, every 100 ms
  // holds sound: the last position hands on to the first without a gap.
  ASSERT_GE(heard.wrapWindow, 200u);
  ASSERT_GE(heard.windows.size(), heard.wrapWindow + 300);
  for (std::size_t w = heard.wrapWindow - 200; w + 10 <= heard.wrapWindow + 300; w += 10) {
    EXPECT_GT(rms(w, 10), 150.0) << "quiet at "
                                 << (static_cast<double>(w) -
                                     static_cast<double>(heard.wrapWindow)) /
                                        100
                                 << " s from the wrap";
  }
}

INSTANTIATE_TEST_SUITE_P(AllSongs, SongSoundTest, ::testing::ValuesIn(kShapes), ShapeName);

}  // namespace
}  // namespace vexlor

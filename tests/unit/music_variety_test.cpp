// The five songs are five songs, not one song five times: each has its own patches and its own
// channel layout, and each uses the player's expression: slides, instrument changes, drum fills
// at least every eight bars and a breakdown. Read from the images the program holds, as played
// once through their positions. The songs are written sixteen rows to the bar.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "magazine/music/songs.h"

namespace vexlor {
namespace {

constexpr int kChannels = 9;
constexpr int kRowsPerBar = 16;
constexpr int kInstrumentBytes = 12;
constexpr int kOrderOffset = 128 * kInstrumentBytes;
constexpr int kPatternsOffset = kOrderOffset + 51;
constexpr int kPatternBytes = 64 * kChannels * 2;

struct Onset {
  int row = 0;  // counted from the song's first row as played
  int note = 0;
  int instrument = 0;
};

// A song as played once through its positions, each pattern up to its end or its break.
struct Played {
  const SongImage* image = nullptr;
  int rows = 0;
  std::array<std::vector<Onset>, kChannels> onsets;
  int slides = 0;
  int instrumentChanges = 0;  // to an instrument other than the channel's own at the time

  [[nodiscard]] const std::uint8_t* Patch(int instrument) const {
    return image->bytes + instrument * kInstrumentBytes;
  }
  [[nodiscard]] int Bars() const { return rows / kRowsPerBar; }
  [[nodiscard]] int OnsetsInBar(int channel, int bar) const {
    return static_cast<int>(
        std::count_if(onsets[channel].begin(), onsets[channel].end(),
                      [bar](const Onset& onset) { return onset.row / kRowsPerBar == bar; }));
  }
};

Played Play(const SongImage& image) {
  Played played;
  played.image = &image;
  std::array<int, kChannels> instrument{};
  for (int channel = 0; channel < kChannels; ++channel) instrument[channel] = channel;
  for (int position = 0; position < 51; ++position) {
    const std::uint8_t pattern = image.bytes[kOrderOffset + position];
    if (pattern >= 0x80) break;
    bool broken = false;  // a pattern break: the next position follows this row
    for (int row = 0; row < 64 && !broken; ++row, ++played.rows) {
      for (int channel = 0; channel < kChannels; ++channel) {
        const std::uint8_t* cell = image.bytes + kPatternsOffset + pattern * kPatternBytes +
                                   (row * kChannels + channel) * 2;
        if ((cell[0] & 0x80) == 0 && cell[1] == 0x01) broken = true;
        if ((cell[0] & 0x80) != 0) {
          if (cell[1] != instrument[channel]) ++played.instrumentChanges;
          instrument[channel] = cell[1];
          continue;
        }
        if ((cell[1] >> 4 == 0x1 || cell[1] >> 4 == 0x2) && (cell[1] & 0x0F) != 0) ++played.slides;
        if (cell[0] >= 1 && cell[0] <= 96) {
          played.onsets[channel].push_back({played.rows, cell[0], instrument[channel]});
        }
      }
    }
  }
  return played;
}

int MedianNote(const std::vector<Onset>& onsets) {
  std::vector<int> notes(onsets.size());
  std::transform(onsets.begin(), onsets.end(), notes.begin(),
                 [](const Onset& onset) { return onset.note; });
  std::nth_element(notes.begin(), notes.begin() + notes.size() / 2, notes.end());
  return notes[notes.size() / 2];
}

// What each channel does: 'D' drum, 'E' an echo of another channel, 'B' the bass, 'T' any other
// tone, '-' silent. A drum is a channel playing mostly patches that die away by themselves (no
// sustain) and that the song plays on at most three notes. An echo repeats, for most of its
// notes, a note that another channel played a fixed number of rows before. The bass is the
// lowest of the rest.
std::string Layout(const Played& song) {
  std::map<int, std::set<int>> notesOfInstrument;
  for (const auto& channel : song.onsets) {
    for (const Onset& onset : channel) notesOfInstrument[onset.instrument].insert(onset.note);
  }
  const auto isDrum = [&](const Onset& onset) {
    const bool sustains = (song.Patch(onset.instrument)[0] & 0x20) != 0;
    return !sustains && notesOfInstrument[onset.instrument].size() <= 3;
  };
  std::string layout(kChannels, 'T');
  std::map<int, int> medians;
  for (int channel = 0; channel < kChannels; ++channel) {
    const auto& onsets = song.onsets[channel];
    if (onsets.empty()) {
      layout[channel] = '-';
      continue;
    }
    if (std::count_if(onsets.begin(), onsets.end(), isDrum) * 2 > std::ssize(onsets)) {
      layout[channel] = 'D';
      continue;
    }
    bool echo = false;
    for (int other = 0; other < kChannels && !echo; ++other) {
      if (other == channel) continue;
      std::set<std::pair<int, int>> played;
      for (const Onset& onset : song.onsets[other]) played.insert({onset.row, onset.note});
      for (int delay = 1; delay <= 8 && !echo; ++delay) {
        const auto repeats = std::count_if(onsets.begin(), onsets.end(), [&](const Onset& onset) {
          return played.count({onset.row - delay, onset.note}) != 0;
        });
        echo = repeats * 2 >= std::ssize(onsets);
      }
    }
    if (echo) {
      layout[channel] = 'E';
      continue;
    }
    medians[channel] = MedianNote(onsets);
  }
  if (!medians.empty()) {
    layout[std::min_element(medians.begin(), medians.end(), [](const auto& a, const auto& b) {
             return a.second < b.second;
           })->first] = 'B';
  }
  return layout;
}

std::vector<Played> AllSongs() {
  std::vector<Played> songs;
  songs.reserve(kSongCount);
  for (int index = 0; index < kSongCount; ++index) songs.push_back(Play(SongAt(index)));
  return songs;
}

TEST(MusicVarietyTest, NoPatchIsPlayedInTwoSongs) {
  const std::vector<Played> songs = AllSongs();
  auto patchesPlayed = [](const Played& song) {
    std::set<std::string> patches;
    for (int channel = 0; channel < kChannels; ++channel) {
      patches.insert(
          std::string(reinterpret_cast<const char*>(song.Patch(channel)), kInstrumentBytes));
      for (const Onset& onset : song.onsets[channel]) {
        patches.insert(std::string(reinterpret_cast<const char*>(song.Patch(onset.instrument)),
                                   kInstrumentBytes));
      }
    }
    return patches;
  };
  for (int a = 0; a < kSongCount; ++a) {
    for (int b = a + 1; b < kSongCount; ++b) {
      const auto first = patchesPlayed(songs[a]);
      const auto second = patchesPlayed(songs[b]);
      std::vector<std::string> shared;
      std::set_intersection(first.begin(), first.end(), second.begin(), second.end(),
                            std::back_inserter(shared));
      EXPECT_TRUE(shared.empty()) << "songs " << a << " and " << b << " share " << shared.size()
                                  << " patch(es)";
    }
  }
}

TEST(MusicVarietyTest, EachSongLaysOutItsChannelsItsOwnWay) {
  const std::vector<Played> songs = AllSongs();
  std::vector<std::string> layouts(songs.size());
  std::transform(songs.begin(), songs.end(), layouts.begin(), Layout);
  for (int a = 0; a < kSongCount; ++a) {
    for (int b = a + 1; b < kSongCount; ++b) {
      EXPECT_NE(layouts[a], layouts[b]) << "songs " << a << " and " << b;
    }
  }
}

class SongExpressionTest : public ::testing::TestWithParam<int> {
 protected:
  Played song_ = Play(SongAt(GetParam()));
  std::string layout_ = Layout(song_);

  [[nodiscard]] std::vector<int> Channels(char role) const {
    std::vector<int> channels;
    for (int channel = 0; channel < kChannels; ++channel) {
      if (layout_[channel] == role) channels.push_back(channel);
    }
    return channels;
  }
  [[nodiscard]] int DrumHitsInBar(int bar) const {
    int hits = 0;
    for (const int channel : Channels('D')) hits += song_.OnsetsInBar(channel, bar);
    return hits;
  }
};

TEST_P(SongExpressionTest, SlidesAndChangesInstruments) {
  EXPECT_GE(song_.slides, 1);
  EXPECT_GE(song_.instrumentChanges, 1);
}

// A fill: a bar whose drums play at least three hits more than in the bar before, and a fifth
// more. Every eight bars in a row hold one, across the end of the song into its start too.
TEST_P(SongExpressionTest, DrumsFillAtLeastEveryEightBars) {
  const int bars = song_.Bars();
  ASSERT_GE(bars, 8);
  std::vector<bool> fill(bars);
  for (int bar = 0; bar < bars; ++bar) {
    const int hits = DrumHitsInBar(bar);
    const int before = DrumHitsInBar((bar + bars - 1) % bars);
    fill[bar] = hits >= before + 3 && hits * 5 >= before * 6;
  }
  int sinceFill = 0;
  for (int bar = 0; bar < 2 * bars; ++bar) {
    sinceFill = fill[bar % bars] ? 0 : sinceFill + 1;
    ASSERT_LT(sinceFill, 8) << "no fill in the eight bars up to bar " << bar % bars + 1;
  }
}

// The hats: the busiest drum channel other than the kick (the lowest drum). The arpeggio: the
// tone channel that plays most notes a bar in the bars where it plays. For two bars or more both
// are silent while at least two other channels play on.
TEST_P(SongExpressionTest, BreakdownDropsTheArpeggioAndTheHats) {
  std::vector<int> drums = Channels('D');
  ASSERT_GE(drums.size(), 2u);
  const int kick = *std::min_element(drums.begin(), drums.end(), [&](int a, int b) {
    return MedianNote(song_.onsets[a]) < MedianNote(song_.onsets[b]);
  });
  drums.erase(std::find(drums.begin(), drums.end(), kick));
  const int hats = *std::max_element(drums.begin(), drums.end(), [&](int a, int b) {
    return song_.onsets[a].size() < song_.onsets[b].size();
  });
  auto density = [&](int channel) {
    int barsPlayed = 0;
    for (int bar = 0; bar < song_.Bars(); ++bar) barsPlayed += song_.OnsetsInBar(channel, bar) > 0;
    return static_cast<double>(song_.onsets[channel].size()) / std::max(1, barsPlayed);
  };
  int arpeggio = -1;
  for (int channel = 0; channel < kChannels; ++channel) {
    if (layout_[channel] == 'D' || layout_[channel] == '-') continue;
    if (arpeggio < 0 || density(channel) > density(arpeggio)) arpeggio = channel;
  }
  ASSERT_GE(arpeggio, 0);

  int longest = 0;
  int run = 0;
  for (int bar = 0; bar < song_.Bars(); ++bar) {
    int othersPlaying = 0;
    for (int channel = 0; channel < kChannels; ++channel) {
      if (channel != hats && channel != arpeggio)
        othersPlaying += song_.OnsetsInBar(channel, bar) > 0;
    }
    const bool breakdown = song_.OnsetsInBar(hats, bar) == 0 &&
                           song_.OnsetsInBar(arpeggio, bar) == 0 && othersPlaying >= 2;
    run = breakdown ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  EXPECT_GE(longest, 2) << "hats on channel " << hats << ", arpeggio on channel " << arpeggio;
}

INSTANTIATE_TEST_SUITE_P(AllSongs, SongExpressionTest, ::testing::Range(0, kSongCount),
                         [](const ::testing::TestParamInfo<int>& param) {
                           return "Song" + std::to_string(param.param);
                         });

}  // namespace
}  // namespace vexlor

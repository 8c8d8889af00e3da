// What the song compiler makes of a source. A note's name is the pitch heard: one note, written
// in a song of its own, compiled and played by the engine on a pure sine, sounds at the
// equal-tempered frequency of its name with A-4 at 440 Hz. And what the player would misread, the
// compiler refuses.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/song_renderer.h"
#include "machine/fm_card.h"

namespace vexlor {
namespace {

constexpr int kRateHz = 44100;

// Nine channels on a sine with no modulation; channel 0 plays the rows given, by default one
// note held for the whole pattern.
std::string SineSong(const std::string& rows) {
  std::string source = "title tuning\n";
  for (int instrument = 0; instrument < 9; ++instrument) {
    source += "instrument " + std::to_string(instrument) +
              "\n"
              "  modulator mult=1 level=63 attack=15 decay=0 sustain=0 release=15 wave=0 "
              "sustained=1\n"
              "  carrier   mult=1 level=0 attack=15 decay=0 sustain=0 release=15 wave=0 "
              "sustained=1\n"
              "  feedback=0 connection=fm finetune=0\n";
  }
  source += "order 0\npattern 0\n" + rows;
  return source;
}

std::string OneNoteSong(const std::string& note) { return SineSong("00   " + note + " ..\n"); }

struct Compiled {
  std::vector<std::uint8_t> image;  // empty when the compiler refused the source
  std::string errors;
};

Compiled Compile(const std::string& source, const std::string& name) {
  const std::string dir = ::testing::TempDir();
  const std::string sourcePath = dir + "/" + name + ".song";
  const std::string imagePath = dir + "/" + name + ".hsc";
  const std::string errorsPath = dir + "/" + name + ".errors";
  std::ofstream(sourcePath) << source;
  const std::string command = std::string("'") + VEXLOR_SONGC + "' --image '" + imagePath + "' '" +
                              sourcePath + "' 2>'" + errorsPath + "'";
  Compiled compiled;
  const bool accepted = std::system(command.c_str()) == 0;
  std::ifstream errors(errorsPath);
  compiled.errors.assign(std::istreambuf_iterator<char>(errors), std::istreambuf_iterator<char>());
  if (!accepted) return compiled;
  std::ifstream image(imagePath, std::ios::binary);
  compiled.image.assign(std::istreambuf_iterator<char>(image), std::istreambuf_iterator<char>());
  return compiled;
}

// The frequency of a steady tone from its rising zero crossings, each placed between samples.
double FrequencyHz(const std::vector<std::int16_t>& mono) {
  double first = -1.0;
  double last = -1.0;
  int crossings = 0;
  for (std::size_t i = 1; i < mono.size(); ++i) {
    if (mono[i - 1] < 0 && mono[i] >= 0) {
      const double at = static_cast<double>(i - 1) + static_cast<double>(-mono[i - 1]) /
                                                         static_cast<double>(mono[i] - mono[i - 1]);
      if (first < 0.0) first = at;
      last = at;
      ++crossings;
    }
  }
  if (crossings < 2) return 0.0;
  return (crossings - 1) * kRateHz / (last - first);
}

struct NoteCase {
  const char* name = "";
  int semitonesFromA4 = 0;
};

void PrintTo(const NoteCase& c, std::ostream* os) { *os << c.name; }

class TuningTest : public ::testing::TestWithParam<NoteCase> {};

TEST_P(TuningTest, NoteSoundsAtItsEqualTemperedPitch) {
  const NoteCase& note = GetParam();
  const Compiled compiled = Compile(
      OneNoteSong(note.name), std::string("tuning_") + std::to_string(note.semitonesFromA4 + 60));
  const std::vector<std::uint8_t>& bytes = compiled.image;
  ASSERT_FALSE(bytes.empty()) << compiled.errors;
  const SongImage image{bytes.data(), static_cast<std::uint16_t>(bytes.size())};

  SongRenderer renderer(kRateHz);
  ASSERT_TRUE(renderer.Load(image));
  std::vector<std::int16_t> stereo(kRateHz * 2);  // one second
  renderer.Render(stereo.data(), kRateHz);
  // From 0.3 s on the attack is long over and the note holds steady.
  std::vector<std::int16_t> mono;
  for (std::size_t frame = kRateHz * 3 / 10; frame < kRateHz; ++frame)
    mono.push_back(stereo[2 * frame]);

  const double expectedHz = 440.0 * std::pow(2.0, note.semitonesFromA4 / 12.0);
  const double heardHz = FrequencyHz(mono);
  ASSERT_GT(heardHz, 0.0) << note.name << " is silent";
  const double cents = 1200.0 * std::log2(heardHz / expectedHz);
  EXPECT_LT(std::abs(cents), 10.0)
      << note.name << ": " << heardHz << " Hz, expected " << expectedHz << " Hz";
}

// Octaves apart, and both sides of the player's block boundary (between C and C#).
constexpr NoteCase kNotes[] = {
    {.name = "A-4", .semitonesFromA4 = 0},   {.name = "A-2", .semitonesFromA4 = -24},
    {.name = "C#3", .semitonesFromA4 = -20}, {.name = "B-3", .semitonesFromA4 = -10},
    {.name = "C-4", .semitonesFromA4 = -9},  {.name = "C-5", .semitonesFromA4 = 3},
    {.name = "G-5", .semitonesFromA4 = 10},  {.name = "E-6", .semitonesFromA4 = 19},
};

std::string NoteName(const ::testing::TestParamInfo<NoteCase>& info) {
  std::string name = info.param.name;
  for (char& c : name) {
    if (c == '#') c = 's';
    if (c == '-') c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Notes, TuningTest, ::testing::ValuesIn(kNotes), NoteName);

struct RefusalCase {
  const char* what = "";
  const char* rows = "";
  const char* error = "";  // part of the compiler's message; empty: the source is accepted
};

// Slides: C#0 is frequency number 366 and C-1 is 689 (both with the concert-pitch fine tune of 3);
// the player adds or takes x on every row of 1x or 2x until the next note.
constexpr RefusalCase kRefusals[] = {
    {.what = "lowest note", .rows = "00   C#0 ..\n"},
    {.what = "highest note", .rows = "00   C-8 ..\n"},
    {.what = "below the range", .rows = "00   C-0 ..\n", .error = "outside the player's range"},
    {.what = "above the range", .rows = "00   C#8 ..\n", .error = "outside the player's range"},
    {.what = "an effect the player ignores", .rows = "00   A-4 40\n", .error = "does nothing"},
    {.what = "a slide of nothing", .rows = "00   A-4 10\n", .error = "does nothing"},
    {.what = "a slide that lands", .rows = "00   G#4 1F\n01   ... 1F\n02   ... 13\n"},
    {.what = "a slide below zero",
     .rows = "00   C#0 2F\n01   ... 2F\n02   ... 2F\n03   ... 2F\n04   ... 2F\n"
             "05   ... 2F\n06   ... 2F\n07   ... 2F\n08   ... 2F\n09   ... 2F\n"
             "10   ... 2F\n11   ... 2F\n12   ... 2F\n13   ... 2F\n14   ... 2F\n"
             "15   ... 2F\n16   ... 2F\n17   ... 2F\n18   ... 2F\n19   ... 2F\n"
             "20   ... 2F\n21   ... 2F\n22   ... 2F\n23   ... 2F\n24   ... 2F\n",
     .error = "pattern 0 row 24 channel 0: slides the frequency number to -9"},
    // 689 + 15 x 22 = 1019 would be carried on to 1034 by row 0 when the song starts over; but
    // that slide also comes before the first note, when the player has no frequency to slide.
    {.what = "a slide carried over the end of the song",
     .rows = "00   ... 1F\n30   C-1 ..\n42   ... 1F\n43   ... 1F\n44   ... 1F\n45   ... 1F\n"
             "46   ... 1F\n47   ... 1F\n48   ... 1F\n49   ... 1F\n50   ... 1F\n"
             "51   ... 1F\n52   ... 1F\n53   ... 1F\n54   ... 1F\n55   ... 1F\n"
             "56   ... 1F\n57   ... 1F\n58   ... 1F\n59   ... 1F\n60   ... 1F\n"
             "61   ... 1F\n62   ... 1F\n63   ... 1F\n",
     .error = "pattern 0 row 0 channel 0: slide before the channel's first note"},
    {.what = "a key off before the first note",
     .rows = "00   off ..\n04   A-4 ..\n",
     .error = "pattern 0 row 0 channel 0: key off before the channel's first note"},
    {.what = "a key off after it", .rows = "00   A-4 ..\n04   off ..\n"},
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.what; }

class RefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RefusalTest, CompilerRefusesWhatThePlayerWouldMisread) {
  const RefusalCase& c = GetParam();
  std::string name = std::string("refusal_") + c.what;
  std::replace(name.begin(), name.end(), ' ', '_');
  const Compiled compiled = Compile(SineSong(c.rows), name);
  if (*c.error == '\0') {
    EXPECT_FALSE(compiled.image.empty()) << c.what << ": " << compiled.errors;
  } else {
    EXPECT_TRUE(compiled.image.empty()) << c.what;
    EXPECT_NE(compiled.errors.find(c.error), std::string::npos)
        << c.what << ": " << compiled.errors;
  }
}

INSTANTIATE_TEST_SUITE_P(Sources, RefusalTest, ::testing::ValuesIn(kRefusals));

// The program's songs are as many as the sources the build hands over, numbered in their order:
// six sources give six images, a count of six and a table of the six by number.
TEST(SongTable, EverySourceIsASongNumberedInOrder) {
  const std::string dir = ::testing::TempDir();
  std::string command = std::string("'") + VEXLOR_SONGC + "' --cpp '" + dir + "/table.cpp'";
  std::vector<std::size_t> sizes;
  for (int song = 0; song < 6; ++song) {
    const std::string note = std::string(1, static_cast<char>('A' + song)) + "-4";
    const std::string name = "table_" + std::to_string(song);
    const Compiled compiled = Compile(OneNoteSong(note), name);
    ASSERT_FALSE(compiled.image.empty()) << compiled.errors;
    sizes.push_back(compiled.image.size());
    command.append(" '").append(dir).append("/").append(name).append(".song'");
  }
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream file(dir + "/table.cpp");
  const std::string table{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  for (std::size_t song = 0; song < sizes.size(); ++song) {
    const std::string image = "const SongImage kSong" + std::to_string(song) + "{kSongBytes" +
                              std::to_string(song) + ", " + std::to_string(sizes[song]) + "};";
    EXPECT_NE(table.find(image), std::string::npos) << image;
  }
  EXPECT_NE(table.find("const int kSongCount = 6;"), std::string::npos);
  EXPECT_NE(table.find("{&kSong0, &kSong1, &kSong2, &kSong3, &kSong4, &kSong5}"),
            std::string::npos);
}

}  // namespace
}  // namespace vexlor

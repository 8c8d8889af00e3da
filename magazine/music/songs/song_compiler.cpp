// vexlor_songc: turns song sources (*.song, see README.md beside this file) into song images.
//
//   vexlor_songc --cpp OUT.cpp SONG0 SONG1 ...   C++ source defining kSong0, kSong1, ...,
//                                                kSongCount and SongAt (magazine/music/songs.h)
//   vexlor_songc --image OUT.hsc SONG            one raw image, for listening in other players
//
// Any mistake in a source stops the build with "file:line: message", so a song that reaches the
// program is always one the player reads as intended.

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kInstrumentCount = 128;
constexpr int kInstrumentBytes = 12;
constexpr int kOrderBytes = 51;
constexpr int kRowsPerPattern = 64;
constexpr int kChannels = 9;
constexpr int kMaxPatterns = 50;
constexpr int kMaxImageBytes = 59187;
constexpr std::uint8_t kOrderEnd = 0xFF;
constexpr std::uint8_t kKeyOff = 0x7F;
constexpr int kHighestNote = 96;
constexpr int kHighestFrequencyNumber = 1023;

// The player's frequency numbers for its semitones 0 (C#) to 11 (C). On the chip they sound about
// 10 cents flat; every instrument's fine tune is raised by kConcertPitchSteps, which brings each
// note to within 4 cents of A = 440 Hz.
constexpr int kNoteTable[12] = {363, 385, 408, 432, 458, 485, 514, 544, 577, 611, 647, 686};
constexpr int kConcertPitchSteps = 3;
constexpr int kHighestFineTune = 15 - kConcertPitchSteps;

struct CompileError {
  std::string message;
};

[[noreturn]] void Fail(const std::string& where, const std::string& message) {
  throw CompileError{where + ": " + message};
}

struct Operator {
  int mult = 1;
  int level = 63;  // total level: 0 loudest, 63 silent
  int attack = 15;
  int decay = 0;
  int sustain = 0;
  int release = 15;
  int wave = 0;
  int sustained = 0;
  int vibrato = 0;
  int tremolo = 0;
  int ksr = 0;
  int ksl = 0;  // as the chip reads bits 6-7 of register 0x40
};

struct Instrument {
  bool defined = false;
  Operator modulator;
  Operator carrier;
  int feedback = 0;
  int additive = 0;
  int finetune = 0;
};

struct Cell {
  std::uint8_t note = 0;
  std::uint8_t effect = 0;
};

using Pattern = std::array<Cell, kRowsPerPattern * kChannels>;

struct Song {
  std::array<Instrument, kInstrumentCount> instruments{};
  std::vector<std::uint8_t> order;
  std::map<int, Pattern> patterns;
  std::vector<std::uint8_t> trailer;
};

std::string Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return std::string(text.substr(first, last - first + 1));
}

// '#' starts a comment at the start of a line or after a space; elsewhere it is a sharp (C#4).
std::size_t CommentStart(const std::string& line) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) return i;
  }
  return std::string::npos;
}

std::vector<std::string> Words(const std::string& text) {
  std::istringstream stream(text);
  std::vector<std::string> words;
  for (std::string word; stream >> word;) words.push_back(word);
  return words;
}

int ParseInt(const std::string& where, const std::string& text, int low, int high, int base = 10) {
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, base);
  if (text.empty() || *end != '\0') Fail(where, "not a number: '" + text + "'");
  if (value < low || value > high) {
    Fail(where, "'" + text + "' is outside " + std::to_string(low) + " to " + std::to_string(high));
  }
  return static_cast<int>(value);
}

void SetOperatorField(const std::string& where, Operator& op, const std::string& key,
                      const std::string& value) {
  struct Field {
    const char* name = "";
    int Operator::*member = nullptr;
    int high = 0;
  };
  static constexpr Field kFields[] = {
      {"mult", &Operator::mult, 15},       {"level", &Operator::level, 63},
      {"attack", &Operator::attack, 15},   {"decay", &Operator::decay, 15},
      {"sustain", &Operator::sustain, 15}, {"release", &Operator::release, 15},
      {"wave", &Operator::wave, 3},        {"sustained", &Operator::sustained, 1},
      {"vibrato", &Operator::vibrato, 1},  {"tremolo", &Operator::tremolo, 1},
      {"ksr", &Operator::ksr, 1},          {"ksl", &Operator::ksl, 3},
  };
  for (const Field& field : kFields) {
    if (key == field.name) {
      op.*field.member = ParseInt(where, value, 0, field.high);
      return;
    }
  }
  Fail(where, "unknown operator setting '" + key + "'");
}

std::pair<std::string, std::string> SplitSetting(const std::string& where,
                                                 const std::string& word) {
  const auto equals = word.find('=');
  if (equals == std::string::npos) Fail(where, "expected name=value, got '" + word + "'");
  return {word.substr(0, equals), word.substr(equals + 1)};
}

// Note names are "C-4", "C#4" ... "B-7": the letter, '-' or '#', then the octave, numbered so
// that A-4 is the A of 440 Hz. The player's note table starts on C sharp: its semitone 0 of block
// b sounds C#b, and its semitone 11 of block b sounds C of octave b + 1. So a name lands one
// semitone up the player's scale from where its letter would put it: C-4 is block 3's last
// semitone, C#4 block 4's first. The player's range is C#0 to C-8.
std::uint8_t ParseNote(const std::string& where, const std::string& text) {
  static constexpr std::string_view kNames[] = {"C-", "C#", "D-", "D#", "E-", "F-",
                                                "F#", "G-", "G#", "A-", "A#", "B-"};
  if (text.size() != 3) Fail(where, "bad note '" + text + "'");
  for (int semitone = 0; semitone < 12; ++semitone) {
    if (text.compare(0, 2, kNames[semitone]) != 0) continue;
    const int octave = ParseInt(where, text.substr(2), 0, 8);
    const int note = octave * 12 + semitone;  // the player's note number, 1 = C#0
    if (note < 1 || note > kHighestNote) {
      Fail(where, "note '" + text + "' is outside the player's range, C#0 to C-8");
    }
    return static_cast<std::uint8_t>(note);
  }
  Fail(where, "bad note '" + text + "'");
}

// The player ignores every other effect byte, so one of those can only be a slip of the pen.
bool PlayerActsOn(std::uint8_t effect) {
  switch (effect >> 4) {
    case 0x0:
      return effect == 0x00 || effect == 0x01 || effect == 0x03 || effect == 0x05 || effect == 0x06;
    case 0x1:
    case 0x2:
      return (effect & 0x0F) != 0;
    case 0x6:
    case 0xA:
    case 0xB:
    case 0xC:
    case 0xD:
    case 0xF:
      return true;
    default:
      return false;
  }
}

// A cell is "NNN EE": NNN is "..." (no note), a note name, "off" (key off) or "iNN" (take
// instrument NN, decimal); EE is ".." or two hex digits of effect.
Cell ParseCell(const std::string& where, const std::string& text) {
  const auto words = Words(text);
  if (words.size() != 2) Fail(where, "a cell is 'note effect', got '" + text + "'");
  const std::string& noteText = words[0];
  const std::string& effectText = words[1];
  Cell cell;
  const bool instrumentChange = noteText.size() == 3 && noteText[0] == 'i';
  if (instrumentChange) {
    if (effectText != "..") Fail(where, "an instrument change takes no effect");
    cell.note = 0x80;
    cell.effect = static_cast<std::uint8_t>(ParseInt(where, noteText.substr(1), 0, 99));
    return cell;
  }
  if (noteText == "...") {
    cell.note = 0;
  } else if (noteText == "off") {
    cell.note = kKeyOff;
  } else {
    cell.note = ParseNote(where, noteText);
  }
  if (effectText != "..") {
    if (effectText.size() != 2) Fail(where, "an effect is two hex digits");
    cell.effect = static_cast<std::uint8_t>(ParseInt(where, effectText, 0, 255, 16));
    if (!PlayerActsOn(cell.effect))
      Fail(where, "the player does nothing with effect " + effectText);
  }
  return cell;
}

Song ParseSong(const std::string& path) {
  std::ifstream file(path);
  if (!file) Fail(path, "cannot open");
  Song song;
  Instrument* instrument = nullptr;
  Pattern* pattern = nullptr;
  int lineNumber = 0;
  for (std::string raw; std::getline(file, raw);) {
    ++lineNumber;
    const std::string where = path + ":" + std::to_string(lineNumber);
    const std::string line = Trim(raw.substr(0, CommentStart(raw)));
    if (line.empty()) continue;
    const auto words = Words(line);
    const std::string& head = words[0];

    if (head == "title") {
      instrument = nullptr;
      pattern = nullptr;
    } else if (head == "instrument") {
      pattern = nullptr;
      if (words.size() < 2) Fail(where, "instrument needs a number");
      const int number = ParseInt(where, words[1], 0, kInstrumentCount - 1);
      instrument = &song.instruments[number];
      if (instrument->defined) Fail(where, "instrument " + words[1] + " defined twice");
      instrument->defined = true;
    } else if (head == "modulator" || head == "carrier") {
      if (instrument == nullptr) Fail(where, head + " outside an instrument");
      Operator& op = head == "modulator" ? instrument->modulator : instrument->carrier;
      for (std::size_t i = 1; i < words.size(); ++i) {
        const auto [key, value] = SplitSetting(where, words[i]);
        SetOperatorField(where, op, key, value);
      }
    } else if (head.find('=') != std::string::npos && instrument != nullptr) {
      for (const std::string& word : words) {
        const auto [key, value] = SplitSetting(where, word);
        if (key == "feedback") {
          instrument->feedback = ParseInt(where, value, 0, 7);
        } else if (key == "connection") {
          if (value != "fm" && value != "additive") Fail(where, "connection is fm or additive");
          instrument->additive = value == "additive" ? 1 : 0;
        } else if (key == "finetune") {
          instrument->finetune = ParseInt(where, value, 0, kHighestFineTune);
        } else {
          Fail(where, "unknown instrument setting '" + key + "'");
        }
      }
    } else if (head == "order") {
      instrument = nullptr;
      pattern = nullptr;
      for (std::size_t i = 1; i < words.size(); ++i) {
        song.order.push_back(
            static_cast<std::uint8_t>(ParseInt(where, words[i], 0, kMaxPatterns - 1)));
      }
    } else if (head == "trailer") {
      for (std::size_t i = 1; i < words.size(); ++i) {
        song.trailer.push_back(static_cast<std::uint8_t>(ParseInt(where, words[i], 0, 255, 16)));
      }
    } else if (head == "pattern") {
      instrument = nullptr;
      if (words.size() != 2) Fail(where, "pattern needs a number");
      const int number = ParseInt(where, words[1], 0, kMaxPatterns - 1);
      if (song.patterns.count(number) != 0) Fail(where, "pattern " + words[1] + " defined twice");
      pattern = &song.patterns[number];
      *pattern = Pattern{};
    } else if (pattern != nullptr && std::isdigit(static_cast<unsigned char>(head[0]))) {
      // "RR  cell | cell | ..." with up to nine cells; missing trailing cells are empty.
      const auto firstSpace = line.find_first_of(" \t");
      const int row = ParseInt(where, line.substr(0, firstSpace), 0, kRowsPerPattern - 1);
      std::string rest = firstSpace == std::string::npos ? "" : line.substr(firstSpace);
      int channel = 0;
      std::size_t start = 0;
      while (start <= rest.size()) {
        const auto bar = rest.find('|', start);
        const std::string cellText =
            Trim(rest.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (channel >= kChannels) Fail(where, "more than nine channels");
        if (!cellText.empty()) (*pattern)[row * kChannels + channel] = ParseCell(where, cellText);
        ++channel;
        if (bar == std::string::npos) break;
        start = bar + 1;
      }
    } else {
      Fail(where, "cannot read '" + line + "'");
    }
  }
  return song;
}

// The player keeps a channel's frequency from its notes and writes it to the chip unchecked. A
// slide moves it row by row until the next note: outside 0 to 1023 it would spill into the octave
// bits or wrap around. Before a channel's first note the player has no frequency for it at all,
// only whatever its memory held, so a key off or a slide there would send the chip that and make
// the sound differ from one run to the next. The walk follows the song as played, once through its
// positions: a slide that the end of the song could carry on into its start is one before the
// channel's first note. A break or a jump ends its pattern; the walk then takes the next position
// in the list.
void CheckFrequencies(const std::string& path, const Song& song) {
  std::array<int, kChannels> frequency{};
  std::array<bool, kChannels> noted{};
  std::array<int, kChannels> instrument{};
  for (int channel = 0; channel < kChannels; ++channel) instrument[channel] = channel;
  for (const std::uint8_t patternNumber : song.order) {
    const Pattern& pattern = song.patterns.at(patternNumber);
    bool patternEnds = false;
    for (int row = 0; row < kRowsPerPattern && !patternEnds; ++row) {
      for (int channel = 0; channel < kChannels; ++channel) {
        const Cell& cell = pattern[row * kChannels + channel];
        const auto where = [&] {
          return path + ": pattern " + std::to_string(patternNumber) + " row " +
                 std::to_string(row) + " channel " + std::to_string(channel);
        };
        if ((cell.note & 0x80) != 0) {
          instrument[channel] = cell.effect;
          continue;
        }
        const int kind = cell.effect >> 4;
        if (cell.effect == 0x01 || kind == 0xD) patternEnds = true;
        const int amount = cell.effect & 0x0F;
        const int slide = kind == 0x1 ? amount : kind == 0x2 ? -amount : 0;
        const bool note = cell.note != 0 && cell.note != kKeyOff;
        if (!note && !noted[channel] && (cell.note == kKeyOff || slide != 0)) {
          Fail(where(), std::string(cell.note == kKeyOff ? "key off" : "slide") +
                            " before the channel's first note");
        }
        if (note) {
          noted[channel] = true;
          frequency[channel] = kNoteTable[(cell.note - 1) % 12] +
                               song.instruments[instrument[channel]].finetune + kConcertPitchSteps +
                               slide;
        } else {
          frequency[channel] += slide;
        }
        if (slide != 0 &&
            (frequency[channel] < 0 || frequency[channel] > kHighestFrequencyNumber)) {
          Fail(where(), "slides the frequency number to " + std::to_string(frequency[channel]) +
                            ", outside 0 to " + std::to_string(kHighestFrequencyNumber));
        }
      }
    }
  }
}

void Check(const std::string& path, const Song& song) {
  for (int channel = 0; channel < kChannels; ++channel) {
    // Every channel starts with the instrument of its own number.
    if (!song.instruments[channel].defined) {
      Fail(path, "instrument " + std::to_string(channel) + " (channel " + std::to_string(channel) +
                     "'s first sound) is not defined");
    }
  }
  if (song.order.empty() || song.order.size() >= kOrderBytes)
    Fail(path, "order needs 1 to 50 positions");
  if (song.patterns.empty()) Fail(path, "no patterns");
  const int storedPatterns = song.patterns.rbegin()->first + 1;
  if (static_cast<int>(song.patterns.size()) != storedPatterns)
    Fail(path, "pattern numbers have gaps");
  for (std::uint8_t entry : song.order) {
    if (entry >= storedPatterns)
      Fail(path, "order plays pattern " + std::to_string(entry) + ", not stored");
  }
  for (const auto& [number, pattern] : song.patterns) {
    for (int i = 0; i < kRowsPerPattern * kChannels; ++i) {
      const Cell& cell = pattern[i];
      const std::string where =
          path + ": pattern " + std::to_string(number) + " row " + std::to_string(i / kChannels);
      if (cell.note == 0x80 && !song.instruments[cell.effect].defined) {
        Fail(where, "takes undefined instrument " + std::to_string(cell.effect));
      }
      if (cell.note == 0x80) continue;
      const int kind = cell.effect >> 4;
      // A position jump must land on a position that is played.
      if (kind == 0xD && (cell.effect & 0x0F) >= static_cast<int>(song.order.size())) {
        Fail(where, "jumps past the positions played");
      }
    }
  }
  CheckFrequencies(path, song);
}

std::uint8_t OperatorFlags(const Operator& op) {
  return static_cast<std::uint8_t>(op.tremolo << 7 | op.vibrato << 6 | op.sustained << 5 |
                                   op.ksr << 4 | op.mult);
}

// The player swaps the two key-scale bits on loading; this is its own inverse, so storing the
// chip's value through it delivers that value to the chip.
std::uint8_t StoredLevel(const Operator& op) {
  const int chip = op.ksl << 6 | op.level;
  return static_cast<std::uint8_t>(chip ^ ((chip & 0x40) << 1));
}

std::vector<std::uint8_t> BuildImage(const Song& song) {
  std::vector<std::uint8_t> image;
  for (const Instrument& ins : song.instruments) {
    const std::uint8_t bytes[kInstrumentBytes] = {
        OperatorFlags(ins.carrier),
        OperatorFlags(ins.modulator),
        StoredLevel(ins.carrier),
        StoredLevel(ins.modulator),
        static_cast<std::uint8_t>(ins.carrier.attack << 4 | ins.carrier.decay),
        static_cast<std::uint8_t>(ins.modulator.attack << 4 | ins.modulator.decay),
        static_cast<std::uint8_t>(ins.carrier.sustain << 4 | ins.carrier.release),
        static_cast<std::uint8_t>(ins.modulator.sustain << 4 | ins.modulator.release),
        static_cast<std::uint8_t>(ins.feedback << 1 | ins.additive),
        static_cast<std::uint8_t>(ins.carrier.wave),
        static_cast<std::uint8_t>(ins.modulator.wave),
        static_cast<std::uint8_t>((ins.finetune + kConcertPitchSteps) << 4),
    };
    if (ins.defined) {
      image.insert(image.end(), std::begin(bytes), std::end(bytes));
    } else {
      image.insert(image.end(), kInstrumentBytes, 0);
    }
  }
  std::vector<std::uint8_t> order(kOrderBytes, kOrderEnd);
  std::copy(song.order.begin(), song.order.end(), order.begin());
  image.insert(image.end(), order.begin(), order.end());
  for (const auto& [number, pattern] : song.patterns) {
    for (const Cell& cell : pattern) {
      image.push_back(cell.note);
      image.push_back(cell.effect);
    }
  }
  image.insert(image.end(), song.trailer.begin(), song.trailer.end());
  return image;
}

std::vector<std::uint8_t> CompileFile(const std::string& path) {
  const Song song = ParseSong(path);
  Check(path, song);
  std::vector<std::uint8_t> image = BuildImage(song);
  if (image.size() > kMaxImageBytes) Fail(path, "image too large for the player");
  return image;
}

// The images, each under its own name (kSong0, kSong1, ...) for the tests, then their count and
// SongAt, the table by number that the program plays from: one more source is one more song.
void WriteCpp(const std::string& outPath, const std::vector<std::string>& sources) {
  std::ostringstream out;
  out << "// Generated by vexlor_songc from music/songs/*.song; edit those, not this file.\n"
         "#include \"magazine/music/songs.h\"\n\nnamespace vexlor {\nnamespace {\n\n";
  std::vector<std::size_t> sizes;
  for (std::size_t index = 0; index < sources.size(); ++index) {
    const std::vector<std::uint8_t> image = CompileFile(sources[index]);
    sizes.push_back(image.size());
    out << "// " << sources[index].substr(sources[index].find_last_of('/') + 1) << "\n";
    out << "const std::uint8_t kSongBytes" << index << "[" << image.size() << "] = {";
    for (std::size_t i = 0; i < image.size(); ++i) {
      out << (i % 24 == 0 ? "\n    " : " ") << static_cast<int>(image[i]) << ",";
    }
    out << "\n};\n\n";
  }
  out << "}  // namespace\n\n";
  for (std::size_t index = 0; index < sources.size(); ++index) {
    out << "const SongImage kSong" << index << "{kSongBytes" << index << ", " << sizes[index]
        << "};\n";
  }
  out << "\nconst int kSongCount = " << sources.size() << ";\n\n"
      << "const SongImage& SongAt(int index) {\n"
      << "  static const SongImage* const kSongs[] = {";
  for (std::size_t index = 0; index < sources.size(); ++index) {
    out << (index == 0 ? "" : ", ") << "&kSong" << index;
  }
  out << "};\n"
         "  return *kSongs[index];\n"
         "}\n\n}  // namespace vexlor\n";
  std::ofstream file(outPath, std::ios::binary);
  file << out.str();
  if (!file) Fail(outPath, "cannot write");
}

void WriteImage(const std::string& outPath, const std::string& source) {
  const std::vector<std::uint8_t> image = CompileFile(source);
  std::ofstream file(outPath, std::ios::binary);
  file.write(reinterpret_cast<const char*>(image.data()),
             static_cast<std::streamsize>(image.size()));
  if (!file) Fail(outPath, "cannot write");
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (args.size() >= 3 && args[0] == "--cpp") {
      WriteCpp(args[1], std::vector<std::string>(args.begin() + 2, args.end()));
      return 0;
    }
    if (args.size() == 3 && args[0] == "--image") {
      WriteImage(args[1], args[2]);
      return 0;
    }
  } catch (const CompileError& error) {
    std::fprintf(stderr, "%s\n", error.message.c_str());
    return 1;
  }
  std::fprintf(
      stderr,
      "usage: vexlor_songc --cpp OUT.cpp SONG...\n       vexlor_songc --image OUT.hsc SONG\n");
  return 2;
}

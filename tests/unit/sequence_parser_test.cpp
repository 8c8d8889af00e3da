/*
 * Feeds terminal input bytes to SequenceParser and compares the sequences it reports with the
 * expected ones. Small builders describe the expected sequences, and one table of byte strings
 * serves two tests: one feeds each string whole, the other byte by byte, and both must give the
 * same result. The last two tests pass the time in by hand, for input that only the timeout can
 * settle. The parser adds its results to the caller's vector, so one vector gathers the output of
 * several calls.
 */
#include "frontends/terminal/sequence_parser.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/parsed_sequences.h"

namespace vexlor {

// GoogleTest finds this by the argument's namespace when a comparison fails, so it has to stand
// outside the unnamed namespace below.
void PrintTo(const ParsedSequence& sequence, std::ostream* out) {
  // Indexed by the value of Kind, so the names must follow the order of that enumeration; a new
  // kind needs its name here, or the lookup runs past the end.
  static const char* const kKinds[] = {"text", "control",        "escape", "CSI",
                                       "SS3",  "Linux function", "string", "mouse"};
  *out << kKinds[static_cast<int>(sequence.kind)] << " U+" << std::hex
       << static_cast<unsigned>(sequence.character) << std::dec << " parameters \""
       << sequence.Parameters() << "\" intermediates \"" << sequence.Intermediates() << "\""
       << (sequence.eightBit ? " 8-bit" : "");
}

namespace {

using Kind = ParsedSequence::Kind;

ParsedSequence Make(Kind kind, char32_t character, std::string_view parameters = {},
                    std::string_view intermediates = {}, bool eightBit = false) {
  return testing::MakeSequence(kind, character, parameters, intermediates, eightBit);
}
ParsedSequence Text(char32_t character) { return Make(Kind::kText, character); }
// A control from 0x80 up is expected to be marked as 8-bit: 0x85 is, 0x1B is not.
ParsedSequence Control(char32_t code) { return Make(Kind::kControl, code, {}, {}, code >= 0x80); }
ParsedSequence Csi(std::string_view parameters, char final, std::string_view intermediates = {}) {
  // The cast keeps a char above 0x7F from widening as a negative number where char is signed: 0xE9
  // would become 0xFFFFFFE9.
  return Make(Kind::kCsi, static_cast<unsigned char>(final), parameters, intermediates);
}
ParsedSequence EightBitCsi(std::string_view parameters, char final) {
  return Make(Kind::kCsi, static_cast<unsigned char>(final), parameters, {}, true);
}
ParsedSequence Ss3(std::string_view parameters, char final, bool eightBit = false) {
  return Make(Kind::kSs3, static_cast<unsigned char>(final), parameters, {}, eightBit);
}
ParsedSequence Escape(char32_t final, std::string_view intermediates = {}) {
  return Make(Kind::kEscape, final, {}, intermediates);
}
// Names a string by its 7-bit introducer in both forms: ESC P and the single byte 0x90 both give
// 'P', and only eightBit tells them apart (0x90 - 0x40 = 0x50, 'P'). The text inside the string is
// not reported.
ParsedSequence String(char introducer, bool eightBit = false) {
  return Make(Kind::kString, static_cast<unsigned char>(introducer), {}, {}, eightBit);
}
// Stands for the whole old-style report. Button and coordinates are left out, so these cases check
// only that the payload is consumed and not taken for keys.
ParsedSequence Mouse() { return Make(Kind::kMouse, 0); }
ParsedSequence LinuxFunction(char final) {
  return Make(Kind::kLinuxFunction, static_cast<unsigned char>(final));
}

struct Case {
  const char* name;
  // A std::string, so that a case can hold a NUL byte if its length is given. Where a hex escape
  // is followed by a letter or digit that could extend it, the literal is split: "\x9b" "A" is two
  // bytes, while "\x9bA" would be read as one escape.
  std::string bytes;
  // Empty when the input is dropped without a trace, as with the 20 parameter bytes of the
  // overlong CSI, whose final A must not appear as text either. Ctrl-C breaks off a sequence and
  // is itself reported; CAN and SUB break it off and vanish, so ESC [ 1 CAN q leaves only the q.
  std::vector<ParsedSequence> expected;
};

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"ASCII text", "q!", {Text('q'), Text('!')}},
      {"UTF-8 text", "\xc3\xa9\xe2\x96\x91", {Text(U'\u00e9'), Text(U'\u2591')}},
      {"four-byte UTF-8", "\xf0\x9f\x98\x80", {Text(U'\U0001F600')}},
      {"C0 controls and DEL",
       std::string("\r\t\x03\x7f\0", 5),
       {Control('\r'), Control('\t'), Control(3), Control(0x7F), Control(0)}},
      {"lone C1 control", "\x85", {Control(0x85)}},
      {"raw ST alone", "\x9c", {Control(0x9C)}},

      {"CSI without parameters", "\x1b[A", {Csi("", 'A')}},
      {"CSI with parameters", "\x1b[1;5A", {Csi("1;5", 'A')}},
      {"CSI with a private mark", "\x1b[?64;1c", {Csi("?64;1", 'c')}},
      {"CSI with an intermediate", "\x1b[2 q", {Csi("2", 'q', " ")}},
      {"CSI tilde", "\x1b[5~", {Csi("5", '~')}},
      {"SS3", "\x1bOP", {Ss3("", 'P')}},
      {"SS3 with a modifier", "\x1bO5D", {Ss3("5", 'D')}},
      {"Linux console function key", "\x1b[[E", {LinuxFunction('E')}},
      {"Alt chord", "\x1bx", {Escape('x')}},
      {"Alt chord with a UTF-8 character", "\x1b\xc3\xa9", {Escape(U'\u00e9')}},
      {"charset designation", "\x1b(B", {Escape('B', "(")}},
      {"Esc and Enter", "\x1b\r", {Control(0x1B), Control('\r')}},
      {"Esc pressed twice", "\x1b\x1b[A", {Control(0x1B), Csi("", 'A')}},

      {"OSC ended by BEL", "\x1b]0;title\a", {String(']')}},
      {"OSC ended by ESC backslash", "\x1b]11;rgb:0/0/0\x1b\\", {String(']')}},
      {"DCS", "\x1bP1$r0m\x1b\\", {String('P')}},
      {"APC", "\x1b_Gi=1;OK\x1b\\", {String('_')}},
      {"PM", "\x1b^note\x1b\\", {String('^')}},
      {"SOS", "\x1bXstart\x1b\\", {String('X')}},
      {"string ended by a new sequence", "\x1b]0;t\x1b[A", {Csi("", 'A')}},
      {"UTF-8 text inside a string is not its end", "\x1b]0;\xc3\x9c\xc3\xa9\a", {String(']')}},

      {"old mouse report", "\x1b[M !!", {Mouse()}},
      {"old mouse report whose payload spells a key", "\x1b[M#Qq", {Mouse()}},
      {"old mouse report with UTF-8 coordinates", "\x1b[M \xc3\xa9\xc4\x80", {Mouse()}},
      {"old mouse report, then a key", "\x1b[M !!x", {Mouse(), Text('x')}},
      {"SGR mouse report", "\x1b[<0;12;7M", {Csi("<0;12;7", 'M')}},
      {"urxvt mouse report", "\x1b[32;12;7M", {Csi("32;12;7", 'M')}},

      {"8-bit CSI",
       "\x9b"
       "A",
       {EightBitCsi("", 'A')}},
      {"8-bit CSI with parameters",
       "\x9b"
       "1;5Q",
       {EightBitCsi("1;5", 'Q')}},
      {"8-bit CSI in UTF-8",
       "\xc2\x9b"
       "B",
       {EightBitCsi("", 'B')}},
      {"8-bit SS3", "\x8fP", {Ss3("", 'P', true)}},
      {"8-bit DCS ended by 8-bit ST",
       "\x90"
       "1$r0m\x9c",
       {String('P', true)}},
      {"8-bit OSC ended by BEL",
       "\x9d"
       "0;title\a",
       {String(']', true)}},
      {"8-bit OSC ended by ST in UTF-8",
       "\x9d"
       "0;x\xc2\x9c",
       {String(']', true)}},
      {"8-bit APC", "\x9fGi=1\x9c", {String('_', true)}},
      {"8-bit PM", "\x9enote\x9c", {String('^', true)}},
      {"8-bit SOS", "\x98start\x9c", {String('X', true)}},
      {"8-bit old mouse report", "\x9bM#Qq", {Make(Kind::kMouse, 0, {}, {}, true)}},

      {"parameter after an intermediate", "\x1b[1 2q", {}},
      {"too many parameter bytes", "\x1b[1;2;3;4;5;6;7;8;9;10A", {}},
      {"cut short by a character", "\x1b[1;\xc3\xa9", {Text(U'\u00e9')}},
      {"cut short by Ctrl-C", "\x1b[1;\x03", {Control(3)}},
      {"string cut short by Ctrl-C", "\x1b]0;ti\x03", {Control(3)}},
      {"mouse report cut short by Ctrl-C", "\x1b[M \x03", {Control(3)}},
      {"cancelled by CAN", "\x1b[1\x18q", {Text('q')}},
      {"string cancelled by SUB", "\x1b]0;t\x1aq", {Text('q')}},
      {"stray continuation byte", "\xa9q", {Text('q')}},
      {"overlong encoding", "\xc0\xaf", {}},
      {"surrogate", "\xed\xa0\x80", {}},
      {"cut UTF-8 then text", "\xc3(", {Text('(')}},
  };
  return cases;
}

TEST(SequenceParser, FindsEachFormWhole) {
  for (const Case& c : Cases()) {
    // A new parser for each case, so that a state left by one input cannot change the next.
    SequenceParser parser;
    std::vector<ParsedSequence> parsed;
    parser.Feed(c.bytes, 1000, parsed);
    EXPECT_EQ(parsed, c.expected) << c.name;
    // Without a deadline no byte is held back: each input is settled by its own bytes, with no
    // help from the timeout.
    EXPECT_EQ(parser.DeadlineMs(), std::nullopt) << c.name << ": something still waits";
  }
}

TEST(SequenceParser, BytesOneAtATimeParseTheSame) {
  for (const Case& c : Cases()) {
    SequenceParser parser;
    std::vector<ParsedSequence> parsed;
    // Every byte comes at the same time, 1000, so no timeout can end a sequence between two bytes.
    // The string of length 1 also carries the NUL, which a C string would lose.
    for (const char byte : c.bytes) parser.Feed(std::string(1, byte), 1000, parsed);
    EXPECT_EQ(parsed, c.expected) << c.name;
  }
}

TEST(SequenceParser, LoneEscapeIsTheControlOnceTheTimeoutPasses) {
  SequenceParser parser;
  std::vector<ParsedSequence> parsed;
  parser.Feed("\x1b", 1000, parsed);
  // One millisecond early the ESC may still begin a sequence; at exactly the timeout it counts as
  // the key.
  parser.TimePassed(1000 + SequenceParser::kSequenceTimeoutMs - 1, parsed);
  EXPECT_TRUE(parsed.empty());
  parser.TimePassed(1000 + SequenceParser::kSequenceTimeoutMs, parsed);
  EXPECT_EQ(parsed, std::vector<ParsedSequence>{Control(0x1B)});
}

// The payload has its three bytes, blank, ! and 0xC3, but the last could also begin a two-byte
// coordinate. The parser therefore waits for one more byte, and at the timeout takes the three as
// the whole report.
TEST(SequenceParser, MouseReportEndingInAUtf8LeadIsWholeAtTheTimeout) {
  SequenceParser parser;
  std::vector<ParsedSequence> parsed;
  parser.Feed("\x1b[M !\xc3", 1000, parsed);
  EXPECT_TRUE(parsed.empty());
  parser.TimePassed(1000 + SequenceParser::kSequenceTimeoutMs, parsed);
  EXPECT_EQ(parsed, std::vector<ParsedSequence>{Mouse()});
  parser.Feed("q", 2000, parsed);
  // The q must come out as text, not be swallowed as the rest of the coordinate.
  EXPECT_EQ(parsed.back(), Text('q'));
}

}  // namespace
}  // namespace vexlor

/*
 * Feeds raw terminal bytes to a KeyDecoder and checks the key events that come out, flattened to
 * the integers a keyboard buffer would give. One table of sequences is run twice, first with each
 * sequence in a single call and then one byte per call, so a result may not depend on how input is
 * cut up. The timing tests then pass in the clock as plain millisecond numbers, so no test sleeps.
 * Feed and TimePassed both append to the caller's vector, which is why later expectations repeat
 * the keys of earlier calls.
 */
#include "frontends/terminal/key_decoder.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vexlor {
namespace {

// Negative, so it cannot be mistaken for a byte value in an expected list, all of which lie
// between 0 and 255.
constexpr int kBreak = -1;

// The keys as the keyboard buffer hands them out: an extended key is 0 and its scan code.
std::vector<int> BufferBytes(const std::vector<KeyEvent>& keys) {
  std::vector<int> bytes;
  for (const KeyEvent& key : keys) {
    // An extended key adds two entries and the other kinds add one, so the result can be longer
    // than the input. Up followed by x becomes {0, 72, 'x'}.
    switch (key.kind) {
      case KeyEvent::Kind::kKey:
        bytes.push_back(key.code);
        break;
      case KeyEvent::Kind::kExtended:
        bytes.push_back(0);
        bytes.push_back(key.code);
        break;
      case KeyEvent::Kind::kBreak:
        bytes.push_back(kBreak);
        break;
    }
  }
  return bytes;
}

// An empty expected list means the bytes must yield no key at all. The name is printed when a row
// fails. A plain literal stops at its first NUL when converted to std::string, so a row holding a
// NUL has to build its string with an explicit length.
struct Sequence {
  const char* name;
  std::string bytes;
  std::vector<int> expected;
};

// Built on the first call and shared by both table tests. A hex escape takes in every hex digit
// after it, so a byte such as 0x9b followed by A or 6 must be written as two adjacent literals.
// The old mouse rows count characters, not bytes: after ESC [ M come exactly three, so in "#Q!q"
// only the final q is a key, and an e acute among the three counts once although it takes two
// bytes.
const std::vector<Sequence>& Sequences() {
  static const std::vector<Sequence> sequences = {
      {"letter", "q", {'q'}},
      {"digits", "42", {'4', '2'}},
      {"enter as CR", "\r", {13}},
      {"enter as LF", "\n", {13}},
      {"backspace as DEL", "\x7f", {8}},
      {"backspace as BS", "\b", {8}},
      {"tab", "\t", {9}},
      {"ctrl-a", "\x01", {1}},
      {"ctrl-c is a break", "\x03", {kBreak}},
      {"nul", std::string(1, '\0'), {}},

      {"up, normal cursor keys", "\x1b[A", {0, 72}},
      {"down, normal cursor keys", "\x1b[B", {0, 80}},
      {"right, normal cursor keys", "\x1b[C", {0, 77}},
      {"left, normal cursor keys", "\x1b[D", {0, 75}},
      {"home, xterm", "\x1b[H", {0, 71}},
      {"end, xterm", "\x1b[F", {0, 79}},
      {"up, application cursor keys", "\x1bOA", {0, 72}},
      {"down, application cursor keys", "\x1bOB", {0, 80}},
      {"right, application cursor keys", "\x1bOC", {0, 77}},
      {"left, application cursor keys", "\x1bOD", {0, 75}},
      {"home, application mode", "\x1bOH", {0, 71}},
      {"end, application mode", "\x1bOF", {0, 79}},
      {"home, Linux console and tmux", "\x1b[1~", {0, 71}},
      {"end, Linux console and tmux", "\x1b[4~", {0, 79}},
      {"home, rxvt", "\x1b[7~", {0, 71}},
      {"end, rxvt", "\x1b[8~", {0, 79}},
      {"insert", "\x1b[2~", {0, 82}},
      {"delete", "\x1b[3~", {0, 83}},
      {"page up", "\x1b[5~", {0, 73}},
      {"page down", "\x1b[6~", {0, 81}},
      {"ctrl-up", "\x1b[1;5A", {0, 72}},
      {"shift-end", "\x1b[1;2F", {0, 79}},
      {"ctrl-delete", "\x1b[3;5~", {0, 83}},
      {"alt-page-up", "\x1b[5;3~", {0, 73}},
      {"old xterm modified SS3", "\x1bO5D", {0, 75}},

      {"F1, SS3", "\x1bOP", {0, 59}},
      {"F2, SS3", "\x1bOQ", {0, 60}},
      {"F3, SS3", "\x1bOR", {0, 61}},
      {"F4, SS3", "\x1bOS", {0, 62}},
      {"F1, CSI 11~", "\x1b[11~", {0, 59}},
      {"F2, CSI 12~", "\x1b[12~", {0, 60}},
      {"F3, CSI 13~", "\x1b[13~", {0, 61}},
      {"F4, CSI 14~", "\x1b[14~", {0, 62}},
      {"shift-F1, xterm", "\x1b[1;2P", {0, 59}},
      {"F1, Linux console", "\x1b[[A", {0, 59}},
      {"F2, Linux console", "\x1b[[B", {0, 60}},
      {"F3, Linux console", "\x1b[[C", {0, 61}},
      {"F4, Linux console", "\x1b[[D", {0, 62}},
      {"F5, Linux console", "\x1b[[E", {0, 63}},
      {"F5", "\x1b[15~", {0, 63}},
      {"F6", "\x1b[17~", {0, 64}},
      {"F7", "\x1b[18~", {0, 65}},
      {"F8", "\x1b[19~", {0, 66}},
      {"F9", "\x1b[20~", {0, 67}},
      {"F10", "\x1b[21~", {0, 68}},
      {"ctrl-F10", "\x1b[21;5~", {0, 68}},
      {"keypad enter", "\x1bOM", {13}},
      {"keypad 7, application keypad", "\x1bOw", {'7'}},

      {"F11 is no key here", "\x1b[23~", {}},
      {"shift-tab is no key here", "\x1b[Z", {}},
      {"kitty key report", "\x1b[97;5u", {}},
      {"SGR mouse report", "\x1b[<0;12;7M", {}},
      {"device attributes report", "\x1b[?64;1;2c", {}},
      {"focus in", "\x1b[I", {}},
      {"OSC ended by BEL", "\x1b]11;rgb:0000/0000/0000\a", {}},
      {"OSC ended by ST", "\x1b]11;rgb:ffff/ffff/ffff\x1b\\", {}},
      {"DCS report", "\x1bP1$r0m\x1b\\", {}},
      {"APC reply", "\x1b_Gi=31;OK\x1b\\", {}},
      {"old mouse report whose payload holds Q", "\x1b[M#Q!", {}},
      {"old mouse report whose payload holds q", "\x1b[M#q5", {}},
      {"old mouse report with UTF-8 coordinates", "\x1b[M \xc3\xa9Q", {}},
      {"old mouse report, then a key", "\x1b[M#Q!q", {'q'}},
      {"urxvt mouse report", "\x1b[32;81;17M", {}},
      {"SGR mouse release", "\x1b[<0;12;7m", {}},
      {"8-bit CSI Up",
       "\x9b"
       "A",
       {}},
      {"8-bit CSI Page Down",
       "\x9b"
       "6~",
       {}},
      {"8-bit CSI in UTF-8",
       "\xc2\x9b"
       "A",
       {}},
      {"8-bit SS3 F1",
       "\x8f"
       "P",
       {}},
      {"8-bit DCS report",
       "\x90"
       "1$r0m\x9c",
       {}},
      {"8-bit OSC report",
       "\x9d"
       "0;Quit\x07",
       {}},
      {"8-bit APC reply",
       "\x9f"
       "Gi=1;q\x9c",
       {}},
      {"8-bit PM",
       "\x9e"
       "q\x9c",
       {}},
      {"8-bit SOS",
       "\x98"
       "q\x9c",
       {}},
      {"8-bit old mouse report",
       "\x9b"
       "M#Q!",
       {}},
      {"alt-x", "\x1bx", {}},
      {"charset designation", "\x1b(B", {}},
      {"too long to be a key", "\x1b[1;2;3;4;5;6;7;8;9;10A", {}},

      {"key after a dropped sequence", "\x1b[Zq", {'q'}},
      {"key after a string", "\x1b]0;title\aq", {'q'}},
      {"sequence then key", "\x1b[Ax", {0, 72, 'x'}},
      {"two sequences", "\x1b[A\x1bOB", {0, 72, 0, 80}},
      {"esc twice then up", "\x1b\x1b[A", {27, 0, 72}},
      {"esc then enter", "\x1b\r", {27, 13}},
      {"ctrl-c cuts a sequence short", "\x1b[1;\x03", {kBreak}},
      {"ctrl-c inside a string", "\x1b]0;ti\x03", {kBreak}},
      {"CAN cancels a sequence", "\x1b[1\x18q", {'q'}},

      {"e acute", "\xc3\xa9", {0x82}},
      {"sharp s", "\xc3\x9f", {0xE1}},
      {"light shade", "\xe2\x96\x91", {0xB0}},
      {"no-break space", "\xc2\xa0", {0xFF}},
      {"euro sign has no byte", "\xe2\x82\xac", {}},
      {"emoji has no byte", "\xf0\x9f\x98\x80", {}},
      {"smiley picture is no ctrl-a", "\xe2\x98\xba", {}},
      {"left arrow picture is no esc", "\xe2\x86\x90", {}},
      {"cut UTF-8 then text", "\xc3(", {'('}},
      {"stray continuation byte", "\xa9q", {'q'}},
      {"overlong encoding", "\xc0\xaf", {}},
      {"overlong three-byte encoding", "\xe0\x81\xaf", {}},
      {"surrogate", "\xed\xa0\x80", {}},
      {"alt-e-acute", "\x1b\xc3\xa9q", {'q'}},
  };
  return sequences;
}

TEST(KeyDecoder, RealTerminalSequences) {
  for (const Sequence& sequence : Sequences()) {
    // A new decoder for each row keeps a half-read sequence in one row from changing the result of
    // the next.
    KeyDecoder decoder;
    std::vector<KeyEvent> keys;
    decoder.Feed(sequence.bytes, 1000, keys);
    // Checked before any time passes, so the keys must come out of Feed itself and not out of a
    // later timeout.
    EXPECT_EQ(BufferBytes(keys), sequence.expected) << sequence.name;
    // Nothing may be left waiting that a later byte or the timeout could turn into a key.
    decoder.TimePassed(100'000, keys);
    // The vector is not cleared, so the second comparison covers the row's own keys plus z. For Up
    // that is {0, 72} first and {0, 72, 'z'} afterwards. A decoder still inside a string or
    // sequence would lose the z or read it as something else.
    decoder.Feed("z", 100'000, keys);
    std::vector<int> expected = sequence.expected;
    expected.push_back('z');
    EXPECT_EQ(BufferBytes(keys), expected) << sequence.name;
  }
}

TEST(KeyDecoder, SequencesSplitIntoSingleBytesDecodeTheSame) {
  for (const Sequence& sequence : Sequences()) {
    KeyDecoder decoder;
    std::vector<KeyEvent> keys;
    std::uint64_t nowMs = 1000;
    // Bytes arrive 1 ms apart, so the decoder has to keep its state across calls, even between the
    // ESC and the backslash that end a string or in the middle of a UTF-8 character. The rows hold
    // only while the sequence timeout is longer than that gap.
    for (const char byte : sequence.bytes) decoder.Feed(std::string(1, byte), nowMs++, keys);
    EXPECT_EQ(BufferBytes(keys), sequence.expected) << sequence.name;
  }
}

// GoogleTest builds a new fixture object for each test, so the decoder and the key list start out
// fresh. Both helpers return all keys since the test began, not just those of the latest call.
class KeyDecoderTiming : public ::testing::Test {
 protected:
  std::vector<int> Feed(std::string_view bytes, std::uint64_t nowMs) {
    decoder_.Feed(bytes, nowMs, keys_);
    return BufferBytes(keys_);
  }
  std::vector<int> TimePassed(std::uint64_t nowMs) {
    decoder_.TimePassed(nowMs, keys_);
    return BufferBytes(keys_);
  }

  KeyDecoder decoder_;
  std::vector<KeyEvent> keys_;
};

TEST_F(KeyDecoderTiming, LoneEscapeBecomesTheEscKeyOnceTheTimeoutPasses) {
  // No deadline is reported while nothing is waiting, and the same must hold again once the Esc
  // key has been handed out.
  EXPECT_EQ(decoder_.DeadlineMs(), std::nullopt);
  EXPECT_EQ(Feed("\x1b", 1000), std::vector<int>{});
  EXPECT_EQ(decoder_.DeadlineMs(), 1000 + KeyDecoder::kSequenceTimeoutMs);
  // The two checks pin the boundary: one millisecond before the deadline nothing happens, and at
  // the deadline itself the key is due.
  EXPECT_EQ(TimePassed(1000 + KeyDecoder::kSequenceTimeoutMs - 1), std::vector<int>{});
  EXPECT_EQ(TimePassed(1000 + KeyDecoder::kSequenceTimeoutMs), std::vector<int>{27});
  EXPECT_EQ(decoder_.DeadlineMs(), std::nullopt);
}

TEST_F(KeyDecoderTiming, SequenceArrivingInPiecesWithinTheTimeoutIsOneKey) {
  Feed("\x1b", 1000);
  Feed("[", 1000 + KeyDecoder::kSequenceTimeoutMs - 1);
  // Each byte restarts the wait. With a timeout of 50, the bytes would come at 1000, 1049 and
  // 1098: 98 ms in total, but never more than 49 between two of them. The extra parentheses keep
  // the macro from splitting its arguments at the comma inside the braces.
  EXPECT_EQ(Feed("A", 1000 + 2 * KeyDecoder::kSequenceTimeoutMs - 2), (std::vector<int>{0, 72}));
}

TEST_F(KeyDecoderTiming, ByteAfterTheTimeoutFollowsAnEscKey) {
  Feed("\x1b", 1000);
  // TimePassed is not called in between, so Feed must settle the expired ESC before it reads the
  // new bytes. A byte arriving exactly at the deadline already counts as late, and [A becomes
  // ordinary text.
  EXPECT_EQ(Feed("[A", 1000 + KeyDecoder::kSequenceTimeoutMs), (std::vector<int>{27, '[', 'A'}));
}

TEST_F(KeyDecoderTiming, UnfinishedSequenceIsDroppedAtTheTimeout) {
  Feed("\x1b[1;", 1000);
  EXPECT_EQ(TimePassed(1000 + KeyDecoder::kSequenceTimeoutMs), std::vector<int>{});
  // A sequence still open would take the 5 as part of its parameters. Unlike a lone ESC, the
  // dropped beginning leaves no Esc key behind.
  EXPECT_EQ(Feed("5", 2000), std::vector<int>{'5'});
}

TEST_F(KeyDecoderTiming, UnterminatedStringDoesNotSwallowTheKeyboard) {
  Feed("\x1b]0;a title", 1000);
  EXPECT_EQ(TimePassed(1000 + KeyDecoder::kSequenceTimeoutMs), std::vector<int>{});
  // The result is not checked here, but keys accumulate, so the next expectation would show any
  // letter that leaked. Had the string been given up at the shorter sequence timeout, this text
  // would come out as typed keys.
  Feed(" that goes on", 1000 + KeyDecoder::kStringTimeoutMs - 1);
  EXPECT_EQ(TimePassed(1000 + 2 * KeyDecoder::kStringTimeoutMs), std::vector<int>{});
  // The clock runs forward here only while kStringTimeoutMs is at most 2000, because the previous
  // call used 1000 plus twice that value.
  EXPECT_EQ(Feed("q", 5000), std::vector<int>{'q'});
}

TEST_F(KeyDecoderTiming, CutUtf8CharacterIsDroppedAtTheTimeout) {
  // These are the first two bytes of the light shade character, E2 96 91. The last byte comes
  // after the timeout, so it must count as a stray and vanish instead of completing the character
  // as 0xB0, while the q after it still gets through.
  Feed("\xe2\x96", 1000);
  TimePassed(1000 + KeyDecoder::kSequenceTimeoutMs);
  EXPECT_EQ(Feed("\x91q", 2000), std::vector<int>{'q'});
}

}  // namespace
}  // namespace vexlor

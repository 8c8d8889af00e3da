/*
 * Checks which key, if any, KeyFor gives for a sequence that has already been parsed; no raw bytes
 * and no clock are involved. Hand-built sequences go through KeyFor, and the result is flattened
 * to integers for comparison. A table covers the individual keys and the sequences that must be
 * ignored, and two loops cover the control bytes and the printable ASCII range.
 */
#include "frontends/terminal/key_table.h"

#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "tests/parsed_sequences.h"

namespace vexlor {
namespace {

using Kind = ParsedSequence::Kind;

// The defaults describe a 7-bit sequence without parameters or intermediates. The eight-bit flag
// comes last, so a row that sets only that flag passes two empty arguments before it.
ParsedSequence Make(Kind kind, char32_t character, std::string_view parameters = {},
                    std::string_view intermediates = {}, bool eightBit = false) {
  return testing::MakeSequence(kind, character, parameters, intermediates, eightBit);
}

constexpr int kBreak = -1;
// Having its own marker keeps "no key" apart from the empty list that BufferBytes returns for a
// kind it does not handle.
constexpr int kNoKey = -2;

// The key as the keyboard buffer hands it out: a byte, 0 and a scan code, a break, or none.
std::vector<int> BufferBytes(const std::optional<KeyEvent>& key) {
  if (!key) return {kNoKey};
  switch (key->kind) {
    case KeyEvent::Kind::kKey:
      return {key->code};
    case KeyEvent::Kind::kExtended:
      return {0, key->code};
    case KeyEvent::Kind::kBreak:
      return {kBreak};
  }
  // Reached only if the kind matches none of the cases. No test expects an empty list, so such an
  // event fails the comparison instead of passing for a missing key.
  return {};
}

struct Row {
  const char* name;
  ParsedSequence sequence;
  std::vector<int> expected;
};

// The kind, the final character, the parameters and the eight-bit flag all matter. With the final
// character ~ and the parameters "3;5", the 3 selects Delete and the modifier 5 changes nothing,
// giving {0, 83}. A final M is Enter after SS3 but no key after CSI. A CSI with final A is Up, {0,
// 72}, yet the same sequence with the eight-bit flag set must give no key.
TEST(KeyTable, EverySequenceMeansItsKey) {
  const std::vector<Row> rows = {
      // Text and controls.
      {"letter", Make(Kind::kText, 'q'), {'q'}},
      {"e acute", Make(Kind::kText, U'\u00e9'), {0x82}},
      {"light shade", Make(Kind::kText, U'\u2591'), {0xB0}},
      {"no-break space", Make(Kind::kText, U'\u00a0'), {0xFF}},
      {"euro sign has no byte", Make(Kind::kText, U'\u20ac'), {kNoKey}},
      {"smiley picture is no Ctrl-A", Make(Kind::kText, U'\u263a'), {kNoKey}},
      {"Enter as CR", Make(Kind::kControl, 0x0D), {13}},
      {"Enter as LF", Make(Kind::kControl, 0x0A), {13}},
      {"Backspace as DEL", Make(Kind::kControl, 0x7F), {8}},
      {"Backspace as BS", Make(Kind::kControl, 0x08), {8}},
      {"Esc", Make(Kind::kControl, 0x1B), {27}},
      {"Tab", Make(Kind::kControl, 0x09), {9}},
      {"Ctrl-A", Make(Kind::kControl, 0x01), {1}},
      {"Ctrl-C is Ctrl-Break", Make(Kind::kControl, 0x03), {kBreak}},
      {"NUL is no key", Make(Kind::kControl, 0x00), {kNoKey}},
      {"C1 control is no key", Make(Kind::kControl, 0x85, {}, {}, true), {kNoKey}},

      // Cursor and paging keys.
      {"Up", Make(Kind::kCsi, 'A'), {0, 72}},
      {"Down", Make(Kind::kCsi, 'B'), {0, 80}},
      {"Right", Make(Kind::kCsi, 'C'), {0, 77}},
      {"Left", Make(Kind::kCsi, 'D'), {0, 75}},
      {"Home", Make(Kind::kCsi, 'H'), {0, 71}},
      {"End", Make(Kind::kCsi, 'F'), {0, 79}},
      {"Ctrl-Up", Make(Kind::kCsi, 'A', "1;5"), {0, 72}},
      {"Up, application mode", Make(Kind::kSs3, 'A'), {0, 72}},
      {"End, application mode", Make(Kind::kSs3, 'F'), {0, 79}},
      {"Left, old modified SS3", Make(Kind::kSs3, 'D', "5"), {0, 75}},
      {"Home 1~", Make(Kind::kCsi, '~', "1"), {0, 71}},
      {"Insert 2~", Make(Kind::kCsi, '~', "2"), {0, 82}},
      {"Delete 3~", Make(Kind::kCsi, '~', "3"), {0, 83}},
      {"End 4~", Make(Kind::kCsi, '~', "4"), {0, 79}},
      {"Page Up 5~", Make(Kind::kCsi, '~', "5"), {0, 73}},
      {"Page Down 6~", Make(Kind::kCsi, '~', "6"), {0, 81}},
      {"Home 7~", Make(Kind::kCsi, '~', "7"), {0, 71}},
      {"End 8~", Make(Kind::kCsi, '~', "8"), {0, 79}},
      {"Ctrl-Delete", Make(Kind::kCsi, '~', "3;5"), {0, 83}},

      // Function keys.
      {"F1 SS3", Make(Kind::kSs3, 'P'), {0, 59}},
      {"F4 SS3", Make(Kind::kSs3, 'S'), {0, 62}},
      {"Shift-F1 CSI", Make(Kind::kCsi, 'P', "1;2"), {0, 59}},
      {"F1 11~", Make(Kind::kCsi, '~', "11"), {0, 59}},
      {"F5 15~", Make(Kind::kCsi, '~', "15"), {0, 63}},
      {"F6 17~", Make(Kind::kCsi, '~', "17"), {0, 64}},
      {"F10 21~", Make(Kind::kCsi, '~', "21"), {0, 68}},
      {"F11 23~ is no key here", Make(Kind::kCsi, '~', "23"), {kNoKey}},
      {"F1 Linux console", Make(Kind::kLinuxFunction, 'A'), {0, 59}},
      {"F5 Linux console", Make(Kind::kLinuxFunction, 'E'), {0, 63}},
      {"ESC [ [ F is no key", Make(Kind::kLinuxFunction, 'F'), {kNoKey}},

      // The keypad in application mode.
      {"keypad Enter", Make(Kind::kSs3, 'M'), {13}},
      {"keypad 0", Make(Kind::kSs3, 'p'), {'0'}},
      {"keypad 9", Make(Kind::kSs3, 'y'), {'9'}},
      {"keypad *", Make(Kind::kSs3, 'j'), {'*'}},
      {"keypad /", Make(Kind::kSs3, 'o'), {'/'}},
      {"keypad =", Make(Kind::kSs3, 'X'), {'='}},

      // Nothing else is a key.
      {"Alt-x", Make(Kind::kEscape, 'x'), {kNoKey}},
      {"Alt-Q", Make(Kind::kEscape, 'Q'), {kNoKey}},
      {"charset designation", Make(Kind::kEscape, 'B', {}, "("), {kNoKey}},
      {"Shift-Tab", Make(Kind::kCsi, 'Z'), {kNoKey}},
      {"focus in", Make(Kind::kCsi, 'I'), {kNoKey}},
      {"kitty key report", Make(Kind::kCsi, 'u', "97;5"), {kNoKey}},
      {"SGR mouse press", Make(Kind::kCsi, 'M', "<0;12;7"), {kNoKey}},
      {"SGR mouse release", Make(Kind::kCsi, 'm', "<0;12;7"), {kNoKey}},
      {"urxvt mouse report", Make(Kind::kCsi, 'M', "32;12;7"), {kNoKey}},
      {"old mouse report", Make(Kind::kMouse, 0), {kNoKey}},
      {"device attributes", Make(Kind::kCsi, 'c', "?64;1"), {kNoKey}},
      {"private mark before a cursor final", Make(Kind::kCsi, 'A', ">1"), {kNoKey}},
      {"intermediate before a cursor final", Make(Kind::kCsi, 'A', "1", " "), {kNoKey}},
      {"OSC string", Make(Kind::kString, ']'), {kNoKey}},
      {"DCS string", Make(Kind::kString, 'P'), {kNoKey}},
      {"8-bit CSI Up", Make(Kind::kCsi, 'A', {}, {}, true), {kNoKey}},
      {"8-bit CSI 5~", Make(Kind::kCsi, '~', "5", {}, true), {kNoKey}},
      {"8-bit SS3 F1", Make(Kind::kSs3, 'P', {}, {}, true), {kNoKey}},
      {"8-bit string", Make(Kind::kString, ']', {}, {}, true), {kNoKey}},
  };
  // EXPECT_EQ does not end the test on a mismatch, so one run reports every failing row by its
  // name.
  for (const Row& row : rows)
    EXPECT_EQ(BufferBytes(KeyFor(row.sequence)), row.expected) << row.name;
}

// Runs over 0x00 to 0x1F and checks 27 of the 32 values; Tab, for example, must give {9} and Esc
// {27}. DEL, 0x7F, lies outside this range and has its own row in the table.
TEST(KeyTable, EveryControlByteButTheNamedOnesIsItsOwnKey) {
  for (int control = 0; control < 0x20; ++control) {
    const std::optional<KeyEvent> key =
        KeyFor(Make(Kind::kControl, static_cast<char32_t>(control)));
    switch (control) {
      case 0x00:
      case 0x03:
      case 0x08:
      case 0x0A:
      case 0x0D:
        // Moves on to the next control byte. These five have rows in the table above: 0x00 is no
        // key, 0x03 is a break and 0x0A becomes 13, while 0x08 and 0x0D keep their own values.
        continue;
      default:
        EXPECT_EQ(BufferBytes(key), std::vector<int>{control}) << control;
    }
  }
}

TEST(KeyTable, EveryPrintableCharacterIsItsOwnKey) {
  // Covers the 95 characters from space to ~. The upper bound leaves out 0x7F, which the table
  // treats as a control that means Backspace.
  for (char32_t character = 0x20; character < 0x7F; ++character) {
    // The cast is required because an int list in braces does not accept a char32_t variable
    // without one. In the failure message it makes the character print as a number.
    EXPECT_EQ(BufferBytes(KeyFor(Make(Kind::kText, character))),
              std::vector<int>{static_cast<int>(character)})
        << static_cast<int>(character);
  }
}

}  // namespace
}  // namespace vexlor

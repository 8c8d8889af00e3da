#include "frontends/terminal/key_table.h"

#include <algorithm>
#include <string_view>

#include "machine/cp437.h"

namespace vexlor {
namespace {

using Kind = ParsedSequence::Kind;

constexpr KeyEvent Key(KeyCode code) { return KeyEvent{KeyEvent::Kind::kKey, code}; }
constexpr KeyEvent Extended(KeyCode scanCode) {
  return KeyEvent{KeyEvent::Kind::kExtended, scanCode};
}
constexpr KeyEvent kBreak{KeyEvent::Kind::kBreak, 0};
constexpr KeyEvent FunctionKey(int number) {
  return Extended(static_cast<KeyCode>(kScanF1 + number - 1));
}

// Control bytes that are not the key of their own byte.
struct ControlKey {
  char32_t control = 0;
  std::optional<KeyEvent> key;
};
constexpr ControlKey kControlKeys[] = {
    {0x00, std::nullopt},  // NUL: Ctrl-Space, and a 0 would read as an extended key's first half
    {0x03, kBreak},         {0x08, Key(kKeyBackspace)}, {0x0A, Key(kKeyEnter)},
    {0x0D, Key(kKeyEnter)}, {0x7F, Key(kKeyBackspace)},
};

// Keys told by the final byte of CSI or SS3, whatever the parameters (modifiers) before it.
struct FinalKey {
  char32_t final = 0;
  KeyEvent key;
};
constexpr FinalKey kCursorKeys[] = {
    {'A', Extended(kScanUp)},   {'B', Extended(kScanDown)}, {'C', Extended(kScanRight)},
    {'D', Extended(kScanLeft)}, {'H', Extended(kScanHome)}, {'F', Extended(kScanEnd)},
    {'P', FunctionKey(1)},      {'Q', FunctionKey(2)},      {'R', FunctionKey(3)},
    {'S', FunctionKey(4)},
};

// CSI number ~: the editing and function keys of VT220-like terminals.
struct NumberedKey {
  int number = 0;
  KeyEvent key;
};
constexpr NumberedKey kTildeKeys[] = {
    {1, Extended(kScanHome)}, {2, Extended(kScanInsert)}, {3, Extended(kScanDelete)},
    {4, Extended(kScanEnd)},  {5, Extended(kScanPageUp)}, {6, Extended(kScanPageDown)},
    {7, Extended(kScanHome)}, {8, Extended(kScanEnd)},    {11, FunctionKey(1)},
    {12, FunctionKey(2)},     {13, FunctionKey(3)},       {14, FunctionKey(4)},
    {15, FunctionKey(5)},     {17, FunctionKey(6)},       {18, FunctionKey(7)},
    {19, FunctionKey(8)},     {20, FunctionKey(9)},       {21, FunctionKey(10)},
};

// SS3 and a final byte: the keypad in application mode.
constexpr FinalKey kKeypadKeys[] = {
    {'M', Key(kKeyEnter)}, {'j', Key('*')}, {'k', Key('+')}, {'l', Key(',')}, {'m', Key('-')},
    {'n', Key('.')},       {'o', Key('/')}, {'X', Key('=')}, {'p', Key('0')}, {'q', Key('1')},
    {'r', Key('2')},       {'s', Key('3')}, {'t', Key('4')}, {'u', Key('5')}, {'v', Key('6')},
    {'w', Key('7')},       {'x', Key('8')}, {'y', Key('9')},
};

// ESC [ [ and a letter: the Linux console's F1 to F5.
constexpr FinalKey kLinuxFunctionKeys[] = {
    {'A', FunctionKey(1)}, {'B', FunctionKey(2)}, {'C', FunctionKey(3)},
    {'D', FunctionKey(4)}, {'E', FunctionKey(5)},
};

template <std::size_t Size>
std::optional<KeyEvent> Find(const FinalKey (&table)[Size], char32_t final) {
  const auto* found = std::find_if(std::begin(table), std::end(table),
                                   [final](const FinalKey& entry) { return entry.final == final; });
  if (found == std::end(table)) return std::nullopt;
  return found->key;
}

// The first number of a parameter string (sub-parameters after ':' ignored); 1 when empty. No
// key has a number above 99, so a longer one is held at a value that names no key.
int FirstParameter(std::string_view parameters) {
  constexpr int kNoKey = 10000;
  int value = 0;
  bool any = false;
  for (const char c : parameters) {
    if (c < '0' || c > '9') break;
    value = std::min(value * 10 + (c - '0'), kNoKey);
    any = true;
  }
  return any ? value : 1;
}

// Parameters with a private mark are reports and private keys, never ours.
bool IsPrivate(std::string_view parameters) {
  return parameters.find_first_of("<=>?") != std::string_view::npos;
}

std::optional<KeyEvent> TextKey(char32_t character) {
  if (character < 0x80) return Key(static_cast<KeyCode>(character));
  // Only the characters of the upper half are text; the pictures that the screen shows for
  // control bytes are not typed as those controls.
  const std::optional<std::uint8_t> byte = Cp437ByteFor(character);
  if (byte && *byte >= 0x80) return Key(*byte);
  return std::nullopt;
}

std::optional<KeyEvent> ControlKeyFor(char32_t control) {
  if (control >= 0x80) return std::nullopt;
  const auto* found =
      std::find_if(std::begin(kControlKeys), std::end(kControlKeys),
                   [control](const ControlKey& entry) { return entry.control == control; });
  if (found != std::end(kControlKeys)) return found->key;
  return Key(static_cast<KeyCode>(control));
}

std::optional<KeyEvent> CsiKey(const ParsedSequence& sequence) {
  if (sequence.character == '~') {
    const int number = FirstParameter(sequence.Parameters());
    const auto* found =
        std::find_if(std::begin(kTildeKeys), std::end(kTildeKeys),
                     [number](const NumberedKey& entry) { return entry.number == number; });
    if (found == std::end(kTildeKeys)) return std::nullopt;
    return found->key;
  }
  return Find(kCursorKeys, sequence.character);
}

}  // namespace

std::optional<KeyEvent> KeyFor(const ParsedSequence& sequence) {
  switch (sequence.kind) {
    case Kind::kText:
      return TextKey(sequence.character);
    case Kind::kControl:
      return ControlKeyFor(sequence.character);
    case Kind::kEscape:
    case Kind::kString:
    case Kind::kMouse:
      return std::nullopt;
    default:
      break;
  }
  // Keys come in 7-bit sequences without intermediates or private marks.
  if (sequence.eightBit || sequence.intermediateCount > 0 || IsPrivate(sequence.Parameters()))
    return std::nullopt;
  switch (sequence.kind) {
    case Kind::kCsi:
      return CsiKey(sequence);
    case Kind::kSs3:
      if (const std::optional<KeyEvent> key = Find(kCursorKeys, sequence.character)) return key;
      return Find(kKeypadKeys, sequence.character);
    case Kind::kLinuxFunction:
      return Find(kLinuxFunctionKeys, sequence.character);
    default:
      return std::nullopt;
  }
}

}  // namespace vexlor

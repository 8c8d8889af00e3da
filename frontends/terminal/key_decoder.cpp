#include "frontends/terminal/key_decoder.h"

#include <algorithm>

#include "machine/cp437.h"

namespace vexlor {
namespace {

constexpr std::uint8_t kNul = 0x00;
constexpr std::uint8_t kCtrlC = 0x03;
constexpr std::uint8_t kBel = 0x07;
constexpr std::uint8_t kBs = 0x08;
constexpr std::uint8_t kLf = 0x0A;
constexpr std::uint8_t kCr = 0x0D;
constexpr std::uint8_t kCan = 0x18;
constexpr std::uint8_t kSub = 0x1A;
constexpr std::uint8_t kEsc = 0x1B;
constexpr std::uint8_t kDel = 0x7F;
// Longer parameter strings come from no key; such a sequence is dropped at its end.
constexpr std::size_t kLongestParameters = 16;

bool IsParameterByte(std::uint8_t byte) { return byte >= 0x30 && byte <= 0x3F; }
bool IsIntermediateByte(std::uint8_t byte) { return byte >= 0x20 && byte <= 0x2F; }
bool IsFinalByte(std::uint8_t byte) { return byte >= 0x40 && byte <= 0x7E; }

KeyEvent Key(KeyCode code) { return KeyEvent{KeyEvent::Kind::kKey, code}; }
KeyEvent Extended(KeyCode scanCode) { return KeyEvent{KeyEvent::Kind::kExtended, scanCode}; }

// The key of a cursor key's final byte, the same after CSI and SS3.
std::optional<KeyCode> CursorKeyScan(char final) {
  switch (final) {
    case 'A':
      return kScanUp;
    case 'B':
      return kScanDown;
    case 'C':
      return kScanRight;
    case 'D':
      return kScanLeft;
    case 'H':
      return kScanHome;
    case 'F':
      return kScanEnd;
    case 'P':
      return kScanF1;
    case 'Q':
      return static_cast<KeyCode>(kScanF1 + 1);
    case 'R':
      return static_cast<KeyCode>(kScanF1 + 2);
    case 'S':
      return static_cast<KeyCode>(kScanF1 + 3);
    default:
      return std::nullopt;
  }
}

// The key of CSI number ~.
std::optional<KeyCode> TildeKeyScan(int number) {
  switch (number) {
    case 1:
    case 7:
      return kScanHome;
    case 2:
      return kScanInsert;
    case 3:
      return kScanDelete;
    case 4:
    case 8:
      return kScanEnd;
    case 5:
      return kScanPageUp;
    case 6:
      return kScanPageDown;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return static_cast<KeyCode>(kScanF1 + number - 11);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return static_cast<KeyCode>(kScanF1 + 5 + number - 17);
    default:
      return std::nullopt;
  }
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

bool IsPrivateParameterString(std::string_view parameters) {
  return parameters.find_first_of("<=>?") != std::string_view::npos;
}

}  // namespace

void KeyDecoder::Feed(std::string_view bytes, std::uint64_t nowMs, std::vector<KeyEvent>& keys) {
  for (const char c : bytes) {
    TimePassed(nowMs, keys);
    lastByteMs_ = nowMs;
    Consume(static_cast<std::uint8_t>(c), keys);
  }
}

std::optional<std::uint64_t> KeyDecoder::DeadlineMs() const {
  switch (state_) {
    case State::kGround:
      return std::nullopt;
    case State::kString:
    case State::kStringEscape:
      return lastByteMs_ + kStringTimeoutMs;
    default:
      return lastByteMs_ + kSequenceTimeoutMs;
  }
}

void KeyDecoder::TimePassed(std::uint64_t nowMs, std::vector<KeyEvent>& keys) {
  const std::optional<std::uint64_t> deadline = DeadlineMs();
  if (!deadline || nowMs < *deadline) return;
  if (state_ == State::kEscape) keys.push_back(Key(kKeyEscape));
  state_ = State::kGround;
  dropNextCharacter_ = false;
}

void KeyDecoder::StartSequence(State state) {
  state_ = state;
  parameters_.clear();
  sequenceHasIntermediates_ = false;
  sequenceTooLong_ = false;
}

void KeyDecoder::Consume(std::uint8_t byte, std::vector<KeyEvent>& keys) {
  // Inside a sequence, ESC starts a new one and CAN or SUB cancel it; another control byte or a
  // byte of text means the sequence was cut short, and the byte counts on its own.
  const auto interrupted = [&]() {
    state_ = State::kGround;
    if (byte == kCan || byte == kSub) return;
    Ground(byte, keys);
  };

  switch (state_) {
    case State::kGround:
      Ground(byte, keys);
      return;

    case State::kUtf8:
      Utf8(byte, keys);
      return;

    case State::kEscape:
      switch (byte) {
        case '[':
          StartSequence(State::kCsi);
          return;
        case 'O':
          StartSequence(State::kSs3);
          return;
        case ']':
        case 'P':
        case '_':
        case '^':
        case 'X':
          state_ = State::kString;
          return;
        case kEsc:
          // The first ESC was the Esc key, pressed twice in quick succession.
          keys.push_back(Key(kKeyEscape));
          return;
        default:
          break;
      }
      if (byte < 0x20) {
        // The ESC was the Esc key, followed at once by a control key such as Enter or Ctrl-C.
        keys.push_back(Key(kKeyEscape));
        state_ = State::kGround;
        Ground(byte, keys);
      } else if (IsIntermediateByte(byte)) {
        state_ = State::kEscapeIntermediate;
      } else if (byte >= 0x80) {
        dropNextCharacter_ = true;
        state_ = State::kGround;
        Ground(byte, keys);
      } else {
        // ESC with a character: an Alt chord, which no key of ours is.
        state_ = State::kGround;
      }
      return;

    case State::kEscapeIntermediate:
      if (IsIntermediateByte(byte)) return;
      if (byte >= 0x30 && byte <= 0x7E) {
        state_ = State::kGround;
        return;
      }
      interrupted();
      return;

    case State::kCsi:
      if (byte == '[' && parameters_.empty() && !sequenceHasIntermediates_) {
        state_ = State::kLinuxFunction;
        return;
      }
      [[fallthrough]];
    case State::kSs3:
      if (IsParameterByte(byte) && !sequenceHasIntermediates_) {
        if (parameters_.size() < kLongestParameters) {
          parameters_ += static_cast<char>(byte);
        } else {
          sequenceTooLong_ = true;
        }
        return;
      }
      if (IsIntermediateByte(byte)) {
        sequenceHasIntermediates_ = true;
        return;
      }
      if (IsFinalByte(byte)) {
        const State sequence = state_;
        state_ = State::kGround;
        if (sequenceHasIntermediates_ || sequenceTooLong_) return;
        if (sequence == State::kCsi) {
          DispatchCsi(static_cast<char>(byte), keys);
        } else {
          DispatchSs3(static_cast<char>(byte), keys);
        }
        return;
      }
      if (byte == kEsc) {
        state_ = State::kEscape;
        return;
      }
      interrupted();
      return;

    case State::kLinuxFunction:
      if (byte >= 'A' && byte <= 'E') {
        keys.push_back(Extended(static_cast<KeyCode>(kScanF1 + byte - 'A')));
        state_ = State::kGround;
      } else if (IsFinalByte(byte)) {
        state_ = State::kGround;
      } else if (byte == kEsc) {
        state_ = State::kEscape;
      } else {
        interrupted();
      }
      return;

    case State::kString:
      if (byte == kBel || byte == kCan || byte == kSub) {
        state_ = State::kGround;
      } else if (byte == kEsc) {
        state_ = State::kStringEscape;
      } else if (byte == kCtrlC) {
        // A string is never typed: a Ctrl-C means the person pressed it and it must work.
        interrupted();
      }
      return;

    case State::kStringEscape:
      // ESC \ is the string terminator; any other ESC ends the string and begins a sequence.
      state_ = State::kEscape;
      if (byte == '\\') {
        state_ = State::kGround;
        return;
      }
      Consume(byte, keys);
      return;
  }
}

void KeyDecoder::Ground(std::uint8_t byte, std::vector<KeyEvent>& keys) {
  switch (byte) {
    case kNul:
      return;
    case kCtrlC:
      keys.push_back(KeyEvent{KeyEvent::Kind::kBreak, 0});
      return;
    case kCr:
    case kLf:
      keys.push_back(Key(kKeyEnter));
      return;
    case kBs:
    case kDel:
      keys.push_back(Key(kKeyBackspace));
      return;
    case kEsc:
      state_ = State::kEscape;
      return;
    default:
      break;
  }
  if (byte < 0x80) {
    keys.push_back(Key(byte));
    return;
  }
  // A UTF-8 lead byte; C0, C1 and F5 to FF never lead, and a stray continuation byte is dropped.
  if (byte >= 0xC2 && byte <= 0xDF) {
    utf8Length_ = 2;
    codePoint_ = byte & 0x1F;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    utf8Length_ = 3;
    codePoint_ = byte & 0x0F;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    utf8Length_ = 4;
    codePoint_ = byte & 0x07;
  } else {
    dropNextCharacter_ = false;
    return;
  }
  continuationBytesLeft_ = utf8Length_ - 1;
  state_ = State::kUtf8;
}

void KeyDecoder::Utf8(std::uint8_t byte, std::vector<KeyEvent>& keys) {
  if ((byte & 0xC0) != 0x80) {
    dropNextCharacter_ = false;
    state_ = State::kGround;
    Consume(byte, keys);
    return;
  }
  codePoint_ = (codePoint_ << 6) | (byte & 0x3F);
  if (--continuationBytesLeft_ > 0) return;
  state_ = State::kGround;

  constexpr char32_t kShortestOfLength[] = {0, 0, 0x80, 0x800, 0x10000};
  const bool valid = codePoint_ >= kShortestOfLength[utf8Length_] && codePoint_ <= 0x10FFFF &&
                     !(codePoint_ >= 0xD800 && codePoint_ <= 0xDFFF);
  const bool dropped = dropNextCharacter_;
  dropNextCharacter_ = false;
  if (!valid || dropped) return;
  // Only the characters of the upper half are text; the pictures that the screen shows for
  // control bytes are not typed as those controls.
  const std::optional<std::uint8_t> character = Cp437ByteFor(codePoint_);
  if (character && *character >= 0x80) keys.push_back(Key(*character));
}

void KeyDecoder::DispatchCsi(char final, std::vector<KeyEvent>& keys) {
  if (IsPrivateParameterString(parameters_)) return;
  if (final == '~') {
    if (const std::optional<KeyCode> scan = TildeKeyScan(FirstParameter(parameters_)))
      keys.push_back(Extended(*scan));
    return;
  }
  if (const std::optional<KeyCode> scan = CursorKeyScan(final)) keys.push_back(Extended(*scan));
}

void KeyDecoder::DispatchSs3(char final, std::vector<KeyEvent>& keys) {
  if (IsPrivateParameterString(parameters_)) return;
  if (const std::optional<KeyCode> scan = CursorKeyScan(final)) {
    keys.push_back(Extended(*scan));
    return;
  }
  // The keypad in application mode.
  switch (final) {
    case 'M':
      keys.push_back(Key(kKeyEnter));
      return;
    case 'j':
      keys.push_back(Key('*'));
      return;
    case 'k':
      keys.push_back(Key('+'));
      return;
    case 'l':
      keys.push_back(Key(','));
      return;
    case 'm':
      keys.push_back(Key('-'));
      return;
    case 'n':
      keys.push_back(Key('.'));
      return;
    case 'o':
      keys.push_back(Key('/'));
      return;
    case 'X':
      keys.push_back(Key('='));
      return;
    default:
      break;
  }
  if (final >= 'p' && final <= 'y') keys.push_back(Key(static_cast<KeyCode>('0' + final - 'p')));
}

}  // namespace vexlor

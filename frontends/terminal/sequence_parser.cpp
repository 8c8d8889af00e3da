/*
 * Runs a state machine, one byte at a time, that turns terminal input into sequences appended to
 * the caller's vector. Feed first lets an overdue sequence expire, then Consume hands the byte to
 * the handler for state_. Longer forms collect in sequence_ and finish through EmitSequence, while
 * characters and lone controls are built by Simple. A byte that cuts a sequence short is, CAN and
 * SUB aside, handled afresh, so one byte can end one thing and begin another. Unfinished input
 * stays in the members between calls, so a parser serves one stream, fed in order of time.
 */
#include "frontends/terminal/sequence_parser.h"

#include <utility>

namespace vexlor {
namespace {

using Kind = ParsedSequence::Kind;

constexpr std::uint8_t kCtrlC = 0x03;
constexpr std::uint8_t kBel = 0x07;
constexpr std::uint8_t kCan = 0x18;
constexpr std::uint8_t kSub = 0x1A;
constexpr std::uint8_t kEsc = 0x1B;
constexpr std::uint8_t kDel = 0x7F;
// The C1 controls that start something; the others stand alone.
constexpr char32_t kC1Dcs = 0x90;
constexpr char32_t kC1Sos = 0x98;
constexpr char32_t kC1Csi = 0x9B;
constexpr char32_t kC1St = 0x9C;
constexpr char32_t kC1Osc = 0x9D;
constexpr char32_t kC1Pm = 0x9E;
constexpr char32_t kC1Apc = 0x9F;
constexpr char32_t kC1Ss3 = 0x8F;
// A mouse report in the old encoding: a button and two coordinates.
constexpr int kMousePayloadCharacters = 3;

// This range and the next two split 0x20 to 0x7E without gap or overlap, so in a control sequence
// only control bytes, DEL and bytes from 0x80 up can interrupt.
bool IsParameterByte(std::uint8_t byte) { return byte >= 0x30 && byte <= 0x3F; }
bool IsIntermediateByte(std::uint8_t byte) { return byte >= 0x20 && byte <= 0x2F; }
bool IsFinalByte(std::uint8_t byte) { return byte >= 0x40 && byte <= 0x7E; }
bool IsContinuationByte(std::uint8_t byte) { return (byte & 0xC0) == 0x80; }
bool IsTwoByteLead(std::uint8_t byte) { return byte >= 0xC2 && byte <= 0xDF; }

ParsedSequence Simple(Kind kind, char32_t character) {
  ParsedSequence sequence;
  sequence.kind = kind;
  sequence.character = character;
  // Only a lone C1 control is marked here; text from 0x80 up is not, and longer sequences get
  // their mark from StartSequence.
  sequence.eightBit = kind == Kind::kControl && character >= 0x80;
  return sequence;
}

}  // namespace

void SequenceParser::Feed(std::string_view bytes, std::uint64_t nowMs,
                          std::vector<ParsedSequence>& out) {
  for (const char c : bytes) {
    // Expiry comes before the byte is used: an ESC at 100 ms followed by '[' at 150 ms is the Esc
    // key and then a typed '[', not the start of CSI.
    TimePassed(nowMs, out);
    lastByteMs_ = nowMs;
    Consume(static_cast<std::uint8_t>(c), out);
  }
}

// Each byte moves the deadline on, so the limit applies to the gap between bytes and not to the
// length of the whole sequence.
std::optional<std::uint64_t> SequenceParser::DeadlineMs() const {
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

void SequenceParser::TimePassed(std::uint64_t nowMs, std::vector<ParsedSequence>& out) {
  const std::optional<std::uint64_t> deadline = DeadlineMs();
  if (!deadline || nowMs < *deadline) return;
  if (state_ == State::kEscape) out.push_back(Simple(Kind::kControl, kEsc));
  // With no characters left, the last one was a byte that might lead a UTF-8 pair; the silence
  // shows that it stood alone, so the report is whole.
  if (state_ == State::kMouse && mouseCharactersLeft_ == 0) EmitSequence(Kind::kMouse, 0, out);
  state_ = State::kGround;
  characterAfterEscape_ = false;
}

// Clearing sequence_ and the drop flag here is what lets other code abandon a sequence by merely
// changing state_: nothing collected earlier reaches the next one.
void SequenceParser::StartSequence(State state, bool eightBit) {
  state_ = state;
  sequence_ = ParsedSequence{};
  sequence_.eightBit = eightBit;
  dropSequence_ = false;
}

void SequenceParser::StartString(char32_t introducer, bool eightBit) {
  StartSequence(State::kString, eightBit);
  // The introducer is kept here until the terminator arrives, when it is passed back to
  // EmitSequence as the string's character.
  sequence_.character = introducer;
  stringContinuationsLeft_ = 0;
  stringLeadWasC2_ = false;
}

void SequenceParser::EmitSequence(Kind kind, char32_t character, std::vector<ParsedSequence>& out) {
  // The state returns to ground even for a dropped sequence, otherwise the bytes after it would
  // still be taken as part of it.
  state_ = State::kGround;
  if (dropSequence_) return;
  sequence_.kind = kind;
  sequence_.character = character;
  out.push_back(sequence_);
}

void SequenceParser::AddIntermediate(std::uint8_t byte) {
  if (sequence_.intermediateCount < ParsedSequence::kMostIntermediateBytes) {
    sequence_.intermediateBytes[sequence_.intermediateCount++] = static_cast<char>(byte);
  } else {
    // A fifth intermediate byte does not end the sequence: it is read on to its final byte and
    // then dropped, so that its tail does not appear as typed text.
    dropSequence_ = true;
  }
}

void SequenceParser::Interrupted(std::uint8_t byte, std::vector<ParsedSequence>& out) {
  state_ = State::kGround;
  if (byte == kCan || byte == kSub) return;
  Ground(byte, out);
}

void SequenceParser::Consume(std::uint8_t byte, std::vector<ParsedSequence>& out) {
  switch (state_) {
    case State::kGround:
      Ground(byte, out);
      return;
    case State::kUtf8:
      Utf8(byte, out);
      return;
    case State::kEscape:
      Escape(byte, out);
      return;
    case State::kEscapeIntermediate:
      if (IsIntermediateByte(byte)) {
        AddIntermediate(byte);
      } else if (byte >= 0x30 && byte <= 0x7E) {
        EmitSequence(Kind::kEscape, byte, out);
      } else {
        Interrupted(byte, out);
      }
      return;
    case State::kCsi:
    case State::kSs3:
      ControlSequence(byte, out);
      return;
    case State::kLinuxFunction:
      if (IsFinalByte(byte)) {
        EmitSequence(Kind::kLinuxFunction, byte, out);
      } else if (byte == kEsc) {
        state_ = State::kEscape;
      } else {
        Interrupted(byte, out);
      }
      return;
    case State::kMouse:
      Mouse(byte, out);
      return;
    case State::kString:
      String(byte, out);
      return;
    case State::kStringEscape:
      // ESC \ is the string terminator; any other ESC ends the string and begins a sequence.
      if (byte == '\\') {
        EmitSequence(Kind::kString, sequence_.character, out);
        return;
      }
      // The ESC is already used up, so this byte is the one after it. The unfinished string is not
      // reported.
      state_ = State::kEscape;
      Escape(byte, out);
      return;
  }
}

// Expects state_ to be kGround already, because text and lone controls leave it as it is; only
// ESC, a C1 introducer or a UTF-8 lead byte changes it.
void SequenceParser::Ground(std::uint8_t byte, std::vector<ParsedSequence>& out) {
  if (byte == kEsc) {
    state_ = State::kEscape;
    return;
  }
  if (byte < 0x20 || byte == kDel) {
    characterAfterEscape_ = false;
    out.push_back(Simple(Kind::kControl, byte));
    return;
  }
  if (byte < 0x80) {
    Character(byte, out);
    return;
  }
  if (byte <= 0x9F) {
    C1Control(byte, out);
    return;
  }
  // A UTF-8 lead byte; C0, C1 and F5 to FF never lead, and a stray continuation byte is dropped.
  if (IsTwoByteLead(byte)) {
    utf8Length_ = 2;
    // The lead byte gives the top bits of the code point, and Utf8 shifts in six more for each
    // continuation byte.
    codePoint_ = byte & 0x1F;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    utf8Length_ = 3;
    codePoint_ = byte & 0x0F;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    utf8Length_ = 4;
    codePoint_ = byte & 0x07;
  } else {
    // After ESC and a stray byte the mark must go, or the next character typed would be reported
    // as an escape sequence.
    characterAfterEscape_ = false;
    return;
  }
  continuationBytesLeft_ = utf8Length_ - 1;
  state_ = State::kUtf8;
}

void SequenceParser::Escape(std::uint8_t byte, std::vector<ParsedSequence>& out) {
  switch (byte) {
    case '[':
      StartSequence(State::kCsi, false);
      return;
    case 'O':
      StartSequence(State::kSs3, false);
      return;
    case ']':
    case 'P':
    case '_':
    case '^':
    case 'X':
      StartString(byte, false);
      return;
    case kEsc:
      // The first ESC was the Esc key, pressed twice in quick succession.
      out.push_back(Simple(Kind::kControl, kEsc));
      // The state stays kEscape because the second ESC may itself start something: ESC ESC [ A
      // gives the control ESC and then CSI A.
      return;
    default:
      break;
  }
  if (byte < 0x20) {
    // The ESC was the Esc key, followed at once by a control key such as Enter or Ctrl-C.
    out.push_back(Simple(Kind::kControl, kEsc));
    state_ = State::kGround;
    Ground(byte, out);
  } else if (IsIntermediateByte(byte)) {
    StartSequence(State::kEscapeIntermediate, false);
    AddIntermediate(byte);
  } else {
    // ESC and a character, ASCII here or a UTF-8 character still to come.
    state_ = State::kGround;
    // The mark outlasts this call when the byte leads a UTF-8 character, so that Character still
    // reports kEscape once the last byte is in. DEL takes the ASCII path, so ESC DEL is an escape
    // sequence and not a control.
    characterAfterEscape_ = true;
    if (byte < 0x80) {
      Character(byte, out);
    } else {
      Ground(byte, out);
    }
  }
}

void SequenceParser::ControlSequence(std::uint8_t byte, std::vector<ParsedSequence>& out) {
  const bool csi = state_ == State::kCsi;
  const bool bare = sequence_.parameterCount == 0 && sequence_.intermediateCount == 0;
  if (IsParameterByte(byte)) {
    if (sequence_.intermediateCount > 0 ||
        sequence_.parameterCount == ParsedSequence::kMostParameterBytes) {
      // The sequence is only marked, and its bytes are still consumed up to the final one, so an
      // overlong sequence does not spill into the text.
      dropSequence_ = true;
    } else {
      sequence_.parameterBytes[sequence_.parameterCount++] = static_cast<char>(byte);
    }
    return;
  }
  if (IsIntermediateByte(byte)) {
    AddIntermediate(byte);
    return;
  }
  if (IsFinalByte(byte)) {
    // Both special forms need a bare CSI: ESC [ 3 M is an ordinary control sequence, and ESC O M
    // is an SS3 one, which the key table reads as the keypad's Enter.
    if (csi && bare && !dropSequence_ && byte == '[') {
      state_ = State::kLinuxFunction;
    } else if (csi && bare && !dropSequence_ && byte == 'M') {
      state_ = State::kMouse;
      mouseCharactersLeft_ = kMousePayloadCharacters;
      mouseContinuationDue_ = false;
    } else {
      EmitSequence(csi ? Kind::kCsi : Kind::kSs3, byte, out);
    }
    return;
  }
  if (byte == kEsc) {
    state_ = State::kEscape;
    return;
  }
  Interrupted(byte, out);
}

// A payload character is counted at its first byte. One from 0xC2 to 0xDF may be a whole raw byte
// or the lead of a UTF-8 pair, which only the next byte can tell. After 0x20 0x21 0xC3 no
// character is left but the report waits: 0xA9 completes it, while 'a' ends it and is then parsed
// as text.
void SequenceParser::Mouse(std::uint8_t byte, std::vector<ParsedSequence>& out) {
  if (mouseContinuationDue_) {
    mouseContinuationDue_ = false;
    if (IsContinuationByte(byte)) {
      // The second byte of a coordinate in UTF-8.
      if (mouseCharactersLeft_ == 0) EmitSequence(Kind::kMouse, 0, out);
      return;
    }
    if (mouseCharactersLeft_ == 0) {
      // The report ended with a byte that only looked like the start of a UTF-8 character.
      EmitSequence(Kind::kMouse, 0, out);
      Consume(byte, out);
      return;
    }
  }
  // Payload characters are 32 and up; a control byte is a person's key.
  if (byte < 0x20) {
    Interrupted(byte, out);
    return;
  }
  --mouseCharactersLeft_;
  mouseContinuationDue_ = IsTwoByteLead(byte);
  if (mouseCharactersLeft_ == 0 && !mouseContinuationDue_) EmitSequence(Kind::kMouse, 0, out);
}

void SequenceParser::String(std::uint8_t byte, std::vector<ParsedSequence>& out) {
  // The string's own text may be UTF-8, whose continuation bytes are no C1 controls; C2 9C is
  // ST written in UTF-8.
  if (stringContinuationsLeft_ > 0 && IsContinuationByte(byte)) {
    --stringContinuationsLeft_;
    if (stringLeadWasC2_ && byte == kC1St) EmitSequence(Kind::kString, sequence_.character, out);
    return;
  }
  // Any other byte breaks off a pending character and is judged on its own, so a damaged character
  // cannot hide the terminator.
  stringContinuationsLeft_ = 0;
  stringLeadWasC2_ = false;
  switch (byte) {
    case kBel:
    case kC1St:
      EmitSequence(Kind::kString, sequence_.character, out);
      return;
    case kCan:
    case kSub:
      state_ = State::kGround;
      return;
    case kEsc:
      state_ = State::kStringEscape;
      return;
    case kCtrlC:
      // A string is never typed: a Ctrl-C means the person pressed it and it must work.
      Interrupted(byte, out);
      return;
    default:
      // Everything else, other control bytes included, is string content and is discarded; only
      // the UTF-8 bookkeeping below looks at it.
      break;
  }
  if (IsTwoByteLead(byte)) {
    stringContinuationsLeft_ = 1;
    stringLeadWasC2_ = byte == 0xC2;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    stringContinuationsLeft_ = 2;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    stringContinuationsLeft_ = 3;
  }
}

void SequenceParser::Utf8(std::uint8_t byte, std::vector<ParsedSequence>& out) {
  // The broken character is dropped but the byte that broke it is kept, and is parsed again from
  // ground.
  if (!IsContinuationByte(byte)) {
    characterAfterEscape_ = false;
    state_ = State::kGround;
    Consume(byte, out);
    return;
  }
  // For E2 82 AC the value goes from 0x02 to 0x82 to 0x20AC.
  codePoint_ = (codePoint_ << 6) | (byte & 0x3F);
  if (--continuationBytesLeft_ > 0) return;
  // Ground is set before Character is called, since a decoded C1 control may start a sequence
  // there and set a state that must stand.
  state_ = State::kGround;

  constexpr char32_t kShortestOfLength[] = {0, 0, 0x80, 0x800, 0x10000};
  // The table is indexed by length and rejects overlong forms: E0 80 AF decodes to 0x2F, below the
  // 0x800 that three bytes need. Values above 0x10FFFF and surrogates, such as ED A0 80 for
  // 0xD800, are dropped too.
  const bool valid = codePoint_ >= kShortestOfLength[utf8Length_] && codePoint_ <= 0x10FFFF &&
                     !(codePoint_ >= 0xD800 && codePoint_ <= 0xDFFF);
  if (!valid) {
    characterAfterEscape_ = false;
    return;
  }
  Character(codePoint_, out);
}

void SequenceParser::Character(char32_t character, std::vector<ParsedSequence>& out) {
  // C2 9B decodes to 0x9B and so starts a control sequence just as the raw byte 9B does.
  if (character >= 0x80 && character <= 0x9F) {
    C1Control(character, out);
    return;
  }
  // Reading and clearing the mark in one step keeps an ESC to the single character after it.
  const bool afterEscape = std::exchange(characterAfterEscape_, false);
  out.push_back(Simple(afterEscape ? Kind::kEscape : Kind::kText, character));
}

void SequenceParser::C1Control(char32_t control, std::vector<ParsedSequence>& out) {
  // An ESC before a C1 control adds nothing to it.
  characterAfterEscape_ = false;
  // Each string introducer is passed on as its 7-bit letter, which is the control less 0x40: 0x9D
  // becomes ']' (0x5D). The true argument keeps the two forms apart, and KeyFor refuses sequences
  // marked this way.
  switch (control) {
    case kC1Csi:
      StartSequence(State::kCsi, true);
      return;
    case kC1Ss3:
      StartSequence(State::kSs3, true);
      return;
    case kC1Dcs:
      StartString('P', true);
      return;
    case kC1Sos:
      StartString('X', true);
      return;
    case kC1Osc:
      StartString(']', true);
      return;
    case kC1Pm:
      StartString('^', true);
      return;
    case kC1Apc:
      StartString('_', true);
      return;
    default:
      // An ST outside a string also ends up here, as a plain control.
      out.push_back(Simple(Kind::kControl, control));
      return;
  }
}

}  // namespace vexlor

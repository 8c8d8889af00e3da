#pragma once
// Splits the bytes a terminal sends into the sequences they form, and knows nothing of keys
// (key_table.h gives their meaning).
//
// Forms: text (printable ASCII and UTF-8 characters); control bytes (C0, DEL, and the C1
// controls that start nothing); escape sequences (ESC, intermediate bytes, a final character,
// which is any character: ESC before a character is also how Alt chords arrive); control
// sequences (CSI, parameter bytes, intermediate bytes, a final byte); SS3 sequences (ESC O,
// parameter bytes, a final byte); the Linux console's function keys (ESC [ [ and a final
// byte); terminal strings (OSC, DCS, APC, PM, SOS, up to BEL or ST); and mouse reports in the
// old encoding (ESC [ M and three payload characters). CSI, SS3 and the string introducers in
// their 8-bit C1 forms, raw or as UTF-8, start the same sequences and are marked eightBit.
//
// Inside a sequence, ESC starts a new one, CAN and SUB cancel it, and any other control byte or
// a byte of text cuts it short and then counts on its own. A sequence that no terminal sends
// for a key (more parameter bytes than kMostParameterBytes, a parameter byte after an
// intermediate) is dropped whole, as is one cut short. A lone ESC is the control ESC once
// nothing followed it within kSequenceTimeoutMs.
//
// The parser keeps no clock: each byte comes with the time it arrived, and TimePassed tells it
// that time went on without more bytes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace vexlor {

struct ParsedSequence {
  enum class Kind : std::uint8_t {
    kText,           // character: the character
    kControl,        // character: the control's code (0x00-0x1F, 0x7F, 0x80-0x9F)
    kEscape,         // intermediates, character: the final character
    kCsi,            // parameters, intermediates, character: the final byte
    kSs3,            // parameters, character: the final byte
    kLinuxFunction,  // character: the final byte after ESC [ [
    kString,         // character: the introducer as its 7-bit final (']', 'P', '_', '^', 'X')
    kMouse,          // an old-encoding mouse report, its payload dropped
  };
  static constexpr std::size_t kMostParameterBytes = 16;
  static constexpr std::size_t kMostIntermediateBytes = 4;

  Kind kind = Kind::kText;
  char32_t character = 0;
  bool eightBit = false;  // introduced by a C1 control rather than by ESC
  std::array<char, kMostParameterBytes> parameterBytes{};
  std::uint8_t parameterCount = 0;
  std::array<char, kMostIntermediateBytes> intermediateBytes{};
  std::uint8_t intermediateCount = 0;

  [[nodiscard]] std::string_view Parameters() const {
    return {parameterBytes.data(), parameterCount};
  }
  [[nodiscard]] std::string_view Intermediates() const {
    return {intermediateBytes.data(), intermediateCount};
  }
  friend bool operator==(const ParsedSequence&, const ParsedSequence&) = default;
};

class SequenceParser {
 public:
  // How long an unfinished sequence may wait for its next byte.
  static constexpr std::uint64_t kSequenceTimeoutMs = 50;
  // The same for a terminal string, whose bytes may come in several pieces.
  static constexpr std::uint64_t kStringTimeoutMs = 500;

  // Parses bytes that arrived at nowMs, appending the sequences they complete.
  void Feed(std::string_view bytes, std::uint64_t nowMs, std::vector<ParsedSequence>& out);
  // Time has reached nowMs with no further byte: a lone ESC becomes the control ESC, a mouse
  // report that lacks only the second byte of a UTF-8 coordinate is complete, and any other
  // unfinished sequence is dropped.
  void TimePassed(std::uint64_t nowMs, std::vector<ParsedSequence>& out);
  // When TimePassed next has something to do; empty while nothing waits.
  [[nodiscard]] std::optional<std::uint64_t> DeadlineMs() const;

 private:
  enum class State : std::uint8_t {
    kGround,
    kEscape,              // after ESC
    kEscapeIntermediate,  // ESC and intermediate bytes, waiting for the final character
    kCsi,                 // after CSI
    kLinuxFunction,       // after ESC [ [
    kSs3,                 // after SS3
    kMouse,               // inside the payload of a mouse report
    kString,              // inside a terminal string
    kStringEscape,        // an ESC inside a string: ST when a backslash follows
    kUtf8,                // inside a UTF-8 character
  };

  void Consume(std::uint8_t byte, std::vector<ParsedSequence>& out);
  void Ground(std::uint8_t byte, std::vector<ParsedSequence>& out);
  void Escape(std::uint8_t byte, std::vector<ParsedSequence>& out);
  void ControlSequence(std::uint8_t byte, std::vector<ParsedSequence>& out);
  void Mouse(std::uint8_t byte, std::vector<ParsedSequence>& out);
  void String(std::uint8_t byte, std::vector<ParsedSequence>& out);
  void Utf8(std::uint8_t byte, std::vector<ParsedSequence>& out);
  // A whole character: text, or after ESC an escape sequence, or a C1 control.
  void Character(char32_t character, std::vector<ParsedSequence>& out);
  void C1Control(char32_t control, std::vector<ParsedSequence>& out);
  // A control byte or a byte of text ends the sequence under way early; it then counts alone.
  void Interrupted(std::uint8_t byte, std::vector<ParsedSequence>& out);
  void StartSequence(State state, bool eightBit);
  void StartString(char32_t introducer, bool eightBit);
  // Ends the sequence under way; appends it unless it is to be dropped.
  void EmitSequence(ParsedSequence::Kind kind, char32_t character,
                    std::vector<ParsedSequence>& out);
  void AddIntermediate(std::uint8_t byte);

  State state_ = State::kGround;
  std::uint64_t lastByteMs_ = 0;
  ParsedSequence sequence_{};  // the sequence under way
  bool dropSequence_ = false;  // it cannot be a key's, and goes at its end
  // The UTF-8 character under way: its bits so far, the bytes still due and its length.
  char32_t codePoint_ = 0;
  int continuationBytesLeft_ = 0;
  int utf8Length_ = 0;
  bool characterAfterEscape_ = false;  // the character follows an ESC
  int mouseCharactersLeft_ = 0;
  bool mouseContinuationDue_ = false;  // a two-byte UTF-8 payload character has its lead only
  int stringContinuationsLeft_ = 0;    // continuation bytes due inside a string's UTF-8 text
  bool stringLeadWasC2_ = false;       // the string's pending character began with 0xC2
};

}  // namespace vexlor

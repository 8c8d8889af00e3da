#pragma once
// Turns the bytes a terminal sends for keys into the keys of the console's keyboard.
//
// Cursor, paging and function keys arrive as escape sequences in the forms that common terminal
// emulators, terminal multiplexers and the Linux console send (modifiers are ignored); they
// become extended keys. Enter is CR or LF, Backspace is DEL or BS, Ctrl-C is Ctrl-Break. An Esc
// key is an ESC byte that nothing follows within kSequenceTimeoutMs. Sequences that mean no key
// here, and terminal reports (OSC, DCS, APC, PM, SOS strings), are dropped whole. UTF-8 text
// becomes the code page 437 bytes of its characters; a character without one there is dropped.
//
// The decoder keeps no clock: each byte comes with the time it arrived, and TimePassed tells it
// that time went on without more bytes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/keyboard.h"

namespace vexlor {

class KeyDecoder {
 public:
  // How long an unfinished escape sequence may wait for its next byte.
  static constexpr std::uint64_t kSequenceTimeoutMs = 50;
  // The same for a terminal string, whose bytes may come in several pieces.
  static constexpr std::uint64_t kStringTimeoutMs = 500;

  // Decodes bytes that arrived at nowMs, appending the keys they complete.
  void Feed(std::string_view bytes, std::uint64_t nowMs, std::vector<KeyEvent>& keys);
  // Time has reached nowMs with no further byte: a lone ESC becomes the Esc key, and any other
  // unfinished sequence is dropped.
  void TimePassed(std::uint64_t nowMs, std::vector<KeyEvent>& keys);
  // When TimePassed next has something to do; empty while nothing waits.
  [[nodiscard]] std::optional<std::uint64_t> DeadlineMs() const;

 private:
  enum class State : std::uint8_t {
    kGround,
    kEscape,              // after ESC
    kEscapeIntermediate,  // ESC and intermediate bytes, waiting for the final byte
    kCsi,                 // after ESC [
    kLinuxFunction,       // after ESC [ [
    kSs3,                 // after ESC O
    kString,              // inside an OSC, DCS, APC, PM or SOS string
    kStringEscape,        // an ESC inside a string: ST when a backslash follows
    kUtf8,                // inside a UTF-8 character
  };

  void Consume(std::uint8_t byte, std::vector<KeyEvent>& keys);
  void Ground(std::uint8_t byte, std::vector<KeyEvent>& keys);
  void Utf8(std::uint8_t byte, std::vector<KeyEvent>& keys);
  void DispatchCsi(char final, std::vector<KeyEvent>& keys);
  void DispatchSs3(char final, std::vector<KeyEvent>& keys);
  void StartSequence(State state);

  State state_ = State::kGround;
  std::uint64_t lastByteMs_ = 0;
  std::string parameters_;  // parameter bytes of a CSI or SS3 sequence
  bool sequenceHasIntermediates_ = false;
  bool sequenceTooLong_ = false;
  char32_t codePoint_ = 0;  // the bits of a UTF-8 character read so far
  int continuationBytesLeft_ = 0;
  int utf8Length_ = 0;
  bool dropNextCharacter_ = false;  // the character follows an ESC: an Alt key chord
};

}  // namespace vexlor

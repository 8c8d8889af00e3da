#pragma once
// Turns the bytes a terminal sends for keys into the keys of the console's keyboard: the
// sequence parser finds the sequences (sequence_parser.h), the key table says which key each
// one is (key_table.h), and whatever is no key is dropped whole. An Esc key is an ESC byte that
// nothing follows within kSequenceTimeoutMs.
//
// The decoder keeps no clock: each byte comes with the time it arrived, and TimePassed tells it
// that time went on without more bytes.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "frontends/terminal/sequence_parser.h"
#include "machine/keyboard.h"

namespace vexlor {

class KeyDecoder {
 public:
  static constexpr std::uint64_t kSequenceTimeoutMs = SequenceParser::kSequenceTimeoutMs;
  static constexpr std::uint64_t kStringTimeoutMs = SequenceParser::kStringTimeoutMs;

  // Decodes bytes that arrived at nowMs, appending the keys they complete.
  void Feed(std::string_view bytes, std::uint64_t nowMs, std::vector<KeyEvent>& keys);
  // Time has reached nowMs with no further byte: a lone ESC becomes the Esc key, and any other
  // unfinished sequence is dropped.
  void TimePassed(std::uint64_t nowMs, std::vector<KeyEvent>& keys);
  // When TimePassed next has something to do; empty while nothing waits.
  [[nodiscard]] std::optional<std::uint64_t> DeadlineMs() const { return parser_.DeadlineMs(); }

 private:
  void AppendKeys(std::vector<KeyEvent>& keys);

  SequenceParser parser_;
  std::vector<ParsedSequence> sequences_;
};

}  // namespace vexlor

/*
 * Passes new bytes, or just the passing of time, through the parser into one reused buffer, and
 * turns its sequences into keys before returning.
 */
#include "frontends/terminal/key_decoder.h"

#include "frontends/terminal/key_table.h"

namespace vexlor {

void KeyDecoder::Feed(std::string_view bytes, std::uint64_t nowMs, std::vector<KeyEvent>& keys) {
  parser_.Feed(bytes, nowMs, sequences_);
  AppendKeys(keys);
}

void KeyDecoder::TimePassed(std::uint64_t nowMs, std::vector<KeyEvent>& keys) {
  parser_.TimePassed(nowMs, sequences_);
  AppendKeys(keys);
}

void KeyDecoder::AppendKeys(std::vector<KeyEvent>& keys) {
  for (const ParsedSequence& sequence : sequences_) {
    if (const std::optional<KeyEvent> key = KeyFor(sequence)) keys.push_back(*key);
  }
  // Otherwise the next call would deliver the same keys again.
  sequences_.clear();
}

}  // namespace vexlor

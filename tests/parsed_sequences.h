#pragma once
// Parsed terminal sequences written out by hand, for the tests of the parser and the key table.

#include <string_view>

#include "frontends/terminal/sequence_parser.h"

namespace vexlor::testing {

inline ParsedSequence MakeSequence(ParsedSequence::Kind kind, char32_t character,
                                   std::string_view parameters = {},
                                   std::string_view intermediates = {}, bool eightBit = false) {
  ParsedSequence sequence;
  sequence.kind = kind;
  sequence.character = character;
  sequence.eightBit = eightBit;
  for (const char c : parameters) sequence.parameterBytes[sequence.parameterCount++] = c;
  for (const char c : intermediates) sequence.intermediateBytes[sequence.intermediateCount++] = c;
  return sequence;
}

}  // namespace vexlor::testing

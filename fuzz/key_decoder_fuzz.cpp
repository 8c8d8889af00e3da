// Fuzzes the key decoder with arbitrary terminal bytes arriving at arbitrary times. Input: a
// series of steps, each a control byte (bit 7: only time passes; bits 0-6: milliseconds to wait
// before the step, scaled so that both timeouts are reached) and, for a feed, a length byte and
// that many bytes.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "frontends/terminal/key_decoder.h"
#include "machine/key_code.h"

namespace {

using vexlor::KeyDecoder;
using vexlor::KeyEvent;

[[noreturn]] void Finding(const char* what) {
  std::fprintf(stderr, "key decoder finding: %s\n", what);
  std::abort();
}

bool KnownScanCode(vexlor::KeyCode code) {
  if (code >= vexlor::kScanF1 && code < vexlor::kScanF1 + 10) return true;
  switch (code) {
    case vexlor::kScanHome:
    case vexlor::kScanUp:
    case vexlor::kScanPageUp:
    case vexlor::kScanLeft:
    case vexlor::kScanRight:
    case vexlor::kScanEnd:
    case vexlor::kScanDown:
    case vexlor::kScanPageDown:
    case vexlor::kScanInsert:
    case vexlor::kScanDelete:
      return true;
    default:
      return false;
  }
}

void CheckEvent(const KeyEvent& event) {
  switch (event.kind) {
    case KeyEvent::Kind::kKey:
      // A 0 would be read as the first half of an extended key.
      if (event.code == vexlor::kKeyExtended) Finding("an ordinary key of byte 0");
      break;
    case KeyEvent::Kind::kExtended:
      if (!KnownScanCode(event.code)) Finding("an extended key with an unknown scan code");
      break;
    case KeyEvent::Kind::kBreak:
      break;
    default:
      Finding("an event of no kind");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  KeyDecoder whole;      // gets each feed as one piece
  KeyDecoder piecewise;  // gets the same bytes one at a time, at the same moments
  std::vector<KeyEvent> wholeKeys;
  std::vector<KeyEvent> pieceKeys;
  std::uint64_t nowMs = 1000;
  std::size_t ctrlCBytes = 0;

  std::size_t position = 0;
  while (position < size) {
    const std::uint8_t control = data[position++];
    nowMs += (control & 0x7F) * 5u;
    if ((control & 0x80) != 0 || position >= size) {
      whole.TimePassed(nowMs, wholeKeys);
      piecewise.TimePassed(nowMs, pieceKeys);
    } else {
      const std::size_t wanted = data[position++];
      const std::size_t length = std::min(wanted, size - position);
      const std::string_view bytes(reinterpret_cast<const char*>(data + position), length);
      position += length;
      for (const char c : bytes) ctrlCBytes += c == '\x03';
      // No bytes tell the decoder no time, so time passes for it as well.
      if (bytes.empty()) {
        whole.TimePassed(nowMs, wholeKeys);
        piecewise.TimePassed(nowMs, pieceKeys);
      }
      whole.Feed(bytes, nowMs, wholeKeys);
      for (std::size_t i = 0; i < bytes.size(); ++i)
        piecewise.Feed(bytes.substr(i, 1), nowMs, pieceKeys);
    }
    if (const auto deadline = whole.DeadlineMs()) {
      // Whatever was due by now has been dealt with.
      if (*deadline <= nowMs) Finding("a deadline already passed");
      if (*deadline > nowMs + KeyDecoder::kStringTimeoutMs)
        Finding("a deadline beyond the longest timeout");
    }
  }

  for (const KeyEvent& event : wholeKeys) CheckEvent(event);
  if (wholeKeys != pieceKeys) Finding("the keys depend on how the bytes were split");
  std::size_t breaks = 0;
  for (const KeyEvent& event : wholeKeys) breaks += event.kind == KeyEvent::Kind::kBreak;
  // Ctrl-C must break off the program whatever came before it.
  if (breaks != ctrlCBytes) Finding("a Ctrl-C byte did not give exactly one Ctrl-Break");

  // Once the longest timeout has passed, nothing is left waiting.
  whole.TimePassed(nowMs + KeyDecoder::kStringTimeoutMs, wholeKeys);
  if (whole.DeadlineMs()) Finding("still waiting after the longest timeout");
  return 0;
}

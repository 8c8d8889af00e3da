/*
 * Bridges the program's blocking calls to functions on Module.page. WaitForInput and Pause share
 * one loop: draw, sleep in AwaitEvents, move the page's queued keys over with TakeKeys, draw again
 * and retest, so waking for a blink costs just one more turn. The sleep is the one import here
 * that suspends the program. Blink times count from startMs_, while painter_ and text_ remember
 * what was last sent, so Present skips what has not changed.
 */
#include "frontends/web/web_host.h"

#include <emscripten.h>

#include <algorithm>

#include "frontends/web/screen_text.h"
#include "machine/console.h"
#include "machine/dac.h"
#include "machine/keyboard.h"

// The page's side (site/page.js), reached through Module.page.
// clang-format off
EM_ASYNC_JS(void, vexlor_page_wait, (double timeoutMs), {
  await Module.page.wait(timeoutMs);
});
EM_JS(int, vexlor_page_take_key, (), {
  return Module.page.takeKey();
});
EM_JS(void, vexlor_page_paint, (const std::uint8_t* rgba, int x, int y, int width, int height), {
  Module.page.paint(HEAPU8, rgba, x, y, width, height);
});
EM_JS(void, vexlor_page_describe, (const char* text), {
  Module.page.describe(UTF8ToString(text));
});
EM_JS(double, vexlor_page_time_of_day_ms, (), {
  const now = new Date();
  return ((now.getHours() * 60 + now.getMinutes()) * 60 + now.getSeconds()) * 1000 +
         now.getMilliseconds();
});
EM_JS(void, vexlor_page_waiting_for_key, (int waiting), {
  Module.page.waitingForKey(waiting !== 0);
});
EM_JS(void, vexlor_page_ended, (int status, const char* report, const char* note), {
  Module.page.ended(status, UTF8ToString(report), UTF8ToString(note));
});
// clang-format on

namespace vexlor {
namespace {

// The cursor blinks as the VGA's does: on for 8 frames of 70 Hz, off for 8.
constexpr double kBlinkPhaseMs = 8 * 1000.0 / 70;
// A pause that begins within this time after the last one's deadline carries on from it.
constexpr double kCarryMs = 20;

std::uint64_t BlinkPhase(double sinceStartMs) {
  return static_cast<std::uint64_t>(sinceStartMs / kBlinkPhaseMs);
}

}  // namespace

WebHost::WebHost() : startMs_(emscripten_get_now()) {}

void WebHost::Present(bool describe) {
  const ConsoleModel& console = Console();
  const ScreenPalette palette = ScreenColours(Dac());
  const bool cursorOn = BlinkPhase(emscripten_get_now() - startMs_) % 2 == 0;
  const PixelRect changed = painter_.Paint(console, palette, cursorOn);
  if (!changed.Empty()) {
    vexlor_page_paint(painter_.Rgba(), changed.x, changed.y, changed.width, changed.height);
  }
  // Pauses stop here, so text that changes during a fade reaches the page at the next wait for
  // input or at Close.
  if (!describe) return;
  std::string text = ScreenText(console);
  if (text == text_) return;
  text_ = std::move(text);
  vexlor_page_describe(text_.c_str());
}

void WebHost::AwaitEvents(double deadlineMs) {
  const double now = emscripten_get_now();
  double wakeMs = deadlineMs;
  if (CursorVisible(Console(), ScreenColours(Dac()))) {
    // At 250 ms after the start the phase is 2, so the next change is due at 3 * 114.29 = 342.9
    // ms, about 93 ms away.
    const double nextBlink =
        startMs_ + static_cast<double>(BlinkPhase(now - startMs_) + 1) * kBlinkPhaseMs;
    wakeMs = wakeMs == 0 ? nextBlink : std::min(wakeMs, nextBlink);
  }
  // The deadline may have passed since the caller tested it, hence the floor of 0; -1 stands for
  // neither deadline nor blink.
  vexlor_page_wait(wakeMs == 0 ? -1.0 : std::max(0.0, wakeMs - now));
}

void WebHost::TakeKeys() {
  for (int key = vexlor_page_take_key(); key >= 0; key = vexlor_page_take_key()) {
    // The kind sits above the low byte, the code in it: 0x11C is kind 1, code 0x1C.
    const auto kind = static_cast<KeyEvent::Kind>(key >> 8);
    DeliverKey(KeyEvent{kind, static_cast<KeyCode>(key & 0xFF)});
  }
}

void WebHost::WaitForInput() {
  TakeKeys();
  Present(true);
  if (KeyPending() || BreakRequested()) return;
  vexlor_page_waiting_for_key(1);
  while (!KeyPending() && !BreakRequested()) {
    AwaitEvents(0);
    TakeKeys();
    Present(true);
  }
  vexlor_page_waiting_for_key(0);
}

void WebHost::Pause(unsigned pauseMs) {
  const double now = emscripten_get_now();
  // With the last deadline at 1000, a 10 ms pause begun at 1003 ends at 1010, not 1013; begun at
  // 1025 it is too late to carry on and ends at 1035.
  const double base =
      lastDeadlineMs_ != 0 && now >= lastDeadlineMs_ && now - lastDeadlineMs_ < kCarryMs
          ? lastDeadlineMs_
          : now;
  const double deadlineMs = base + pauseMs;
  lastDeadlineMs_ = deadlineMs;
  Present(false);
  while (emscripten_get_now() < deadlineMs) {
    AwaitEvents(deadlineMs);
    TakeKeys();
    Present(false);
  }
}

std::uint32_t WebHost::TimeOfDayMs() {
  return static_cast<std::uint32_t>(vexlor_page_time_of_day_ms());
}

void WebHost::Close(const ProgramExit& outcome) {
  // Forces a full redraw, so the whole last screen and its text go out before the page hears of
  // the end.
  painter_.Invalidate();
  Present(true);
  vexlor_page_ended(outcome.status, outcome.report.c_str(), outcome.note.c_str());
}

}  // namespace vexlor

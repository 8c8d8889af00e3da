#pragma once
// The host that shows the program in a web page, in a canvas whose own bitmap is the VGA text
// mode's 720 x 400 pixels, and takes the page's keys (the page's script, site/page.js, maps
// them to the PC's bytes and queues them).
//
// The program runs as it is, blocking: a wait gives the browser back its thread (Asyncify) until
// a key comes, a pause's deadline passes or the cursor's next blink is due, and none of these
// polls. Pauses end at absolute deadlines: a pause that follows the last one at once starts where
// that one was due to end, so a fade of many short pauses keeps its whole time however late
// the browser's timers fire. The canvas is drawn only when the picture changed: while the
// cursor's blink cannot be seen, nothing wakes for it.

#include <cstdint>
#include <string>

#include "frontends/web/canvas_painter.h"
#include "machine/host.h"
#include "machine/run_error.h"

namespace vexlor {

class WebHost : public Host {
 public:
  WebHost();

  // Shows the screen as the program left it, and tells the page the program ended, with the
  // run-time error report and the note, if any, for the page to show below the last screen.
  void Close(const ProgramExit& outcome);

  void WaitForInput() override;
  void Pause(unsigned pauseMs) override;
  std::uint32_t TimeOfDayMs() override;
  [[nodiscard]] bool PlaysAudio() const override { return true; }

 private:
  // Draws what changed; with describe, also hands the page the screen's text when it changed.
  void Present(bool describe);
  // Gives the thread back to the browser until a key, deadlineMs (0: none) or the next blink.
  void AwaitEvents(double deadlineMs);
  // Moves the keys the page queued into the keyboard buffer.
  void TakeKeys();

  CanvasPainter painter_;
  double startMs_ = 0;
  double lastDeadlineMs_ = 0;
  std::string text_;
};

}  // namespace vexlor

// How long a key takes to show in the window: from the key's press reaching the display server
// (XTEST, as a keyboard's would) to the end of presenting the frame that shows its effect. The
// program runs in-process on a real WindowHost on an Xvfb server of the benchmark's own; a host
// around it presents the screen at each wait for a key (the clock stops there), then presses the
// next key (the clock starts there) and lets the window host wait for it.
//
// Each benchmark iteration is one key, Down or Up on the menu in turn; its time is the manual
// time. Counters: median_ms, p99_ms and worst_ms over the keys of the run.
// Arguments: the window's scale (0: fitted to the display, 1440 x 1080 on its 1920 x 1200) and
// whether SDL's software renderer draws (1) or SDL's first choice (0).

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "audio/audio_out.h"
#include "bench/bench_support.h"
#include "frontends/window/window_host.h"
#include "machine/program.h"
#include "magazine/shell/magazine.h"
#include "tests/e2e/x_display.h"

namespace vexlor::bench {
namespace {

using Clock = std::chrono::steady_clock;

// Thrown at a wait for a key once the benchmark has all its iterations.
struct Measured {};

// The benchmark's display, started once for all its runs.
const std::string& DisplayName() {
  static const testing::XvfbServer server(1920, 1200);
  return server.Name();
}

class KeyPresser {
 public:
  explicit KeyPresser(const std::string& displayName)
      : display_(XOpenDisplay(displayName.c_str())) {}
  KeyPresser(const KeyPresser&) = delete;
  KeyPresser& operator=(const KeyPresser&) = delete;
  ~KeyPresser() {
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  [[nodiscard]] bool Usable() const {
    int event = 0;
    int error = 0;
    int major = 0;
    int minor = 0;
    return display_ != nullptr && XTestQueryExtension(display_, &event, &error, &major, &minor);
  }
  void Press(KeySym key) {
    const KeyCode code = XKeysymToKeycode(display_, key);
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    XFlush(display_);
  }

 private:
  Display* display_ = nullptr;
};

class TimedWindowHost : public Host {
 public:
  TimedWindowHost(benchmark::State& state, WindowHost& window, const std::string& displayName)
      : state_(state), window_(window), client_(displayName), presser_(displayName) {}

  [[nodiscard]] bool Usable() const { return client_.Connected() && presser_.Usable(); }

  void WaitForInput() override {
    // A pause of no time presents the screen and returns.
    window_.Pause(0);
    if (timing_) {
      const double seconds = std::chrono::duration<double>(Clock::now() - pressed_).count();
      state_.SetIterationTime(seconds);
      samples_.push_back(seconds);
      timing_ = false;
    }
    if (!focused_) {
      const std::optional<Window> found = client_.WindowOf(getpid());
      if (!found) {
        state_.SkipWithError("the window is not on the display");
        throw Measured{};
      }
      client_.Focus(*found);
      focused_ = true;
      // The intro, left with a key; the focus is taken in before the key.
      presser_.Press(XK_x);
      window_.WaitForInput();
      return;
    }
    if (!state_.KeepRunning()) throw Measured{};
    pressed_ = Clock::now();
    timing_ = true;
    presser_.Press(keys_ % 2 == 0 ? XK_Down : XK_Up);
    ++keys_;
    window_.WaitForInput();
  }
  void Pause(unsigned pauseMs) override { window_.Pause(pauseMs); }
  void BeforeKeyRead() override { window_.BeforeKeyRead(); }
  std::uint32_t TimeOfDayMs() override { return window_.TimeOfDayMs(); }

  // The fraction (0 to 1) of keys that took at most the time returned.
  [[nodiscard]] double Quantile(double fraction) const {
    return bench::Quantile(samples_, fraction);
  }

 private:
  benchmark::State& state_;
  WindowHost& window_;
  testing::XClient client_;
  KeyPresser presser_;
  bool focused_ = false;
  bool timing_ = false;
  int keys_ = 0;
  Clock::time_point pressed_{};
  std::vector<double> samples_;
};

void BM_WindowKeyToFrame(benchmark::State& state) {
  const std::string& displayName = DisplayName();
  if (displayName.empty()) {
    state.SkipWithError("Xvfb did not start");
    return;
  }
  setenv("DISPLAY", displayName.c_str(), 1);
  unsetenv("WAYLAND_DISPLAY");
  if (state.range(1) != 0) {
    setenv("SDL_RENDER_DRIVER", "software", 1);
  } else {
    unsetenv("SDL_RENDER_DRIVER");
  }
  const IssueDirectory directory(BundledIssue());
  WindowHost window(static_cast<int>(state.range(0)));
  if (!window.Open()) {
    state.SkipWithError(("no window: " + window.OpenError()).c_str());
    return;
  }
  TimedWindowHost host(state, window, displayName);
  if (!host.Usable()) {
    state.SkipWithError("the display has no XTEST");
  } else {
    try {
      window.Close(RunProgram(host, RunMagazine));
      state.SkipWithError("the program ended before the measurement did");
      return;
    } catch (const Measured&) {
      SoundCard().StopSong();
    }
  }
  window.Close(ProgramExit{});
  state.counters["median_ms"] = host.Quantile(0.5) * 1e3;
  state.counters["p99_ms"] = host.Quantile(0.99) * 1e3;
  state.counters["worst_ms"] = host.Quantile(1.0) * 1e3;
}
BENCHMARK(BM_WindowKeyToFrame)
    ->ArgNames({"scale", "software"})
    ->Args({1, 1})
    ->Args({2, 1})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Iterations(400)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vexlor::bench

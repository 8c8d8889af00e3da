// How long a key takes to show: from its bytes arriving to the bytes of the frame that shows its
// effect. The whole program runs in-process on a host that plays the terminal host's part
// without a terminal: at each wait for a key it has the frame writer produce the frame (the
// clock stops there), then feeds the next key's bytes through the key decoder into the keyboard
// buffer (the clock starts there) and lets the program run on. Pauses take no time, so the
// fades on the way to the measured screen cost nothing; their frames are still produced, so the
// writer knows what the terminal shows, as it would.
//
// Each benchmark iteration is one key; its time is the manual time. Counters: median_ms, p99_ms
// and worst_ms over the keys of the run (the worst includes whatever the system did meanwhile),
// and frame_bytes, the frame's bytes on average.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "audio/audio_out.h"
#include "bench/bench_support.h"
#include "machine/program.h"
#include "magazine/shell/magazine.h"

namespace vexlor::bench {
namespace {

using Clock = std::chrono::steady_clock;

// Thrown at a wait for a key once the benchmark has all its iterations.
struct Measured {};

class ResponseHost : public Host {
 public:
  ResponseHost(benchmark::State& state, std::vector<std::string_view> setupKeys,
               std::vector<std::string_view> timedKeys)
      : state_(state), setupKeys_(std::move(setupKeys)), timedKeys_(std::move(timedKeys)) {}

  void WaitForInput() override {
    Present();
    if (timing_) {
      const double seconds = std::chrono::duration<double>(Clock::now() - fed_).count();
      state_.SetIterationTime(seconds);
      samples_.push_back(seconds);
      frameBytes_ += frame_.size();
      ++keys_;
      timing_ = false;
    }
    if (nextSetupKey_ < setupKeys_.size()) {
      Feed(setupKeys_[nextSetupKey_++]);
      return;
    }
    if (!state_.KeepRunning()) throw Measured{};
    fed_ = Clock::now();
    timing_ = true;
    Feed(timedKeys_[nextTimedKey_++ % timedKeys_.size()]);
  }

  void Pause(unsigned /*pauseMs*/) override { Present(); }
  std::uint32_t TimeOfDayMs() override { return 12 * 3600 * 1000; }

  // The fraction (0 to 1) of keys that took at most the time returned.
  [[nodiscard]] double Quantile(double fraction) const {
    return bench::Quantile(samples_, fraction);
  }
  [[nodiscard]] double FrameBytesPerKey() const {
    return keys_ == 0 ? 0 : static_cast<double>(frameBytes_) / static_cast<double>(keys_);
  }

 private:
  void Present() {
    frame_.clear();
    writer_.AppendFrame(Console(), ScreenColours(Dac()), frame_);
    benchmark::DoNotOptimize(frame_.data());
  }

  void Feed(std::string_view bytes) {
    keyEvents_.clear();
    decoder_.Feed(bytes, nowMs_, keyEvents_);
    // The next key comes well after the sequence timeout, as a person's would.
    nowMs_ += 1000;
    decoder_.TimePassed(nowMs_, keyEvents_);
    DeliverKeys(keyEvents_);
  }

  benchmark::State& state_;
  std::vector<std::string_view> setupKeys_;
  std::vector<std::string_view> timedKeys_;
  std::size_t nextSetupKey_ = 0;
  std::size_t nextTimedKey_ = 0;
  FrameWriter writer_{ColourDepth::kTrueColour};
  KeyDecoder decoder_;
  std::vector<KeyEvent> keyEvents_;
  std::string frame_;
  std::uint64_t nowMs_ = 1000;
  Clock::time_point fed_{};
  bool timing_ = false;
  std::vector<double> samples_;
  std::size_t frameBytes_ = 0;
  std::size_t keys_ = 0;
};

void RunMeasured(benchmark::State& state, const std::string& issue,
                 std::vector<std::string_view> setupKeys, std::vector<std::string_view> timedKeys) {
  const IssueDirectory directory(issue);
  ResponseHost host(state, std::move(setupKeys), std::move(timedKeys));
  try {
    RunProgram(host, RunMagazine);
    state.SkipWithError("the program ended before the measurement did");
  } catch (const Measured&) {
    SoundCard().StopSong();
  }
  state.counters["median_ms"] = host.Quantile(0.5) * 1e3;
  state.counters["p99_ms"] = host.Quantile(0.99) * 1e3;
  state.counters["worst_ms"] = host.Quantile(1.0) * 1e3;
  state.counters["frame_bytes"] = host.FrameBytesPerKey();
}

// Down, over and over: all round the drum, the Quit entry's red bar included.
void BM_ResponseMenuTurn(benchmark::State& state) {
  RunMeasured(state, BundledIssue(), {"x"}, {kKeyDown});
}
BENCHMARK(BM_ResponseMenuTurn)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Up and Down at the end of a long section: each move reads the file again from its first line
// to the page, so these are the slowest moves there are. Argument: the section's lines.
void BM_ResponsePageViewerAtEnd(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  static std::map<int, std::string> issues;
  if (!issues.contains(lines)) issues[lines] = IssueWithLongSection("=Intro-01=", lines);
  // Entry 1 is seven turns up from the first selection.
  std::vector<std::string_view> setup = {"x"};
  setup.insert(setup.end(), 7, kKeyUp);
  setup.push_back("\r");
  setup.push_back(kKeyEnd);
  RunMeasured(state, issues[lines], setup, {kKeyUp, kKeyDown});
  state.SetComplexityN(lines);
}
BENCHMARK(BM_ResponsePageViewerAtEnd)
    ->ArgName("lines")
    ->Arg(1024)
    ->Arg(4096)
    ->Arg(16384)
    ->Arg(32767)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// The same in the article viewer, whose header shows the position too.
void BM_ResponseArticleViewerAtEnd(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  static std::map<int, std::string> issues;
  if (!issues.contains(lines)) issues[lines] = IssueWithLongSection("=Inter-01=", lines);
  // Entry 5 is three turns up from the first selection.
  std::vector<std::string_view> setup = {"x"};
  setup.insert(setup.end(), 3, kKeyUp);
  setup.push_back("\r");
  setup.push_back(kKeyEnd);
  RunMeasured(state, issues[lines], setup, {kKeyUp, kKeyDown});
}
BENCHMARK(BM_ResponseArticleViewerAtEnd)
    ->ArgName("lines")
    ->Arg(32767)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vexlor::bench

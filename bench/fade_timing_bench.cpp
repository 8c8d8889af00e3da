// Whether fades keep time in a real terminal. A child process runs the real terminal host on a
// pseudo-terminal of 80 x 25 and fades the bundled issue's intro and main screens in and out;
// it times each fade (64 steps of a 10 ms pause, each step's frame written to the terminal
// within its pause) around the fade call itself. The parent plays the terminal: a thread drains
// the pseudo-terminal as fast as the bytes come and notes when each read returned, and the
// frames of a fade are the bursts of bytes within it (a frame is one write; frames are 10 ms
// apart, so a gap of more than 2 ms between reads starts a new one).
//
// Each iteration is one fade, its wall time the manual time. Counters:
//   wall_over_nominal_mean/_worst  a fade's wall time over its 64 x 10 ms
//   frames_per_fade_min/_mean      frames the terminal received per fade (a step whose screen
//                                  looks as the last one sends nothing)
//   step_over_nominal              the terminal's mean time from one frame to the next, over 10 ms

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/bench_support.h"
#include "frontends/terminal/terminal_host.h"
#include "machine/program.h"
#include "magazine/issue/sections.h"
#include "magazine/palette/fades.h"
#include "magazine/shell/magazine.h"
#include "magazine/shell/menu.h"
#include "testing/pty_harness.h"

namespace vexlor::bench {
namespace {

constexpr int kRoundsPerScreen = 3;
constexpr int kFades = 2 * 2 * kRoundsPerScreen;
constexpr std::uint8_t kStepMs = 10;
constexpr double kNominalSeconds = 64 * kStepMs / 1000.0;
constexpr std::int64_t kFrameGapNs = 2'000'000;

std::int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

struct FadeSpan {
  std::int64_t startNs = 0;
  std::int64_t endNs = 0;
};
std::array<FadeSpan, kFades> childSpans{};

void TimedFade(int index, bool toBlack) {
  childSpans[static_cast<std::size_t>(index)].startNs = NowNs();
  if (toBlack) {
    FadeToBlack(kStepMs);
  } else {
    FadeFromBlack(kStepMs);
  }
  childSpans[static_cast<std::size_t>(index)].endNs = NowNs();
}

void FadeRounds() {
  SavePalette();
  FadeToBlack(kStepMs);
  int fade = 0;
  for (const bool menu : {false, true}) {
    ClearScreen();
    if (menu) {
      ShowScreenSection("=Main=");
      InitMenu();
      DrawMenu();
    } else {
      ShowScreenSection("=Intro=");
    }
    ParkCursor(1);
    for (int round = 0; round < kRoundsPerScreen; ++round) {
      TimedFade(fade++, false);
      TimedFade(fade++, true);
    }
  }
}

struct Chunk {
  std::int64_t timeNs = 0;
  std::size_t bytes = 0;
};

struct FadeFigures {
  std::vector<double> seconds;
  std::vector<int> frames;
  double stepOverNominal = 0;
  bool ok = false;
};

// Runs the fades in a child on a pseudo-terminal and reads its frames off the other end.
FadeFigures MeasureFades() {
  FadeFigures figures;
  const IssueDirectory directory(BundledIssue());
  std::array<int, 2> results{};
  if (pipe(results.data()) != 0) return figures;
  testing::PtyOptions options;
  options.environment = {{"TERM", "xterm-256color"}, {"COLORTERM", "truecolor"}};
  std::fflush(nullptr);
  testing::PtySession session(options, [&results] {
    close(results[0]);
    TerminalHost host;
    if (!host.Open()) return 3;
    const ProgramExit outcome = RunProgram(host, FadeRounds);
    host.Close(outcome);
    const auto written = write(results[1], childSpans.data(), sizeof childSpans);
    return outcome.status == 0 && written == static_cast<ssize_t>(sizeof childSpans) ? 0 : 4;
  });
  close(results[1]);
  if (!session.Started()) {
    close(results[0]);
    return figures;
  }

  std::mutex chunksMutex;
  std::vector<Chunk> chunks;
  session.ReadInBackground([&](std::string_view bytes) {
    const std::lock_guard lock(chunksMutex);
    chunks.push_back(Chunk{NowNs(), bytes.size()});
  });
  std::array<FadeSpan, kFades> spans{};
  const ssize_t got = read(results[0], spans.data(), sizeof spans);
  close(results[0]);
  const int status = testing::ExitStatus(session.WaitForExit());
  // The last frames are read before the chunks are looked at.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const std::lock_guard lock(chunksMutex);
  if (got != static_cast<ssize_t>(sizeof spans) || status != 0) {
    std::fprintf(stderr, "vexlor_bench: the fading child failed (status %d)\n", status);
    return figures;
  }

  double intervalsNs = 0;
  int intervals = 0;
  for (const FadeSpan& span : spans) {
    figures.seconds.push_back(static_cast<double>(span.endNs - span.startNs) / 1e9);
    std::vector<std::int64_t> frameStarts;
    std::int64_t last = 0;
    for (const Chunk& chunk : chunks) {
      if (chunk.timeNs < span.startNs || chunk.timeNs > span.endNs) continue;
      if (frameStarts.empty() || chunk.timeNs - last > kFrameGapNs)
        frameStarts.push_back(chunk.timeNs);
      last = chunk.timeNs;
    }
    figures.frames.push_back(static_cast<int>(frameStarts.size()));
    // Frames of consecutive steps are one step apart; a step that sent nothing leaves a gap of
    // two, which is left out rather than guessed at.
    for (std::size_t i = 1; i < frameStarts.size(); ++i) {
      const std::int64_t gap = frameStarts[i] - frameStarts[i - 1];
      if (gap < 15'000'000) {
        intervalsNs += static_cast<double>(gap);
        ++intervals;
      }
    }
  }
  figures.stepOverNominal = intervals == 0 ? 0 : intervalsNs / intervals / (kStepMs * 1e6);
  figures.ok = true;
  return figures;
}

void BM_FadeInTerminal(benchmark::State& state) {
  static const FadeFigures figures = MeasureFades();
  if (!figures.ok) {
    state.SkipWithError("could not run the fades on a pseudo-terminal");
    return;
  }
  std::size_t next = 0;
  for (auto _ : state) state.SetIterationTime(figures.seconds[next++ % figures.seconds.size()]);
  double sum = 0;
  double worst = 0;
  for (const double seconds : figures.seconds) {
    sum += seconds;
    worst = std::max(worst, seconds);
  }
  state.counters["wall_over_nominal_mean"] =
      sum / static_cast<double>(figures.seconds.size()) / kNominalSeconds;
  state.counters["wall_over_nominal_worst"] = worst / kNominalSeconds;
  state.counters["frames_per_fade_min"] =
      *std::min_element(figures.frames.begin(), figures.frames.end());
  double frames = 0;
  for (const int count : figures.frames) frames += count;
  state.counters["frames_per_fade_mean"] = frames / static_cast<double>(figures.frames.size());
  state.counters["step_over_nominal"] = figures.stepOverNominal;
}
BENCHMARK(BM_FadeInTerminal)->Iterations(kFades)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vexlor::bench

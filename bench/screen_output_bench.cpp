// What the frame writer sends to the terminal, against the least that each change of screen
// needs. The screens are real: the whole program runs on the script host with the bundled
// issue, every screen it shows (at each wait for a key and each pause, where the terminal host
// writes a frame) is kept, and the frame writer then writes them one after another as the
// terminal host would.
//
// Counters, per kind of change:
//   bytes_per_frame        what the writer sent, on average
//   glyph_bytes_per_frame  the UTF-8 glyphs of the cells whose look changed: the unavoidable part
//   ratio_mean             all bytes sent / all glyph bytes needed
//   ratio_worst            the highest ratio of a single frame
//   full_over_frame_worst  the bytes of a full redraw of the same screen over the frame's bytes,
//                          at the frame where that is least
//   frames                 frames of this kind in the run
//   fade_ratio_worst       fade steps only: the highest ratio of a whole fade, all its steps
//                          together (fades: how many the run has)
// The timed loop is the writer producing those frames.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/bench_support.h"
#include "headless/script_host.h"
#include "magazine/shell/magazine.h"

namespace vexlor::bench {
namespace {

enum class Change { kSetup, kMenuTurn, kLineMove, kPageMove, kFadeStep };

// Keeps every screen that the terminal host would show, and what each keystroke was for.
class FrameRecordingHost : public ScriptHost {
 public:
  struct Frame {
    ConsoleModel console{};
    DacModel dac{};
    bool atPause = false;
    unsigned pauseMs = 0;
    int waitsBefore = 0;
  };

  FrameRecordingHost& Keys(Change change, std::string_view keys) {
    Type(keys);
    purposes_.insert(purposes_.end(), keys.size(), change);
    return *this;
  }
  FrameRecordingHost& Extended(Change change, KeyCode scanCode, int times = 1) {
    for (int i = 0; i < times; ++i) {
      Press(scanCode);
      purposes_.push_back(change);
    }
    return *this;
  }

  void WaitForInput() override {
    frames_.push_back(Frame{Console(), Dac(), false, 0, waits_});
    ++waits_;
    ScriptHost::WaitForInput();
  }
  void Pause(unsigned pauseMs) override {
    frames_.push_back(Frame{Console(), Dac(), true, pauseMs, waits_});
    ScriptHost::Pause(pauseMs);
  }

  [[nodiscard]] const std::vector<Frame>& Frames() const { return frames_; }

  // What brought the screen from frame index - 1 to frame index.
  [[nodiscard]] Change ChangeAt(std::size_t index) const {
    if (index == 0) return Change::kSetup;
    const Frame& before = frames_[index - 1];
    const Frame& frame = frames_[index];
    if (frame.atPause && before.atPause && frame.pauseMs == 10 && before.pauseMs == 10 &&
        frame.console.cells == before.console.cells) {
      return Change::kFadeStep;
    }
    // A keystroke whose effect was drawn with no pause in between: the frame at the next wait.
    if (!frame.atPause && !before.atPause && frame.waitsBefore == before.waitsBefore + 1) {
      return purposes_[static_cast<std::size_t>(before.waitsBefore)];
    }
    return Change::kSetup;
  }

 private:
  std::vector<Change> purposes_;
  std::vector<Frame> frames_;
  int waits_ = 0;
};

// Moves through a viewer and leaves it: pages down and up, then lines down and up, so that
// every key moves the text.
void ReadAViewer(FrameRecordingHost& host) {
  host.Keys(Change::kSetup, "\r")
      .Extended(Change::kPageMove, kScanPageDown, 2)
      .Extended(Change::kPageMove, kScanPageUp, 2)
      .Extended(Change::kLineMove, kScanDown, 8)
      .Extended(Change::kLineMove, kScanUp, 8)
      .Keys(Change::kSetup, "\x1b");
}

struct Sample {
  FrameWriter before{ColourDepth::kTrueColour};  // the writer as the previous frame left it
  const FrameRecordingHost::Frame* frame = nullptr;
  std::size_t bytes = 0;
  std::size_t glyphBytes = 0;
  std::size_t fullRedrawBytes = 0;
  int fade = 0;  // fade steps: which fade of the run they belong to
};

struct Run {
  FrameRecordingHost host;
  std::vector<Sample> samples[5];
};

const Run& RecordedRun() {
  static const Run* run = [] {
    auto* recorded = new Run;
    FrameRecordingHost& host = recorded->host;
    // Intro; sixteen turns all round the drum; then two page sections (one of them coloured
    // art) and two articles, reached by turning.
    host.Keys(Change::kSetup, "x").Extended(Change::kMenuTurn, kScanDown, 16);
    host.Extended(Change::kMenuTurn, kScanUp, 6);  // entry 2, News
    ReadAViewer(host);
    host.Extended(Change::kMenuTurn, kScanUp, 3);  // entry 15, art
    ReadAViewer(host);
    host.Extended(Change::kMenuTurn, kScanDown, 7);  // entry 6, an interview
    ReadAViewer(host);
    host.Extended(Change::kMenuTurn, kScanDown, 3);  // entry 9, an article
    ReadAViewer(host);
    host.Keys(Change::kSetup, "q");
    {
      const IssueDirectory directory(BundledIssue());
      const ProgramExit outcome = host.Run(RunMagazine);
      if (outcome.status != 0) {
        std::fprintf(stderr, "vexlor_bench: the recorded run ended with status %d\n",
                     outcome.status);
        std::exit(2);
      }
    }

    const auto& frames = host.Frames();
    FrameWriter writer(ColourDepth::kTrueColour);
    std::string out;
    int fade = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
      const Change change = host.ChangeAt(i);
      if (change == Change::kFadeStep && host.ChangeAt(i - 1) != Change::kFadeStep) ++fade;
      Sample sample;
      sample.fade = fade;
      if (change != Change::kSetup) sample.before = writer;
      out.clear();
      writer.AppendFrame(frames[i].console, ScreenColours(frames[i].dac), out);
      if (change == Change::kSetup) continue;
      sample.frame = &frames[i];
      sample.bytes = out.size();
      sample.glyphBytes = ChangedGlyphBytes(frames[i - 1].console, ScreenColours(frames[i - 1].dac),
                                            frames[i].console, ScreenColours(frames[i].dac));
      // A change nobody can see (a fade step between two levels that round alike) needs nothing.
      if (sample.glyphBytes == 0) continue;
      FrameWriter fresh(ColourDepth::kTrueColour);
      std::string full;
      fresh.AppendFrame(frames[i].console, ScreenColours(frames[i].dac), full);
      sample.fullRedrawBytes = full.size();
      recorded->samples[static_cast<int>(change)].push_back(sample);
    }
    return recorded;
  }();
  return *run;
}

void BM_ScreenOutput(benchmark::State& state, Change change) {
  const std::vector<Sample>& samples = RecordedRun().samples[static_cast<int>(change)];
  if (samples.empty()) {
    state.SkipWithError("no frames of this kind in the run");
    return;
  }
  std::string out;
  out.reserve(64 * 1024);
  std::size_t next = 0;
  for (auto _ : state) {
    const Sample& sample = samples[next];
    state.PauseTiming();
    FrameWriter writer = sample.before;
    out.clear();
    state.ResumeTiming();
    writer.AppendFrame(sample.frame->console, ScreenColours(sample.frame->dac), out);
    benchmark::DoNotOptimize(out.data());
    next = (next + 1) % samples.size();
  }

  std::size_t bytes = 0;
  std::size_t glyphBytes = 0;
  double worst = 0;
  double fullOverFrameWorst = 1e9;
  for (const Sample& sample : samples) {
    bytes += sample.bytes;
    glyphBytes += sample.glyphBytes;
    worst =
        std::max(worst, static_cast<double>(sample.bytes) / static_cast<double>(sample.glyphBytes));
    fullOverFrameWorst = std::min(fullOverFrameWorst,
                                  static_cast<double>(sample.fullRedrawBytes) /
                                      static_cast<double>(std::max<std::size_t>(sample.bytes, 1)));
  }
  const double frames = static_cast<double>(samples.size());
  if (change == Change::kFadeStep) {
    // The same over each whole fade: all its bytes over all its glyph bytes.
    double worstFade = 0;
    std::size_t fadeBytes = 0;
    std::size_t fadeGlyphBytes = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
      fadeBytes += samples[i].bytes;
      fadeGlyphBytes += samples[i].glyphBytes;
      if (i + 1 == samples.size() || samples[i + 1].fade != samples[i].fade) {
        worstFade = std::max(worstFade,
                             static_cast<double>(fadeBytes) / static_cast<double>(fadeGlyphBytes));
        fadeBytes = 0;
        fadeGlyphBytes = 0;
      }
    }
    state.counters["fades"] = static_cast<double>(samples.back().fade - samples.front().fade + 1);
    state.counters["fade_ratio_worst"] = worstFade;
  }
  state.counters["frames"] = frames;
  state.counters["bytes_per_frame"] = static_cast<double>(bytes) / frames;
  state.counters["glyph_bytes_per_frame"] = static_cast<double>(glyphBytes) / frames;
  state.counters["ratio_mean"] = static_cast<double>(bytes) / static_cast<double>(glyphBytes);
  state.counters["ratio_worst"] = worst;
  state.counters["full_over_frame_worst"] = fullOverFrameWorst;
}

BENCHMARK_CAPTURE(BM_ScreenOutput, MenuTurn, Change::kMenuTurn);
BENCHMARK_CAPTURE(BM_ScreenOutput, ViewerLineMove, Change::kLineMove);
BENCHMARK_CAPTURE(BM_ScreenOutput, ViewerPageMove, Change::kPageMove);
BENCHMARK_CAPTURE(BM_ScreenOutput, FadeStep, Change::kFadeStep);

}  // namespace
}  // namespace vexlor::bench

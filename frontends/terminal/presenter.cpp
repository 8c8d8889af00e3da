#include "frontends/terminal/presenter.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "frontends/terminal/host_signals.h"
#include "frontends/terminal/terminal_modes.h"
#include "machine/keyboard.h"

namespace vexlor {
namespace {

constexpr std::uint64_t kNsPerMs = 1'000'000;
constexpr std::string_view kShowCursor = "\x1b[?25h";

std::string CursorTo(int row, int column) {
  return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
}

}  // namespace

void Presenter::Start(ColourDepth depth) {
  writer_ = FrameWriter(depth);
  gone_ = false;
  givenUp_ = false;
  noticeShown_ = false;
  TakeTerminalSize();
  terminal_modes::SetRestoreBytes(LeavingBytes());
  WriteAll("\x1b[?25l\x1b[0m\x1b[H\x1b[2J", false);
  writer_.Invalidate();
}

void Presenter::TakeTerminalSize() {
  winsize size{};
  TerminalSize terminal{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
    terminal = TerminalSize{size.ws_row, size.ws_col};
  if (terminal == writer_.Size()) return;
  noticeShown_ = false;
  writer_.SetTerminalSize(terminal);
  terminal_modes::SetRestoreBytes(LeavingBytes());
}

void Presenter::Redraw() {
  TakeTerminalSize();
  writer_.Invalidate();
  noticeShown_ = false;
}

std::string Presenter::ResetColours() const {
  // The Linux console takes no cursor colour and has its own palette to put back.
  if (writer_.Depth() == ColourDepth::kConsolePalette) return "\x1b[0m\x1b]R";
  return "\x1b[0m\x1b]112\a";
}

std::string Presenter::LeavingBytes() const {
  const int lastRow = std::min(writer_.Size().rows, writer_.OriginRow() + kScreenRows) - 1;
  return ResetColours() + std::string(kShowCursor) + CursorTo(std::max(0, lastRow), 0) + "\r\n";
}

void Presenter::Present(const ConsoleModel& console, const ScreenPalette& palette) {
  PresentFrame(console, palette, false);
}

void Presenter::PresentFrame(const ConsoleModel& console, const ScreenPalette& palette,
                             bool lastBytes) {
  if (gone_ || givenUp_) return;
  frame_.clear();
  if (!writer_.ScreenFits()) {
    if (noticeShown_) return;
    writer_.AppendSizeNotice(frame_);
    noticeShown_ = true;
  } else {
    writer_.AppendFrame(console, palette, frame_);
  }
  WriteAll(frame_, lastBytes);
}

void Presenter::Beep() { WriteAll("\a", false); }

void Presenter::Leave() {
  WriteAll(LeavingBytes(), true);
  // What the terminal shows is somebody else's until Redraw.
  writer_.Invalidate();
  givenUp_ = false;
}

void Presenter::Finish(const ConsoleModel& console, const ScreenPalette& palette,
                       std::string_view report) {
  PresentFrame(console, palette, true);
  std::string tail;
  if (writer_.ScreenFits()) {
    tail +=
        CursorTo(writer_.OriginRow() + std::clamp(console.cursorRow, 1, kScreenRows) - 1,
                 writer_.OriginColumn() + std::clamp(console.cursorColumn, 1, kScreenColumns) - 1);
  } else {
    tail += "\x1b[0m\x1b[2J\x1b[H";
  }
  tail += ResetColours();
  tail += kShowCursor;
  if (!report.empty()) {
    tail += "\r\n";
    tail += report;
  }
  WriteAll(tail, true);
}

bool Presenter::WriteAll(std::string_view bytes, bool lastBytes) {
  const int output = terminal_modes::OutputDescriptor();
  std::optional<std::uint64_t> giveUpNs;
  while (!bytes.empty()) {
    if (gone_ || givenUp_) return false;
    const ssize_t written = write(output, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      gone_ = true;
      return false;
    }
    // The terminal takes nothing for now.
    int waitMs = -1;
    if (lastBytes || BreakRequested()) {
      const std::uint64_t now = terminal_modes::MonotonicNs();
      if (!giveUpNs) giveUpNs = now + static_cast<std::uint64_t>(kLastBytesMs) * kNsPerMs;
      if (now >= *giveUpNs) {
        givenUp_ = true;
        return false;
      }
      waitMs = static_cast<int>((*giveUpNs - now + kNsPerMs - 1) / kNsPerMs);
    }
    // A break wakes the wait, which then gets its time limit.
    std::array<pollfd, 2> watched = {pollfd{output, POLLOUT, 0},
                                     pollfd{host_signals::WakeDescriptor(), POLLIN, 0}};
    const int ready = poll(watched.data(), watched.size(), waitMs);
    if (ready < 0 && errno != EINTR) {
      gone_ = true;
      return false;
    }
    if (ready > 0 && (watched[1].revents & POLLIN) != 0) host_signals::DrainWake();
    if (ready > 0 && (watched[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
      gone_ = true;
      return false;
    }
  }
  return true;
}

}  // namespace vexlor

#include "frontends/terminal/presenter.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "frontends/terminal/host_signals.h"
#include "frontends/terminal/terminal_modes.h"
#include "frontends/terminal/terminal_sequences.h"
#include "machine/keyboard.h"

namespace vexlor {
namespace {

constexpr std::uint64_t kNsPerMs = 1'000'000;
using sequences::CursorTo;
using sequences::kShowCursor;

std::string SizeRequest(TerminalSize size) {
  return sequences::SizeRequest(size.rows, size.columns);
}

}  // namespace

void Presenter::Start(const TerminalProfile& profile) {
  writer_ = FrameWriter(profile.abilities);
  writer_.ShowMark(true);
  gone_ = false;
  givenUp_ = false;
  noticeShown_ = false;
  sizeAsFound_.reset();
  TakeTerminalSize();
  std::string start = std::string(sequences::kHideCursor) +
                      std::string(sequences::kResetAttributes) + std::string(sequences::kHome) +
                      std::string(sequences::kEraseAll);
  if (!profile.abilities.utf8) start += profile.abilities.lineDrawingSetUp;
  const TerminalSize found = writer_.Size();
  if (profile.abilities.asksForSize &&
      (found.rows < kScreenRows || found.columns < kScreenColumns)) {
    sizeAsFound_ = found;
    askedSize_ = TerminalSize{kScreenRows, std::max(found.columns, kScreenColumns)};
    start += SizeRequest(askedSize_);
  }
  terminal_modes::SetRestoreBytes(LeavingBytes());
  WriteAll(start, false);
  writer_.Invalidate();
}

void Presenter::TakeTerminalSize() {
  winsize size{};
  TerminalSize terminal{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    terminal = TerminalSize{std::min<int>(size.ws_row, kLargestTerminal.rows),
                            std::min<int>(size.ws_col, kLargestTerminal.columns)};
  }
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
  const TerminalAbilities& abilities = writer_.Abilities();
  std::string bytes(sequences::kResetAttributes);
  // A frame cut short may have left the line-drawing set on.
  if (!abilities.utf8) bytes += abilities.lineDrawingOff;
  if (abilities.setsConsolePalette) bytes += sequences::kConsolePaletteBack;
  if (abilities.cursorColour) bytes += sequences::kCursorColourBack;
  return bytes;
}

int Presenter::LastScreenRow() const {
  return std::max(0, std::min(writer_.Size().rows, writer_.OriginRow() + writer_.ViewRows()) - 1);
}

std::string Presenter::SizeGivenBack() const {
  if (!sizeAsFound_ || writer_.Size() != askedSize_) return {};
  return SizeRequest(*sizeAsFound_);
}

std::string Presenter::LeavingBytes() const {
  return ResetColours() + std::string(kShowCursor) + CursorTo(LastScreenRow(), 0) + "\r\n" +
         SizeGivenBack();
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

void Presenter::Beep() {
  const std::uint64_t now = terminal_modes::MonotonicNs();
  constexpr std::uint64_t kBellSpacingNs = 1'000'000'000 / kBellsPerSecond;
  if (lastBellNs_ && now - *lastBellNs_ < kBellSpacingNs) return;
  lastBellNs_ = now;
  WriteAll(std::string_view(&sequences::kBell, 1), false);
}

void Presenter::Leave() {
  // The shell's own screen cannot come back (the reader uses no alternate screen, so that its
  // end screen stays): the terminal is cleared, and the shell goes on at its top.
  WriteAll(ResetColours() + std::string(kShowCursor) + std::string(sequences::kHome) +
               std::string(sequences::kEraseAll),
           true);
  // What the terminal shows is somebody else's until Redraw.
  writer_.Invalidate();
  givenUp_ = false;
}

void Presenter::Finish(const ConsoleModel& console, const ScreenPalette& palette,
                       std::string_view report, bool normalEnd) {
  // The screen stays as the program left it, the mark of a hidden row gone.
  writer_.ShowMark(false);
  PresentFrame(console, palette, true);
  std::string tail;
  if (!writer_.ScreenFits()) {
    tail += sequences::kResetAttributes;
    tail += sequences::kEraseAll;
    tail += sequences::kHome;
    tail += ResetColours();
    tail += kShowCursor;
    if (!report.empty()) tail += report;
  } else if (normalEnd) {
    // The end screen stays; what comes next starts at the terminal's first column on the row
    // that the screen leaves its cursor on.
    const int cursorRow = writer_.TerminalRowOf(std::clamp(console.cursorRow, 1, kScreenRows));
    tail += cursorRow >= 0 ? CursorTo(cursorRow, 0) : CursorTo(LastScreenRow(), 0) + "\r\n";
    tail += ResetColours();
    tail += kShowCursor;
  } else {
    // The last screen stays with the "^C" where the console wrote it, the report (if any, CR LF
    // included) on the line after the cursor, and the cursor on a fresh line below it all.
    tail += ResetColours();
    bool belowTheScreen = false;
    if (!report.empty()) {
      int cursorRow = writer_.TerminalRowOf(std::clamp(console.cursorRow, 1, kScreenRows));
      if (cursorRow < 0) cursorRow = LastScreenRow();
      tail += CursorTo(cursorRow, 0) + "\r\n";
      if (writer_.OriginColumn() > 0)
        tail += std::string(sequences::kCsi) + std::to_string(writer_.OriginColumn()) + "C";
      tail += report;
      belowTheScreen = cursorRow + 1 >= LastScreenRow();
    }
    if (!belowTheScreen) tail += CursorTo(LastScreenRow(), 0) + "\r\n";
    tail += kShowCursor;
  }
  tail += SizeGivenBack();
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

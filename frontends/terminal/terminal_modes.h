#pragma once
// The terminal's modes while the reader runs, the descriptor it writes to, and the way back.
//
// Raw mode: no echo, no line editing, no output processing, no flow control. Ctrl-C and Ctrl-Z
// keep their signals (SIGINT is Ctrl-Break, SIGTSTP suspends), so that a break reaches the
// program whatever it is doing; Ctrl-\ and every other key only arrive. Input is not flushed on
// those signals. While the terminal is taken, standard error goes to /dev/null, so that no
// library's messages can land on the screen.
//
// The reader writes through a descriptor that never blocks: the terminal opened afresh where the
// user may open it, else standard output itself, made non-blocking while the raw modes are on.
// The way back is safe inside a signal handler, gives the terminal at most kRestoreWriteMs to
// take the last bytes, and leaves the terminal alone while the program is not in the
// foreground, so that it can neither block nor be stopped for good.
//
// One terminal at a time: the state is the process's own.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "frontends/common/clock.h"

namespace vexlor::terminal_modes {

inline constexpr int kRestoreWriteMs = 300;

enum class TakeResult : std::uint8_t { kTaken, kNotATerminal, kTooFewDescriptors, kFailed };

// Opens /dev/null into whichever of standard input, output and error is closed, so that no
// descriptor the program opens later takes their place.
void FillClosedStandardDescriptors();
// Whether count more descriptors can be opened now.
[[nodiscard]] bool DescriptorsFree(int count);

// Saves the modes to come back to and opens the output descriptor; shows nothing and changes no
// mode.
[[nodiscard]] TakeResult Take();
// Standard error to /dev/null until Release.
void SilenceStandardError();
// The raw modes on, or (again) the saved ones. Main thread. Changing the modes from the
// background stops the program until it is in the foreground again, as for any program.
void EnterRaw();
void LeaveRaw();
// The modes as found, standard error back, descriptors closed. Main thread.
void Release();

[[nodiscard]] int OutputDescriptor();
// What RestoreFromSignal writes before it puts the modes back: colours, palette and cursor as
// found, on a fresh line below the screen. Main thread; at most kLongestRestoreBytes are kept.
inline constexpr std::size_t kLongestRestoreBytes = 96;
void SetRestoreBytes(std::string_view bytes);
// The way back on the way out of the process: the restore bytes, the saved modes, standard
// error. Does nothing unless the raw modes are on, and only once. Async-signal-safe.
void RestoreFromSignal() noexcept;

// Writes what the descriptor takes of bytes within timeoutMs. Async-signal-safe.
void WriteWithin(int descriptor, std::string_view bytes, int timeoutMs) noexcept;
using vexlor::MonotonicNs;

}  // namespace vexlor::terminal_modes

#pragma once
// Standard error set aside while a front end shows the program, so that no library's messages
// reach the person's terminal, and put back afterwards. Every call is async-signal-safe.

namespace vexlor::standard_error {

// A copy of standard error as it is now, to put back; -1, with errno set, when none can be had.
[[nodiscard]] int Save() noexcept;
// Standard error to /dev/null; unchanged when /dev/null cannot be opened.
void Silence() noexcept;
// Standard error back as saved; the copy is closed. Nothing for -1.
void Restore(int saved) noexcept;

}  // namespace vexlor::standard_error

#pragma once
// The clocks a front end reads: the time of day on this computer, which it hands to the machine,
// and the monotonic clock its waits and deadlines run on.

#include <cstdint>

namespace vexlor {

// Milliseconds since local midnight.
[[nodiscard]] std::uint32_t LocalTimeOfDayMs();
// CLOCK_MONOTONIC in nanoseconds. Async-signal-safe.
[[nodiscard]] std::uint64_t MonotonicNs() noexcept;

}  // namespace vexlor

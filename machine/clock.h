#pragma once
// The PC's clock as the front ends read it for the machine: the time of day on this computer.

#include <cstdint>

namespace vexlor {

// Milliseconds since local midnight.
[[nodiscard]] std::uint32_t LocalTimeOfDayMs();

}  // namespace vexlor

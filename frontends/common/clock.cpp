/*
 * Reads the system's real-time clock as local time of day and its monotonic clock as a single
 * nanosecond count.
 */
#include "frontends/common/clock.h"

#include <time.h>

namespace vexlor {

std::uint32_t LocalTimeOfDayMs() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  const auto seconds =
      static_cast<std::uint32_t>(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
  // Both parts come from one reading: 01:00:00.250 gives 3600 * 1000 + 250 = 3600250.
  return seconds * 1000 + static_cast<std::uint32_t>(now.tv_nsec / 1'000'000);
}

std::uint64_t MonotonicNs() noexcept {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000 +
         static_cast<std::uint64_t>(now.tv_nsec);
}

}  // namespace vexlor

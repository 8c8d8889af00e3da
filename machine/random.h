#pragma once
// Random numbers: seeded from the time of day, uniform below a bound.

#include <cstdint>

namespace vexlor {

// Seeds the generator from the host's time of day.
void Randomize();
void SeedRandom(std::uint32_t seed);
// A uniform integer from 0 to bound - 1; 0 when bound is 1 or less.
[[nodiscard]] int RandomBelow(int bound);

}  // namespace vexlor

#include "machine/random.h"

#include <random>

#include "machine/host.h"

namespace vexlor {
namespace {

std::mt19937 generator;

}  // namespace

void Randomize() { SeedRandom(CurrentHost().TimeOfDayMs()); }

void SeedRandom(std::uint32_t seed) { generator.seed(seed); }

// Rejection sampling keeps every value equally likely, whatever the bound.
int RandomBelow(int bound) {
  if (bound <= 1) return 0;
  const auto range = static_cast<std::uint32_t>(bound);
  const std::uint32_t limit = std::mt19937::max() - (std::mt19937::max() % range + 1) % range;
  std::uint32_t value = generator();
  while (value > limit) value = generator();
  return static_cast<int>(value % range);
}

}  // namespace vexlor

// The closing effects' pseudo-random integers.
//
// A 64-bit linear congruential generator (Knuth's MMIX constants) whose upper
// 32 bits are drawn from; the state starts from a fixed constant and is never
// seeded from the clock, so every run waits the same sequence of delays.
#include "common/utility.h"

namespace {

constexpr uint64_t kSeed = 0x2545F4914F6CDD1DULL;
uint64_t state = kSeed;

uint32_t Next32() {
  state = state * 6364136223846793005ULL + 1442695040888963407ULL;
  return static_cast<uint32_t>(state >> 32);
}

}  // namespace

int32_t Random(int32_t n) {
  if (n <= 1) return 0;
  // Draws that fall in the incomplete last block of n are thrown away, so every
  // value from 0 to n - 1 is equally likely.
  const uint32_t range = static_cast<uint32_t>(n);
  const uint32_t limit = UINT32_MAX - (UINT32_MAX % range + 1) % range;
  uint32_t r;
  do r = Next32();
  while (r > limit);
  return static_cast<int32_t>(r % range);
}

void ResetRandom() { state = kSeed; }

#include "vcl/System.h"

#include "vcl/platform/Platform.h"

namespace vcl {

std::uint64_t RandSeed = 0;

namespace {
TSeedClock seedClock = platform::SeedClock;

// splitmix64: a full-period 64-bit sequence with well-mixed outputs even from nearby seeds.
std::uint64_t Next() {
    std::uint64_t z = (RandSeed += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
}  // namespace

void Randomize() { RandSeed = seedClock(); }

int Random(int range) {
    if (range <= 0) return 0;
    // Multiply-shift maps the top 32 bits onto 0..range-1 (bias below range / 2^32).
    return int(((Next() >> 32) * std::uint64_t(range)) >> 32);
}

TSeedClock SetSeedClock(TSeedClock clock) {
    TSeedClock previous = seedClock;
    seedClock = clock ? clock : platform::SeedClock;
    return previous;
}

}  // namespace vcl

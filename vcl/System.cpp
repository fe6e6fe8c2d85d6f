#include "vcl/System.h"

#include <chrono>

namespace vcl {

std::uint64_t RandSeed = 0;

namespace {
// The time of day in nanoseconds, plus the steady clock's count: on systems whose time of day
// moves in coarse ticks (a millisecond or more on Windows), the steady clock still tells two
// readings within one tick apart.
std::uint64_t SystemClock() {
    using std::chrono::duration_cast;
    using std::chrono::nanoseconds;
    auto wall = std::chrono::system_clock::now().time_since_epoch();
    auto steady = std::chrono::steady_clock::now().time_since_epoch();
    return std::uint64_t(duration_cast<nanoseconds>(wall).count()) +
           std::uint64_t(duration_cast<nanoseconds>(steady).count());
}
TSeedClock seedClock = SystemClock;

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
    seedClock = clock ? clock : SystemClock;
    return previous;
}

}  // namespace vcl

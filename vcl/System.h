// The run-time library's pseudo-random generator.
#pragma once

#include <cstdint>

namespace vcl {

// The generator's state; assigning it makes the following draws repeatable.
extern std::uint64_t RandSeed;

// Seeds the generator from the system clock, read in nanoseconds (with the steady clock added, for
// systems whose time of day moves in coarse ticks) so that programs started within the same
// second get different sequences.
void Randomize();

// A draw from 0 to range - 1; 0 when range is 0 or less.
int Random(int range);

// The clock Randomize reads, in nanoseconds. Tests replace it to make a seeding repeatable;
// null restores the system clock. Returns the clock that was in use.
using TSeedClock = std::uint64_t (*)();
TSeedClock SetSeedClock(TSeedClock clock);

}  // namespace vcl

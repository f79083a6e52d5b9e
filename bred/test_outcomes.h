#pragma once

// What the tests of a bred cycle say at each position of a run of draws, all
// positions at once: a position's test value is B's draw mod A's (B's draw
// where A's is 0); its outcome byte has bit 0 for the value's lowest bit
// (test 1), bit r + 1 where the value's remainder by 11 is r below 4 (the
// separator tests), and kReversal where it is 4. One way for each
// instruction set of the draws, each giving the same bytes.

#include <cstddef>
#include <cstdint>

#include "random/random98.h"

namespace morvane {

inline constexpr std::uint8_t kReversal = 1 << 5;

// Reads a[0, count) and b[0, count); writes outcomes[0, count).
void work_out_test_outcomes(const std::uint32_t* a, const std::uint32_t* b, std::uint8_t* outcomes,
                            std::size_t count, random98::Simd simd);

}  // namespace morvane

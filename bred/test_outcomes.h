#pragma once

// What the tests of a bred cycle say at each position of a run of draws, all
// positions at once: a position's test value is B's draw mod A's (B's draw
// where A's is 0); its outcome byte has bit 0 for the value's lowest bit
// (test 1), bit r + 1 where the value's remainder by 11 is r below 4 (the
// separator tests), and kReversal where it is 4. One way for each
// instruction set of the draws, each giving the same bytes.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "random/random98.h"

namespace morvane {

inline constexpr std::uint8_t kReversal = 1 << 5;

// Reads a[0, count) and b[0, count); writes outcomes[0, count).
void work_out_test_outcomes(const std::uint32_t* a, const std::uint32_t* b, std::uint8_t* outcomes,
                            std::size_t count, random98::Simd simd);

// What the outcomes say of a cycle that starts at a position p, in a byte
// (its step): in bits 0-2 the separator, the first of tests 1 to 5 that
// holds (test k reads bit k - 1 of the outcome at p + 1 + k), 0 when none
// does; kStepReversed when the reversal test holds at p + 1; in bits 4-6
// how many positions the cycle takes less 3 (the entry, the reversal and
// the tests taken: as far as the one that holds, or all five).
inline constexpr std::uint8_t kStepReversed = 1 << 3;
inline constexpr unsigned kStepTakesShift = 4;

// The step at `outcomes` (p), from outcomes[1, 9). One load of eight bytes
// reads the reversal test (byte 0) and the separator tests (test k is bit
// k - 1 of byte k); the lowest bit set is the test that holds, found
// without a branch, and bit 47 stands in for "none holds", which takes five
// tests as well.
inline std::uint8_t cycle_step(const std::uint8_t* outcomes) {
    std::uint64_t window;
    std::memcpy(&window, outcomes + 1, sizeof window);
    const std::uint64_t held = window & 0x0000100804020100ull;
    const auto tests = static_cast<unsigned>(std::countr_zero(held | 1ull << 47) >> 3);  // 1 to 5
    const unsigned separator = held != 0 ? tests : 0;
    const unsigned reversed = (window & kReversal) != 0 ? kStepReversed : 0;
    return static_cast<std::uint8_t>(separator | reversed | (tests - 1) << kStepTakesShift);
}

// The steps of positions [0, count), all at once; reads outcomes[0, count + 9).
void work_out_cycle_steps(const std::uint8_t* outcomes, std::uint8_t* steps, std::size_t count,
                          random98::Simd simd);

}  // namespace morvane

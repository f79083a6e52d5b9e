#include "bred/test_outcomes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace morvane {

namespace {

// The outcome byte of one position, worked out the plain way.
std::uint8_t outcome_of(std::uint32_t a, std::uint32_t b) {
    const std::uint32_t value = a == 0 ? b : b % a;
    const std::uint32_t r = value % 11;
    return static_cast<std::uint8_t>((value & 1) | (r < 5 ? 2u << r : 0u));
}

// Every way against the plain arithmetic, over the pairs where a vector way
// could go wrong: a divisor of 0 (with a dividend of 0 too), 1 and the
// largest, dividends at and around whole multiples of the divisor (where a
// quotient's rounding would show), test values at and around multiples of 11
// and 22, and random pairs; runs of every length around the vector widths.
TEST(TestOutcomes, EveryWayAgreesWithThePlainArithmetic) {
    std::vector<std::uint32_t> a, b;
    const auto pair = [&](std::uint32_t x, std::uint32_t y) {
        a.push_back(x);
        b.push_back(y);
    };
    const std::uint32_t top = 0xffffffffu;
    for (std::uint32_t y : {0u, 1u, 21u, 22u, 23u, top - 1, top}) {
        pair(0, y);
        pair(1, y);
        pair(top, y);
        pair(y, top);
    }
    std::mt19937 random(20261214);
    for (int k = 0; k < 20000; ++k) {
        const std::uint32_t x = k % 3 == 0 ? random() % 1000 + 1 : random() | 1;
        const std::uint32_t whole = x * (random() % (top / x));  // at most top - x
        for (const std::uint32_t y : {whole, whole - 1, whole + 1}) pair(x, y);
        const std::uint32_t value = random() % 1000 * 22 + random() % 3;  // near multiples of 22
        pair(top, value);
        pair(random(), random());
    }
    std::vector<std::uint8_t> expected(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) expected[i] = outcome_of(a[i], b[i]);
    for (const random98::Simd simd :
         {random98::Simd::baseline, random98::Simd::avx2, random98::Simd::avx512}) {
        if (!random98::supported(simd)) continue;
        SCOPED_TRACE(int(simd));
        for (std::size_t length : {a.size(), std::size_t{1}, std::size_t{7}, std::size_t{8},
                                   std::size_t{9}, std::size_t{15}, std::size_t{17}}) {
            for (std::size_t from = 0; from + length <= a.size();
                 from += length == a.size() ? 1 : 997) {
                std::vector<std::uint8_t> got(length + 1, 0xee);
                work_out_test_outcomes(a.data() + from, b.data() + from, got.data(), length, simd);
                for (std::size_t i = 0; i < length; ++i) {
                    ASSERT_EQ(got[i], expected[from + i])
                        << "a " << a[from + i] << ", b " << b[from + i];
                }
                ASSERT_EQ(got[length], 0xee) << "wrote past the run";
            }
        }
    }
}

// A cycle's step read the plain way: tests 1 to 5 in turn until one holds.
std::uint8_t step_of(const std::uint8_t* outcomes) {
    unsigned separator = 0, tests = 5;
    for (unsigned k = 1; k <= 5; ++k) {
        if ((outcomes[1 + k] >> (k - 1)) & 1u) {
            separator = tests = k;
            break;
        }
    }
    const unsigned reversed = (outcomes[1] & kReversal) != 0 ? kStepReversed : 0;
    return static_cast<std::uint8_t>(separator | reversed | (tests - 1) << kStepTakesShift);
}

// Every way against the plain reading, over outcome bytes of every kind
// (the bits that matter and the ones that do not), in runs of every length
// around the vector width, whose last stretch the vector way goes over
// twice.
TEST(TestOutcomes, CycleStepsAgreeWithThePlainReading) {
    std::mt19937 random(20261219);
    std::vector<std::uint8_t> outcomes(5000);
    for (std::uint8_t& o : outcomes) {
        // Mostly few bits set, as real outcomes have, some of every byte.
        o = static_cast<std::uint8_t>(random() % 4 == 0 ? random() : 1u << random() % 8);
    }
    const std::size_t last = outcomes.size() - 9;
    for (std::size_t i = 0; i < last; ++i) {
        ASSERT_EQ(cycle_step(&outcomes[i]), step_of(&outcomes[i])) << "at " << i;
    }
    for (const random98::Simd simd :
         {random98::Simd::baseline, random98::Simd::avx2, random98::Simd::avx512}) {
        if (!random98::supported(simd)) continue;
        SCOPED_TRACE(int(simd));
        for (std::size_t length : {std::size_t{1}, std::size_t{31}, std::size_t{32},
                                   std::size_t{33}, std::size_t{63}, std::size_t{624}, last}) {
            for (std::size_t from = 0; from + length <= last; from += 1237) {
                std::vector<std::uint8_t> got(length + 1, 0xee);
                work_out_cycle_steps(&outcomes[from], got.data(), length, simd);
                for (std::size_t i = 0; i < length; ++i)
                    ASSERT_EQ(got[i], step_of(&outcomes[from + i])) << "at " << from + i;
                ASSERT_EQ(got[length], 0xee) << "wrote past the run";
            }
        }
    }
}

}  // namespace

}  // namespace morvane

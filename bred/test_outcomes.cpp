#include "bred/test_outcomes.h"

#include <cassert>

#if defined(__x86_64__) || defined(_M_X64)
// GCC 12 warns inside its own AVX-512 conversions (its bug 105593, an
// "undefined" vector it passes as the masked-off lanes); the warning is
// tied to the header's lines, so it is silenced there and nowhere else.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define MORVANE_BRED_AVX2 1
#endif

namespace morvane {

namespace {

// What a test value's remainder by 11 says, beside its lowest bit (test 1).
constexpr std::uint8_t kByRemainder[11] = {1 << 1, 1 << 2, 1 << 3, 1 << 4, kReversal};
static_assert(kReversal == 2 << 4, "remainder r < 5 sets bit r + 1");

// One division per position, in a loop of independent divisions that the
// processor overlaps, and no branch: the plain cycle waits for each division
// in turn and then, half the time, mispredicts which test holds.
void work_out_tests_plain(const std::uint32_t* a, const std::uint32_t* b, std::uint8_t* tests,
                          std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t dividend = b[i];
        const std::uint32_t divisor = a[i];
        const std::uint32_t value = divisor == 0 ? dividend : dividend % divisor;
        tests[i] = static_cast<std::uint8_t>((value & 1) | kByRemainder[value % 11]);
    }
}

#ifdef MORVANE_BRED_AVX2
// Eight positions at a time. No vector unit divides integers, but a double
// holds any 32-bit value, and the correctly rounded quotient of two of them
// truncates to the integer quotient: its error, below q * 2^-53, is less than
// 1 / divisor, the least distance from a quotient that is not whole to the
// next whole number, as long as the dividend is below 2^53. So
// b mod a = b - trunc(b / a) * a exactly (the product is whole and below
// 2^32), in one fused multiply-add or in two steps alike.

// Four unsigned 32-bit values as doubles.
__attribute__((target("avx2,fma"))) inline __m256d to_doubles(__m128i u) {
    const __m128i sign = _mm_set1_epi32(INT32_MIN);
    return _mm256_add_pd(_mm256_cvtepi32_pd(_mm_xor_si128(u, sign)), _mm256_set1_pd(0x1p31));
}

// Four test values as doubles: b mod a, or b where a is 0 (whose quotient,
// infinite or not a number, is dropped by the blend).
__attribute__((target("avx2,fma"))) inline __m256d test_values(__m128i a, __m128i b) {
    const __m256d divisor = to_doubles(a), dividend = to_doubles(b);
    const __m256d zero = _mm256_cmp_pd(divisor, _mm256_setzero_pd(), _CMP_EQ_OQ);
    const __m256d quotient =
        _mm256_round_pd(_mm256_div_pd(dividend, divisor), _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    const __m256d remainder = _mm256_fnmadd_pd(quotient, divisor, dividend);
    return _mm256_blendv_pd(remainder, dividend, zero);
}

// A test value's remainder by 22, which tells both its lowest bit and its
// remainder by 11: v - 22 * trunc(v / 22 + 2^-10). The product by 1/22 is
// off by less than 2^-24 for v below 2^32, and a quotient that is not whole
// lies at least 1/22 below the next whole number, so the small addend
// mends the quotients that came out just under a whole one and no other.
// Fused, the product is not rounded before the addend, which only takes
// its error smaller.
__attribute__((target("avx2,fma"))) inline __m128i remainder_by_22(__m256d value) {
    const __m256d quotient =
        _mm256_round_pd(_mm256_fmadd_pd(value, _mm256_set1_pd(1.0 / 22), _mm256_set1_pd(0x1p-10)),
                        _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    return _mm256_cvttpd_epi32(_mm256_fnmadd_pd(quotient, _mm256_set1_pd(22), value));
}

// The outcome of each remainder by 22, from a table of 22 in two shuffles of
// 16: a shuffle gives 0 where its index has the top bit set, so the first
// takes the index pushed to 0x70 and up (0x80 and up from 16), the second
// the index less 16 (0xf0 and up below 16).
struct OutcomeTables {
    std::uint8_t low[16], high[16];
};
constexpr OutcomeTables kOutcomes = [] {
    OutcomeTables t{};
    for (unsigned r = 0; r < 22; ++r) {
        const auto outcome = static_cast<std::uint8_t>((r & 1) | kByRemainder[r % 11]);
        (r < 16 ? t.low[r] : t.high[r - 16]) = outcome;
    }
    return t;
}();

__attribute__((target("avx2,fma"))) void work_out_tests_avx2(const std::uint32_t* a,
                                                             const std::uint32_t* b,
                                                             std::uint8_t* tests,
                                                             std::size_t count) {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kOutcomes.low));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kOutcomes.high));
    const __m128i push = _mm_set1_epi8(0x70), sixteen = _mm_set1_epi8(16);
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const auto* pa = reinterpret_cast<const __m128i*>(a + i);
        const auto* pb = reinterpret_cast<const __m128i*>(b + i);
        const __m128i first =
            remainder_by_22(test_values(_mm_loadu_si128(pa), _mm_loadu_si128(pb)));
        const __m128i then =
            remainder_by_22(test_values(_mm_loadu_si128(pa + 1), _mm_loadu_si128(pb + 1)));
        const __m128i r = _mm_packus_epi16(_mm_packus_epi32(first, then), _mm_setzero_si128());
        const __m128i outcome = _mm_or_si128(_mm_shuffle_epi8(low, _mm_adds_epu8(r, push)),
                                             _mm_shuffle_epi8(high, _mm_sub_epi8(r, sixteen)));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(tests + i), outcome);
    }
    work_out_tests_plain(a + i, b + i, tests + i, count - i);
}

// Sixteen positions at a time, the same arithmetic: AVX-512 converts unsigned
// words to doubles and back by itself, takes the remainder in one fused
// multiply-add (exact, as the result is a whole number below 2^32), and
// narrows the outcomes to bytes in one instruction.
__attribute__((target("avx512f"))) inline __m256i test_values_avx512(__m256i a, __m256i b) {
    const __m512d divisor = _mm512_cvtepu32_pd(a), dividend = _mm512_cvtepu32_pd(b);
    const __m512d quotient = _mm512_roundscale_pd(_mm512_div_pd(dividend, divisor),
                                                  _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    const __m256i remainder = _mm512_cvttpd_epu32(_mm512_fnmadd_pd(quotient, divisor, dividend));
    // A divisor of 0 leaves the dividend (its quotient is infinite, its
    // remainder not a number: both dropped here).
    return _mm256_blendv_epi8(remainder, b, _mm256_cmpeq_epi32(a, _mm256_setzero_si256()));
}

__attribute__((target("avx512f,avx2,fma"))) void work_out_tests_avx512(const std::uint32_t* a,
                                                                       const std::uint32_t* b,
                                                                       std::uint8_t* tests,
                                                                       std::size_t count) {
    const __m512i magic = _mm512_set1_epi32(static_cast<int>(0xba2e8ba3u));
    const __m512i one = _mm512_set1_epi32(1), two = _mm512_set1_epi32(2);
    const __m512i five = _mm512_set1_epi32(5), eleven = _mm512_set1_epi32(11);
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const auto* pa = reinterpret_cast<const __m256i*>(a + i);
        const auto* pb = reinterpret_cast<const __m256i*>(b + i);
        const __m512i value = _mm512_inserti64x4(
            _mm512_castsi256_si512(
                test_values_avx512(_mm256_loadu_si256(pa), _mm256_loadu_si256(pb))),
            test_values_avx512(_mm256_loadu_si256(pa + 1), _mm256_loadu_si256(pb + 1)), 1);
        const __m512i even = _mm512_srli_epi64(_mm512_mul_epu32(value, magic), 35);
        const __m512i odd =
            _mm512_srli_epi64(_mm512_mul_epu32(_mm512_srli_epi64(value, 32), magic), 35);
        const __m512i quotient = _mm512_mask_blend_epi32(0xaaaa, even, _mm512_slli_epi64(odd, 32));
        const __m512i r = _mm512_sub_epi32(value, _mm512_mullo_epi32(quotient, eleven));
        const __m512i by_remainder =
            _mm512_maskz_sllv_epi32(_mm512_cmplt_epu32_mask(r, five), two, r);
        const __m512i outcome = _mm512_or_si512(_mm512_and_si512(value, one), by_remainder);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(tests + i), _mm512_cvtepi32_epi8(outcome));
    }
    work_out_tests_avx2(a + i, b + i, tests + i, count - i);
}

// The outcomes of the 32 positions from `outcomes + k`.
__attribute__((target("avx2"))) inline __m256i outcomes_from(const std::uint8_t* outcomes, int k) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(outcomes + k));
}

// The steps of the 32 positions from `outcomes`: test k's bit, where it is
// set, makes k the separator, tried from test 4 down to 1 so that the first
// that holds is kept; 5 where none of tests 1 to 4 holds.
__attribute__((target("avx2"))) inline void steps_of_32(const std::uint8_t* outcomes,
                                                        std::uint8_t* steps) {
    const __m256i zero = _mm256_setzero_si256();
    __m256i tests = _mm256_set1_epi8(5);
    __m256i any = _mm256_and_si256(outcomes_from(outcomes, 6), _mm256_set1_epi8(1 << 4));
    for (int k = 4; k >= 1; --k) {
        const __m256i held =
            _mm256_and_si256(outcomes_from(outcomes, k + 1), _mm256_set1_epi8(1 << (k - 1)));
        any = _mm256_or_si256(any, held);
        tests = _mm256_blendv_epi8(_mm256_set1_epi8(static_cast<char>(k)), tests,
                                   _mm256_cmpeq_epi8(held, zero));
    }
    const __m256i separator = _mm256_andnot_si256(_mm256_cmpeq_epi8(any, zero), tests);
    // Bit 5 of each byte to bit 3, and the count of tests less one to bits
    // 4-6, by shifts of 16-bit lanes, whose bytes carry nothing into each
    // other here.
    static_assert(kReversal >> 2 == kStepReversed);
    const __m256i reversed = _mm256_and_si256(_mm256_srli_epi16(outcomes_from(outcomes, 1), 2),
                                              _mm256_set1_epi8(kStepReversed));
    const __m256i takes =
        _mm256_slli_epi16(_mm256_sub_epi8(tests, _mm256_set1_epi8(1)), kStepTakesShift);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(steps),
                        _mm256_or_si256(_mm256_or_si256(separator, reversed), takes));
}

// At least 32 positions.
__attribute__((target("avx2"))) void work_out_cycle_steps_avx2(const std::uint8_t* outcomes,
                                                               std::uint8_t* steps,
                                                               std::size_t count) {
    assert(count >= 32);
    std::size_t i = 0;
    for (; i + 32 <= count; i += 32) steps_of_32(outcomes + i, steps + i);
    if (i < count) steps_of_32(outcomes + count - 32, steps + count - 32);  // overlapping
}
#endif

}  // namespace

void work_out_cycle_steps(const std::uint8_t* outcomes, std::uint8_t* steps, std::size_t count,
                          random98::Simd simd) {
    assert(random98::supported(simd));
#ifdef MORVANE_BRED_AVX2
    if (simd != random98::Simd::baseline && count >= 32)
        return work_out_cycle_steps_avx2(outcomes, steps, count);
#endif
    for (std::size_t i = 0; i < count; ++i) steps[i] = cycle_step(outcomes + i);
}

void work_out_test_outcomes(const std::uint32_t* a, const std::uint32_t* b, std::uint8_t* tests,
                            std::size_t count, random98::Simd simd) {
    assert(random98::supported(simd));
#ifdef MORVANE_BRED_AVX2
    if (simd == random98::Simd::avx512) return work_out_tests_avx512(a, b, tests, count);
    if (simd == random98::Simd::avx2) return work_out_tests_avx2(a, b, tests, count);
#endif
    work_out_tests_plain(a, b, tests, count);
}

}  // namespace morvane

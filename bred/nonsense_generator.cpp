#include "bred/nonsense_generator.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstring>

#include "bred/text_block.h"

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

// x mod d for d in 1..99 by multiplication (Lemire's fastmod); exact for every
// 32-bit x. The entry length is the one divisor of the cycle that varies
// but is small, so its reciprocals are computed once.
struct SmallModulus {
    std::array<std::uint64_t, BredTable::kSlotSize> reciprocal{};
    constexpr SmallModulus() {
        for (std::uint64_t d = 1; d < reciprocal.size(); ++d)
            reciprocal[d] = ~std::uint64_t{0} / d + 1;
    }
    std::uint32_t mod(std::uint32_t x, std::uint32_t d) const {
        const std::uint64_t low = reciprocal[d] * x;
        // The high word of the 128-bit low * d, d below 2^7, in 64-bit steps.
        return static_cast<std::uint32_t>(((low >> 32) * d + (((low & 0xffffffffu) * d) >> 32)) >>
                                          32);
    }
};
constexpr SmallModulus kSmall;

// What follows a fragment: the line end when the line has grown past 47
// bytes, then the separator of the test that held (1 " ", 2 " - ", 3 ", ",
// 4 "! ", 5 ". "; 0 none), stored as one 8-byte word. Indexed by
// 8 * (line end) + separator.
struct Tail {
    char bytes[8];
    std::uint32_t length;     // of the bytes
    std::uint32_t separator;  // the separator's length: the new line's so far
};
constexpr Tail kTails[16] = {
    {"", 0, 0},
    {" ", 1, 1},
    {" - ", 3, 3},
    {", ", 2, 2},
    {"! ", 2, 2},
    {". ", 2, 2},
    {},
    {},
    {"\r\n", 2, 0},
    {"\r\n ", 3, 1},
    {"\r\n - ", 5, 3},
    {"\r\n, ", 4, 2},
    {"\r\n! ", 4, 2},
    {"\r\n. ", 4, 2},
    {},
    {},
};
constexpr std::size_t kTailStore = sizeof kTails[0].bytes;
static_assert(kTailStore <= NonsenseGenerator::kScratch);

constexpr std::uint8_t kReversal = 1 << 5;

// Asks for the cache line at `p` ahead of its use; a hint, so elsewhere nothing.
inline void prefetch(const char* p) {
#if defined(__x86_64__) || defined(_M_X64)
    _mm_prefetch(p, _MM_HINT_T0);
#else
    (void)p;
#endif
}

}  // namespace

NonsenseGenerator::NonsenseGenerator(const BredTable& table, std::uint32_t seed_time,
                                     random98::Simd simd)
    : table_(table), count_(table.count()), simd_(simd), a_(seed_time), b_(seed_time >> 1) {
    assert(count_ > 0 && "an empty table has no entry to draw");
    assert(random98::supported(simd));
    a_.draws(a_draws_ + kCarry, kRun, simd_);
    b_.draws(b_draws_ + kCarry, kRun, simd_);
    work_out_tests(kCarry, kEnd);
    plan_cycles();
}

std::uint32_t NonsenseGenerator::slot_of(std::uint32_t draw) const {
    // The full table is the usual case; a constant divisor is a multiplication.
    return count_ == BredTable::kSlots ? draw % BredTable::kSlots : draw % count_;
}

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
// 2^32). The remainder by 11 then comes from a multiplication:
// x / 11 = (x * 0xba2e8ba3) >> 35 for every 32-bit x.

// Four unsigned 32-bit values as doubles, and back (values below 2^32).
__attribute__((target("avx2"))) inline __m256d to_doubles(__m128i u) {
    const __m128i sign = _mm_set1_epi32(INT32_MIN);
    return _mm256_add_pd(_mm256_cvtepi32_pd(_mm_xor_si128(u, sign)), _mm256_set1_pd(0x1p31));
}
__attribute__((target("avx2"))) inline __m128i to_words(__m256d d) {
    const __m128i sign = _mm_set1_epi32(INT32_MIN);
    return _mm_xor_si128(_mm256_cvttpd_epi32(_mm256_sub_pd(d, _mm256_set1_pd(0x1p31))), sign);
}

// Four test values: b mod a, or b where a is 0.
__attribute__((target("avx2"))) inline __m128i test_values(__m128i a, __m128i b) {
    const __m256d divisor = to_doubles(a), dividend = to_doubles(b);
    const __m256d zero = _mm256_cmp_pd(divisor, _mm256_setzero_pd(), _CMP_EQ_OQ);
    const __m256d safe = _mm256_blendv_pd(divisor, _mm256_set1_pd(1.0), zero);
    const __m256d quotient =
        _mm256_round_pd(_mm256_div_pd(dividend, safe), _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    const __m256d remainder = _mm256_sub_pd(dividend, _mm256_mul_pd(quotient, safe));
    return to_words(_mm256_blendv_pd(remainder, dividend, zero));
}

__attribute__((target("avx2"))) void work_out_tests_avx2(const std::uint32_t* a,
                                                         const std::uint32_t* b,
                                                         std::uint8_t* tests, std::size_t count) {
    const __m256i magic = _mm256_set1_epi32(static_cast<int>(0xba2e8ba3u));
    const __m256i one = _mm256_set1_epi32(1), two = _mm256_set1_epi32(2);
    const __m256i five = _mm256_set1_epi32(5), eleven = _mm256_set1_epi32(11);
    // Byte 0 of each 32-bit lane, packed into the low four bytes of each half.
    const __m256i pack =
        _mm256_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 4, 8, 12,
                         -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const auto* pa = reinterpret_cast<const __m128i*>(a + i);
        const auto* pb = reinterpret_cast<const __m128i*>(b + i);
        const __m256i value =
            _mm256_set_m128i(test_values(_mm_loadu_si128(pa + 1), _mm_loadu_si128(pb + 1)),
                             test_values(_mm_loadu_si128(pa), _mm_loadu_si128(pb)));
        // value / 11 in the even lanes and in the odd ones, then value mod 11.
        const __m256i even = _mm256_srli_epi64(_mm256_mul_epu32(value, magic), 35);
        const __m256i odd =
            _mm256_srli_epi64(_mm256_mul_epu32(_mm256_srli_epi64(value, 32), magic), 35);
        const __m256i quotient = _mm256_blend_epi32(even, _mm256_slli_epi64(odd, 32), 0xaa);
        const __m256i r = _mm256_sub_epi32(value, _mm256_mullo_epi32(quotient, eleven));
        // Bit r + 1 for r below 5 (kByRemainder), and the value's lowest bit.
        const __m256i by_remainder =
            _mm256_and_si256(_mm256_sllv_epi32(two, r), _mm256_cmpgt_epi32(five, r));
        const __m256i outcome = _mm256_or_si256(_mm256_and_si256(value, one), by_remainder);
        const __m256i packed = _mm256_shuffle_epi8(outcome, pack);
        const std::uint64_t eight =
            static_cast<std::uint32_t>(_mm256_cvtsi256_si32(packed)) |
            std::uint64_t{static_cast<std::uint32_t>(_mm256_extract_epi32(packed, 4))} << 32;
        std::memcpy(tests + i, &eight, sizeof eight);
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

__attribute__((target("avx512f,avx2"))) void work_out_tests_avx512(const std::uint32_t* a,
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
#endif

}  // namespace

void NonsenseGenerator::work_out_tests(std::size_t from, std::size_t to) {
#ifdef MORVANE_BRED_AVX2
    if (simd_ == random98::Simd::avx512) {
        work_out_tests_avx512(a_draws_ + from, b_draws_ + from, tests_ + from, to - from);
        return;
    }
    if (simd_ == random98::Simd::avx2) {
        work_out_tests_avx2(a_draws_ + from, b_draws_ + from, tests_ + from, to - from);
        return;
    }
#endif
    work_out_tests_plain(a_draws_ + from, b_draws_ + from, tests_ + from, to - from);
}

// Moves the draws no cycle has used yet in front of the run, then draws the
// next run and plans its cycles.
void NonsenseGenerator::refill() {
    const std::size_t left = kEnd - at_;
    assert(left < kMaxCyclePositions && left <= kCarry);
    std::memmove(a_draws_ + kCarry - left, a_draws_ + at_, left * sizeof a_draws_[0]);
    std::memmove(b_draws_ + kCarry - left, b_draws_ + at_, left * sizeof b_draws_[0]);
    std::memmove(tests_ + kCarry - left, tests_ + at_, left);
    at_ = kCarry - left;
    a_.draws(a_draws_ + kCarry, kRun, simd_);
    b_.draws(b_draws_ + kCarry, kRun, simd_);
    work_out_tests(kCarry, kEnd);
    plan_cycles();
}

inline NonsenseGenerator::SeparatorTests NonsenseGenerator::separator_tests(std::size_t p) const {
    // Test k (1 to 5) is bit k - 1 of byte k - 1 from p + 2: the lowest bit
    // set is the test that holds, found without a branch. Bit 39 stands in
    // for "none holds", which takes five positions as well.
    std::uint64_t window;
    std::memcpy(&window, tests_ + p + 2, sizeof window);
    const std::uint64_t held = window & 0x0000001008040201ull;
    const int k = std::countr_zero(held | 1ull << 39) >> 3;  // 0 to 4
    return {k + 1, held != 0 ? k + 1 : 0};
}

// Every cycle of the run whose positions the run holds: its start follows
// from the separator tests of the one before, so one pass over the tests
// finds them all, and works out each one's slot and fragment length once.
void NonsenseGenerator::plan_cycles() {
    std::size_t p = at_, k = 0;
    while (p <= kEnd - kMaxCyclePositions) {
        assert(k < kMaxRunCycles);
        const SeparatorTests tests = separator_tests(p);
        const std::uint32_t slot = slot_of(a_draws_[p]);
        const std::uint32_t length = table_.length(slot);
        assert(length >= 1 && length <= kMaxEntryLength);  // kSmall's range
        const std::uint32_t n = kSmall.mod(b_draws_[p], length) + 1;
        const bool reversed = (tests_[p + 1] & kReversal) != 0;
        plan_[k++] = {static_cast<std::uint32_t>(table_.text(slot) - table_.text(0)),
                      static_cast<std::uint8_t>(n),
                      static_cast<std::uint8_t>(tests.held | (reversed ? kReversed : 0))};
        p += 2 + static_cast<std::size_t>(tests.taken);
    }
    assert(k > 0);
    at_ = p;
    planned_ = k;
    next_ = 0;
    // The last cycles' look-ahead finds the last entry again.
    for (std::size_t i = 0; i < kLead; ++i) plan_[k + i] = plan_[k - 1];
    for (std::size_t i = 0; i < kLead; ++i) prefetch(table_.text(0) + plan_[i].offset);
}

// Fixed-size copies are cheaper than one of n bytes; most fragments fit the
// first 32 bytes, the rest take the whole slot.
static_assert(BredTable::kSlotSize >= 32 &&
              BredTable::kSlotSize <= NonsenseGenerator::kScratch + 1);

char* NonsenseGenerator::write_cycles(char* out, const char* limit, std::size_t last, Watch* watch,
                                      bool& ended) {
    // In locals: the stores through `out` could alias members.
    const char* const table = table_.text(0);
    const Planned* c = plan_ + next_;
    const Planned* const end = plan_ + last;
    std::uint32_t line = line_;
    do {
        prefetch(table + c[kLead].offset);
        const char* entry = table + c->offset;
        const std::uint32_t n = c->length;
        if ((c->flags & kReversed) != 0) {
            for (std::uint32_t i = 0; i < n; ++i) out[i] = entry[n - 1 - i];
        } else if (n <= 32) {
            std::memcpy(out, entry, 32);
        } else {
            std::memcpy(out, entry, BredTable::kSlotSize);
        }
        out += n;
        line += n;
        // No branch: where the line breaks is a coin toss to the predictor.
        const std::uint32_t breaks = line > 47;
        const Tail& tail = kTails[breaks * 8 + (c->flags & 7u)];
        std::memcpy(out, tail.bytes, kTailStore);
        out += tail.length;
        line = (line & (breaks - 1)) + tail.separator;
        ++c;
        if (watch != nullptr && watch->cycle_ended()) {
            ended = true;
            break;
        }
    } while (c != end && out < limit);
    next_ = static_cast<std::size_t>(c - plan_);
    line_ = line;
    return out;
}

void NonsenseGenerator::cycle(TextBlock& out) {
    assert(!out.full());
    fill(out, 1);
}

std::uint64_t NonsenseGenerator::fill(TextBlock& out, std::uint64_t cycles, Watch* watch) {
    char* p = out.end();
    const char* const limit = out.limit();
    std::uint64_t done = 0;
    bool ended = false;
    while (!ended && done < cycles && p < limit) {
        if (next_ == planned_) refill();
        const std::size_t first = next_;
        const std::size_t last = first + static_cast<std::size_t>(std::min<std::uint64_t>(
                                             planned_ - first, cycles - done));
        p = write_cycles(p, limit, last, watch, ended);
        done += next_ - first;
    }
    out.set_end(p);
    return done;
}

}  // namespace morvane

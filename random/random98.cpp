/*
 * Keeps a vector of 624 words and an index, and hands out the words in order, each tempered on the
 * way. When the index has run past the vector, twist() rewrites all the words in place and sets
 * the index back to 0. Seeding only fills the words and leaves the index at 624, so the first draw
 * afterwards twists. Single draws take one word through mt_get(), while draws() tempers whole runs
 * and must leave the index where as many single draws would. A Simd value selects at run time
 * which compiled copy of the loops runs.
 */
#include "random/random98.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <type_traits>

namespace morvane {

namespace {

constexpr std::uint32_t kMatrixA = 0x9908b0dfu;
constexpr std::uint32_t kUpperMask = 0x80000000u;
constexpr std::uint32_t kLowerMask = 0x7fffffffu;
// Must equal the length of mt_state_t::words, since the loops and the index tests rest on it.
constexpr int kN = 624;
constexpr int kM = 397;

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define MORVANE_RANDOM_SIMD 1
#define MORVANE_TARGET(isa) __attribute__((target(isa)))
#endif

// The whole vector at once, in three loops without branches so the compiler
// can vectorise the first two; the odd-y step is a mask, not a test.
[[gnu::always_inline]] inline void twist_words(std::uint32_t* w) {
    // For an odd y, 0 - 1 wraps to all ones and lets kMatrixA through; for an even y the mask is
    // 0.
    auto mix = [](std::uint32_t upper, std::uint32_t lower, std::uint32_t far) {
        const std::uint32_t y = (upper & kUpperMask) | (lower & kLowerMask);
        return far ^ (y >> 1) ^ ((0u - (y & 1u)) & kMatrixA);
    };
    // The order matters because the vector is rewritten in place. This loop (k = 0 to 226) reads
    // far words that are still old, up to w[623]; the next (k = 227 to 622) reads w[k - 227],
    // already new; the last word wraps round and takes the new w[0].
    for (int k = 0; k < kN - kM; ++k) w[k] = mix(w[k], w[k + 1], w[k + kM]);
    for (int k = kN - kM; k < kN - 1; ++k) w[k] = mix(w[k], w[k + 1], w[k + kM - kN]);
    w[kN - 1] = mix(w[kN - 1], w[0], w[kM - 1]);
}

// Forced inline so that the body is compiled with the instruction set of the function that calls
// it, not with the file's default one.
[[gnu::always_inline]] inline void temper_words(const std::uint32_t* w, std::uint32_t* out,
                                                std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) out[i] = random98::temper(w[i]);
}

// The same loops compiled for each instruction set.
void twist_baseline(std::uint32_t* w) {
    twist_words(w);
}
void temper_baseline(const std::uint32_t* w, std::uint32_t* out, std::size_t count) {
    temper_words(w, out, count);
}
#ifdef MORVANE_RANDOM_SIMD
MORVANE_TARGET("avx2") void twist_avx2(std::uint32_t* w) {
    twist_words(w);
}
MORVANE_TARGET("avx2")
void temper_avx2(const std::uint32_t* w, std::uint32_t* out, std::size_t count) {
    temper_words(w, out, count);
}
MORVANE_TARGET("avx512f") void twist_avx512(std::uint32_t* w) {
    twist_words(w);
}
MORVANE_TARGET("avx512f")
void temper_avx512(const std::uint32_t* w, std::uint32_t* out, std::size_t count) {
    temper_words(w, out, count);
}
#endif

}  // namespace

random98::random98(std::uint32_t seed) : state(std::make_unique<mt_state_t>()), seed(seed) {
    mt_set(state.get(), seed);
}

random98::random98(const random98& other)
    : Long_Random(other), state(std::make_unique<mt_state_t>(*other.state)), seed(other.seed) {}

// Copies into the block already held, so the pointer stays as it is and self-assignment just
// copies the block onto itself.
random98& random98::operator=(const random98& other) {
    *state = *other.state;
    seed = other.seed;
    return *this;
}

std::int32_t random98::statebufsize() const {
    return sizeof(mt_state_t);
}

// The block is trivially copyable, so its byte image is the block itself.
static_assert(std::is_trivially_copyable_v<random98::mt_state_t>);

void random98::getstate(void* buffer) const {
    std::memcpy(buffer, state.get(), sizeof(mt_state_t));
}

// Takes the index unchecked, as the draws cope with one out of range. The seed is not part of the
// image, so last_seed() keeps its value.
void random98::setstate(const void* buffer) {
    std::memcpy(state.get(), buffer, sizeof(mt_state_t));
}

void random98::random_init(std::uint32_t new_seed) {
    seed = new_seed;
    mt_set(state.get(), new_seed);
}

std::uint32_t random98::myrand() {
    return mt_get(state.get());
}

std::uint32_t random98::rand_n(std::uint32_t n) {
    const std::uint32_t x = myrand();
    // n = 0 has no remainder; the draw itself is the least surprising answer.
    return n == 0 ? x : x % n;
}

double random98::rand_fp() {
    return static_cast<double>(mt_get(state.get())) * 0x1p-32;
}

void random98::mt_set(void* state_block, std::uint32_t seed) {
    mt_state_t& block = block_of(state_block);
    // Only the local parameter changes, so 0 gives the sequence of 4357 while the member seed
    // keeps the 0.
    if (seed == 0) seed = 4357;
    for (int i = 0; i < kN; ++i) {
        // Each word joins the high halves of two successive generator values. From 4357 the high
        // half is 0 and the next value is 300933634, whose high half is 0x11ef, so words[0] is
        // 0x000011ef.
        block.words[i] = seed & 0xffff0000u;
        seed = seed * 69069u + 1u;
        block.words[i] |= seed >> 16;
        seed = seed * 69069u + 1u;
    }
    block.index = kN;
}

void random98::mt_1998_set(void* state_block, std::uint32_t seed) {
    mt_state_t& block = block_of(state_block);
    if (seed == 0) seed = 4357;
    block.words[0] = seed;
    for (int i = 1; i < kN; ++i) block.words[i] = block.words[i - 1] * 69069u;
    block.index = kN;
}

bool random98::supported(Simd simd) {
    switch (simd) {
        case Simd::baseline:
            return true;
#ifdef MORVANE_RANDOM_SIMD
        case Simd::avx2:
            return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
        case Simd::avx512:  // the bred generator's AVX2 loops go with it
            return __builtin_cpu_supports("avx512f") && supported(Simd::avx2);
#endif
        default:
            return false;
    }
}

random98::Simd random98::best_simd() {
    static const Simd best = supported(Simd::avx512) ? Simd::avx512
                             : supported(Simd::avx2) ? Simd::avx2
                                                     : Simd::baseline;
    return best;
}

void random98::draws(std::uint32_t* out, std::size_t count, Simd simd) {
    assert(supported(simd));
    mt_state_t& s = *state;
    while (count != 0) {
        // Twisting only when a word is needed leaves the index at 624 after a run that ends on the
        // last word, as single draws do.
        if (static_cast<std::uint32_t>(s.index) >= 624u) twist(s, simd);
        // The index is now 0 to 623, so a run has at least one word. With index 620 and count 10
        // the runs are 4, then a twist, then 6, leaving the index at 6.
        const std::size_t run = std::min<std::size_t>(count, kN - s.index);
        const std::uint32_t* w = s.words + s.index;
        switch (simd) {
#ifdef MORVANE_RANDOM_SIMD
            case Simd::avx512:
                temper_avx512(w, out, run);
                break;
            case Simd::avx2:
                temper_avx2(w, out, run);
                break;
#endif
            default:
                temper_baseline(w, out, run);
        }
        s.index += static_cast<std::int32_t>(run);
        out += run;
        count -= run;
    }
}

double random98::mt_get_double(void* block) {
    return static_cast<double>(mt_get(block)) * 0x1p-32;
}

void random98::twist(mt_state_t& block, Simd simd) {
    switch (simd) {
#ifdef MORVANE_RANDOM_SIMD
        case Simd::avx512:
            twist_avx512(block.words);
            break;
        case Simd::avx2:
            twist_avx2(block.words);
            break;
#endif
        default:
            twist_baseline(block.words);
    }
    block.index = 0;
}

}  // namespace morvane

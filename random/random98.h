#pragma once

// random98 is the Mersenne Twister MT19937 behind Long_Random: the published
// twist and tempering, but seeded by our own two routines (mt_set and
// mt_1998_set), so a library MT19937 given the same seed yields a different
// sequence. The state block is a 2500-byte record on the heap, owned by one
// generator (a copy gets a block of its own); getstate/setstate exchange it
// as a byte image.
//
// The static mt_* routines take the block as an untyped pointer, so they can
// work on a saved image as well as on a generator's own block.
//
// The twist and the tempering of draws() are plain loops that the compiler
// vectorises; they are compiled three times, for SSE2 (every x86-64), AVX2
// and AVX-512, and the widest the processor has is used. Integer arithmetic
// only, so every way gives the same numbers; tests run each.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "random/long_random.h"

namespace morvane {

class random98 : public Long_Random {
  public:
    struct mt_state_t {
        std::uint32_t words[624];
        std::int32_t index;  // next word to temper; 624 or more: twist first
    };

    explicit random98(std::uint32_t seed);
    random98(const random98& other);
    random98& operator=(const random98& other);

    std::int32_t statebufsize() const override;
    void getstate(void* buffer) const override;
    void setstate(const void* buffer) override;
    void random_init(std::uint32_t seed) override;
    std::uint32_t myrand() override;
    std::uint32_t rand_n(std::uint32_t n) override;
    double rand_fp() override;

    // avx2 stands for AVX2 with FMA, as every processor with AVX2 has it
    // (the bred generator's loops use both).
    enum class Simd : std::uint8_t { baseline, avx2, avx512 };
    static bool supported(Simd simd);
    static Simd best_simd();

    // The same draw as myrand(), without the virtual call.
    std::uint32_t draw() { return mt_get(state.get()); }
    // The next `count` draws into `out`, as `count` calls of draw() would give
    // them, but tempered a run of words at a time, in a loop the compiler
    // vectorises: the bred loop's hot path.
    void draws(std::uint32_t* out, std::size_t count) { draws(out, count, best_simd()); }
    // The same, twisting and tempering with the given instruction set (tests).
    void draws(std::uint32_t* out, std::size_t count, Simd simd);

    // The seed last given to the constructor or random_init, as given (0 stays 0).
    std::uint32_t last_seed() const { return seed; }

    static void mt_set(void* block, std::uint32_t seed);
    static void mt_1998_set(void* block, std::uint32_t seed);
    static inline std::uint32_t mt_get(void* block);

    // The tempering of one word of the vector into a draw.
    static std::uint32_t temper(std::uint32_t y) {
        y ^= y >> 11;
        y ^= (y << 7) & 0x9d2c5680u;
        y ^= (y << 15) & 0xefc60000u;
        return y ^ (y >> 18);
    }
    static double mt_get_double(void* block);

  protected:
    static constexpr std::uint32_t UPPER_MASK = 0x80000000u;
    static constexpr std::uint32_t LOWER_MASK = 0x7fffffffu;

  private:
    static void twist(mt_state_t& block) { twist(block, best_simd()); }
    static void twist(mt_state_t& block, Simd simd);

    // The one place the untyped block becomes a typed one.
    static mt_state_t& block_of(void* block) { return *static_cast<mt_state_t*>(block); }

    std::unique_ptr<mt_state_t> state;
    std::uint32_t seed;
};

static_assert(sizeof(random98::mt_state_t) == 2500);
static_assert(offsetof(random98::mt_state_t, words) == 0);
static_assert(offsetof(random98::mt_state_t, index) == 2496);

inline std::uint32_t random98::mt_get(void* block) {
    mt_state_t& s = block_of(block);
    // Compared unsigned, so a negative index (only a foreign setstate image
    // can hold one) twists like 624 does instead of reading outside the vector.
    if (static_cast<std::uint32_t>(s.index) >= 624u) twist(s);
    return temper(s.words[s.index++]);
}

}  // namespace morvane

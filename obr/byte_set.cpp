#include "obr/byte_set.h"

#include <bit>
#include <cassert>
#include <cstddef>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define MORVANE_BYTE_SET_AVX2 1
#include <immintrin.h>
#endif

namespace morvane {

ByteSet::Path ByteSet::best_path() {
    return supported(Path::avx2) ? Path::avx2 : Path::portable;
}

bool ByteSet::supported(Path path) {
    if (path == Path::portable) return true;
#ifdef MORVANE_BYTE_SET_AVX2
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

ByteSet::ByteSet(Path path) : path_(path) {
    assert(supported(path));
}

void ByteSet::insert(unsigned char byte) {
    table_[byte] = 1;
    const auto bit = static_cast<std::uint8_t>(1u << (byte >> 4 & 7));
    (byte < 0x80 ? low_rows_ : high_rows_)[byte & 15] |= bit;
}

bool ByteSet::found_in_portable(const char* bytes, std::size_t size) const {
    // No early exit: most lines asked about hold none, and the OR of every
    // lookup runs without a branch.
    std::uint8_t any = 0;
    for (std::size_t k = 0; k < size; ++k) any |= table_[static_cast<unsigned char>(bytes[k])];
    return any != 0;
}

namespace {

// One block's part of pass_runs_without(): counts the runs that end in it
// before its first byte of the set; false where the pass stops, at `run`.
[[gnu::always_inline]] inline bool pass_block(const char* block, std::uint64_t held,
                                              std::uint64_t marks, std::size_t longest,
                                              const char*& run, std::uint64_t& runs) {
    // The runs end before the block's first byte of the set.
    const std::uint64_t before = held == 0 ? ~std::uint64_t{0} : (held & (~held + 1)) - 1;
    const std::uint64_t passed = marks & before;
    if (passed != 0) {
        if (block + std::countr_zero(passed) - run > static_cast<std::ptrdiff_t>(longest))
            return false;
        runs += static_cast<std::uint64_t>(std::popcount(passed));
        run = block + 64 - std::countl_zero(passed);
    }
    return held == 0;
}

}  // namespace

#ifdef MORVANE_BYTE_SET_AVX2
namespace {

struct Rows {
    __m256i low, high, bits, nibble;
};

__attribute__((target("avx2"))) inline Rows rows(const std::uint8_t* low_rows,
                                                 const std::uint8_t* high_rows) {
    Rows r;
    r.low = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(low_rows)));
    r.high =
        _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(high_rows)));
    r.bits = _mm256_broadcastsi128_si256(
        _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128));
    r.nibble = _mm256_set1_epi8(0x0f);
    return r;
}

// The set's bytes among the 32 at `p`, as a nonzero byte where one is.
__attribute__((target("avx2"))) inline __m256i hits(const Rows& r, const char* p) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i lo = _mm256_and_si256(v, r.nibble);
    const __m256i hi = _mm256_and_si256(_mm256_srli_epi16(v, 4), r.nibble);
    // The row by the low nibble, from the table that the byte's top bit picks.
    const __m256i row =
        _mm256_blendv_epi8(_mm256_shuffle_epi8(r.low, lo), _mm256_shuffle_epi8(r.high, lo), v);
    return _mm256_and_si256(row, _mm256_shuffle_epi8(r.bits, hi));
}

__attribute__((target("avx2"))) bool found_avx2(const char* bytes, std::size_t size,
                                                const std::uint8_t* low_rows,
                                                const std::uint8_t* high_rows) {
    assert(size >= 32);
    const Rows r = rows(low_rows, high_rows);
    for (std::size_t k = 0; k + 32 < size; k += 32) {
        const __m256i h = hits(r, bytes + k);
        if (!_mm256_testz_si256(h, h)) return true;
    }
    const __m256i h = hits(r, bytes + size - 32);  // the last 32, some of them seen already
    return !_mm256_testz_si256(h, h);
}

// One bit per byte of `v`: its top bit.
__attribute__((target("avx2"))) inline std::uint64_t bits(__m256i v) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(v));
}

// Bit k of `held` and `marks`: byte k of the 64 at `p` is in the set, is the mark.
__attribute__((target("avx2"))) inline void block_masks(const Rows& r, __m256i mark, const char* p,
                                                        std::uint64_t& held, std::uint64_t& marks) {
    const __m256i zero = _mm256_setzero_si256();
    const std::uint64_t absent = bits(_mm256_cmpeq_epi8(hits(r, p), zero)) |
                                 bits(_mm256_cmpeq_epi8(hits(r, p + 32), zero)) << 32;
    held = ~absent;
    const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    marks = bits(_mm256_cmpeq_epi8(v0, mark)) | bits(_mm256_cmpeq_epi8(v1, mark)) << 32;
}

__attribute__((target("avx2"))) void find_blocks_avx2(const char* bytes, std::size_t blocks,
                                                      char mark, std::uint64_t* held,
                                                      std::uint64_t* marks,
                                                      const std::uint8_t* low_rows,
                                                      const std::uint8_t* high_rows) {
    const Rows r = rows(low_rows, high_rows);
    const __m256i wanted = _mm256_set1_epi8(mark);
    for (std::size_t b = 0; b < blocks; ++b)
        block_masks(r, wanted, bytes + 64 * b, held[b], marks[b]);
}

// With popcnt as well, which every processor with AVX2 has: without it
// each count of runs would be a library call.
__attribute__((target("avx2,popcnt"))) const char* pass_runs_avx2(const char* run, const char* end,
                                                                  char mark, std::size_t longest,
                                                                  std::uint64_t& runs,
                                                                  const std::uint8_t* low_rows,
                                                                  const std::uint8_t* high_rows) {
    const Rows r = rows(low_rows, high_rows);
    const __m256i wanted = _mm256_set1_epi8(mark);
    for (const char* block = run; end - block >= 64; block += 64) {
        std::uint64_t held, marks;
        block_masks(r, wanted, block, held, marks);
        if (!pass_block(block, held, marks, longest, run, runs)) break;
    }
    return run;
}

}  // namespace
#endif

const char* ByteSet::pass_runs_without(const char* run, const char* end, char mark,
                                       std::size_t longest, std::uint64_t& runs) const {
    // Only the first run that ends in a block is measured: the others start
    // in it.
    assert(longest >= 63);
#ifdef MORVANE_BYTE_SET_AVX2
    if (path_ == Path::avx2)
        return pass_runs_avx2(run, end, mark, longest, runs, low_rows_, high_rows_);
#endif
    for (const char* block = run; end - block >= 64; block += 64) {
        std::uint64_t held, marks;
        find_in_blocks(block, 1, mark, &held, &marks);
        if (!pass_block(block, held, marks, longest, run, runs)) break;
    }
    return run;
}

void ByteSet::find_in_blocks(const char* bytes, std::size_t blocks, char mark, std::uint64_t* held,
                             std::uint64_t* marks) const {
#ifdef MORVANE_BYTE_SET_AVX2
    if (path_ == Path::avx2)
        return find_blocks_avx2(bytes, blocks, mark, held, marks, low_rows_, high_rows_);
#endif
    for (std::size_t b = 0; b < blocks; ++b) {
        std::uint64_t h = 0, m = 0;
        for (unsigned k = 0; k < 64; ++k) {
            const char c = bytes[64 * b + k];
            h |= std::uint64_t{table_[static_cast<unsigned char>(c)]} << k;
            m |= std::uint64_t{c == mark} << k;
        }
        held[b] = h;
        marks[b] = m;
    }
}

bool ByteSet::found_in_avx2(const char* bytes, std::size_t size) const {
#ifdef MORVANE_BYTE_SET_AVX2
    if (size < 32) return found_in_portable(bytes, size);  // never reads past the run
    return found_avx2(bytes, size, low_rows_, high_rows_);
#else
    assert(!"AVX2 is not built in");
    return found_in_portable(bytes, size);
#endif
}

}  // namespace morvane

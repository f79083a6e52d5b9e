#include "obr/word_extractor.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>

#ifdef MORVANE_SCAN_X86
#include <immintrin.h>
#endif

namespace morvane {

namespace {

// What the kinds of the candidates of one to `depth` bytes (two bits each)
// say about a start position: the length of the shortest member, 0 when
// there is none, or kLonger when the walk must go on past `depth` bytes. The
// sentinel word is marked apart (kSentinelHere) by the scan.
constexpr std::uint8_t kLonger = 0x80;
constexpr std::uint8_t kSentinelHere = 0x81;
constexpr std::size_t kSentinelMet = ~std::size_t{0};
// Start positions the widest first pass takes at once.
constexpr std::size_t kFirstPassLanes = 16;
// Classes read past the last start position, all gap: the six of a bucket,
// the sentinel and the opening at each of a first pass's lanes (the AVX2
// way reads sixteen from the first and from the ninth of its sixteen), and
// sixteen for the longer members.
constexpr std::size_t kClassesAhead = kFirstPassLanes + 8;
static_assert(kClassesAhead >= 16);
// The start positions of a batch, a bit each, in 64-bit words.
constexpr std::size_t kStartWords = (kMaxBatchBytes + 63) / 64;
static_assert(std::endian::native == std::endian::little,
              "the scan reads eight classes as one word, the first in the low byte");

constexpr std::array<std::uint8_t, 256> shortest_table(unsigned depth) {
    std::array<std::uint8_t, 256> table{};
    for (unsigned packed = 0; packed < 256; ++packed) {
        const std::uint8_t says =
            VocabularySet::Front::shortest_of(static_cast<std::uint8_t>(packed), depth);
        table[packed] = says == VocabularySet::Front::kAllPrefixes ? kLonger : says;
    }
    return table;
}
constexpr std::array<std::uint8_t, 256> kShortest3 = shortest_table(3);
constexpr std::array<std::uint8_t, 256> kShortest4 = shortest_table(4);
constexpr bool answers_from_six_bits() {
    for (unsigned packed = 0; packed < 256; ++packed)
        if (kShortest3[packed] != kShortest3[packed & 63]) return false;
    return true;
}
static_assert(answers_from_six_bits(), "three classes deep, one 64-byte permute holds the table");

// What a bucket's four bits in VocabularySet::Front::shortest say, for the
// AVX2 way's byte shuffle: the same, but kLonger where all are prefixes.
constexpr std::array<std::uint8_t, 16> says_table() {
    std::array<std::uint8_t, 16> table{};
    for (std::uint8_t k = 0; k <= 4; ++k) table[k] = k;
    table[VocabularySet::Front::kAllPrefixes] = kLonger;
    return table;
}
alignas(16) constexpr std::array<std::uint8_t, 16> kSays = says_table();

// What the first pass needs and gives: the classes of a line (gap from its
// last byte on, kClassesAhead of them past it), and for each start position k
// from 1 to len - 1 what its `kDepth` classes say, and where they leave it
// open whether a longer member may start there at all (shortest[k]). The
// vector ways write up to kFirstPassLanes - 1 entries past len - 1.
struct FirstPass {
    const VocabularySet::Front& front;
    const std::uint8_t* classes;
    std::size_t len;
    std::uint32_t lake;
    std::uint8_t* shortest;
    // Bit k - 1 for start position k, set where shortest[k] is not 0: the
    // scan proper passes over the closed positions by these. Zeroed by the
    // caller.
    std::uint64_t* open;
};

// One start position at a time, with no branch: these are independent of
// each other, so the processor overlaps them. Their bits gather in a register,
// a word of them at a time: an OR into memory at each position would chain
// them all through the store.
template <unsigned kDepth>
void first_pass_portable(const FirstPass& p) {
    const std::array<std::uint8_t, 256>& shortest_of = kDepth == 4 ? kShortest4 : kShortest3;
    for (std::size_t block = 1; block < p.len; block += 64) {
        std::uint64_t open = 0;
        const std::size_t end = std::min(block + 64, p.len);
        for (std::size_t k = block; k < end; ++k) {
            const std::uint8_t* c = p.classes + k;
            std::uint32_t bucket = c[0];
            for (unsigned n = 1; n < kDepth; ++n) bucket = bucket * p.front.radix + c[n];
            std::uint8_t result = shortest_of[p.front.kinds[bucket]];
            std::uint32_t four, next_two = 0;
            std::memcpy(&four, c, 4);
            std::memcpy(&next_two, c + 4, 2);
            result = result == kLonger && !p.front.may_open(four, next_two) ? 0 : result;
            // The sentinel counts where the walk reaches its fourth byte.
            const bool sentinel = (four == p.lake) & ((result == 0) | (result > 3));
            p.shortest[k] = sentinel ? kSentinelHere : result;
            open |= std::uint64_t{(result | sentinel) != 0} << (k - block);
        }
        p.open[(block - 1) / 64] = open;
    }
}

#ifdef MORVANE_SCAN_X86
// GCC 12's AVX-512 intrinsics start from a deliberately undefined vector,
// which its flow analysis takes for an uninitialized read once inlined.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// The classes at `c` and the fifteen after it, in 32-bit lanes.
__attribute__((target("avx512f"))) inline __m512i classes_of_16(const std::uint8_t* c) {
    return _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c)));
}

// Sixteen start positions at a time: the 32-bit work (buckets, gathers, the
// opening's hash) in two sets of eight, then what it says for all sixteen
// in bytes. The four classes at each position come by a byte shuffle, the
// buckets by multiply-adds, what each bucket says by a gather of its four
// bits (a table half the kinds' size) and a byte shuffle.
//
// The first set takes positions 0-3 and 8-11 of the sixteen, the second
// 4-7 and 12-15: the 128-bit halves of each hold the classes from position
// 0 and from position 8, and packing the two sets' 32-bit lanes to bytes
// half by half then leaves the sixteen in order.
struct Avx2Pass {
    __m256i first_pair, second_pair;  // the buckets' multipliers
    __m256i lake, fifteen, opening, one, next_two_low, next_two_weights;
    __m256i fours[2], next_twos[2];  // by set
};

// What a set's eight start positions say: their buckets' four bits (what
// the buckets say, 0 to 15), whether a longer member may start there (0 or
// 1), and whether the sentinel's classes are there (0 or -1).
struct EightStarts {
    __m256i says, opens, lake;
};

template <unsigned kDepth>
__attribute__((target("avx2"))) inline EightStarts eight_starts(const FirstPass& p,
                                                                const Avx2Pass& v, __m256i classes,
                                                                int set) {
    EightStarts e;
    const __m256i four = _mm256_shuffle_epi8(classes, v.fours[set]);
    // Depth 4: c0 * r + c1 and c2 * r + c3, then the first times r * r plus
    // the second; depth 3: c0 * r + c1 and c2, then the first times r plus
    // the second.
    const __m256i bucket =
        _mm256_madd_epi16(_mm256_maddubs_epi16(v.first_pair, four), v.second_pair);
    const __m256i two = _mm256_i32gather_epi32(reinterpret_cast<const int*>(p.front.shortest),
                                               _mm256_srli_epi32(bucket, 1), 1);
    e.says = _mm256_and_si256(
        _mm256_srlv_epi32(two, _mm256_slli_epi32(_mm256_and_si256(bucket, v.one), 2)), v.fifteen);
    // Whether a longer member may start at all.
    const __m256i at = _mm256_srli_epi32(_mm256_mullo_epi32(four, v.opening),
                                         32 - VocabularySet::Front::kOpeningWordBits);
    const __m256i bit = _mm256_maddubs_epi16(
        _mm256_and_si256(_mm256_shuffle_epi8(classes, v.next_twos[set]), v.next_two_low),
        v.next_two_weights);
    const __m256i word =
        _mm256_i32gather_epi32(reinterpret_cast<const int*>(p.front.openings), at, 4);
    e.opens = _mm256_and_si256(_mm256_srlv_epi32(word, bit), v.one);
    e.lake = _mm256_cmpeq_epi32(four, v.lake);
    return e;
}

// Two sets' 32-bit lanes as sixteen bytes in order: signed (0, 1 or -1), or
// unsigned (0 to 255).
template <bool kUnsigned>
__attribute__((target("avx2"))) inline __m128i bytes_of(__m256i first, __m256i second) {
    const __m256i words =
        kUnsigned ? _mm256_packus_epi32(first, second) : _mm256_packs_epi32(first, second);
    const __m256i bytes =
        kUnsigned ? _mm256_packus_epi16(words, words) : _mm256_packs_epi16(words, words);
    return _mm256_castsi256_si128(_mm256_permute4x64_epi64(bytes, 0x08));
}

template <unsigned kDepth>
__attribute__((target("avx2"))) void first_pass_avx2(const FirstPass& p) {
    // The buckets' count bounds the radix: at most 128 three classes deep,
    // 32 four deep. So the radix fits the unsigned operand of the byte
    // multiply, a class its signed one, and the sums their 16-bit lanes.
    assert(p.front.radix <= (kDepth == 4 ? 32u : 128u));
    Avx2Pass v;
    v.first_pair = _mm256_set1_epi32(static_cast<int>(
        kDepth == 4 ? 0x00010001u * p.front.radix + 0x01000100u : 0x00010100u + p.front.radix));
    v.second_pair = _mm256_set1_epi32(static_cast<int>(
        0x00010000u + (kDepth == 4 ? p.front.radix * p.front.radix : p.front.radix)));
    v.lake = _mm256_set1_epi32(static_cast<int>(p.lake));
    v.fifteen = _mm256_set1_epi32(15);
    v.opening = _mm256_set1_epi32(static_cast<int>(VocabularySet::Front::kOpeningFactor));
    v.one = _mm256_set1_epi32(1);
    // The opening bit, (fifth & 7) * 4 + (sixth & 3), by a multiply-add.
    v.next_two_low = _mm256_set1_epi32(0x0307);
    v.next_two_weights = _mm256_set1_epi32(0x0104);
    // The four classes at each of four positions, from position 0 of the
    // half (first set) or from position 4 (second); and the fifth and sixth.
    v.fours[0] = _mm256_setr_epi8(0, 1, 2, 3, 1, 2, 3, 4, 2, 3, 4, 5, 3, 4, 5, 6,  //
                                  0, 1, 2, 3, 1, 2, 3, 4, 2, 3, 4, 5, 3, 4, 5, 6);
    v.fours[1] = _mm256_setr_epi8(4, 5, 6, 7, 5, 6, 7, 8, 6, 7, 8, 9, 7, 8, 9, 10,  //
                                  4, 5, 6, 7, 5, 6, 7, 8, 6, 7, 8, 9, 7, 8, 9, 10);
    v.next_twos[0] = _mm256_setr_epi8(4, 5, -1, -1, 5, 6, -1, -1, 6, 7, -1, -1, 7, 8, -1, -1,  //
                                      4, 5, -1, -1, 5, 6, -1, -1, 6, 7, -1, -1, 7, 8, -1, -1);
    v.next_twos[1] =
        _mm256_setr_epi8(8, 9, -1, -1, 9, 10, -1, -1, 10, 11, -1, -1, 11, 12, -1, -1,  //
                         8, 9, -1, -1, 9, 10, -1, -1, 10, 11, -1, -1, 11, 12, -1, -1);

    const __m128i says = _mm_load_si128(reinterpret_cast<const __m128i*>(kSays.data()));
    const __m128i four = _mm_set1_epi8(4);
    const __m128i longer = _mm_set1_epi8(static_cast<char>(kLonger));
    const __m128i sentinel_here = _mm_set1_epi8(static_cast<char>(kSentinelHere));
    const __m128i zero = _mm_setzero_si128();
    for (std::size_t k = 1; k < p.len; k += 16) {
        const std::uint8_t* c = p.classes + k;
        const __m256i classes = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + 8)), 1);
        const EightStarts a = eight_starts<kDepth>(p, v, classes, 0);
        const EightStarts b = eight_starts<kDepth>(p, v, classes, 1);
        __m128i result = _mm_shuffle_epi8(says, bytes_of<true>(a.says, b.says));
        const __m128i unopened =
            _mm_and_si128(_mm_cmpeq_epi8(result, longer),
                          _mm_cmpeq_epi8(bytes_of<false>(a.opens, b.opens), zero));
        result = _mm_andnot_si128(unopened, result);
        // No short word: 0, or 4 and up (unsigned: kLonger has its top bit set).
        const __m128i no_short_word = _mm_or_si128(
            _mm_cmpeq_epi8(result, zero), _mm_cmpeq_epi8(_mm_max_epu8(result, four), result));
        const __m128i sentinel = _mm_and_si128(bytes_of<false>(a.lake, b.lake), no_short_word);
        result = _mm_blendv_epi8(result, sentinel_here, sentinel);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p.shortest + k), result);
        const auto closed =
            static_cast<std::uint64_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(result, zero)));
        p.open[(k - 1) / 64] |= (~closed & 0xffff) << ((k - 1) % 64);
    }
}

// The classes of `n` bytes, 64 at a time: each byte's low seven bits pick
// one of 128 entries from each half of the table, its top bit the half. Reads
// and writes only the `n`.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void classes_vbmi(const std::uint8_t* table,
                                                                         const char* bytes,
                                                                         std::size_t n,
                                                                         std::uint8_t* out) {
    const __m512i t0 = _mm512_loadu_si512(table), t1 = _mm512_loadu_si512(table + 64),
                  t2 = _mm512_loadu_si512(table + 128), t3 = _mm512_loadu_si512(table + 192);
    for (std::size_t k = 0; k < n; k += 64) {
        const __mmask64 mask = n - k >= 64 ? ~__mmask64{0} : (__mmask64{1} << (n - k)) - 1;
        const __m512i v = _mm512_maskz_loadu_epi8(mask, bytes + k);
        const __m512i low = _mm512_permutex2var_epi8(t0, v, t1);
        const __m512i high = _mm512_permutex2var_epi8(t2, v, t3);
        _mm512_mask_storeu_epi8(out + k, mask,
                                _mm512_mask_blend_epi8(_mm512_movepi8_mask(v), low, high));
    }
}

// The classes of the eight rows from `first` on: picked among by bits 4 to
// 6 of each byte, which `bit4` to `bit6` hold in each byte's top bit, the
// one a blend reads.
__attribute__((target("avx2"))) inline __m256i classes_of_eight_rows(const std::uint8_t* table,
                                                                     unsigned first, __m256i low,
                                                                     __m256i bit4, __m256i bit5,
                                                                     __m256i bit6) {
    __m256i pairs[4];
    for (unsigned k = 0; k < 4; ++k) {
        const auto* row = reinterpret_cast<const __m128i*>(table + 16 * (first + 2 * k));
        pairs[k] = _mm256_blendv_epi8(
            _mm256_shuffle_epi8(_mm256_broadcastsi128_si256(_mm_loadu_si128(row)), low),
            _mm256_shuffle_epi8(_mm256_broadcastsi128_si256(_mm_loadu_si128(row + 1)), low), bit4);
    }
    return _mm256_blendv_epi8(_mm256_blendv_epi8(pairs[0], pairs[1], bit5),
                              _mm256_blendv_epi8(pairs[2], pairs[3], bit5), bit6);
}

// The classes of `n` bytes, at least 32, 32 at a time (the last 32 overlap
// the ones before). A byte's low nibble picks an entry from each of the
// table's rows of sixteen by a byte shuffle, and its high nibble's bits then
// pick among those, a bit a step. Where no byte from 0x80 up has a class
// (`kHighHalf` false) those bytes take the gap without the upper eight rows.
// Reads and writes only the `n`.
template <bool kHighHalf>
__attribute__((target("avx2"))) void classes_avx2(const std::uint8_t* table, std::uint8_t gap,
                                                  const char* bytes, std::size_t n,
                                                  std::uint8_t* out) {
    assert(n >= 32);
    const __m256i fifteen = _mm256_set1_epi8(15);
    const __m256i gaps = _mm256_set1_epi8(static_cast<char>(gap));
    for (std::size_t k = 0;; k += 32) {
        const std::size_t at = std::min(k, n - 32);
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + at));
        const __m256i low = _mm256_and_si256(v, fifteen);
        const __m256i bit4 = _mm256_slli_epi16(v, 3), bit5 = _mm256_slli_epi16(v, 2),
                      bit6 = _mm256_slli_epi16(v, 1);
        const __m256i upper =
            kHighHalf ? classes_of_eight_rows(table, 8, low, bit4, bit5, bit6) : gaps;
        _mm256_storeu_si256(
            reinterpret_cast<__m256i*>(out + at),
            _mm256_blendv_epi8(classes_of_eight_rows(table, 0, low, bit4, bit5, bit6), upper, v));
        if (at == n - 32) return;
    }
}

// Whether some of `n` bytes, at least 32, is 0x80 or above.
__attribute__((target("avx2"))) inline bool has_high_byte(const char* bytes, std::size_t n) {
    assert(n >= 32);
    __m256i any = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + n - 32));
    for (std::size_t k = 0; k + 32 < n; k += 32)
        any = _mm256_or_si256(any, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + k)));
    return _mm256_movemask_epi8(any) != 0;
}

// What the kinds in each 32-bit lane say, by byte permutes of the 256-byte
// table (`table`, four vectors) instead of a gather. A lane's other three bytes
// are 0, which says 0. Three classes deep the kinds take six bits, so one
// 64-byte vector holds every answer.
template <unsigned kDepth>
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline __m512i shortest_of_16(
    const __m512i (&table)[4], __m512i kinds) {
    if constexpr (kDepth == 3) return _mm512_permutexvar_epi8(kinds, table[0]);
    const __m512i low = _mm512_permutex2var_epi8(table[0], kinds, table[1]);
    const __m512i high = _mm512_permutex2var_epi8(table[2], kinds, table[3]);
    return _mm512_mask_blend_epi8(_mm512_movepi8_mask(kinds), low, high);
}

// Sixteen at a time, the same way, but for what the kinds say.
template <unsigned kDepth>
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void first_pass_avx512(const FirstPass& p) {
    const std::uint8_t* narrow = kDepth == 4 ? kShortest4.data() : kShortest3.data();
    const __m512i table[4] = {_mm512_loadu_si512(narrow), _mm512_loadu_si512(narrow + 64),
                              _mm512_loadu_si512(narrow + 128), _mm512_loadu_si512(narrow + 192)};
    const __m512i radix = _mm512_set1_epi32(static_cast<int>(p.front.radix));
    const __m512i lake = _mm512_set1_epi32(static_cast<int>(p.lake));
    const __m512i low_byte = _mm512_set1_epi32(0xff);
    const __m512i three = _mm512_set1_epi32(3);
    const __m512i sentinel_here = _mm512_set1_epi32(kSentinelHere);
    const __m512i longer = _mm512_set1_epi32(kLonger);
    const __m512i opening =
        _mm512_set1_epi32(static_cast<int>(VocabularySet::Front::kOpeningFactor));
    const __m512i seven = _mm512_set1_epi32(7);
    const __m512i one = _mm512_set1_epi32(1);
    for (std::size_t k = 1; k < p.len; k += 16) {
        const std::uint8_t* c = p.classes + k;
        const __m512i c0 = classes_of_16(c), c1 = classes_of_16(c + 1), c2 = classes_of_16(c + 2),
                      c3 = classes_of_16(c + 3);
        __m512i bucket = _mm512_add_epi32(_mm512_mullo_epi32(c0, radix), c1);
        bucket = _mm512_add_epi32(_mm512_mullo_epi32(bucket, radix), c2);
        if constexpr (kDepth == 4) bucket = _mm512_add_epi32(_mm512_mullo_epi32(bucket, radix), c3);
        const __m512i kinds =
            _mm512_and_si512(_mm512_i32gather_epi32(bucket, p.front.kinds, 1), low_byte);
        __m512i result = shortest_of_16<kDepth>(table, kinds);
        const __m512i four =
            _mm512_or_si512(_mm512_or_si512(c0, _mm512_slli_epi32(c1, 8)),
                            _mm512_or_si512(_mm512_slli_epi32(c2, 16), _mm512_slli_epi32(c3, 24)));
        if constexpr (kDepth == 3) {
            const __m512i at = _mm512_srli_epi32(_mm512_mullo_epi32(four, opening),
                                                 32 - VocabularySet::Front::kOpeningWordBits);
            const __m512i bit =
                _mm512_or_si512(_mm512_slli_epi32(_mm512_and_si512(classes_of_16(c + 4), seven), 2),
                                _mm512_and_si512(classes_of_16(c + 5), three));
            const __m512i word = _mm512_i32gather_epi32(at, p.front.openings, 4);
            const __mmask16 opens = _mm512_test_epi32_mask(_mm512_srlv_epi32(word, bit), one);
            const __mmask16 closed = _mm512_cmpeq_epi32_mask(result, longer) & ~opens;
            result = _mm512_maskz_mov_epi32(static_cast<__mmask16>(~closed), result);
        }
        const __mmask16 no_short_word = _mm512_cmpeq_epi32_mask(result, _mm512_setzero_si512()) |
                                        _mm512_cmpgt_epi32_mask(result, three);
        const __mmask16 sentinel = _mm512_cmpeq_epi32_mask(four, lake) & no_short_word;
        result = _mm512_mask_mov_epi32(result, sentinel, sentinel_here);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p.shortest + k), _mm512_cvtepi32_epi8(result));
        p.open[(k - 1) / 64] |= std::uint64_t{_mm512_test_epi32_mask(result, result)}
                                << ((k - 1) % 64);
    }
}
#endif

// Writes a found word and the space after it. A word of 4 to 16 bytes as
// two copies of 4 or 8 that overlap, without a library call, whose own
// dispatch on the size would follow the text; none reads or writes past the
// word.
char* write_word(char* out, const char* word, std::size_t length) {
    if (length >= 8 && length <= 16) {
        std::uint64_t head, tail;
        std::memcpy(&head, word, 8);
        std::memcpy(&tail, word + length - 8, 8);
        std::memcpy(out, &head, 8);
        std::memcpy(out + length - 8, &tail, 8);
    } else if (length >= 4 && length < 8) {
        std::uint32_t head, tail;
        std::memcpy(&head, word, 4);
        std::memcpy(&tail, word + length - 4, 4);
        std::memcpy(out, &head, 4);
        std::memcpy(out + length - 4, &tail, 4);
    } else {
        std::memcpy(out, word, length);
    }
    out[length] = ' ';
    return out + length + 1;
}

}  // namespace

WordExtractor::Path WordExtractor::best_path() {
    if (supported(Path::avx512)) return Path::avx512;
    return supported(Path::avx2) ? Path::avx2 : Path::portable;
}

bool WordExtractor::supported(Path path) {
    if (path == Path::portable) return true;
#ifdef MORVANE_SCAN_X86
    const bool bits = __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
                      __builtin_cpu_supports("popcnt");
    if (path == Path::avx2) return __builtin_cpu_supports("avx2") && bits;
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx2") && bits;
#else
    return false;
#endif
}

WordExtractor::WordExtractor(const VocabularySet& set, Path path)
    : set_(set), filter_(set.line_filter()), path_(path) {
    assert(supported(path));
    static_assert(kSentinel.size() == 4, "the scan compares the sentinel's classes as one word");
    for (std::size_t k = 0; k < 4; ++k)
        lake_ |= std::uint32_t{set.front().classes[static_cast<unsigned char>(kSentinel[k])]}
                 << (8 * k);
    const std::uint8_t* const upper = set.front().classes + 128;
    high_half_ = std::any_of(upper, upper + 128, [&](unsigned c) { return c != set.front().gap; });
}

// Without buckets: the candidates at `start` of 1 to limit - 1 bytes, grown
// a byte at a time through the set's prefixes. The length of the shortest
// member, 0 when there is none, kSentinelMet when "lake" comes first.
std::size_t WordExtractor::walk(const char* start, std::size_t limit) const {
    std::uint64_t hash = set_.start_hash(0);
    for (std::size_t j = 1; j < limit; ++j) {
        hash = VocabularySet::extend(hash, static_cast<unsigned char>(start[j - 1]));
        if (j == kSentinel.size() && std::memcmp(start, kSentinel.data(), j) == 0)
            return kSentinelMet;
        const std::uint8_t kind = set_.lookup_long(std::string_view(start, j), hash);
        if (kind & VocabularySet::kMember) return j;
        if (kind == VocabularySet::kAbsent) return 0;  // nothing longer can match either
    }
    return 0;
}

bool WordExtractor::may_hold_words(LineBuffer::Line line) const {
    // A word needs a byte before it and one after; and where the line filter
    // is on, one of its bytes.
    return line.size() >= 3 && (filter_ == nullptr || filter_->found_in(line.data(), line.size()));
}

WordExtractor::BatchResult WordExtractor::scan(std::span<const LineBuffer::Line> lines,
                                               WordBuffer::Room room) const {
    assert(lines.size() <= kMaxBatchLines);
    switch (set_.front().depth) {
        case 4:
            return path_ == Path::portable ? scan_fast_plain<4>(lines, room.at())
                                           : scan_fast_bits<4>(lines, room.at());
        case 3:
            return path_ == Path::portable ? scan_fast_plain<3>(lines, room.at())
                                           : scan_fast_bits<3>(lines, room.at());
        default:
            break;
    }
    char* out = room.at();
    std::uint32_t words = 0;
    for (std::size_t j = 0; j < lines.size(); ++j) {
        if (!may_hold_words(lines[j])) continue;
        const LineResult found = scan_slowly(lines[j].data(), lines[j].size(), out);
        out = found.end;
        words += found.words;
        if (found.sentinel) return {out, words, j + 1, true};
    }
    return {out, words, lines.size(), false};
}

template <unsigned kDepth>
WordExtractor::BatchResult WordExtractor::scan_fast_plain(std::span<const LineBuffer::Line> lines,
                                                          char* out) const {
    return scan_fast<kDepth>(lines, out);
}

// With BMI2 a shift by a register's count is one instruction that leaves the
// flags alone, with BMI1 the lowest set bit is cleared or isolated by one:
// both are on the walk's way from one start to the next. (The target is
// named on the declaration: GCC takes it from there for a template that is
// used before it is defined.)
template <unsigned kDepth>
WordExtractor::BatchResult WordExtractor::scan_fast_bits(std::span<const LineBuffer::Line> lines,
                                                         char* out) const {
    return scan_fast<kDepth>(lines, out);
}

// Inlined into each of the two above, so that each is compiled whole for its
// instruction set.
template <unsigned kDepth>
[[gnu::always_inline]] inline WordExtractor::BatchResult WordExtractor::scan_fast(
    std::span<const LineBuffer::Line> lines, char* out) const {
    // By reference: a copy of its 128 bytes at every line cost more
    // than what the loops below read through it.
    const VocabularySet::Front& front = set_.front();

    // The lines' bytes as classes, one line after another (those that can
    // hold a word), each from its place in the run. A line's last byte never
    // belongs to a candidate, so it reads as the gap class: every candidate
    // that would reach it is absent, which bounds the walk without a test of
    // the length and keeps each line's candidates out of the next. Its first
    // byte is no start position, and its bit is cleared after the first
    // pass. Past the last line the run reads as the gap class.
    std::uint8_t classes[kMaxBatchBytes + kClassesAhead];
    // Line m of the run lies from bound[m] to bound[m + 1] in it.
    // Not zeroed beyond the first: each line writes the next, and a string
    // store of all of them at every batch showed in the profile.
    std::size_t bound[kMaxBatchLines + 1];
    bound[0] = 0;
    // Where position i of the run lies in its line m's bytes: line_place[m]
    // + i, as an address (the line's first byte, less its place in the run).
    std::uintptr_t line_place[kMaxBatchLines];
    // The line of each position of the run: a line's start found by a
    // compare at every position mispredicted once a line.
    std::uint8_t line_of[kMaxBatchBytes];
    static_assert(kMaxBatchLines <= 256, "a line's number in the run fits a byte");
    std::uint16_t line_number[kMaxBatchLines];  // in `lines`
    std::size_t taken = 0, total = 0;
    for (std::size_t j = 0; j < lines.size(); ++j) {
        if (!may_hold_words(lines[j])) continue;
        const char* bytes = lines[j].data();
        const std::size_t len = lines[j].size();
#ifdef MORVANE_SCAN_X86
        if (path_ == Path::avx512) {
            classes_vbmi(front.classes, bytes, len - 1, classes + total);
        } else if (path_ == Path::avx2 && len > 32) {
            // Most text is ASCII even where some words are not: a line
            // without a byte from 0x80 up needs only the lower half's rows.
            // (A branch, not a pointer to either: which one a line takes
            // follows the text, and a call through a pointer mispredicts
            // more.)
            const auto gap = static_cast<std::uint8_t>(front.gap);
            if (high_half_ && has_high_byte(bytes, len - 1))
                classes_avx2<true>(front.classes, gap, bytes, len - 1, classes + total);
            else
                classes_avx2<false>(front.classes, gap, bytes, len - 1, classes + total);
        } else
#endif
        {
            // Unrolled: a byte's lookup is three instructions, and the loop's
            // own three more. The table's address is held apart: a byte's
            // store could otherwise change it, for all the compiler knows.
            const std::uint8_t* const table = front.classes;
            std::uint8_t* to = classes + total;
#pragma GCC unroll 8
            for (std::size_t k = 0; k + 1 < len; ++k)
                to[k] = table[static_cast<unsigned char>(bytes[k])];
        }
        classes[total + len - 1] = static_cast<std::uint8_t>(front.gap);
        line_place[taken] = reinterpret_cast<std::uintptr_t>(bytes) - total;
        std::memset(line_of + total, static_cast<int>(taken), len);
        total += len;
        bound[taken + 1] = total;
        line_number[taken] = static_cast<std::uint16_t>(j);
        ++taken;
    }
    assert(total <= kMaxBatchBytes);
    if (taken == 0) return {out, 0, lines.size(), false};
    std::memset(classes + total, static_cast<std::uint8_t>(front.gap), kClassesAhead);

    // First what the `kDepth` shortest candidates say at every start
    // position.
    std::uint8_t shortest[kMaxBatchBytes + kFirstPassLanes];
    std::uint64_t open[kStartWords] = {};
    const FirstPass pass{front, classes, total, lake_, shortest, open};
    switch (path_) {
#ifdef MORVANE_SCAN_X86
        case Path::avx512:
            first_pass_avx512<kDepth>(pass);
            break;
        case Path::avx2:
            first_pass_avx2<kDepth>(pass);
            break;
#endif
        default:
            first_pass_portable<kDepth>(pass);
            break;
    }
    for (std::size_t m = 1; m < taken; ++m)  // each later line's first byte
        open[(bound[m] - 1) / 64] &= ~(std::uint64_t{1} << ((bound[m] - 1) % 64));

    // Then the scan proper, which goes from one open start position to the
    // next by their bits and skips over the words it finds. A word of up to
    // `kDepth` bytes is copied four bytes at once (the extra ones are
    // overwritten or lie past the output's end) without a branch. The start
    // positions are 1 to total - 2; the bits past them are clear, since the
    // first pass's lanes there read only gap classes.
    const std::size_t blocks = (total - 2 + 63) / 64;
    std::uint32_t words = 0;
    std::size_t block = 0;  // bit b of open[block] is start position 64 * block + b + 1
    std::uint64_t left = open[0];
    // What the first pass says at the block's bits: read by the bit alone,
    // one step less on the way from one start to the next.
    const std::uint8_t* says = shortest + 1;
    // Past a word found at `bit` of the block, `found` bytes long: no word
    // starts inside it, so the next start's bit is `found` further on. False
    // when that is past the last block.
    const auto skip = [&](unsigned bit, std::size_t found) {
        const std::size_t next = bit + found;
        if (next < 64) {
            left &= ~std::uint64_t{0} << next;
            return true;
        }
        block += next / 64;
        if (block >= blocks) return false;
        left = open[block] & ~std::uint64_t{0} << (next % 64);
        says = shortest + 64 * block + 1;
        return true;
    };
    for (;;) {
        // The short words the first pass found whole, in a loop of their own:
        // a text dense in them spends most of its starts here, and apart
        // from the longer members' lookup they take fewer instructions.
        unsigned bit;
        std::size_t found;
        for (;;) {
            while (left == 0) {
                if (++block == blocks) return {out, words, lines.size(), false};
                left = open[block];
                says += 64;
            }
            bit = static_cast<unsigned>(std::countr_zero(left));
            found = says[bit];
            if (found >= kLonger) break;
            const std::size_t i = 64 * block + bit + 1;
            const std::size_t line = line_of[i];
            static_assert(kDepth <= kShortWordCopy, "one copy holds every short word");
            // Reads past the line: kLineReadAhead.
            std::memcpy(out, reinterpret_cast<const char*>(line_place[line] + i), kShortWordCopy);
            out[found] = ' ';
            out += found + 1;
            ++words;
            if (!skip(bit, found)) return {out, words, lines.size(), false};
        }
        const std::size_t i = 64 * block + bit + 1;
        const std::size_t line = line_of[i];
        if (found == kSentinelHere) return {out, words, std::size_t{line_number[line]} + 1, true};
        const char* const at = reinterpret_cast<const char*>(line_place[line] + i);
        std::uint64_t eight, then;
        std::memcpy(&eight, classes + i, 8);
        std::memcpy(&then, classes + i + 8, 8);
        found = front.longer_member<kDepth>(at, bound[line + 1] - i - 1, eight, then);
        if (found == 0) {
            left &= left - 1;
            continue;
        }
        out = write_word(out, at, found);
        ++words;
        if (!skip(bit, found)) return {out, words, lines.size(), false};
    }
}

// The same scan one candidate at a time, for vocabularies whose alphabet is
// too large for direct buckets.
WordExtractor::LineResult WordExtractor::scan_slowly(const char* bytes, std::size_t len,
                                                     char* out) const {
    std::uint32_t words = 0;
    std::size_t i = 1;
    while (i < len) {
        const std::size_t found = walk(bytes + i, len - i);
        if (found == 0) {
            ++i;
            continue;
        }
        if (found == kSentinelMet) return {out, words, true};
        out = write_word(out, bytes + i, found);
        ++words;
        i += found;
    }
    return {out, words, false};
}

}  // namespace morvane

#include "obr/word_extractor.h"

#include <array>
#include <bit>
#include <cassert>
#include <cstring>

namespace morvane {

namespace {

// What the kinds of the candidates of one to four bytes (two bits each) say
// about a start position: the length of the shortest member (1 to 4), 0 when
// there is none, or kLonger when the walk must go on past four bytes. The
// sentinel word, tested before the lookup of the fourth length, is marked
// apart (kSentinelHere) by the scan.
constexpr std::uint8_t kLonger = 0x80;
constexpr std::uint8_t kSentinelHere = 0x81;
constexpr std::uint8_t kEndOfLine = 0xff;
static_assert(std::endian::native == std::endian::little,
              "the scan reads eight results as one word");
constexpr std::array<std::uint8_t, 256> kShortResult = [] {
    std::array<std::uint8_t, 256> table{};
    for (unsigned packed = 0; packed < 256; ++packed) {
        const auto kind = [&](unsigned n) { return (packed >> (2 * (n - 1))) & 3u; };
        std::uint8_t result = 0;
        unsigned n = 1;
        for (; n <= 3; ++n) {
            if (kind(n) & VocabularySet::kMember) {
                result = static_cast<std::uint8_t>(n);
                break;
            }
            if (kind(n) == VocabularySet::kAbsent) break;
        }
        if (n == 4) {
            result = kind(4) & VocabularySet::kMember    ? 4
                     : kind(4) == VocabularySet::kAbsent ? 0
                                                         : kLonger;
        }
        table[packed] = result;
    }
    return table;
}();

// Writes a found word and the space after it.
char* write_word(char* out, const char* word, std::size_t length) {
    std::memcpy(out, word, length);
    out[length] = ' ';
    return out + length + 1;
}

}  // namespace

// The candidates at `start` from length j on, up to limit - 1 bytes, `hash`
// being the hash of the j - 1 bytes before: the length of the shortest
// member, 0 when there is none, kSentinelMet when "lake" comes first.
std::size_t WordExtractor::walk(const char* start, std::size_t limit, std::size_t j,
                                std::uint64_t hash) const {
    for (; j < limit; ++j) {
        hash = VocabularySet::extend(hash, static_cast<unsigned char>(start[j - 1]));
        if (j == 4) hash = set_.rebase_after_four(start, hash);
        if (j == kSentinel.size() && std::memcmp(start, kSentinel.data(), j) == 0)
            return kSentinelMet;
        const std::uint8_t kind = set_.lookup(std::string_view(start, j), hash);
        if (kind & VocabularySet::kMember) return j;
        if (kind == VocabularySet::kAbsent) return 0;  // nothing longer can match either
    }
    return 0;
}

// The walk from five bytes on, past the sentinel's length and the direct
// buckets; `hash` is the hash after the first four bytes.
std::size_t WordExtractor::walk_long(const char* start, std::size_t limit,
                                     std::uint64_t hash) const {
    for (std::size_t j = 5; j < limit; ++j) {
        hash = VocabularySet::extend(hash, static_cast<unsigned char>(start[j - 1]));
        const std::uint8_t kind = set_.lookup_hashed(std::string_view(start, j), hash);
        if (kind & VocabularySet::kMember) return j;
        if (kind == VocabularySet::kAbsent) return 0;
    }
    return 0;
}

WordExtractor::LineResult WordExtractor::scan(std::string_view line, char* out) const {
    const char* bytes = line.data();
    const std::size_t len = line.size();
    assert(len <= kMaxLine && "the buffers below and the room at `out` are sized for it");
    if (len < 3) return {out, 0, false};  // a word needs a byte before it and one after

    // The line's bytes as the set's symbols. The last byte never belongs to a
    // candidate, so from it on the line reads as bytes that no entry holds:
    // every candidate that would reach it is absent, which bounds the walk
    // without a test of the length.
    const VocabularySet::Front front = set_.front();
    std::uint8_t symbols[kMaxLine + 4];
    std::uint8_t any_other = 0;
    for (std::size_t k = 0; k + 1 < len; ++k) {
        symbols[k] = front.symbols[static_cast<unsigned char>(bytes[k])];
        any_other |= symbols[k];
    }
    if (any_other & VocabularySet::kOther) return scan_slowly(line, out);
    for (std::size_t k = len == 0 ? 0 : len - 1; k < len + 4; ++k) symbols[k] = VocabularySet::kGap;

    // First what the four shortest candidates say at every start position,
    // with no branch: these are independent of each other, so the processor
    // overlaps them (and the compiler may vectorise the loop).
    // The bucket numbers are kept: a walk past four bytes goes on from them.
    // Past the line, a mark stops the search for the next start below.
    std::uint8_t shortest[kMaxLine + 1 + 8];
    std::uint32_t buckets[kMaxLine + 1];
    constexpr std::uint32_t kLake =
        ('l' - 'a') | ('a' - 'a') << 8 | ('k' - 'a') << 16 | ('e' - 'a') << 24;
    for (std::size_t k = 1; k < len; ++k) {
        const std::uint8_t* s = symbols + k;
        const std::uint32_t bucket = VocabularySet::Front::bucket(s[0], s[1], s[2], s[3]);
        buckets[k] = bucket;
        const std::uint8_t result = kShortResult[front.first_four_kinds(bucket)];
        std::uint32_t four;
        std::memcpy(&four, s, 4);
        // The sentinel counts where the walk reaches its fourth byte.
        const bool sentinel = (four == kLake) & ((result == 0) | (result >= 4));
        shortest[k] = sentinel ? kSentinelHere : result;
    }
    std::memset(shortest + len, kEndOfLine, 8);

    // Then the scan proper, which skips over the words it finds. Start
    // positions where nothing starts are passed over eight at a time. A word
    // of up to four bytes is all letters, so it is written from the symbols
    // (with room to spare in both buffers) without a branch.
    std::uint32_t words = 0;
    std::size_t i = 1;
    for (;;) {
        std::uint64_t next;
        std::memcpy(&next, shortest + i, 8);
        if (next == 0) {
            i += 8;
            continue;
        }
        i += static_cast<std::size_t>(std::countr_zero(next)) / 8;  // bytes in memory order
        if (i >= len) break;
        std::size_t found = shortest[i];
        if (found < kLonger) {
            std::uint32_t letters;
            std::memcpy(&letters, symbols + i, 4);
            letters += 0x61616161u;  // 'a' in each byte
            std::memcpy(out, &letters, 4);
            out[found] = ' ';
            out += found + 1;
            ++words;
            i += found;
            continue;
        }
        if (found == kSentinelHere) return {out, words, true};
        found = walk_long(bytes + i, len - i, front.hash_after_four(buckets[i]));
        if (found == 0) {
            ++i;
            continue;
        }
        out = write_word(out, bytes + i, found);
        ++words;
        i += found;
    }
    return {out, words, false};
}

// The same scan one candidate at a time, for lines with bytes the fast path
// has no symbol for.
WordExtractor::LineResult WordExtractor::scan_slowly(std::string_view line, char* out) const {
    const char* bytes = line.data();
    const std::size_t len = line.size();
    std::uint32_t words = 0;
    std::size_t i = 1;
    while (i < len) {
        const std::size_t found = walk(bytes + i, len - i, 1, set_.empty_hash());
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

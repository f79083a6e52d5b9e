#include "obr/word_extractor.h"

#include <bit>
#include <cassert>
#include <cstring>

namespace morvane {

namespace {

// What the kinds of the candidates of one to `depth` bytes (two bits each)
// say about a start position: the length of the shortest member, 0 when
// there is none, or kLonger when the walk must go on past `depth` bytes. The
// sentinel word is marked apart (kSentinelHere) by the scan.
constexpr std::uint8_t kLonger = 0x80;
constexpr std::uint8_t kSentinelHere = 0x81;
constexpr std::uint8_t kEndOfLine = 0xff;
constexpr std::size_t kSentinelMet = ~std::size_t{0};
// Classes read past the last start position (eight from there), all gap.
constexpr std::size_t kClassesAhead = 8;
static_assert(std::endian::native == std::endian::little,
              "the scan reads eight results as one word");

constexpr std::array<std::uint8_t, 256> shortest_table(unsigned depth) {
    std::array<std::uint8_t, 256> table{};
    for (unsigned packed = 0; packed < 256; ++packed) {
        std::uint8_t result = kLonger;
        for (unsigned n = 1; n <= depth; ++n) {
            const unsigned kind = (packed >> (2 * (n - 1))) & 3u;
            if (kind & VocabularySet::kMember) {
                result = static_cast<std::uint8_t>(n);
                break;
            }
            if (kind == VocabularySet::kAbsent) {
                result = 0;
                break;
            }
        }
        table[packed] = result;
    }
    return table;
}
constexpr std::array<std::uint8_t, 256> kShortest3 = shortest_table(3);
constexpr std::array<std::uint8_t, 256> kShortest4 = shortest_table(4);

// Writes a found word and the space after it.
char* write_word(char* out, const char* word, std::size_t length) {
    std::memcpy(out, word, length);
    out[length] = ' ';
    return out + length + 1;
}

}  // namespace

WordExtractor::WordExtractor(const VocabularySet& set) : set_(set), filter_(set.line_filter()) {
    static_assert(kSentinel.size() == 4, "the scan compares the sentinel's classes as one word");
    for (std::size_t k = 0; k < 4; ++k)
        lake_ |= std::uint32_t{set.front().classes[static_cast<unsigned char>(kSentinel[k])]}
                 << (8 * k);
}

// The candidates at `start` from length j on, up to limit - 1 bytes, `hash`
// being the hash of the j - 1 bytes before (all past the front's depth): the
// length of the shortest member, 0 when there is none, kSentinelMet when
// "lake" comes first.
std::size_t WordExtractor::walk(const char* start, std::size_t limit, std::size_t j,
                                std::uint64_t hash, bool sentinel_possible) const {
    for (; j < limit; ++j) {
        hash = VocabularySet::extend(hash, static_cast<unsigned char>(start[j - 1]));
        if (sentinel_possible && j == kSentinel.size() &&
            std::memcmp(start, kSentinel.data(), j) == 0)
            return kSentinelMet;
        const std::uint8_t kind = set_.lookup_long(std::string_view(start, j), hash);
        if (kind & VocabularySet::kMember) return j;
        if (kind == VocabularySet::kAbsent) return 0;  // nothing longer can match either
    }
    return 0;
}

WordExtractor::LineResult WordExtractor::scan(LineBuffer::Line line, WordBuffer::Room room) const {
    const char* bytes = line.data();
    const std::size_t len = line.size();
    char* out = room.at();
    if (len < 3) return {out, 0, false};  // a word needs a byte before it and one after
    if (filter_ != nullptr && !filter_->found_in(bytes, len))
        return {out, 0, false};  // no word and no sentinel can be in it
    switch (set_.front().depth) {
        case 4:
            return scan_fast<4>(bytes, len, out);
        case 3:
            return scan_fast<3>(bytes, len, out);
        default:
            return scan_slowly(bytes, len, out);
    }
}

template <unsigned kDepth>
WordExtractor::LineResult WordExtractor::scan_fast(const char* bytes, std::size_t len,
                                                   char* out) const {
    const VocabularySet::Front front = set_.front();
    const std::array<std::uint8_t, 256>& shortest_of = kDepth == 4 ? kShortest4 : kShortest3;

    // The line's bytes as classes. The last byte never belongs to a
    // candidate, so from it on the line reads as the gap class: every
    // candidate that would reach it is absent, which bounds the walk without
    // a test of the length.
    std::uint8_t classes[kMaxLine + kClassesAhead];
    for (std::size_t k = 0; k + 1 < len; ++k)
        classes[k] = front.classes[static_cast<unsigned char>(bytes[k])];
    std::memset(classes + len - 1, static_cast<std::uint8_t>(front.gap), kClassesAhead + 1);

    // First what the `kDepth` shortest candidates say at every start
    // position, with no branch: these are independent of each other, so the
    // processor overlaps them. The bucket numbers are kept: a walk past them
    // goes on from there. Past the line, a mark stops the search for the next
    // start below.
    std::uint8_t shortest[kMaxLine + 1 + 8];
    std::uint32_t buckets[kMaxLine + 1];
    for (std::size_t k = 1; k < len; ++k) {
        const std::uint8_t* c = classes + k;
        std::uint32_t bucket = c[0];
        for (unsigned n = 1; n < kDepth; ++n) bucket = bucket * front.radix + c[n];
        buckets[k] = bucket;
        const std::uint8_t result = shortest_of[front.kinds[bucket]];
        std::uint32_t four;
        std::memcpy(&four, c, 4);
        // The sentinel counts where the walk reaches its fourth byte.
        const bool sentinel = (four == lake_) & ((result == 0) | (result > 3));
        shortest[k] = sentinel ? kSentinelHere : result;
    }
    std::memset(shortest + len, kEndOfLine, 8);

    // Then the scan proper, which skips over the words it finds. Start
    // positions where nothing starts are passed over eight at a time. A word
    // of up to `kDepth` bytes is copied four bytes at once (the extra ones are
    // overwritten or lie past the output's end) without a branch.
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
            static_assert(kDepth <= kShortWordCopy, "one copy holds every short word");
            std::memcpy(out, bytes + i, kShortWordCopy);  // reads past the line: kLineReadAhead
            out[found] = ' ';
            out += found + 1;
            ++words;
            i += found;
            continue;
        }
        if (found == kSentinelHere) return {out, words, true};
        std::uint64_t eight;
        std::memcpy(&eight, classes + i, 8);
        if (!front.may_start_long<kDepth>(eight)) {
            ++i;
            continue;
        }
        found = walk(bytes + i, len - i, kDepth + 1, set_.start_hash(buckets[i]), false);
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

// The same scan one candidate at a time, for vocabularies whose alphabet is
// too large for direct buckets.
WordExtractor::LineResult WordExtractor::scan_slowly(const char* bytes, std::size_t len,
                                                     char* out) const {
    std::uint32_t words = 0;
    std::size_t i = 1;
    while (i < len) {
        const std::size_t found = walk(bytes + i, len - i, 1, set_.start_hash(0), true);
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

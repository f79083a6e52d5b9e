#include "obr/word_extractor.h"

#include <cstring>


// The shortest member that starts at `start`, no longer than limit - 1 bytes;
// 0 when there is none, kSentinelMet when the walk meets "lake" first.
inline std::size_t WordExtractor::walk(const char* start, std::size_t limit) const {
    // Lengths 1 to 4 from the set's direct buckets while they have them;
    // the running hash is only needed past them.
    std::size_t j = 1;
    VocabularySet::ShortWalk short_walk;
    for (; j < limit && j <= 4; ++j) {
        if (j == 4 && std::memcmp(start, kSentinel.data(), 4) == 0) return kSentinelMet;
        const int kind = set_.short_step(short_walk, static_cast<unsigned char>(start[j - 1]));
        if (kind < 0) break;  // no direct bucket: ask the table from here on
        if (kind & VocabularySet::kMember) return j;
        if (kind == VocabularySet::kAbsent) return 0;  // nothing longer can match either
    }
    std::uint64_t hash = set_.empty_hash();
    for (std::size_t k = 1; k < j; ++k) hash = VocabularySet::extend(hash, static_cast<unsigned char>(start[k - 1]));
    for (; j < limit; ++j) {
        hash = VocabularySet::extend(hash, static_cast<unsigned char>(start[j - 1]));
        if (j == kSentinel.size() && std::memcmp(start, kSentinel.data(), j) == 0) return kSentinelMet;
        const std::uint8_t kind = set_.lookup(std::string_view(start, j), hash);
        if (kind & VocabularySet::kMember) return j;
        if (kind == VocabularySet::kAbsent) return 0;
    }
    return 0;
}

WordExtractor::LineResult WordExtractor::scan(std::string_view line, char* out) const {
    const char* bytes = line.data();
    const std::size_t len = line.size();
    std::uint32_t words = 0;
    std::size_t i = 1;
    while (i < len) {
        const std::size_t found = walk(bytes + i, len - i);
        if (found == 0) {
            ++i;
            continue;
        }
        if (found == kSentinelMet) return {out, words, true};
        std::memcpy(out, bytes + i, found);
        out[found] = ' ';
        out += found + 1;
        ++words;
        i += found;
    }
    return {out, words, false};
}

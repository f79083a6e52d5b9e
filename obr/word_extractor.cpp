#include "obr/word_extractor.h"

#include <cstring>

WordExtractor::LineResult WordExtractor::scan(std::string_view line, char* out) const {
    const char* bytes = line.data();
    const std::size_t len = line.size();
    std::uint32_t words = 0;
    std::size_t i = 1;
    while (i < len) {
        std::size_t found = 0;
        std::uint64_t hash = VocabularySet::kEmptyHash;
        const std::size_t limit = len - i;  // candidate lengths 1 .. limit - 1
        for (std::size_t j = 1; j < limit; ++j) {
            hash = VocabularySet::extend(hash, static_cast<unsigned char>(bytes[i + j - 1]));
            if (j == kSentinel.size() && std::memcmp(bytes + i, kSentinel.data(), j) == 0) {
                return {out, words, true};
            }
            const std::uint8_t kind = set_.lookup(std::string_view(bytes + i, j), hash);
            if (kind & VocabularySet::kMember) {
                found = j;
                break;
            }
            if (kind == VocabularySet::kAbsent) break;  // nothing longer can match either
        }
        if (found != 0) {
            std::memcpy(out, bytes + i, found);
            out[found] = ' ';
            out += found + 1;
            ++words;
            i += found;
        } else {
            ++i;
        }
    }
    return {out, words, false};
}

#include "vocabulary/vocabulary_set.h"

#include <algorithm>
#include <bit>

std::uint64_t VocabularySet::hash_of(std::string_view bytes) const {
    std::uint64_t h = seed_;
    for (unsigned char c : bytes) h = extend(h, c);
    return h;
}

VocabularySet::VocabularySet(const std::vector<std::string>& entries, std::string_view sentinel) {
    std::size_t size = sentinel.size();
    for (const std::string& e : entries) size += e.size();
    arena_.reserve(size);  // never reallocated below, so the views stay valid
    for (const std::string& e : entries) {
        words_.emplace_back(arena_.data() + arena_.size(), e.size());
        arena_ += e;
    }
    sentinel_ = std::string_view(arena_.data() + arena_.size(), sentinel.size());
    arena_ += sentinel;

    // Distinct keys without a direct bucket, from the sorted words: each word
    // adds the prefixes that it does not share with the word before it.
    std::vector<std::string_view> sorted(words_);
    sorted.push_back(sentinel_);
    std::sort(sorted.begin(), sorted.end());
    std::size_t long_keys = 0;
    std::string_view previous;
    for (std::string_view w : sorted) {
        std::size_t common = 0;
        while (common < w.size() && common < previous.size() && w[common] == previous[common]) ++common;
        for (std::size_t n = common + 1; n <= w.size(); ++n) {
            if (n > 4 || direct_index(w.substr(0, n)) < 0) ++long_keys;
        }
        previous = w;
    }
    const std::size_t capacity = std::bit_ceil(std::max<std::size_t>(2 * long_keys, 64));
    shift_ = static_cast<unsigned>(64 - std::countr_zero(capacity));
    mask_ = capacity - 1;

    std::uint64_t seed = 0xcbf29ce484222325ull;  // FNV-1a's offset basis
    while (!build(seed)) seed = extend(seed, 0x5a) + 1;
}

bool VocabularySet::build(std::uint64_t seed) {
    seed_ = seed;
    members_ = 0;
    direct_.assign((kDirectSize + 3) / 4, 0);
    for (char c : arena_) in_entries_[static_cast<unsigned char>(c)] = true;
    for (int b = 0; b < 256; ++b) {
        letter_code_[b] = b >= 'a' && b <= 'z' ? static_cast<std::uint8_t>(b - 'a')
                          : in_entries_[b]     ? kOther
                                               : kNoEntry;
    }
    slots_.assign(mask_ + 1, 0);
    for (std::string_view w : words_) {
        if (!add(w, kMember)) return false;
    }
    for (std::string_view w : words_) {
        for (std::size_t n = 1; n < w.size(); ++n) {
            if (!add(w.substr(0, n), kPrefix)) return false;
        }
    }
    for (std::size_t n = 1; n < sentinel_.size(); ++n) {
        if (!add(sentinel_.substr(0, n), kPrefix)) return false;
    }
    return true;
}

// False when the key would sit behind another key with its fingerprint, where
// a lookup could not tell them apart.
bool VocabularySet::add(std::string_view key, std::uint8_t kind) {
    const long direct = key.size() <= 4 ? direct_index(key) : -1;
    if (direct >= 0) {
        const auto i = static_cast<std::size_t>(direct);
        if ((kind & kMember) && !(direct_kind(i) & kMember)) ++members_;
        direct_[i / 4] = static_cast<std::uint8_t>(direct_[i / 4] | kind << (i % 4 * 2));
        return true;
    }
    const std::uint64_t hash = hash_of(key);
    const std::uint64_t fp = fingerprint(hash);
    const std::uint64_t place = static_cast<std::uint64_t>(key.data() - arena_.data());
    for (std::size_t i = hash >> shift_;; i = (i + 1) & mask_) {
        std::uint64_t& slot = slots_[i];
        if (slot == 0) {
            slot = fp | place << 9 | key.size() << 2 | kind;
            if (kind & kMember) ++members_;
            return true;
        }
        if ((slot & kFingerprintMask) == fp) {
            // The slot keeps the first copy it saw of the key: same length, same bytes.
            if (!same_key(slot, key)) return false;
            if ((kind & kMember) && !(slot & kMember)) ++members_;
            slot |= kind;
            return true;
        }
    }
}

#include "obr/vocabulary_set.h"

#include <algorithm>
#include <bit>
#include <stdexcept>

namespace morvane {

namespace {
constexpr std::size_t kSymbols = 27;
}  // namespace

std::uint64_t VocabularySet::hash_of(std::string_view bytes) const {
    std::uint64_t h = seed_;
    for (std::size_t k = 0; k < bytes.size(); ++k) {
        h = extend(h, static_cast<unsigned char>(bytes[k]));
        if (k == 3) h = rebase_after_four(bytes.data(), h);
    }
    return h;
}

VocabularySet::VocabularySet(const std::vector<std::string>& entries, std::string_view sentinel) {
    if (entries.size() > kMaxEntries) throw std::length_error("vocabulary set: too many entries");
    std::size_t size = sentinel.size();
    for (const std::string& e : entries) {
        if (e.size() >= kMaxLength) throw std::length_error("vocabulary set: entry too long");
        size += e.size();
    }
    arena_.reserve(size);  // never reallocated below, so the views stay valid
    for (const std::string& e : entries) {
        if (e.empty()) continue;  // no candidate is empty
        words_.emplace_back(arena_.data() + arena_.size(), e.size());
        arena_ += e;
    }
    sentinel_ = std::string_view(arena_.data() + arena_.size(), sentinel.size());
    arena_ += sentinel;

    bool held[256] = {};
    for (char c : arena_) held[static_cast<unsigned char>(c)] = true;
    for (int b = 0; b < 256; ++b) {
        symbol_[b] = b >= 'a' && b <= 'z' ? static_cast<std::uint8_t>(b - 'a')
                     : held[b]            ? kOther
                                          : kGap;
    }

    // Distinct keys without a direct bucket, from the sorted words: each word
    // adds the prefixes that it does not share with the word before it.
    std::vector<std::string_view> sorted(words_);
    sorted.push_back(sentinel_);
    std::sort(sorted.begin(), sorted.end());
    std::size_t hashed_keys = 0;
    std::string_view previous;
    for (std::string_view w : sorted) {
        std::size_t common = 0;
        while (common < w.size() && common < previous.size() && w[common] == previous[common])
            ++common;
        for (std::size_t n = common + 1; n <= w.size(); ++n) {
            if (!is_direct(w.substr(0, n))) ++hashed_keys;
        }
        previous = w;
    }
    const std::size_t capacity = std::bit_ceil(std::max<std::size_t>(2 * hashed_keys, 64));
    shift_ = static_cast<unsigned>(64 - std::countr_zero(capacity));
    mask_ = capacity - 1;

    std::uint64_t seed = 0xcbf29ce484222325ull;  // FNV-1a's offset basis
    while (!build(seed)) seed = extend(seed, 0x5a) + 1;
}

bool VocabularySet::is_direct(std::string_view key) const {
    if (key.size() <= 2) return true;
    if (key.size() > 4) return false;
    for (char c : key) {
        if (symbol_[static_cast<unsigned char>(c)] >= kGap) return false;
    }
    return true;
}

bool VocabularySet::build(std::uint64_t seed) {
    seed_ = seed;
    members_ = 0;
    short_.assign(256 + 65536, kAbsent);
    front_.assign(kSymbols * kSymbols * kSymbols * kSymbols, 0);
    slots_.assign(mask_ + 1, 0);
    member_keys_.clear();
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
    // The kinds of the one- and two-byte prefixes beside those of three and
    // four letters, so that one read answers for all four. The gap symbol
    // stands for bytes no key holds: kinds from it on stay absent.
    for (std::size_t s0 = 0; s0 < kGap; ++s0) {
        const std::uint8_t k1 = short_['a' + s0];
        for (std::size_t s1 = 0; s1 < kSymbols; ++s1) {
            const std::uint8_t k2 = s1 < kGap ? short_[256 + (('a' + s0) << 8 | ('a' + s1))] : 0;
            std::uint8_t* run = &front_[(s0 * kSymbols + s1) * kSymbols * kSymbols];
            for (std::size_t k = 0; k < kSymbols * kSymbols; ++k) {
                run[k] = static_cast<std::uint8_t>(run[k] | k1 | k2 << 2);
            }
        }
    }
    return true;
}

// False when a member would sit behind a prefix with its fingerprint, where
// a lookup could not tell them apart (members go in first, so it cannot
// happen; a new seed would mend it).
bool VocabularySet::add(std::string_view key, std::uint8_t kind) {
    const bool member = kind & kMember;
    if (is_direct(key)) {
        const auto s = [&](std::size_t k) { return symbol_[static_cast<unsigned char>(key[k])]; };
        std::uint8_t old = 0;
        if (key.size() == 1) {
            std::uint8_t& k = short_[static_cast<unsigned char>(key[0])];
            old = k;
            k |= kind;
        } else if (key.size() == 2) {
            std::uint8_t& k = short_[256 + (static_cast<unsigned char>(key[0]) << 8 |
                                            static_cast<unsigned char>(key[1]))];
            old = k;
            k |= kind;
        } else if (key.size() == 3) {
            // Every bucket whose first three symbols are the key's.
            std::uint8_t* run = &front_[((s(0) * kSymbols + s(1)) * kSymbols + s(2)) * kSymbols];
            old = (run[0] >> 4) & 3u;
            for (std::size_t k = 0; k < kSymbols; ++k)
                run[k] = static_cast<std::uint8_t>(run[k] | kind << 4);
        } else {
            std::uint8_t& k =
                front_[((s(0) * kSymbols + s(1)) * kSymbols + s(2)) * kSymbols + s(3)];
            old = (k >> 6) & 3u;
            k = static_cast<std::uint8_t>(k | kind << 6);
        }
        if (member && !(old & kMember)) ++members_;
        return true;
    }
    const std::uint64_t hash = hash_of(key);
    const std::uint32_t fp = fingerprint(hash);
    const std::uint32_t key_ref = static_cast<std::uint32_t>(key.data() - arena_.data()) << 7 |
                                  static_cast<std::uint32_t>(key.size());
    for (std::size_t i = hash >> shift_;; i = (i + 1) & mask_) {
        std::uint32_t& slot = slots_[i];
        if (slot == 0) {
            std::uint32_t number = 0;
            if (member) {
                number = static_cast<std::uint32_t>(member_keys_.size());
                member_keys_.push_back(key_ref);
                ++members_;
            }
            slot = fp | number << 2 | kind;
            return true;
        }
        if ((slot & kFingerprintMask) == fp) {
            if (slot & kMember) {
                if (same_key(slot, key)) {
                    slot |= kind;
                    return true;
                }
                // Another member: a lookup confirms it and probes on, so go on too.
            } else {
                // A prefix with this fingerprint answers for this key as well,
                // the same key or not, as long as this one is only a prefix.
                return !member;
            }
        }
    }
}

}  // namespace morvane

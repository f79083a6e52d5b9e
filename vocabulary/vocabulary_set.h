#pragma once

// The vocabulary set: exact membership of byte strings (same length, same
// bytes, case kept), built from the loaded entries with duplicates held once.
//
// The word extractor asks it about every candidate that starts at a position
// and grows one byte at a time, so the set is built for that walk:
//  - the hash of a candidate is extended by one byte from the hash of the
//    candidate one byte shorter (extend()), never recomputed from the start;
//  - a lookup takes a view of the line's bytes, no copy;
//  - every proper prefix of every member is held too, marked as a prefix
//    only, and so are the prefixes of the sentinel word. A candidate that is
//    neither a member nor such a prefix cannot grow into a member or into the
//    sentinel, so the walk at that start position can stop.
//
// The table is open addressing with linear probing. The shortest keys, the
// most asked-for, have buckets addressed by their bytes, two bits each: every
// key of one or two bytes, and keys of three or four lower-case letters; the
// whole of that part fits in a fast cache. A key holding a byte that no entry
// holds is absent without a probe. Other keys live in 64-bit
// slots holding a 32-bit fingerprint of the hash, the key's place and length
// in the set's own copy of the words, and its kind, so one probe touches one
// small slot and confirming a member reads only the compact word copy. A
// fingerprint match on a member is confirmed byte for byte; one on a prefix is
// taken as it is, since walking on a little further cannot give a wrong
// answer. The build checks that no key sits behind another with the same
// fingerprint, where a lookup could not tell them apart, and picks another
// seed if one does.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

class VocabularySet {
public:
    enum Kind : std::uint8_t {
        kAbsent = 0,
        kPrefix = 1,  // some member (or the sentinel) is longer and starts with it
        kMember = 2,
    };

    VocabularySet(const std::vector<std::string>& entries, std::string_view sentinel);

    // The hash of the empty candidate, and of a candidate one byte longer.
    std::uint64_t empty_hash() const { return seed_; }
    static std::uint64_t extend(std::uint64_t hash, unsigned char byte) {
        return (hash ^ byte) * 0x100000001b3ull;
    }
    std::uint64_t hash_of(std::string_view bytes) const;

    // What the set knows of `candidate`, whose running hash is `hash`.
    std::uint8_t lookup(std::string_view candidate, std::uint64_t hash) const {
        const std::size_t n = candidate.size();
        if (n == 0) return kAbsent;
        if (n <= 4) {
            const long direct = direct_index(candidate);
            if (direct >= 0) return direct_kind(static_cast<std::size_t>(direct));
        }
        if (!in_entries_[static_cast<unsigned char>(candidate[n - 1])]) return kAbsent;
        const std::uint64_t want = fingerprint(hash);
        for (std::size_t i = hash >> shift_;; i = (i + 1) & mask_) {
            const std::uint64_t slot = slots_[i];
            if (slot == 0) return kAbsent;
            if ((slot & kFingerprintMask) == want) {
                if (!(slot & kMember) || same_key(slot, candidate)) return slot & 3u;
            }
        }
    }
    bool contains(std::string_view bytes) const { return lookup(bytes, hash_of(bytes)) & kMember; }

    // A walk over the first bytes of a candidate through the direct buckets:
    // short_step() takes the candidate's next byte and answers the kind of the
    // candidate one byte longer, or -1 when that candidate has no direct
    // bucket (ask lookup() instead, from then on).
    struct ShortWalk {
        std::size_t length = 0;
        unsigned b0 = 0;
        unsigned letters = 0;  // the letters so far as a number in base 26
        bool all_letters = true;
    };
    int short_step(ShortWalk& w, unsigned char byte) const {
        const std::uint8_t code = letter_code_[byte];
        if (code == kNoEntry) return kAbsent;  // no entry holds this byte
        w.all_letters = w.all_letters && code < 26;
        w.letters = w.letters * 26 + (code & 31);
        switch (++w.length) {
            case 1:
                w.b0 = byte;
                return direct_kind(byte);
            case 2:
                return direct_kind(256 + (w.b0 << 8 | byte));
            case 3:
                return w.all_letters ? direct_kind(kThreeLetters + w.letters) : -1;
            case 4:
                return w.all_letters ? direct_kind(kFourLetters + w.letters) : -1;
            default:
                return -1;
        }
    }

    std::size_t members() const { return members_; }

private:
    // A slot: fingerprint (bits 32-63) | place in arena_ (bits 9-31) |
    // length (bits 2-8) | kind (bits 0-1). 0 is an empty slot.
    static constexpr std::uint64_t kFingerprintMask = 0xffffffff00000000ull;
    static std::uint64_t fingerprint(std::uint64_t hash) { return (hash >> 16) << 32; }
    bool same_key(std::uint64_t slot, std::string_view candidate) const {
        const std::size_t length = (slot >> 2) & 0x7f;
        const std::size_t place = (slot >> 9) & 0x7fffff;
        return length == candidate.size() &&
               std::memcmp(arena_.data() + place, candidate.data(), length) == 0;
    }
    // The direct bucket of a key of at most four bytes, or -1 when it has none.
    static long direct_index(std::string_view s) {
        const auto b = [&](std::size_t k) { return static_cast<long>(static_cast<unsigned char>(s[k])); };
        const auto letter = [&](std::size_t k) { return static_cast<unsigned long>(b(k) - 'a'); };
        switch (s.size()) {
            case 1: return b(0);
            case 2: return 256 + (b(0) << 8 | b(1));
            case 3:
                if (letter(0) < 26 && letter(1) < 26 && letter(2) < 26) {
                    return static_cast<long>(kThreeLetters + (letter(0) * 26 + letter(1)) * 26 + letter(2));
                }
                return -1;
            case 4:
                if (letter(0) < 26 && letter(1) < 26 && letter(2) < 26 && letter(3) < 26) {
                    return static_cast<long>(kFourLetters +
                                             ((letter(0) * 26 + letter(1)) * 26 + letter(2)) * 26 + letter(3));
                }
                return -1;
            default: return -1;
        }
    }
    static constexpr std::size_t kThreeLetters = 256 + 65536;
    static constexpr std::size_t kFourLetters = kThreeLetters + 26 * 26 * 26;
    static constexpr std::size_t kDirectSize = kFourLetters + 26 * 26 * 26 * 26;
    std::uint8_t direct_kind(std::size_t i) const { return (direct_[i / 4] >> (i % 4 * 2)) & 3u; }

    bool build(std::uint64_t seed);
    bool add(std::string_view key, std::uint8_t kind);

    std::string arena_;                    // every entry and the sentinel, back to back
    std::vector<std::string_view> words_;  // the entries, in arena_
    std::string_view sentinel_;            // in arena_ too
    std::uint64_t seed_ = 0;
    unsigned shift_ = 0;
    std::size_t mask_ = 0;
    std::vector<std::uint8_t> direct_;  // two bits a key
    bool in_entries_[256] = {};          // bytes that some entry or the sentinel holds
    // 0-25 for a to z, kNoEntry for a byte no entry holds, kOther for the rest.
    static constexpr std::uint8_t kNoEntry = 64, kOther = 128;
    std::uint8_t letter_code_[256] = {};
    std::vector<std::uint64_t> slots_;
    std::size_t members_ = 0;
};

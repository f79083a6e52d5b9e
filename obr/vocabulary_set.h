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
// The table is open addressing with linear probing, with buckets of three
// sizes. The shortest keys, the most asked-for, have buckets addressed by
// their bytes: every key of one or two bytes, and keys of up to four
// lower-case letters. The latter are numbered by four symbols in base 27 (a
// to z, and one digit for "a byte no entry holds"), and each such bucket
// holds the kinds of all four prefixes of its symbols, so that one read
// answers for the four shortest candidates at a start position.
//
// Other keys live in slots of 32 bits: a 15-bit fingerprint of the hash, the
// kind, and for a member its number among the members, whose place and
// length in the set's own copy of the words sit in a small side array read
// only to confirm it. A fingerprint match on a member is confirmed byte for
// byte, and probing goes on when it fails; one on a prefix is taken as it is,
// since walking on a little further cannot give a wrong answer. Members go in
// before prefixes, so with linear probing no prefix ever sits ahead of a
// member on its probe path.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

class VocabularySet {
  public:
    enum Kind : std::uint8_t {
        kAbsent = 0,
        kPrefix = 1,  // some member (or the sentinel) is longer and starts with it
        kMember = 2,
    };

    // At most kMaxEntries entries of less than kMaxLength bytes each (the
    // loader's limits are 17048 and 100); more throws std::length_error. An
    // empty entry is left out: no candidate is empty.
    static constexpr std::size_t kMaxEntries = 0x7fff;
    static constexpr std::size_t kMaxLength = 0x80;
    VocabularySet(const std::vector<std::string>& entries, std::string_view sentinel);

    // The hash of the empty candidate, and of a candidate one byte longer.
    // One exception: when a candidate's first four bytes are letters, its hash
    // from then on goes on from the number of their direct bucket
    // (rebase_after_four()), which the scan has at hand, instead of from the
    // hash of the four bytes.
    std::uint64_t empty_hash() const { return seed_; }
    static std::uint64_t extend(std::uint64_t hash, unsigned char byte) {
        return (hash ^ byte) * 0x100000001b3ull;
    }
    std::uint64_t rebase_after_four(const char* first_four, std::uint64_t hash) const {
        const auto s = [&](int k) -> std::uint32_t {
            return symbol_[static_cast<unsigned char>(first_four[k])];
        };
        const std::uint32_t s0 = s(0), s1 = s(1), s2 = s(2), s3 = s(3);
        if (s0 < kGap && s1 < kGap && s2 < kGap && s3 < kGap) {
            return front_hash(seed_, ((s0 * 27 + s1) * 27 + s2) * 27 + s3);
        }
        return hash;
    }
    std::uint64_t hash_of(std::string_view bytes) const;

    // What the set knows of `candidate`, whose running hash is `hash`.
    std::uint8_t lookup(std::string_view candidate, std::uint64_t hash) const {
        const std::size_t n = candidate.size();
        if (n == 0) return kAbsent;
        const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(candidate[k]); };
        if (n == 1) return short_[byte(0)];
        if (n == 2) return short_[256 + (byte(0) << 8 | byte(1))];
        if (n <= 4) {
            const std::uint32_t s0 = symbol_[byte(0)], s1 = symbol_[byte(1)], s2 = symbol_[byte(2)];
            const std::uint32_t s3 = n == 4 ? symbol_[byte(3)] : 0;
            if (s0 < kGap && s1 < kGap && s2 < kGap && s3 < kGap) {
                return (front_[((s0 * 27 + s1) * 27 + s2) * 27 + s3] >> (2 * (n - 1))) & 3u;
            }
        }
        return lookup_hashed(candidate, hash);
    }

    // lookup() for a candidate known to have no direct bucket (five bytes or more).
    std::uint8_t lookup_hashed(std::string_view candidate, std::uint64_t hash) const {
        if (symbol_[static_cast<unsigned char>(candidate.back())] == kGap)
            return kAbsent;  // no entry holds that byte
        const std::uint32_t want = fingerprint(hash);
        for (std::size_t i = hash >> shift_;; i = (i + 1) & mask_) {
            const std::uint32_t slot = slots_[i];
            if (slot == 0) return kAbsent;
            if ((slot & kFingerprintMask) == want) {
                if (!(slot & kMember) || same_key(slot, candidate)) return slot & 3u;
            }
        }
    }
    bool contains(std::string_view bytes) const { return lookup(bytes, hash_of(bytes)) & kMember; }

    std::size_t members() const { return members_; }

    // Symbols of bytes for the direct buckets: 0 to 25 for a to z, kGap for a
    // byte that no entry holds, kOther for any other byte.
    static constexpr std::uint8_t kGap = 26;
    static constexpr std::uint8_t kOther = 32;

    // The direct buckets of letter keys as plain pointers, for a hot loop to
    // keep in registers (the compiler must otherwise reload them after every
    // store of a byte, which may alias anything).
    struct Front {
        const std::uint8_t* symbols;  // by byte
        const std::uint8_t* kinds;    // by four symbols: kinds of their 1- to 4-byte prefixes
        std::uint64_t seed;

        // The number of the direct bucket of four symbols (none of them kOther).
        static std::uint32_t bucket(std::uint32_t s0, std::uint32_t s1, std::uint32_t s2,
                                    std::uint32_t s3) {
            return ((s0 * 27 + s1) * 27 + s2) * 27 + s3;
        }
        // The kinds of the candidates of one to four bytes in that bucket, two
        // bits each from the lowest.
        std::uint32_t first_four_kinds(std::uint32_t bucket) const { return kinds[bucket]; }
        // The hash after those four bytes, when they are all letters.
        std::uint64_t hash_after_four(std::uint32_t bucket) const {
            return front_hash(seed, bucket);
        }
    };
    Front front() const { return {symbol_, front_.data(), seed_}; }

  private:
    static std::uint64_t front_hash(std::uint64_t seed, std::uint32_t bucket) {
        return (seed ^ (bucket + 1)) * 0x9e3779b97f4a7c15ull;
    }

    // A slot: fingerprint (bits 17-31) | member number (bits 2-16) | kind
    // (bits 0-1); 0 is an empty slot. A member's key: place in arena_ << 7 | length.
    static constexpr std::uint32_t kFingerprintMask = 0xfffe0000u;
    static std::uint32_t fingerprint(std::uint64_t hash) {
        return static_cast<std::uint32_t>(hash >> 8) & kFingerprintMask;
    }
    bool same_key(std::uint32_t slot, std::string_view candidate) const {
        const std::uint32_t key = member_keys_[(slot >> 2) & 0x7fff];
        const std::size_t length = key & 0x7f;
        if (length != candidate.size()) return false;
        const char* bytes = arena_.data() + (key >> 7);
        for (std::size_t k = 0; k < length; ++k) {
            if (bytes[k] != candidate[k]) return false;
        }
        return true;
    }
    // Whether the key has a bucket addressed by its bytes.
    bool is_direct(std::string_view key) const;

    bool build(std::uint64_t seed);
    bool add(std::string_view key, std::uint8_t kind);

    std::string arena_;                    // every entry and the sentinel, back to back
    std::vector<std::string_view> words_;  // the entries, in arena_
    std::string_view sentinel_;            // in arena_ too
    std::uint64_t seed_ = 0;
    unsigned shift_ = 0;
    std::size_t mask_ = 0;
    std::uint8_t symbol_[256] = {};
    std::vector<std::uint8_t> short_;  // keys of one byte, then of two bytes
    std::vector<std::uint8_t> front_;  // by four symbols: kinds of their 1- to 4-byte prefixes
    std::vector<std::uint32_t> slots_;
    std::vector<std::uint32_t> member_keys_;  // by member number
    std::size_t members_ = 0;
};

}  // namespace morvane

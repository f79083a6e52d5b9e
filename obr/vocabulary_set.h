#pragma once

// The vocabulary set: exact membership of byte strings (same length, same
// bytes, case kept), built from the loaded entries with duplicates held once.
//
// The word extractor asks it about every candidate that starts at a position
// and grows one byte at a time, so the set is built for that walk (see
// obr/DESIGN.md):
//  - every byte gets a class: the bytes that occur in the entries (or the
//    sentinel word) are numbered densely, every other byte is the gap class,
//    which no key holds;
//  - the keys of up to `depth` bytes (4 for small alphabets, 3 for larger
//    ones) have direct buckets numbered by their classes; each bucket holds
//    the kinds of all its prefixes, so one read answers for the `depth`
//    shortest candidates at a start position;
//  - longer keys live in a hash table, whose hash goes on one byte at a time
//    from the number of the key's direct bucket; the scan with buckets asks
//    instead for the longer members whole (Front::longer_member): those of
//    up to seven bytes by their classes, longer ones among the few that
//    share their first eight;
//  - every proper prefix of every member is held too, marked as a prefix
//    only, and so are the prefixes of the sentinel word. A candidate that is
//    neither a member nor such a prefix cannot grow into a member or into the
//    sentinel, so the walk at that start position can stop.
//
// The hash table is open addressing with linear probing over slots of 32
// bits: a 15-bit fingerprint of the hash, the kind, and for a member its
// number among the members, whose place and length in the set's own copy of
// the words sit in a small side array read only to confirm it. A fingerprint
// match on a member is confirmed byte for byte, and probing goes on when it
// fails; one on a prefix is taken as it is, since walking on a little further
// cannot give a wrong answer. Members go in before prefixes, so with linear
// probing no prefix ever sits ahead of a member on its probe path.
//
// The set also picks a few bytes such that every member and the sentinel
// holds at least one of them, each key its rarest byte in English text. When
// none of those is a common letter, a line that holds none of them can hold
// no word and no sentinel either, and the scan skips it: the case of a
// vocabulary whose words seldom occur in the text.

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "obr/byte_set.h"
#include "vocabulary/vocabulary_limits.h"

namespace morvane {

class VocabularySet {
  public:
    enum Kind : std::uint8_t {
        kAbsent = 0,
        kPrefix = 1,  // some member (or the sentinel) is longer and starts with it
        kMember = 2,
    };

    // Whether the scan skips the lines without any of the bytes the keys need:
    // when those bytes are rare in text, or (tests, the benchmark) always or
    // never. The words found are the same.
    enum class LineFilter : std::uint8_t { when_it_pays, always, never };

    // At most kMaxVocabularyEntries entries of at most kMaxEntryLength bytes
    // (the loader's limits); an empty entry is left out: no candidate is empty.
    // `max_depth` caps the depth of the direct buckets (tests and the
    // benchmark compare the depths; the answers are the same at each).
    // `path` is the way the line filter looks at a line.
    VocabularySet(const std::vector<std::string>& entries, std::string_view sentinel,
                  unsigned max_depth = 4, LineFilter filter = LineFilter::when_it_pays,
                  ByteSet::Path path = ByteSet::best_path());
    VocabularySet(const VocabularySet&) = delete;  // front() points into it
    VocabularySet& operator=(const VocabularySet&) = delete;

    bool contains(std::string_view bytes) const { return kind_of(bytes) & kMember; }
    // What the set knows of `bytes`: kAbsent, or kPrefix and / or kMember.
    std::uint8_t kind_of(std::string_view bytes) const;
    std::size_t members() const { return members_; }

    // Bytes of which every member and the sentinel hold one, when lines that
    // hold none are to be skipped; else null.
    const ByteSet* line_filter() const { return filter_lines_ ? &needed_ : nullptr; }

    // What the scan reads, as plain values and pointers that a hot loop keeps
    // in registers.
    struct Front {
        const std::uint8_t* classes;  // by byte
        const std::uint8_t* kinds;    // by bucket: kinds of its 1- to depth-byte prefixes
        // By bucket too, what its kinds say, in half the room: the length of
        // the shortest member, 0 where an absent prefix comes first, or
        // kAllPrefixes; four bits each, the even bucket's in the low half.
        const std::uint8_t* shortest;
        static constexpr std::uint8_t kAllPrefixes = 15;
        std::uint32_t radix;  // classes, gap included
        unsigned depth;       // 3 or 4; 0 when the alphabet is too large for buckets
        std::uint16_t gap;    // the class of bytes no key holds (256: none)

        // The bucket of `depth` classes, first class most significant.
        std::uint32_t bucket(const std::uint8_t* c) const {
            std::uint32_t b = c[0];
            for (unsigned k = 1; k < depth; ++k) b = b * radix + c[k];
            return b;
        }
        // The kind of the n-byte prefix (1 <= n <= depth) from a bucket's kinds.
        static constexpr std::uint8_t kind_at(std::uint8_t kinds, unsigned n) {
            return (kinds >> (2 * (n - 1))) & 3u;
        }
        // What a bucket's kinds say, as `shortest` holds it.
        static constexpr std::uint8_t shortest_of(std::uint8_t kinds, unsigned depth) {
            for (unsigned n = 1; n <= depth; ++n) {
                const std::uint8_t kind = kind_at(kinds, n);
                if (kind & kMember) return static_cast<std::uint8_t>(n);
                if (kind == kAbsent) return 0;
            }
            return kAllPrefixes;
        }

        // Whether some member longer than the buckets starts
        // with the classes `four` (the first four, first in the low byte) and
        // `next_two` (the fifth and sixth): a 32-bit word of a table small
        // enough for the first level cache, picked by the first four, and in
        // it a bit: the fifth class's low three bits pick a group of four, the
        // sixth's low two bits one of them. A member of five bytes sets its
        // group, one of four bytes its whole word. The first pass reads it at
        // every position. A bit can be set by another start, never missing.
        // (Four classes deep the AVX-512 way does not ask: its measure was
        // taken on machines where the test cost more than it saved.)
        static std::uint32_t opening_word(std::uint32_t four) {
            return (four * kOpeningFactor) >> (32 - kOpeningWordBits);
        }
        static std::uint32_t opening_bit(std::uint32_t next_two) {
            return (next_two & 7u) << 2 | (next_two >> 8 & 3u);
        }
        // The group of four bits a member of five bytes, with the fifth
        // class `fifth`, sets: every sixth class.
        static std::uint32_t opening_group(std::uint32_t fifth) {
            return std::uint32_t{0xf} << opening_bit(fifth & 0xffu);
        }
        static constexpr unsigned kOpeningWordBits = 13;  // 32 KB
        // The vector ways' too.
        static constexpr std::uint32_t kOpeningFactor = 0x9e3779b1u;
        bool may_open(std::uint32_t four, std::uint32_t next_two) const {
            return (openings[opening_word(four)] >> opening_bit(next_two)) & 1u;
        }
        const std::uint32_t* openings;

        // The length of the shortest member longer than `kDepth` (the front's
        // depth) at `at`, of at most `room` bytes, whose next sixteen classes
        // are `eight` and `then` (first class in the low byte, gap classes
        // from the line's last byte on); 0 when there is none. No walk
        // through the prefixes: a member of up to seven bytes is its classes,
        // looked up whole; a longer one is among the few members that share
        // its first eight classes.
        //
        // Two small tables of bits go first, since most positions that get
        // here start no member: a member of up to seven bytes has a bit, by
        // all its classes, in a 64-bit word of the short table picked by its
        // first four; a longer one two bits, by its first eight classes and
        // by its first twelve or fewer, in a word of the long table picked by
        // its first eight. A bit can be set by another key, never missing.
        template <unsigned kDepth>
        std::size_t longer_member(const char* at, std::size_t room, std::uint64_t eight,
                                  std::uint64_t then) const {
            const auto first = [eight](unsigned n) {
                return eight & ((std::uint64_t{1} << (8 * n)) - 1);
            };
            // The group's slot is asked for now, alongside the bits: the
            // large table's read then overlaps theirs where they pass.
            const std::size_t group_at = exact_slot(eight, long_groups_shift);
            __builtin_prefetch(long_groups + group_at);
            const std::uint64_t bits = short_words[short_word(eight)];
            const std::uint64_t short_hash = short_key_hash(eight);
            std::uint64_t probe = 0;
            for (unsigned n = kDepth + 1; n < 8; ++n) probe |= short_key_bit(short_hash, n);
            if (bits & probe) {
                // The lengths whose bits are set, a bit each, so that only
                // those are looked up, shortest first.
                unsigned lengths = 0;
                for (unsigned n = kDepth + 1; n < 8; ++n)
                    lengths |= static_cast<unsigned>((bits & short_key_bit(short_hash, n)) != 0)
                               << n;
                for (; lengths != 0; lengths &= lengths - 1) {
                    const auto n = static_cast<unsigned>(std::countr_zero(lengths));
                    if (has_short_member(first(n) | std::uint64_t{n} << 56)) return n;
                }
            }
            // The bit by its first eight classes and one by its first 8 to
            // kLongFilterClasses: text made of pieces of the words often
            // holds a member's first eight classes and then goes on otherwise.
            const std::uint64_t eight_hash = key_hash(eight);
            const std::uint64_t then_hash = long_then_hash(then);
            std::uint64_t prefixes = 0;
            for (unsigned n = 8; n <= kLongFilterClasses; ++n)
                prefixes |= long_prefix_bit(eight_hash, then_hash, n);
            const std::uint64_t word = long_words[long_word(eight)];
            // One branch for both tests: its answer follows the text.
            const std::uint64_t by_eight = (word >> key_bit_index(eight_hash)) & 1u;
            if ((by_eight & std::uint64_t{(word & prefixes) != 0}) == 0) return 0;
            for (std::size_t g = group_at;; g = (g + 1) & long_groups_mask) {
                const LongGroup& group = long_groups[g];
                if (group.count == 0) return 0;
                if (group.key != eight) continue;
                // The shortest member's next eight classes are in the slot:
                // most groups hold one member, and most candidates that get
                // here differ from it in those. Gap classes from the line's
                // last byte on tell a member that does not fit.
                const std::size_t shortest = group.length;
                const std::uint64_t mask = shortest >= 16
                                               ? ~std::uint64_t{0}
                                               : (std::uint64_t{1} << (8 * (shortest - 8))) - 1;
                if (((then ^ group.then) & mask) == 0 &&
                    (shortest <= 16 ||
                     (shortest <= room &&
                      std::memcmp(at + 16, long_tails[group.first] + 8, shortest - 16) == 0)))
                    return shortest;
                for (std::uint32_t m = group.first + 1; m < group.first + group.count; ++m) {
                    const std::size_t length = long_lengths[m];
                    if (length > room) return 0;  // the rest are longer still
                    if (std::memcmp(at + 8, long_tails[m], length - 8) == 0) return length;
                }
                return 0;
            }
        }
        // A member of n classes, depth < n < 8, has its bit in the short
        // table's word by bits 8n - 6 to 8n - 1 of short_key_hash() of its
        // classes. The low 8n bits of a product depend only on the low 8n
        // bits of what was multiplied, so one product of a position's first
        // eight classes answers for each n.
        static std::uint64_t short_key_hash(std::uint64_t key) {
            return key * 0x94d049bb133111ebull;
        }
        static std::uint64_t short_key_bit(std::uint64_t hash, unsigned n) {
            return std::uint64_t{1} << ((hash >> (8 * n - 6)) & 63u);
        }
        std::size_t short_word(std::uint64_t key) const {
            return static_cast<std::size_t>(((key & 0xffffffffu) * 0x9e3779b97f4a7c15ull) >>
                                            short_shift);
        }
        std::size_t long_word(std::uint64_t key) const {
            return static_cast<std::size_t>((key * 0xc2b2ae3d27d4eb4full) >> long_shift);
        }
        // A member of eight classes or more sets two bits in the long table's
        // word of its first eight: key_bit() of those, and one by its first
        // `length` classes, at most kLongFilterClasses. The low 8n bits of a
        // product depend only on the low 8n bits of what was multiplied, so
        // the top six of those in long_then_hash() answer for the first n
        // classes past the eighth.
        static constexpr unsigned kLongFilterClasses = 12;
        static std::uint64_t long_then_hash(std::uint64_t then) {
            return then * 0x9e3779b97f4a7c15ull;
        }
        // `eight_hash` is key_hash() of the first eight.
        static std::uint64_t long_prefix_bit(std::uint64_t eight_hash, std::uint64_t then_hash,
                                             unsigned length) {
            const unsigned more = (length < kLongFilterClasses ? length : kLongFilterClasses) - 8;
            const std::uint64_t by_then = more == 0 ? 0 : then_hash >> (8 * more - 6);
            return std::uint64_t{1} << (((eight_hash >> 52) + by_then + 13 * more) & 63u);
        }
        static std::uint64_t key_hash(std::uint64_t key) { return key * 0xff51afd7ed558ccdull; }
        static unsigned key_bit_index(std::uint64_t hash) {
            return static_cast<unsigned>(hash >> 58);
        }
        static std::uint64_t key_bit(std::uint64_t key) {
            return std::uint64_t{1} << key_bit_index(key_hash(key));
        }
        // Where a key's probe of an exact table starts.
        static std::size_t exact_slot(std::uint64_t key, unsigned shift) {
            return static_cast<std::size_t>((key * 0xd6e8feb86659fd93ull) >> shift);
        }
        // Whether a member of up to seven bytes has the classes and length of
        // `key` (length in the top byte, so that no key is 0).
        bool has_short_member(std::uint64_t key) const {
            for (std::size_t k = exact_slot(key, short_keys_shift);;
                 k = (k + 1) & short_keys_mask) {
                if (short_keys[k] == key) return true;
                if (short_keys[k] == 0) return false;
            }
        }
        const std::uint64_t* short_words;  // with depth 3 or 4
        const std::uint64_t* long_words;
        unsigned short_shift, long_shift;

        // The members of up to seven bytes, by classes and length, in an
        // open-addressing table (0: empty).
        const std::uint64_t* short_keys;
        std::size_t short_keys_mask;
        unsigned short_keys_shift;
        // The members of eight bytes or more: a group per first eight classes,
        // in an open-addressing table (count 0: empty), its members' lengths
        // and bytes past the eighth in ascending length, and the next eight
        // classes of its shortest member in its slot.
        struct LongGroup {
            std::uint64_t key;
            std::uint64_t then;  // classes 9 to 16 of the shortest member, those it has
            std::uint32_t first;
            std::uint16_t count;
            std::uint8_t length;  // of the shortest member
        };
        const LongGroup* long_groups;
        std::size_t long_groups_mask;
        unsigned long_groups_shift;
        const std::uint8_t* long_lengths;
        const char* const* long_tails;
    };
    const Front& front() const { return front_; }

    // The hash of a candidate longer than the front's depth: start_hash() of
    // the bucket of its first `depth` bytes (any bucket when depth is 0), then
    // extend() by each byte after them. Keys are hashed by the same two steps.
    std::uint64_t start_hash(std::uint32_t bucket) const {
        return front_.depth == 0 ? seed_ : (seed_ ^ (bucket + 1)) * 0x9e3779b97f4a7c15ull;
    }
    static std::uint64_t extend(std::uint64_t hash, unsigned char byte) {
        return (hash ^ byte) * 0x100000001b3ull;
    }
    // The kind of a candidate longer than the front's depth, whose hash is `hash`.
    std::uint8_t lookup_long(std::string_view candidate, std::uint64_t hash) const {
        if (front_.classes[static_cast<unsigned char>(candidate.back())] == front_.gap)
            return kAbsent;  // no entry holds that byte
        const std::uint64_t mixed = mix(hash);
        const std::uint32_t want = fingerprint(mixed);
        for (std::size_t i = mixed >> shift_;; i = (i + 1) & mask_) {
            const std::uint32_t slot = slots_[i];
            if (slot == kEmptySlot) return kAbsent;
            if (slot_fingerprint(slot) == want) {
                if (!(slot_kind(slot) & kMember) || same_key(slot, candidate))
                    return slot_kind(slot);
            }
        }
    }

  private:
    // Member numbers take 15 bits of a slot; a key's length 7 bits of its reference.
    // The rest of a reference, 25 bits, is the key's place in the arena,
    // which holds every entry and the sentinel (no longer than an entry).
    static constexpr unsigned kKeyLengthBits = 7;
    static constexpr std::size_t kMemberNumbers = std::size_t{1} << 15;
    static constexpr std::size_t kKeyLengths = std::size_t{1} << kKeyLengthBits;
    static constexpr std::size_t kKeyPlaces = std::size_t{1} << (32 - kKeyLengthBits);
    static constexpr std::size_t kMaxArena = (kMaxVocabularyEntries + 1) * kMaxEntryLength;
    static_assert(kMaxVocabularyEntries + 1 <= kMemberNumbers,
                  "a slot numbers every entry (and the sentinel)");
    static_assert(kMaxEntryLength < kKeyLengths, "a key reference holds every entry's length");
    static_assert(kMaxArena <= kKeyPlaces, "a key reference holds every place in the arena");

    // The walk's hash takes its last byte in through a multiplication whose
    // low bits only reach the middle bits by carries, so keys one byte apart
    // would share most of them. A full multiply folded onto itself spreads
    // every bit over the whole word: its top bits index the table and its
    // lowest 15 are the fingerprint, two parts that do not overlap.
    static std::uint64_t mix(std::uint64_t hash) {
        __extension__ using uint128 = unsigned __int128;
        const uint128 product = static_cast<uint128>(hash) * 0x9e3779b97f4a7c15ull;
        return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
    }

    // A slot: fingerprint (bits 17-31) | member number (bits 2-16) | kind
    // (bits 0-1); 0 is an empty slot.
    static constexpr std::uint32_t kEmptySlot = 0;
    static constexpr std::uint32_t kFingerprintMask = 0xfffe0000u;
    static std::uint32_t fingerprint(std::uint64_t mixed) {
        return static_cast<std::uint32_t>(mixed << 17) & kFingerprintMask;
    }
    static std::uint32_t make_slot(std::uint32_t fingerprint, std::uint32_t member,
                                   std::uint8_t kind) {
        return fingerprint | member << 2 | kind;
    }
    static std::uint32_t slot_fingerprint(std::uint32_t slot) { return slot & kFingerprintMask; }
    static std::uint32_t slot_member(std::uint32_t slot) { return (slot >> 2) & 0x7fffu; }
    static std::uint8_t slot_kind(std::uint32_t slot) { return slot & 3u; }

    // A member's key: its place in arena_ (bits 7-31) | its length (bits 0-6).
    static std::uint32_t make_key_ref(std::size_t place, std::size_t length) {
        return static_cast<std::uint32_t>(place << kKeyLengthBits | length);
    }
    static std::size_t key_place(std::uint32_t ref) { return ref >> kKeyLengthBits; }
    static std::size_t key_length(std::uint32_t ref) { return ref & (kKeyLengths - 1); }

    bool same_key(std::uint32_t slot, std::string_view candidate) const {
        const std::uint32_t ref = member_keys_[slot_member(slot)];
        return key_length(ref) == candidate.size() &&
               std::string_view(arena_.data() + key_place(ref), key_length(ref)) == candidate;
    }

    // The hash of a key longer than the front's depth.
    std::uint64_t hash_of(std::string_view key) const;
    // The number of the bucket of a key's first `depth` classes.
    std::uint32_t bucket_of(std::string_view key) const;

    std::uint64_t eight_classes(std::string_view w, std::size_t from) const;
    std::vector<std::string_view> sorted_keys() const;
    void choose_classes(unsigned max_depth);
    // `sorted`: the words (and the sentinel) in the order of their bytes.
    void build_long_words(const std::vector<std::string_view>& sorted);
    bool choose_needed_bytes();
    // A key whose prefixes of `from` bytes and more are not yet in the set
    // when the keys are added in order.
    struct PrefixRun {
        std::string_view key;
        std::uint8_t from;
    };
    bool build(std::uint64_t seed, const std::vector<PrefixRun>& prefixes);
    // `hash` is hash_of(key) where the key is longer than the depth.
    bool add(std::string_view key, std::uint8_t kind,
             std::vector<std::vector<std::uint8_t>>& levels, std::uint64_t hash);

    std::string arena_;                    // every entry and the sentinel, back to back
    std::vector<std::string_view> words_;  // the entries, in arena_
    std::string_view sentinel_;            // in arena_ too
    std::uint64_t seed_ = 0;
    unsigned shift_ = 0;
    std::size_t mask_ = 0;
    std::uint8_t classes_[256] = {};
    std::vector<std::uint8_t> kinds_;                      // by bucket
    std::vector<std::uint8_t> shortest_;                   // by two buckets
    std::vector<std::uint64_t> short_words_, long_words_;  // Front::longer_member
    std::vector<std::uint64_t> short_keys_;
    std::vector<std::uint32_t> openings_;
    std::vector<Front::LongGroup> long_groups_;
    std::vector<std::uint8_t> long_lengths_;
    std::vector<const char*> long_tails_;
    Front front_{};
    std::vector<std::uint32_t> slots_;
    std::vector<std::uint32_t> member_keys_;  // by member number
    std::size_t members_ = 0;
    ByteSet needed_;
    bool filter_lines_ = false;
};

}  // namespace morvane

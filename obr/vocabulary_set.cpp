#include "obr/vocabulary_set.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <utility>

namespace morvane {

namespace {

// Direct buckets at most (one byte each): four classes deep while the
// alphabet allows it, else three; beyond that only the hash table.
constexpr std::uint64_t kMaxBuckets = std::uint64_t{1} << 20;
constexpr std::uint64_t kMaxBucketsThreeDeep = std::uint64_t{1} << 21;

// How rare a byte is in English text, higher the rarer: a space, then the
// lower-case letters from the commonest on, then capitals, digits,
// punctuation, and the bytes of control characters and UTF-8 last.
constexpr int kRarest = 33;
constexpr int rarity_of(unsigned char byte) {
    constexpr std::string_view kLetters = "etaoinshrdlcumwfgypbvkjxqz";
    if (byte == ' ') return 0;
    if (const std::size_t at = kLetters.find(static_cast<char>(byte)); at != kLetters.npos)
        return 1 + static_cast<int>(at);
    if (byte >= 'A' && byte <= 'Z') return 30;
    if (byte >= '0' && byte <= '9') return 31;
    if (byte > ' ' && byte < 0x7f) return 32;
    return kRarest;
}
// By byte value, looked up for every byte of every key.
constexpr auto kRarity = [] {
    std::array<std::uint8_t, 256> table{};
    for (int b = 0; b < 256; ++b)
        table[static_cast<std::size_t>(b)] =
            static_cast<std::uint8_t>(rarity_of(static_cast<unsigned char>(b)));
    return table;
}();
int rarity(unsigned char byte) {
    return kRarity[byte];
}
// A line filter needing one of these bytes would skip few lines of English.
constexpr int kRarestCommon = 20;  // 'b'

std::uint64_t power(std::uint64_t base, unsigned exponent) {
    std::uint64_t p = 1;
    while (exponent-- > 0) p *= base;
    return p;
}

}  // namespace

VocabularySet::VocabularySet(const std::vector<std::string>& entries, std::string_view sentinel,
                             unsigned max_depth, LineFilter filter, ByteSet::Path path)
    : needed_(path) {
    assert(entries.size() <= kMaxVocabularyEntries);
    assert(sentinel.size() <= kMaxEntryLength);  // the arena's size is checked with that
    std::size_t size = sentinel.size();
    for (const std::string& e : entries) {
        assert(e.size() <= kMaxEntryLength);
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
    choose_classes(max_depth);
    const bool pays = choose_needed_bytes();
    filter_lines_ = filter == LineFilter::always || (filter == LineFilter::when_it_pays && pays);

    // Distinct keys longer than the buckets, from the sorted words: each word
    // adds the prefixes that it does not share with the word before it.
    const std::vector<std::string_view> sorted = sorted_keys();
    std::size_t hashed_keys = 0;
    std::string_view previous;
    std::vector<PrefixRun> prefixes;
    prefixes.reserve(sorted.size());
    for (std::string_view w : sorted) {
        std::size_t common = 0;
        while (common < w.size() && common < previous.size() && w[common] == previous[common])
            ++common;
        const std::size_t known = std::max<std::size_t>(common, front_.depth);
        if (w.size() > known) hashed_keys += w.size() - known;
        // The word before added its own prefixes, but not itself as one.
        const std::size_t from =
            std::max<std::size_t>(common < previous.size() ? common + 1 : common, 1);
        if (from < w.size()) prefixes.push_back({w, static_cast<std::uint8_t>(from)});
        previous = w;
    }
    const std::size_t capacity = std::bit_ceil(std::max<std::size_t>(2 * hashed_keys, 64));
    shift_ = static_cast<unsigned>(64 - std::countr_zero(capacity));
    mask_ = capacity - 1;

    std::uint64_t seed = 0xcbf29ce484222325ull;  // FNV-1a's offset basis
    while (!build(seed, prefixes)) seed = extend(seed, 0x5a) + 1;
    build_long_words(sorted);
}

// The words and the sentinel in the order of their bytes. First by their
// first eight bytes as one big-endian number (zeros past a key's end), by a
// radix sort, a byte a pass: a compare sort of 17048 keys mispredicted its
// way to 1.7 ms. Then the keys whose first eight bytes tie by their whole.
std::vector<std::string_view> VocabularySet::sorted_keys() const {
    std::vector<std::string_view> keys(words_);
    keys.push_back(sentinel_);
    std::vector<std::uint64_t> first(keys.size());
    for (std::size_t k = 0; k < keys.size(); ++k) {
        for (std::size_t b = 0; b < 8; ++b)
            first[k] =
                first[k] << 8 | (b < keys[k].size() ? static_cast<unsigned char>(keys[k][b]) : 0u);
    }
    std::vector<std::uint32_t> order(keys.size()), next(keys.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = static_cast<std::uint32_t>(k);
    for (unsigned shift = 0; shift < 64; shift += 8) {
        std::array<std::size_t, 257> place{};
        for (const std::uint32_t k : order) ++place[(first[k] >> shift & 0xff) + 1];
        if (std::find(place.begin(), place.end(), order.size()) != place.end())
            continue;  // one byte: in order
        for (std::size_t b = 1; b < place.size(); ++b) place[b] += place[b - 1];
        for (const std::uint32_t k : order) next[place[first[k] >> shift & 0xff]++] = k;
        order.swap(next);
    }
    std::vector<std::string_view> sorted(keys.size());
    for (std::size_t k = 0; k < order.size(); ++k) sorted[k] = keys[order[k]];
    for (std::size_t from = 0, to; from < order.size(); from = to) {
        for (to = from + 1; to < order.size() && first[order[to]] == first[order[from]];) ++to;
        if (to - from > 1) std::sort(sorted.begin() + from, sorted.begin() + to);
    }
    return sorted;
}

// The classes of `w`'s bytes from `from` on, at most eight, first in the low
// byte, as the scan reads them; 0 past `w`'s end.
std::uint64_t VocabularySet::eight_classes(std::string_view w, std::size_t from) const {
    std::uint64_t classes = 0;
    for (std::size_t k = from; k < std::min(w.size(), from + 8); ++k)
        classes |= std::uint64_t{classes_[static_cast<unsigned char>(w[k])]} << (8 * (k - from));
    return classes;
}

// Words per key in each table: a bit of a probe is set by another key once in
// 64 x kWordsPerKey.
constexpr std::size_t kWordsPerKey = 1;
void VocabularySet::build_long_words(const std::vector<std::string_view>& sorted) {
    if (front_.depth == 0) return;
    std::size_t shorter = 0, longer = 0;
    for (std::string_view w : words_) {
        shorter += w.size() > front_.depth && w.size() < 8;
        longer += w.size() >= 8;
    }
    const auto table = [](std::size_t keys, std::vector<std::uint64_t>& words, unsigned& shift) {
        const std::size_t size = std::bit_ceil(std::max<std::size_t>(kWordsPerKey * keys, 64));
        words.assign(size, 0);
        shift = static_cast<unsigned>(64 - std::countr_zero(size));
        return words.data();
    };
    front_.short_words = table(shorter, short_words_, front_.short_shift);
    front_.long_words = table(longer, long_words_, front_.long_shift);
    // The exact tables at most half full; the members of eight bytes or more
    // grouped by their first eight classes, each group by length.
    short_keys_.assign(std::bit_ceil(std::max<std::size_t>(2 * shorter, 16)), 0);
    front_.short_keys = short_keys_.data();
    front_.short_keys_mask = short_keys_.size() - 1;
    front_.short_keys_shift = static_cast<unsigned>(64 - std::countr_zero(short_keys_.size()));
    if (front_.depth != 0) openings_.assign(std::size_t{1} << Front::kOpeningWordBits, 0);
    front_.openings = openings_.data();
    std::vector<std::pair<std::uint64_t, std::string_view>> long_members;
    for (std::string_view w : sorted) {
        if (w.size() <= front_.depth || w.data() == sentinel_.data()) continue;
        const std::uint64_t key = eight_classes(w, 0);
        if (front_.depth != 0) {
            std::uint32_t& word = openings_[Front::opening_word(static_cast<std::uint32_t>(key))];
            const auto next_two = static_cast<std::uint32_t>(key >> 32) & 0xffffu;
            word |= w.size() == 4   ? ~std::uint32_t{0}
                    : w.size() == 5 ? Front::opening_group(next_two & 0xffu)
                                    : std::uint32_t{1} << Front::opening_bit(next_two);
        }
        if (w.size() < 8) {
            short_words_[front_.short_word(key)] |=
                Front::short_key_bit(Front::short_key_hash(key), static_cast<unsigned>(w.size()));
            const std::uint64_t whole = key | std::uint64_t{w.size()} << 56;
            if (front_.has_short_member(whole)) continue;  // a duplicate
            std::size_t k = Front::exact_slot(whole, front_.short_keys_shift);
            while (short_keys_[k] != 0) k = (k + 1) & front_.short_keys_mask;
            short_keys_[k] = whole;
        } else {
            long_words_[front_.long_word(key)] |=
                Front::key_bit(key) |
                Front::long_prefix_bit(Front::key_hash(key),
                                       Front::long_then_hash(eight_classes(w, 8)), w.size());
            long_members.emplace_back(key, w);
        }
    }
    // In the words' order, the members that share their first eight bytes
    // (and so their first eight classes) come together: only each such run
    // is sorted, by length and then by bytes.
    for (std::size_t from = 0, to; from < long_members.size(); from = to) {
        for (to = from + 1;
             to < long_members.size() && long_members[to].first == long_members[from].first;)
            ++to;
        std::sort(long_members.begin() + static_cast<std::ptrdiff_t>(from),
                  long_members.begin() + static_cast<std::ptrdiff_t>(to),
                  [](const auto& x, const auto& y) {
                      return x.second.size() != y.second.size() ? x.second.size() < y.second.size()
                                                                : x.second < y.second;
                  });
    }
    long_members.erase(std::unique(long_members.begin(), long_members.end()), long_members.end());
    // At most three quarters full: a slot per group, and the groups are the
    // runs. A smaller table is one the second level cache holds more of.
    std::size_t groups = 0;
    for (std::size_t m = 0; m < long_members.size(); ++m)
        groups += m == 0 || long_members[m].first != long_members[m - 1].first;
    long_groups_.assign(std::bit_ceil(std::max<std::size_t>(groups + groups / 3, 16)),
                        Front::LongGroup{});
    static_assert(kMaxVocabularyEntries < (1u << 16), "a group's count holds every member");
    front_.long_groups_mask = long_groups_.size() - 1;
    front_.long_groups_shift = static_cast<unsigned>(64 - std::countr_zero(long_groups_.size()));
    for (std::size_t m = 0; m < long_members.size();) {
        const std::uint64_t key = long_members[m].first;
        std::size_t g = Front::exact_slot(key, front_.long_groups_shift);
        while (long_groups_[g].count != 0) g = (g + 1) & front_.long_groups_mask;
        const std::string_view shortest = long_members[m].second;
        long_groups_[g] = {key, eight_classes(shortest, 8), static_cast<std::uint32_t>(m), 0,
                           static_cast<std::uint8_t>(shortest.size())};
        for (; m < long_members.size() && long_members[m].first == key; ++m) {
            long_lengths_.push_back(static_cast<std::uint8_t>(long_members[m].second.size()));
            long_tails_.push_back(long_members[m].second.data() + 8);
            ++long_groups_[g].count;
        }
    }
    front_.long_groups = long_groups_.data();
    front_.long_lengths = long_lengths_.data();
    front_.long_tails = long_tails_.data();
}

// Classes numbered by byte value, the gap last; the buckets as deep as the
// number of classes allows.
void VocabularySet::choose_classes(unsigned max_depth) {
    bool held[256] = {};
    for (char c : arena_) held[static_cast<unsigned char>(c)] = true;
    unsigned count = 0;
    for (int b = 0; b < 256; ++b) {
        if (held[b]) classes_[b] = static_cast<std::uint8_t>(count++);
    }
    front_.classes = classes_;
    front_.depth = 0;
    front_.radix = count + 1;
    if (count < 256) {
        front_.gap = static_cast<std::uint8_t>(count);
        for (int b = 0; b < 256; ++b) {
            if (!held[b]) classes_[b] = front_.gap;
        }
        if (max_depth >= 4 && power(front_.radix, 4) <= kMaxBuckets) {
            front_.depth = 4;
        } else if (max_depth >= 3 && power(front_.radix, 3) <= kMaxBucketsThreeDeep) {
            front_.depth = 3;
        }
    } else {
        front_.gap = 256;  // every byte is held: no gap, and no buckets either
    }
}

// Every key (the members and the sentinel) gets its rarest byte as needed,
// unless it holds one already; the keys whose rarest byte is the rarest go
// first, so that common letters come in only for keys that have nothing
// rarer. True when no needed byte is a common one.
bool VocabularySet::choose_needed_bytes() {
    // The rarest byte, the lowest of equally rare ones: the greatest of
    // rarity * 256 + (255 - byte), without a branch to mispredict.
    const auto rarest = [](std::string_view key) {
        unsigned best = 0;
        for (char c : key) {
            const auto b = static_cast<unsigned char>(c);
            best = std::max(best, static_cast<unsigned>(rarity(b)) << 8 | (255u - b));
        }
        return static_cast<unsigned char>(255u - (best & 255u));
    };
    // The keys with their rarest byte, by its rarity from the rarest down and
    // in their own order within one rarity (a counting sort: few rarities).
    std::vector<std::pair<unsigned char, std::string_view>> keys;
    keys.reserve(words_.size() + 1);
    for (std::string_view w : words_) keys.emplace_back(rarest(w), w);
    if (!sentinel_.empty()) keys.emplace_back(rarest(sentinel_), sentinel_);
    std::array<std::size_t, kRarest + 2> place{};
    for (const auto& key : keys) ++place[kRarest - rarity(key.first) + 1];
    for (std::size_t k = 1; k < place.size(); ++k) place[k] += place[k - 1];
    std::vector<std::pair<unsigned char, std::string_view>> ordered(keys.size());
    for (const auto& key : keys) ordered[place[kRarest - rarity(key.first)]++] = key;
    bool pays = true;
    for (const auto& [byte, key] : ordered) {
        if (needed_.found_in_portable(key.data(), key.size())) continue;
        needed_.insert(byte);
        if (rarity(byte) <= kRarestCommon) pays = false;
    }
    return pays;
}

std::uint32_t VocabularySet::bucket_of(std::string_view key) const {
    std::uint8_t c[4] = {};
    for (unsigned k = 0; k < front_.depth; ++k) c[k] = classes_[static_cast<unsigned char>(key[k])];
    return front_.bucket(c);
}

std::uint64_t VocabularySet::hash_of(std::string_view key) const {
    std::uint64_t h = start_hash(front_.depth != 0 ? bucket_of(key) : 0);
    for (std::size_t k = front_.depth; k < key.size(); ++k)
        h = extend(h, static_cast<unsigned char>(key[k]));
    return h;
}

std::uint8_t VocabularySet::kind_of(std::string_view bytes) const {
    if (bytes.empty()) return kAbsent;
    if (bytes.size() > front_.depth) return lookup_long(bytes, hash_of(bytes));
    std::uint8_t c[4] = {};
    for (std::size_t k = 0; k < bytes.size(); ++k)
        c[k] = classes_[static_cast<unsigned char>(bytes[k])];
    for (std::size_t k = 0; k < bytes.size(); ++k) {
        if (c[k] == front_.gap) return kAbsent;
    }
    return Front::kind_at(kinds_[front_.bucket(c)], static_cast<unsigned>(bytes.size()));
}

bool VocabularySet::build(std::uint64_t seed, const std::vector<PrefixRun>& prefixes) {
    seed_ = seed;
    members_ = 0;
    slots_.assign(mask_ + 1, kEmptySlot);
    member_keys_.clear();
    // levels[n]: the kinds of the keys of n bytes, by their n classes.
    std::vector<std::vector<std::uint8_t>> levels(front_.depth + 1);
    for (unsigned n = 1; n <= front_.depth; ++n) {
        // The deepest becomes the kinds by bucket, with three bytes more.
        levels[n].reserve(power(front_.radix, n) + (n == front_.depth ? 3 : 0));
        levels[n].assign(power(front_.radix, n), kAbsent);
    }
    for (std::string_view w : words_) {
        if (!add(w, kMember, levels, w.size() > front_.depth ? hash_of(w) : 0)) return false;
    }
    // Each key's prefixes from `from` bytes on, hashed on from the one before.
    for (const auto& [key, from] : prefixes) {
        std::uint64_t hash = 0;
        for (std::size_t n = 1; n < key.size(); ++n) {
            if (n > front_.depth) {
                hash = n == front_.depth + 1 ? hash_of(key.substr(0, n))
                                             : extend(hash, static_cast<unsigned char>(key[n - 1]));
            }
            if (n >= from && !add(key.substr(0, n), kPrefix, levels, hash)) return false;
        }
    }
    // Each bucket gathers the kinds of its prefixes of 1 to depth classes:
    // level by level, each key of n classes takes in what its first n - 1
    // gathered, a bucket's from a run of `radix` keys.
    for (unsigned n = 2; n <= front_.depth; ++n) {
        const std::vector<std::uint8_t>& shorter = levels[n - 1];
        std::uint8_t* key = levels[n].data();
        for (const std::uint8_t gathered : shorter) {
            for (std::size_t c = 0; c < front_.radix; ++c, ++key)
                *key = static_cast<std::uint8_t>(gathered | *key << (2 * (n - 1)));
        }
    }
    // Three more bytes, absent, for the scan's gathers of four bytes at a bucket.
    kinds_.clear();
    if (front_.depth != 0) {
        kinds_ = std::move(levels[front_.depth]);
        kinds_.resize(kinds_.size() + 3, kAbsent);  // in the room reserved above
    }
    front_.kinds = kinds_.data();
    // Three more bytes here too, for gathers of four bytes at half a bucket.
    shortest_.assign(front_.depth == 0 ? 0 : (kinds_.size() - 3 + 1) / 2 + 3, 0);
    std::array<std::uint8_t, 256> says{};
    for (unsigned k = 0; k < says.size(); ++k)
        says[k] = Front::shortest_of(static_cast<std::uint8_t>(k), front_.depth);
    for (std::size_t b = 0; b + 3 < kinds_.size(); ++b)
        shortest_[b / 2] |= static_cast<std::uint8_t>(says[kinds_[b]] << (4 * (b % 2)));
    front_.shortest = shortest_.data();
    return true;
}

// False when a member would sit behind a prefix with its fingerprint, where
// a lookup could not tell them apart (members go in first, so it cannot
// happen; a new seed would mend it).
bool VocabularySet::add(std::string_view key, std::uint8_t kind,
                        std::vector<std::vector<std::uint8_t>>& levels, std::uint64_t hash) {
    const bool member = kind & kMember;
    if (key.size() <= front_.depth) {
        std::uint32_t index = 0;
        for (char c : key) index = index * front_.radix + classes_[static_cast<unsigned char>(c)];
        std::uint8_t& k = levels[key.size()][index];
        if (member && !(k & kMember)) ++members_;
        k |= kind;
        return true;
    }
    assert(hash == hash_of(key));
    const std::uint64_t mixed = mix(hash);
    const std::uint32_t fp = fingerprint(mixed);
    for (std::size_t i = mixed >> shift_;; i = (i + 1) & mask_) {
        std::uint32_t& slot = slots_[i];
        if (slot == kEmptySlot) {
            std::uint32_t number = 0;
            if (member) {
                number = static_cast<std::uint32_t>(member_keys_.size());
                member_keys_.push_back(
                    make_key_ref(static_cast<std::size_t>(key.data() - arena_.data()), key.size()));
                ++members_;
            }
            slot = make_slot(fp, number, kind);
            return true;
        }
        if (slot_fingerprint(slot) == fp) {
            if (slot_kind(slot) & kMember) {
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

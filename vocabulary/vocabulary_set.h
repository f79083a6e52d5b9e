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

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/strings/string_view.h>

class VocabularySet {
public:
    enum Kind : std::uint8_t {
        kAbsent = 0,
        kPrefix = 1,  // some member (or the sentinel) is longer and starts with it
        kMember = 2,
    };

    static constexpr std::uint64_t kEmptyHash = 0xcbf29ce484222325ull;
    static std::uint64_t extend(std::uint64_t hash, unsigned char byte) {
        return (hash ^ byte) * 0x100000001b3ull;
    }
    static std::uint64_t hash_of(std::string_view bytes);

    VocabularySet(const std::vector<std::string>& entries, std::string_view sentinel);

    // What the set knows of `candidate`, whose running hash is `hash`.
    std::uint8_t lookup(std::string_view candidate, std::uint64_t hash) const {
        const auto it = table_.find(absl::string_view(candidate.data(), candidate.size()), hash);
        return it == table_.end() ? std::uint8_t{kAbsent} : it->second;
    }
    bool contains(std::string_view bytes) const { return lookup(bytes, hash_of(bytes)) & kMember; }

    std::size_t members() const { return members_; }

private:
    // The walk's running hash is the key's hash: the table takes it as given.
    struct Hash {
        std::size_t operator()(absl::string_view s) const {
            return hash_of(std::string_view(s.data(), s.size()));
        }
    };
    void add(std::string_view bytes, std::uint8_t kind);

    std::string arena_;  // every member, back to back; keys point into it
    absl::flat_hash_map<absl::string_view, std::uint8_t, Hash> table_;
    std::size_t members_ = 0;
};

#include "vocabulary/vocabulary_set.h"

std::uint64_t VocabularySet::hash_of(std::string_view bytes) {
    std::uint64_t h = kEmptyHash;
    for (unsigned char c : bytes) h = extend(h, c);
    return h;
}

VocabularySet::VocabularySet(const std::vector<std::string>& entries, std::string_view sentinel) {
    std::size_t size = sentinel.size();
    for (const std::string& e : entries) size += e.size();
    arena_.reserve(size);  // never reallocated below, so the keys stay valid
    std::vector<std::string_view> words;
    words.reserve(entries.size() + 1);
    for (const std::string& e : entries) {
        words.emplace_back(arena_.data() + arena_.size(), e.size());
        arena_ += e;
    }
    const std::string_view sentinel_view(arena_.data() + arena_.size(), sentinel.size());
    arena_ += sentinel;

    for (std::string_view w : words) add(w, kMember);
    for (std::string_view w : words) {
        for (std::size_t n = 1; n < w.size(); ++n) add(w.substr(0, n), kPrefix);
    }
    for (std::size_t n = 1; n < sentinel_view.size(); ++n) add(sentinel_view.substr(0, n), kPrefix);
}

void VocabularySet::add(std::string_view bytes, std::uint8_t kind) {
    auto [it, inserted] = table_.try_emplace(absl::string_view(bytes.data(), bytes.size()), kind);
    if (inserted) {
        if (kind & kMember) ++members_;
    } else {
        if ((kind & kMember) && !(it->second & kMember)) ++members_;
        it->second |= kind;
    }
}

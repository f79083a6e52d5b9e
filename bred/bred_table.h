#pragma once

// The table the bred module draws fragments from: a fixed block, filled in
// place by the loader, so loading allocates nothing. The entries (at most 99
// bytes each) lie one after another, each with its NUL, so the generator,
// which reads them at random, touches only the bytes of the entries there
// are: 158 KB for the program's vocabulary, which the second-level cache
// holds, where a slot of 100 bytes for each would take 1.7 MB. Each entry's
// length is kept beside its place so the generator need not measure it on
// every draw. count() is the number of entries the last successful load
// filled; entries beyond it are never read.

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "io/status.h"
#include "io/text_input.h"
#include "vocabulary/vocabulary_limits.h"

namespace morvane {

class BredTable {
  public:
    static constexpr std::size_t kSlots = kMaxVocabularyEntries;
    // The most bytes an entry takes with its NUL. From any entry's first
    // byte this many bytes are the table's, for fixed-size copies.
    static constexpr std::size_t kSlotSize = kEntrySlotSize;
    static_assert(kSlots <= std::numeric_limits<std::uint32_t>::max(), "slot numbers are 32-bit");
    static_assert(kMaxEntryLength <= 0xff && kSlots * kSlotSize < std::size_t{1} << 24,
                  "an entry's place is its offset and its length in 32 bits");

    std::uint32_t count() const { return count_; }
    // Where the entry lies from text(0), the first entry's text.
    std::uint32_t offset(std::uint32_t slot) const { return places_[slot] >> 8; }
    const char* text(std::uint32_t slot) const { return text_ + offset(slot); }
    std::uint8_t length(std::uint32_t slot) const {
        return static_cast<std::uint8_t>(places_[slot] & 0xff);
    }
    std::string_view entry(std::uint32_t slot) const { return {text(slot), length(slot)}; }

    // Empties the table for a load.
    void clear() {
        count_ = 0;
        filled_ = 0;
        end_ = 0;
    }
    // Puts an entry of 1 to 99 bytes and its NUL after the last one, in the
    // next slot.
    void add_entry(std::string_view entry) {
        assert(filled_ < kSlots && !entry.empty() && entry.size() <= kMaxEntryLength);
        // No entry takes more than a slot, so this one starts at most a slot
        // from the end.
        assert(end_ + kSlotSize <= sizeof text_);
        entry.copy(text_ + end_, entry.size());
        text_[end_ + entry.size()] = '\0';
        places_[filled_++] = end_ << 8 | static_cast<std::uint32_t>(entry.size());
        end_ += static_cast<std::uint32_t>(entry.size() + 1);
    }
    // The entries added since clear() become the table's.
    void keep_added() { count_ = filled_; }

  private:
    char text_[kSlots * kSlotSize] = {};
    // An entry's offset in text_ (bits 8 and up) and its length (bits 0-7).
    std::uint32_t places_[kSlots] = {};
    std::uint32_t count_ = 0;
    std::uint32_t filled_ = 0;  // entries added since clear()
    std::uint32_t end_ = 0;     // of the last one's NUL in text_
};

// Fills the table from slot 0; on success count() is the number of entries,
// on failure it is 0.
Status load_bred_table(const std::string& path, BredTable& table, const StopFlag* stop = nullptr);
Status load_bred_table(TextInput& in, const std::string& path, BredTable& table);

}  // namespace morvane

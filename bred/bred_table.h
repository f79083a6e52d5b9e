#pragma once

// The table the bred module draws fragments from: a fixed block of one slot
// per vocabulary entry (an entry of at most 99 bytes and its NUL), filled in
// place by the loader, so loading allocates nothing. Each entry's length is
// kept beside it so the generator need not measure it on every draw.
// count() is the number of entries the last successful load filled; slots
// beyond it are never read.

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
    static constexpr std::size_t kSlotSize = kEntrySlotSize;
    static_assert(kSlots <= std::numeric_limits<std::uint32_t>::max(), "slot numbers are 32-bit");
    static_assert(kMaxEntryLength <= std::numeric_limits<std::uint8_t>::max(),
                  "lengths are kept in a byte");

    std::uint32_t count() const { return count_; }
    const char* text(std::uint32_t slot) const { return slots_[slot]; }
    std::uint8_t length(std::uint32_t slot) const { return lengths_[slot]; }
    std::string_view entry(std::uint32_t slot) const { return {slots_[slot], lengths_[slot]}; }

    // Puts an entry of 1 to 99 bytes in its slot.
    void set_entry(std::uint32_t slot, std::string_view entry) {
        assert(slot < kSlots && !entry.empty() && entry.size() <= kMaxEntryLength);
        entry.copy(slots_[slot], entry.size());
        slots_[slot][entry.size()] = '\0';
        lengths_[slot] = static_cast<std::uint8_t>(entry.size());
    }
    void set_count(std::uint32_t count) {
        assert(count <= kSlots);
        count_ = count;
    }

  private:
    char slots_[kSlots][kSlotSize] = {};
    std::uint8_t lengths_[kSlots] = {};
    std::uint32_t count_ = 0;
};

// Fills the table from slot 0; on success count() is the number of entries,
// on failure it is 0.
Status load_bred_table(const std::string& path, BredTable& table, const StopFlag* stop = nullptr);
Status load_bred_table(TextInput& in, const std::string& path, BredTable& table);

}  // namespace morvane

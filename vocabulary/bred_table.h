#pragma once

// The table the bred module draws fragments from: a fixed block of 17048
// slots of 100 bytes (an entry of at most 99 bytes and its NUL), filled in
// place by the loader, so loading allocates nothing. Each entry's length is
// kept beside it so the generator need not measure it on every draw.
// count() is the number of entries the last successful load filled; slots
// beyond it are never read.

#include <cstddef>
#include <cstdint>
#include <string_view>

class BredTable {
  public:
    static constexpr std::size_t kSlots = 17048;
    static constexpr std::size_t kSlotSize = 100;

    std::uint32_t count() const { return count_; }
    const char* text(std::uint32_t slot) const { return slots_[slot]; }
    std::uint8_t length(std::uint32_t slot) const { return lengths_[slot]; }
    std::string_view entry(std::uint32_t slot) const { return {slots_[slot], lengths_[slot]}; }

    char* slot_buffer(std::uint32_t slot) { return slots_[slot]; }
    void set_length(std::uint32_t slot, std::uint8_t length) { lengths_[slot] = length; }
    void set_count(std::uint32_t count) { count_ = count; }

  private:
    char slots_[kSlots][kSlotSize] = {};
    std::uint8_t lengths_[kSlots] = {};
    std::uint32_t count_ = 0;
};

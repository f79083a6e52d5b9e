#pragma once

// A block of bred text on its way to the output, with room past its capacity
// for the generator's writes, as a padded string carries its padding: a cycle
// that begins anywhere before capacity() writes at most
// NonsenseGenerator::kMaxCycleBytes and scribbles at most
// NonsenseGenerator::kScratch bytes past them (fixed-size copies are cheaper
// than exact ones), and all of it lands inside the block. The generator
// writes only into a TextBlock, never through a bare pointer.

#include <cassert>
#include <cstddef>
#include <memory>
#include <string_view>

#include "bred/nonsense_generator.h"

namespace morvane {

class TextBlock {
  public:
    static constexpr std::size_t kPadding =
        NonsenseGenerator::kMaxCycleBytes + NonsenseGenerator::kScratch;

    // Not value-initialised: whoever fills it writes every byte it hands on.
    explicit TextBlock(std::size_t capacity)
        : bytes_(new char[capacity + kPadding]), capacity_(capacity) {}

    const char* data() const { return bytes_.get(); }
    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }
    // Past its capacity: the block takes no further cycle.
    bool full() const { return size_ >= capacity_; }
    void clear() { size_ = 0; }

    // Appends bytes that fit the capacity.
    void append(std::string_view bytes) {
        assert(bytes.size() <= capacity_ - size_);
        bytes.copy(bytes_.get() + size_, bytes.size());
        size_ += bytes.size();
    }

  private:
    friend class NonsenseGenerator;
    // Where the next cycle begins, and the capacity's end: from any point
    // before it kPadding bytes are the block's.
    char* end() { return bytes_.get() + size_; }
    char* limit() { return bytes_.get() + capacity_; }
    void set_end(char* end) {
        assert(end >= bytes_.get() && end <= bytes_.get() + capacity_ + kPadding);
        size_ = static_cast<std::size_t>(end - bytes_.get());
    }

    std::unique_ptr<char[]> bytes_;
    std::size_t capacity_;
    std::size_t size_ = 0;
};

}  // namespace morvane

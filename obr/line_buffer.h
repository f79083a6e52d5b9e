#pragma once

// Storage for lines that the scan may read past: `capacity` bytes followed by
// kLineReadAhead readable bytes of padding, zeroed. A line handed to the scan
// is a LineBuffer::Line, which only a LineBuffer makes and only over its own
// bytes, so a view of a line without that padding cannot reach the scan.

#include <cassert>
#include <cstddef>
#include <memory>

#include "obr/scan_limits.h"

namespace morvane {

class LineBuffer {
  public:
    // A line of at most kMaxLine bytes with kLineReadAhead readable bytes after it.
    class Line {
      public:
        Line() = default;  // empty: the scan reads nothing of it
        const char* data() const { return data_; }
        std::size_t size() const { return size_; }

      private:
        friend class LineBuffer;
        Line(const char* data, std::size_t size) : data_(data), size_(size) {}
        const char* data_ = nullptr;
        std::size_t size_ = 0;
    };

    explicit LineBuffer(std::size_t capacity)
        : bytes_(new char[capacity + kLineReadAhead]), capacity_(capacity) {
        for (std::size_t k = 0; k < kLineReadAhead; ++k) bytes_[capacity + k] = 0;
    }

    char* data() { return bytes_.get(); }
    const char* data() const { return bytes_.get(); }
    std::size_t capacity() const { return capacity_; }

    // The `size` bytes at `begin`, which lie in this buffer's capacity.
    Line line(const char* begin, std::size_t size) const {
        assert(begin >= data() && size <= kMaxLine &&
               static_cast<std::size_t>(begin - data()) + size <= capacity_);
        return Line(begin, size);
    }

  private:
    std::unique_ptr<char[]> bytes_;
    std::size_t capacity_;
};

}  // namespace morvane

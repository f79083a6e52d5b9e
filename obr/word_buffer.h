#pragma once

// Storage for the words the scan writes: `capacity` bytes for the words of a
// chunk plus kMaxBatchOutput, so that the scan of any batch of lines started
// before `capacity` has all the room it may touch. The scan writes at a
// WordBuffer::Room, which only a WordBuffer makes, at a place that has that
// room.

#include <cassert>
#include <cstddef>
#include <memory>

#include "obr/scan_limits.h"

namespace morvane {

class WordBuffer {
  public:
    // kMaxBatchOutput writable bytes at `at`.
    class Room {
      public:
        char* at() const { return at_; }

      private:
        friend class WordBuffer;
        explicit Room(char* at) : at_(at) {}
        char* at_;
    };

    explicit WordBuffer(std::size_t capacity)
        : bytes_(new char[capacity + kMaxBatchOutput]), capacity_(capacity) {}

    char* data() { return bytes_.get(); }
    const char* data() const { return bytes_.get(); }
    std::size_t capacity() const { return capacity_; }

    // The room at `at`, a place in this buffer no further than `capacity`.
    Room room(char* at) {
        assert(at >= data() && static_cast<std::size_t>(at - data()) <= capacity_);
        return Room(at);
    }

  private:
    std::unique_ptr<char[]> bytes_;
    std::size_t capacity_;
};

}  // namespace morvane

#pragma once

// Where a module's output bytes go: a file, or memory in tests and benchmarks.
// Writers hand over large blocks; write() returns false once the bytes could
// not be stored, and status() then says why.

#include <cstddef>
#include <string>

#include "io/status.h"

namespace morvane {

class ByteSink {
  public:
    virtual ~ByteSink() = default;
    virtual bool write(const char* data, std::size_t size) = 0;
    virtual Status status() const = 0;
};

// Keeps everything in a string.
class StringSink : public ByteSink {
  public:
    bool write(const char* data, std::size_t size) override {
        bytes.append(data, size);
        return true;
    }
    Status status() const override { return {}; }

    std::string bytes;
};

}  // namespace morvane

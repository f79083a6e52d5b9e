#pragma once

// Where a module's output bytes go: a file, or memory in tests and benchmarks.
// Writers hand over large blocks; write() returns false once the bytes could
// not be stored, and error() then says why.

#include <cstddef>
#include <string>

#include "vocabulary/error.h"

class ByteSink {
  public:
    virtual ~ByteSink() = default;
    virtual bool write(const char* data, std::size_t size) = 0;
    virtual Error error() const = 0;
};

// Keeps everything in a string.
class StringSink : public ByteSink {
  public:
    bool write(const char* data, std::size_t size) override {
        bytes.append(data, size);
        return true;
    }
    Error error() const override { return Error{"memory: no error"}; }

    std::string bytes;
};

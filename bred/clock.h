#pragma once

// The wall clock in whole seconds since 1970-01-01 UTC, as a signed 32-bit
// value: the generator reads it once per cycle. Tests hand in a clock of
// their own.

#include <cstdint>

namespace morvane {

class Clock {
  public:
    virtual ~Clock() = default;
    virtual std::int32_t now() = 0;
};

class SystemClock : public Clock {
  public:
    std::int32_t now() override;
};

}  // namespace morvane

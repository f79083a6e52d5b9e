#pragma once

// The clocks a bred run reads. now() is the wall clock in whole seconds since
// 1970-01-01 UTC, as a signed 32-bit value: it seeds the generators and the
// generator reads it once per cycle to count the seconds. steady_ms() is a
// clock nobody can set, in milliseconds from an arbitrary start: it only
// bounds the run, so that a wall clock set back cannot prolong it. Tests hand
// in clocks of their own.

#include <cstdint>

#include "bred/wall_second_cache.h"

namespace morvane {

class Clock {
  public:
    virtual ~Clock() = default;
    virtual std::int32_t now() = 0;
    virtual std::int64_t steady_ms() = 0;
};

// On Windows now() reads the wall clock only when its second may have turned
// (see wall_second_cache.h): there a wall clock reading costs more than a
// cycle. The cache belongs to the one run that reads the clock.
class SystemClock : public Clock {
  public:
    std::int32_t now() override;
    std::int64_t steady_ms() override;

  private:
#ifdef _WIN32
    WallSecondCache cache_;
#endif
};

}  // namespace morvane

#pragma once

// Remembers the wall clock's whole second between readings, for systems where
// reading the wall clock is dear (under Wine time() costs microseconds, as
// much as several bred cycles). A cheap millisecond counter is read every
// time and the wall clock only when its second may have turned: once a reading
// shows a new second, the turn came after the reading before it, so the next
// turn is at least a second after that earlier reading, and until then (less
// a margin for the counter's resolution and drift) the remembered second is
// the wall clock's. So the caller sees each second turn at the first reading
// after it, as with a reading every time; only a wall clock that is set
// forward or back is seen up to a second late.

#include <cstdint>

namespace morvane {

class WallSecondCache {
  public:
    // More than the coarsest counter's step (about 16 ms for GetTickCount64)
    // and any drift between the counter and the wall clock over a second.
    static constexpr std::int64_t kMarginMs = 50;

    // The wall clock's second at counter reading `counter_ms`; read_wall()
    // reads the wall clock.
    template <class ReadWall>
    std::int32_t now(std::int64_t counter_ms, ReadWall read_wall) {
        if (known_ && counter_ms < quiet_until_ms_) return second_;
        const std::int32_t second = read_wall();
        if (known_ && second != second_) quiet_until_ms_ = last_read_ms_ + 1000 - kMarginMs;
        known_ = true;
        second_ = second;
        last_read_ms_ = counter_ms;
        return second;
    }

  private:
    bool known_ = false;
    std::int32_t second_ = 0;
    std::int64_t last_read_ms_ = 0;    // the counter at the last wall reading
    std::int64_t quiet_until_ms_ = 0;  // no turn before this counter reading
};

}  // namespace morvane

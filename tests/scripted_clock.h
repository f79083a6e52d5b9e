#pragma once

// A clock for tests and benchmarks that tells the time a script gives for
// each reading (numbered from 1), and counts the readings. A run of counted
// cycles must not read it at all, so reads() == 0 checks that too. Its steady
// clock stands still unless a script of its own is given.

#include <cstdint>
#include <functional>
#include <utility>

#include "bred/clock.h"

namespace morvane {

class ScriptedClock : public Clock {
  public:
    using Script = std::function<std::int32_t(std::int64_t read)>;

    // Always the same time.
    explicit ScriptedClock(std::int32_t time = 0)
        : script_([time](std::int64_t) { return time; }) {}
    explicit ScriptedClock(Script script) : script_(std::move(script)) {}

    // From `start` on, one second later every `reads_per_second` readings, so
    // a five-second run lasts a few milliseconds.
    static ScriptedClock ticking(std::int32_t start, std::int64_t reads_per_second) {
        return ScriptedClock([=](std::int64_t read) {
            return start + static_cast<std::int32_t>(read / reads_per_second);
        });
    }

    using SteadyScript = std::function<std::int64_t(std::int64_t read)>;
    ScriptedClock& with_steady(SteadyScript script) {
        steady_script_ = std::move(script);
        return *this;
    }

    std::int32_t now() override { return script_(++reads_); }
    std::int64_t steady_ms() override {
        ++steady_reads_;
        return steady_script_ ? steady_script_(steady_reads_) : 0;
    }
    std::int64_t reads() const { return reads_; }

  private:
    Script script_;
    SteadyScript steady_script_;
    std::int64_t reads_ = 0;
    std::int64_t steady_reads_ = 0;
};

}  // namespace morvane

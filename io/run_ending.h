#pragma once

// The ways a run of either module ends, so that the front ends handle both
// modules' results alike.

#include "io/stop_flag.h"

namespace morvane {

enum class RunEnding {
    completed,  // bred: its time or its cycles ran out; obr: every line was scanned
    sentinel,   // obr met "lake"
    long_line,  // obr stopped at a line of 256 bytes or more; the output holds the words before it
    error,      // nothing was put in place (the status says why)
    cancelled,  // stopped through the stop flag; nothing was put in place
};

// Whether the run put its output in place.
constexpr bool output_replaced(RunEnding ending) {
    return ending == RunEnding::completed || ending == RunEnding::sentinel ||
           ending == RunEnding::long_line;
}

// How a run ends when one of its steps failed: a failure while a stop was
// requested is the stop's doing (a write or a wait that the stop cut short).
inline RunEnding ending_after_failure(const StopFlag& stop) {
    return stop.requested() ? RunEnding::cancelled : RunEnding::error;
}

}  // namespace morvane

#pragma once

// How an obr scan ended, and what it counted on the way.

#include <cstdint>

#include "io/run_ending.h"
#include "io/status.h"

namespace morvane {

struct ObrResult {
    // completed (every line was scanned), sentinel, long_line (the output
    // holds the words before that line), error or cancelled.
    RunEnding ending = RunEnding::error;
    // Fails for long_line (where the scan stopped), error (why nothing was
    // put in place: file, line and reason) and cancelled.
    Status status;
    std::uint64_t lines = 0;  // lines scanned, the one with the sentinel too
    std::uint64_t words = 0;
    std::uint64_t bytes_scanned = 0;  // of the input as it is on disk
};

}  // namespace morvane

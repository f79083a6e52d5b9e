#pragma once

// How an obr scan ended, and what it counted on the way.

#include <cstdint>

#include "io/status.h"

namespace morvane {

struct ObrResult {
    enum class Ending {
        end_of_input,  // every line was scanned
        sentinel,      // met "lake"
        long_line,  // stopped at a line of 256 bytes or more; the output holds the words before it
        error,      // nothing was put in place (message says why)
        cancelled,  // stopped through the stop flag; nothing was put in place
    };
    Ending ending = Ending::error;
    // Fails for long_line (where the scan stopped), error (why nothing was
    // put in place: file, line and reason) and cancelled.
    Status status;
    std::uint64_t lines = 0;  // lines scanned, the one with the sentinel too
    std::uint64_t words = 0;
    std::uint64_t bytes_scanned = 0;  // of the input as it is on disk
};

}  // namespace morvane

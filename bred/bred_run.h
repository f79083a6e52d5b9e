#pragma once

// One run of the bred module: load the vocabulary into a bred table of its own, write
// nonsense text to a new output file for the given number of seconds of the
// clock (or an exact number of cycles), and put the file in place only when it
// is complete. On any error, and when a stop is requested, nothing is put in
// place and the result says why.

#include <cstdint>
#include <optional>
#include <string>

#include "bred/bred_progress.h"
#include "bred/clock.h"
#include "io/run_ending.h"
#include "io/status.h"
#include "io/stop_flag.h"

namespace morvane {

struct BredSettings {
    std::string vocabulary;
    std::string output;
    int seconds = 5;
    // Seeds the generators in place of the start time read from the clock.
    std::optional<std::uint32_t> seed_time;
    // Runs exactly this many cycles and ignores the clock.
    std::optional<std::uint64_t> cycles;
};

struct BredResult {
    RunEnding ending = RunEnding::error;  // completed, error or cancelled
    Status status;  // fails for error and cancelled: the output was not replaced
    std::uint64_t cycles = 0;
    std::uint64_t bytes = 0;
    std::uint32_t seed_time = 0;
};

// The table (1.7 MB) is allocated for the run and freed when it returns.
BredResult run_bred(const BredSettings& settings, Clock& clock, BredProgress& progress,
                    const StopFlag& stop);

}  // namespace morvane

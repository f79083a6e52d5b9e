#pragma once

// The bred generation loop with its outside world passed in
// (GenerationParameters): the table, the seed time, the clock and the start
// time read from it, the progress watcher and the output. It runs cycles until the clock has moved
// `seconds` seconds past the start time, or the steady clock as many seconds past its reading at
// the start (one second_elapsed() per second counted, at most one per cycle),
// or exactly `cycles` cycles when that is given, and hands the
// output over in blocks of about a megabyte. Before each block it looks at the
// stop flag; once a stop is requested it ends without writing that block.

#include <cstdint>
#include <optional>

#include "bred/bred_progress.h"
#include "bred/bred_table.h"
#include "bred/clock.h"
#include "io/byte_sink.h"
#include "io/run_ending.h"
#include "io/status.h"
#include "io/stop_flag.h"

namespace morvane {

struct GenerationLimits {
    int seconds = 5;
    std::optional<std::uint64_t> cycles;  // when set, the clock is not read
};

struct GenerationStats {
    std::uint64_t cycles = 0;
    std::uint64_t bytes = 0;  // handed to the output
};

struct GenerationParameters {
    const BredTable& table;
    std::uint32_t seed_time;
    Clock& clock;
    std::int32_t start_time;  // read from `clock`; the seconds count from it
    GenerationLimits limits;
    BredProgress& progress;
    const StopFlag& stop;
    ByteSink& out;
};

struct GenerationResult {
    // completed: the seconds or the cycles ran out; cancelled: a stop was
    // requested and the text is incomplete (no failure here: status is
    // success); error: the output refused bytes, and status is the sink's.
    RunEnding ending = RunEnding::completed;
    Status status;
    GenerationStats stats;
};

GenerationResult generate_nonsense(const GenerationParameters& run);

}  // namespace morvane

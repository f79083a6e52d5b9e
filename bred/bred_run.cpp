/*
 * Carries a run through its steps in order: load the vocabulary, create the output file, generate
 * into it, commit it. Each step starts only when the one before has succeeded, and commit() comes
 * last, so an early return leaves the output path alone. The same stop flag goes to the loader,
 * the output file and the generator, and every failure is checked against it to tell a cancelled
 * run from a failed one.
 */
#include "bred/bred_run.h"

#include <memory>

#include "bred/bred_table.h"
#include "bred/generation.h"
#include "io/output_file.h"

namespace morvane {

namespace {

// The counts and the seed time stay 0 here, which suits the exits taken before generation begins.
BredResult ended(RunEnding ending, Status status) {
    BredResult result;
    result.ending = ending;
    result.status = std::move(status);
    return result;
}

// A step that failed; its own message says what became of the output.
BredResult failed(Status status, const StopFlag& stop) {
    return ended(ending_after_failure(stop), std::move(status));
}

}  // namespace

BredResult run_bred(const BredSettings& settings, Clock& clock, BredProgress& progress,
                    const StopFlag& stop) {
    const auto buf = std::make_unique<BredTable>();
    if (Status loaded = load_bred_table(settings.vocabulary, *buf, &stop); !loaded.ok()) {
        // The flag is asked before the load's own error is used, so a load that fails after a stop
        // request is reported as cancelled.
        if (stop.requested()) return ended(RunEnding::cancelled, cancelled_error(settings.output));
        return ended(RunEnding::error, std::move(loaded));
    }
    Result<OutputFile> out = OutputFile::create(
        settings.output, {.inputs = {{settings.vocabulary, "the vocabulary"}}, .stop = &stop});
    if (!out.ok()) return failed(out.status(), stop);

    BredResult result;
    // One reading serves as both the default seed and the start of the counted seconds. The cast
    // keeps the bits, so a reading of -1 seeds with 4294967295.
    const std::int32_t start = clock.now();
    result.seed_time = settings.seed_time.value_or(static_cast<std::uint32_t>(start));
    progress.started();

    const GenerationResult generation =
        generate_nonsense({.table = *buf,
                           .seed_time = result.seed_time,
                           .clock = clock,
                           .start_time = start,
                           .limits = {settings.seconds, settings.cycles},
                           .progress = progress,
                           .stop = stop,
                           .out = *out});
    const GenerationStats& stats = generation.stats;
    Status generated = generation.status;
    // Copied before the endings are told apart, so a cancelled or failed run also reports how far
    // it got.
    result.cycles = stats.cycles;
    result.bytes = stats.bytes;
    // A write that ended because of the stop is a stop, not a failure. The
    // temporary file goes with `out` when the run does not commit it.
    if (generation.ending == RunEnding::cancelled || (!generated.ok() && stop.requested())) {
        result.ending = RunEnding::cancelled;
        result.status = cancelled_error(settings.output, out->in_place());
        return result;
    }
    // A failed commit takes the same way out below as a failed write.
    if (generated.ok()) generated = out->commit();
    if (generated.ok()) {
        result.ending = RunEnding::completed;
        return result;
    }
    result.ending = ending_after_failure(stop);
    result.status = std::move(generated);
    return result;
}

}  // namespace morvane

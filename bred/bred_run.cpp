#include "bred/bred_run.h"

#include <memory>

#include "bred/generation.h"
#include "io/output_file.h"

namespace morvane {

BredResult run_bred(const BredSettings& settings, BredTable& table, Clock& clock,
                    BredProgress& progress, const StopFlag& stop) {
    BredResult result;
    result.status = load_bred_table(settings.vocabulary, table, &stop);
    if (!result.status.ok()) {
        if (stop.requested()) {
            result.cancelled = true;
            result.status = cancelled_error(settings.output);
        }
        return result;
    }
    std::unique_ptr<OutputFile> out;
    result.status = OutputFile::create(
        settings.output, out, {.inputs = {{settings.vocabulary, "the vocabulary"}}, .stop = &stop});
    if (!result.status.ok()) {
        result.cancelled = stop.requested();
        return result;
    }
    const std::int32_t start = clock.now();
    result.seed_time = settings.seed_time.value_or(static_cast<std::uint32_t>(start));
    progress.started();

    const GenerationResult generated =
        generate_nonsense({.table = table,
                           .seed_time = result.seed_time,
                           .clock = clock,
                           .start_time = start,
                           .limits = {settings.seconds, settings.cycles},
                           .progress = progress,
                           .stop = stop,
                           .out = *out});
    const GenerationStats& stats = generated.stats;
    result.status = generated.status;
    result.cycles = stats.cycles;
    result.bytes = stats.bytes;
    // A write that ended because of the stop is a stop, not a failure.
    if (stats.cancelled || (!result.status.ok() && stop.requested())) {
        result.cancelled = true;
        // The temporary file goes with `out`.
        result.status = cancelled_error(settings.output, out->in_place());
        return result;
    }
    if (result.status.ok()) result.status = out->commit();
    result.cancelled = !result.status.ok() && stop.requested();
    return result;
}

BredTable& static_bred_table() {
    static BredTable table;
    return table;
}

}  // namespace morvane

#include "bred/bred_run.h"

#include <memory>

#include "bred/generation.h"
#include "vocabulary/output_file.h"
#include "vocabulary/vocabulary_loader.h"

BredResult run_bred(const BredSettings& settings, BredTable& table, Clock& clock,
                    BredProgress& progress) {
    BredResult result;
    if (auto err = load_bred_table(settings.vocabulary, table)) {
        result.error = err;
        return result;
    }
    std::unique_ptr<OutputFile> out;
    if (auto err = OutputFile::create(settings.output, out)) {
        result.error = err;
        return result;
    }
    const std::int32_t start = clock.now();
    result.seed_time = settings.seed_time.value_or(static_cast<std::uint32_t>(start));
    progress.started();

    GenerationStats stats;
    const GenerationLimits limits{settings.seconds, settings.cycles};
    result.error =
        generate_nonsense(table, result.seed_time, clock, start, limits, progress, *out, stats);
    result.cycles = stats.cycles;
    result.bytes = stats.bytes;
    if (!result.error) result.error = out->commit();
    return result;
}

BredTable& process_bred_table() {
    static BredTable table;
    return table;
}

/*
 * Chains the steps of one run, each starting only when the one before it succeeded: the vocabulary
 * becomes the set, then the input is opened, the output created and the scan run between them.
 * Only the endings completed, sentinel and long_line reach commit(); every other way out returns
 * before it.
 */
#include "obr/obr_run.h"

#include <vector>

#include "io/output_file.h"
#include "io/text_input.h"
#include "obr/obr_table.h"
#include "obr/vocabulary_set.h"
#include "obr/word_extractor.h"

namespace morvane {

namespace {

ObrResult ended(RunEnding ending, Status status) {
    ObrResult result;
    result.ending = ending;
    result.status = std::move(status);
    return result;
}

// A step that failed; its own message says what became of the output.
ObrResult failed(Status status, const StopFlag& stop) {
    return ended(ending_after_failure(stop), std::move(status));
}

}  // namespace

ObrResult run_obr(const ObrSettings& settings, ObrProgress& progress, const StopFlag& stop) {
    Result<std::vector<std::string>> buf = load_obr_table(settings.vocabulary, &stop);
    if (!buf.ok()) {
        // The stop is asked about first, since a read that it cut short also comes back as a
        // failed load and would otherwise be reported as an error.
        if (stop.requested()) return ended(RunEnding::cancelled, cancelled_error(settings.output));
        return ended(RunEnding::error, buf.status());
    }
    const VocabularySet set(*buf, WordExtractor::kSentinel);
    *buf = std::vector<std::string>();  // the set keeps its own copy of the words

    Result<TextInput> in = TextInput::open(settings.input, TextInput::kDefaultBlockSize, &stop);
    if (!in.ok()) return ended(RunEnding::error, in.status());
    // Naming both files that are read lets create() refuse an output that is one of them; the
    // quoted names go into its message.
    const OutputFileOptions inputs{
        .inputs = {{settings.vocabulary, "the vocabulary"}, {settings.input, "the input"}},
        .stop = &stop};
    Result<OutputFile> out = OutputFile::create(settings.output, inputs);
    if (!out.ok()) return failed(out.status(), stop);

    ExtractionOptions options;
    options.threads = settings.threads;
    ObrResult result = extract_words(set, *in, *out, progress, stop, options);
    switch (result.ending) {
        case RunEnding::completed:
        case RunEnding::sentinel:
            break;
        case RunEnding::long_line:
            result.status = line_error(settings.input, static_cast<long long>(result.lines + 1),
                                       "the line is longer than 255 bytes; the scan stopped "
                                       "there and the words before it are in " +
                                           shown_name(settings.output));
            break;
        case RunEnding::error:
            // A write that ended because of the stop is a stop, not a failure.
            if (stop.requested())
                return ended(RunEnding::cancelled,
                             cancelled_error(settings.output, out->in_place()));
            return result;  // the temporary output goes with `out`
        case RunEnding::cancelled:
            result.status = cancelled_error(settings.output, out->in_place());
            return result;
    }
    // A long line's status, set above, stays in the result when the commit succeeds.
    if (Status committed = out->commit(); !committed.ok())
        return failed(std::move(committed), stop);
    return result;
}

}  // namespace morvane

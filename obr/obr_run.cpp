#include "obr/obr_run.h"

#include <memory>
#include <vector>

#include "io/output_file.h"
#include "io/text_input.h"
#include "obr/vocabulary_set.h"
#include "obr/word_extractor.h"
#include "vocabulary/vocabulary_loader.h"

namespace morvane {

namespace {

ObrResult failed(Status status) {
    ObrResult result;
    result.ending = ObrResult::Ending::error;
    result.status = std::move(status);
    return result;
}

ObrResult cancelled(const std::string& output, bool written_in_place = false) {
    ObrResult result;
    result.ending = ObrResult::Ending::cancelled;
    result.status = cancelled_error(output, written_in_place);
    return result;
}

}  // namespace

ObrResult run_obr(const ObrSettings& settings, ObrProgress& progress, const StopFlag& stop) {
    std::vector<std::string> entries;
    if (Status loaded = load_obr_table(settings.vocabulary, entries, &stop); !loaded.ok())
        return stop.requested() ? cancelled(settings.output) : failed(loaded);
    const VocabularySet set(entries, WordExtractor::kSentinel);
    entries = {};  // the set keeps its own copy of the words

    std::unique_ptr<TextInput> in;
    if (Status opened = TextInput::open(settings.input, in, TextInput::kDefaultBlockSize, &stop);
        !opened.ok())
        return failed(opened);
    std::unique_ptr<OutputFile> out;
    const OutputFileOptions inputs{
        .inputs = {{settings.vocabulary, "the vocabulary"}, {settings.input, "the input"}},
        .stop = &stop};
    if (Status created = OutputFile::create(settings.output, out, inputs); !created.ok())
        return stop.requested() ? cancelled(settings.output) : failed(created);

    ExtractionOptions options;
    options.threads = settings.threads;
    ObrResult result = extract_words(set, *in, *out, progress, stop, options);
    switch (result.ending) {
        case ObrResult::Ending::end_of_input:
        case ObrResult::Ending::sentinel:
            break;
        case ObrResult::Ending::long_line:
            result.status = line_error(settings.input, static_cast<long long>(result.lines + 1),
                                       "the line is longer than 255 bytes; the scan stopped "
                                       "there and the words before it are in " +
                                           shown_name(settings.output));
            break;
        case ObrResult::Ending::error:
            // A write that ended because of the stop is a stop, not a failure.
            if (stop.requested()) return cancelled(settings.output, out->in_place());
            return result;  // the temporary output goes with `out`
        case ObrResult::Ending::cancelled:
            result.status = cancelled_error(settings.output, out->in_place());
            return result;
    }
    if (Status committed = out->commit(); !committed.ok())
        return stop.requested() ? cancelled(settings.output) : failed(committed);
    return result;
}

}  // namespace morvane

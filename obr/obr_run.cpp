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

constexpr std::size_t kLineSize = 256;
constexpr std::size_t kBlockSize = 1 << 20;
constexpr std::uint64_t kProgressEvery = 1 << 20;

ObrResult failed(Status status) {
    ObrResult result;
    result.ending = ObrResult::Ending::error;
    result.status = std::move(status);
    return result;
}

// The temporary output goes with its OutputFile; the target stays as it was.
ObrResult cancelled(const ObrSettings& settings) {
    ObrResult result =
        failed(Status::error(settings.output + ": cancelled; the file was left as it was"));
    result.ending = ObrResult::Ending::cancelled;
    return result;
}

}  // namespace

ObrResult run_obr(const ObrSettings& settings, ObrProgress& progress, const StopFlag& stop) {
    std::vector<std::string> entries;
    if (Status loaded = load_obr_table(settings.vocabulary, entries); !loaded.ok())
        return failed(loaded);
    const VocabularySet set(entries, WordExtractor::kSentinel);
    entries = {};  // the set keeps its own copy of the words

    std::unique_ptr<TextInput> in;
    if (Status opened = TextInput::open(settings.input, in); !opened.ok()) return failed(opened);
    const std::uint64_t total = in->size();
    std::unique_ptr<OutputFile> out;
    if (Status created = OutputFile::create(settings.output, out); !created.ok())
        return failed(created);

    const WordExtractor extractor(set);
    std::vector<char> block(kBlockSize + WordExtractor::kMaxLineOutput);
    char* const begin = block.data();
    char* p = begin;
    char line[kLineSize];
    ObrResult result;
    result.ending = ObrResult::Ending::end_of_input;
    std::uint64_t next_report = kProgressEvery;

    for (;;) {
        const std::size_t stored = in->getline(line, sizeof line);
        if (in->bad()) return failed(in->read_error());
        if (in->fail()) {
            if (stored == sizeof line - 1) {
                result.ending = ObrResult::Ending::long_line;
                result.status = line_error(settings.input, static_cast<long long>(result.lines + 1),
                                           "the line is longer than 255 bytes; the scan stopped "
                                           "there and the words before it are in " +
                                               settings.output);
            }
            break;
        }
        ++result.lines;
        const WordExtractor::LineResult found = extractor.scan(std::string_view(line), p);
        p = found.end;
        result.words += found.words;
        if (found.sentinel) {
            result.ending = ObrResult::Ending::sentinel;
            break;
        }
        if (p >= begin + kBlockSize) {
            if (!out->write(begin, static_cast<std::size_t>(p - begin)))
                return failed(out->status());
            p = begin;
        }
        if (in->position() >= next_report) {
            if (stop.requested()) return cancelled(settings);
            progress.scanned(in->position(), total);
            next_report = in->position() + kProgressEvery;
        }
    }
    result.bytes_scanned = in->position();
    // A stop asked for after the last poll still wins over a finished scan.
    if (stop.requested()) return cancelled(settings);
    if (!out->write(begin, static_cast<std::size_t>(p - begin))) return failed(out->status());
    if (Status committed = out->commit(); !committed.ok()) return failed(committed);
    progress.scanned(result.bytes_scanned, total);
    return result;
}

}  // namespace morvane

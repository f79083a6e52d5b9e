// Fuzz target: the whole extraction (chunks, threads, text-mode rules, the
// fast scan) against the plain line reads and reference scan, on random
// vocabularies and texts. The input's first byte picks the threads (1 to 4)
// and the chunk size; the rest is split at its first 0xFF byte: before it the
// vocabulary (entries separated by LF; empty ones, and ones of 100 bytes or
// more, are left out as the loader would refuse them), after it the text as
// it would be on disk (long lines, CR LF, 0x1A and NUL included).
//
//   cmake --preset fuzz && cmake --build --preset fuzz
//   build/fuzz/bin/word_extractor_fuzz -max_total_time=60 obr/fuzz_seeds
//
// Built with any compiler, tests/fuzz_replay_main.cpp runs it over the seeds
// under ctest.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "obr/vocabulary_set.h"
#include "obr/word_extraction.h"
#include "obr/word_extractor.h"
#include "tests/reference_scan.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace morvane;
    if (size == 0) return 0;
    ExtractionOptions options;
    options.threads = 1 + (data[0] & 3u);
    options.chunk_bytes = ExtractionOptions::kMinChunkBytes + (data[0] >> 2) * 61u;
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t cut = input.find('\xff');
    if (cut == std::string_view::npos) return 0;

    std::vector<std::string> entries;
    const std::string_view words = input.substr(0, cut);
    for (std::size_t start = 0; start <= words.size();) {
        std::size_t end = words.find('\n', start);
        if (end == std::string_view::npos) end = words.size();
        const std::string_view e = words.substr(start, end - start);
        if (!e.empty() && e.size() <= kMaxEntryLength && entries.size() < kMaxVocabularyEntries)
            entries.emplace_back(e);
        start = end + 1;
    }
    const std::string text(input.substr(cut + 1));

    const ReferenceExtraction expected =
        reference_extraction(text, std::unordered_set<std::string>(entries.begin(), entries.end()));
    // As the set chooses, and with every line looked at by the line filter
    // first and the first pass one position at a time, on the portable paths.
    for (const auto filter :
         {VocabularySet::LineFilter::when_it_pays, VocabularySet::LineFilter::always}) {
        const bool portable = filter == VocabularySet::LineFilter::always;
        const ByteSet::Path path = portable ? ByteSet::Path::portable : ByteSet::best_path();
        options.path = portable ? WordExtractor::Path::portable : WordExtractor::best_path();
        const VocabularySet set(entries, WordExtractor::kSentinel, 4, filter, path);
        for (const std::string& e : entries) {
            if (!set.contains(e)) std::abort();
        }
        TextInput in = TextInput::from_bytes(text);
        StringSink out;
        ObrProgress quiet;
        const StopFlag stop;
        const ObrResult result = extract_words(set, in, out, quiet, stop, options);
        if (out.bytes != expected.output || result.ending != expected.ending ||
            result.lines != expected.lines) {
            std::abort();
        }
    }
    return 0;
}

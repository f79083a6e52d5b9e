// Megabytes per second scanned by obr on a bred text of 128 MB made with a
// fixed seed from the program's vocabulary less its words with a 'k' (so the
// sentinel never occurs and the whole text is scanned): the scan alone in
// memory with one thread and with every core, the module end to end (files,
// vocabulary load), and beside them the plain reference scan (a copy of every
// candidate, std::unordered_set) on a 4 MB slice of the same text. The text is written once to the
// system's temporary folder and reused while its size matches.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "bench/must.h"
#include "io/output_file.h"
#include "obr/obr_run.h"
#include "obr/word_extraction.h"
#include "obr/word_extractor.h"
#include "tests/bred_text.h"
#include "tests/reference_scan.h"
#include "vocabulary/vocabulary_loader.h"

namespace morvane {

namespace {

constexpr std::uint64_t kTextBytes = 128ull << 20;
constexpr std::size_t kSliceBytes = 4u << 20;

struct Fixture {
    std::string voc_path, text_path, out_path;
    std::vector<std::string> entries;
};

const Fixture& fixture() {
    static const Fixture f = [] {
        Fixture f;
        const auto dir = std::filesystem::temp_directory_path() / "morvane-obr-bench";
        std::filesystem::create_directories(dir);
        f.voc_path = (dir / "voc.txt").string();
        f.text_path = (dir / "test").string();
        f.out_path = (dir / "ok.txt").string();

        std::string voc;
        must(vocabulary_without_k(voc));
        TextInput voc_in = TextInput::from_bytes(voc);
        must(load_obr_table(voc_in, f.voc_path, f.entries));
        std::ofstream(f.voc_path, std::ios::binary) << voc;

        std::error_code ec;
        if (std::filesystem::file_size(f.text_path, ec) < kTextBytes || ec) {
            std::unique_ptr<OutputFile> out;
            must(OutputFile::create(f.text_path, out));
            // About 5.5 bytes a cycle.
            must(write_bred_text(voc, 1'700'000'000u, kTextBytes / 5, *out));
            must(out->commit());
        }
        return f;
    }();
    return f;
}

void BM_obr_module(benchmark::State& state) {
    const Fixture& f = fixture();
    ObrSettings settings{f.voc_path, f.text_path, f.out_path};
    ObrProgress quiet;
    const StopFlag stop;
    std::uint64_t bytes = 0, words = 0;
    for (auto _ : state) {
        const ObrResult r = run_obr(settings, quiet, stop);
        if (r.ending != ObrResult::Ending::end_of_input)
            state.SkipWithError(r.status.message().c_str());
        bytes += r.bytes_scanned;
        words = r.words;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.counters["words"] = static_cast<double>(words);
}

// The scan alone: the text in memory, the words to memory.
void BM_obr_kernel(benchmark::State& state) {
    const Fixture& f = fixture();
    static const std::string text = [&] {
        std::ifstream in(f.text_path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    const VocabularySet set(f.entries, WordExtractor::kSentinel);
    ObrProgress quiet;
    const StopFlag stop;
    ExtractionOptions options;
    options.threads = static_cast<unsigned>(state.range(0));
    std::uint64_t bytes = 0, words = 0;
    for (auto _ : state) {
        TextInput in = TextInput::from_bytes(text);
        StringSink out;
        out.bytes.reserve(text.size());
        const ObrResult r = extract_words(set, in, out, quiet, stop, options);
        if (r.ending != ObrResult::Ending::end_of_input)
            state.SkipWithError(r.status.message().c_str());
        bytes += r.bytes_scanned;
        words = r.words;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.counters["words"] = static_cast<double>(words);
}

void BM_plain_reference(benchmark::State& state) {
    const Fixture& f = fixture();
    std::string slice(kSliceBytes, '\0');
    {
        std::ifstream in(f.text_path, std::ios::binary);
        in.read(slice.data(), static_cast<std::streamsize>(slice.size()));
    }
    std::vector<std::string> lines;
    std::uint64_t slice_bytes = 0;
    for (std::size_t start = 0, end; (end = slice.find("\r\n", start)) != std::string::npos;
         start = end + 2) {
        lines.push_back(slice.substr(start, end - start));
        slice_bytes = end + 2;
    }
    const std::unordered_set<std::string> vocabulary(f.entries.begin(), f.entries.end());
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        const ReferenceScan r = reference_scan(lines, vocabulary);
        benchmark::DoNotOptimize(r.output.data());
        bytes += slice_bytes;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

BENCHMARK(BM_obr_kernel)
    ->Arg(1)
    ->Arg(std::max(2u, default_scan_threads()))
    ->ArgName("threads")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3);
BENCHMARK(BM_obr_module)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_plain_reference)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace morvane

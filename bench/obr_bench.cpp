// Megabytes per second scanned by obr, for four kinds of vocabulary, the
// first three each over 64 MB of bred text made from it with a fixed seed. No
// entry of those holds a 'k', so the text never holds the sentinel and is
// scanned to its end.
//
//   lower: the program's vocabulary (lower-case letters)
//   mixed: 17048 entries drawn with a fixed seed from Debian's wamerican word
//          list (capitals, apostrophes, a few UTF-8 letters)
//   punct: the mixed entries with punctuation, tabs, '%' signs and UTF-8
//          symbols added around them, drawn with a fixed seed
//   rare:  17048 of the word list's words with a capital or an apostrophe,
//          over lower's text: words that seldom (here never) occur in it
//
// For each: the scan alone in memory with one thread, two, and every core;
// the same with the first pass one start position at a time and 8 at once
// (AVX2) where the machine has a wider way; with the direct buckets capped at
// three classes deep and with none (the figures obr/DESIGN.md quotes); the module end to end
// (vocabulary load, files) with one, two and every core; the plain reference scan on a 1 MB
// slice; and, when Hyperscan is installed, its literal matcher over the same text in memory on one
// core, every match of every entry counted, as the peer. `wc -l` over each text file is the floor
// of any pass over the file. The texts are written once to the system's temporary folder and reused
// while their size matches. bench/instructions-per-byte counts instructions
// a byte over the same texts. At the end it prints the ratios between rows
// that its goals are stated in (the medians' when the rows are repeated).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#ifdef MORVANE_HAVE_HYPERSCAN
#include <hs/hs.h>
#endif

#include "bench/must.h"
#include "bench/rate_keeper.h"
#include "io/output_file.h"
#include "obr/obr_run.h"
#include "obr/obr_table.h"
#include "obr/word_extraction.h"
#include "obr/word_extractor.h"
#include "tests/bred_text.h"
#include "tests/reference_scan.h"
#include "vocabulary/vocabulary_limits.h"

namespace morvane {

namespace {

constexpr std::uint64_t kTextBytes = 64ull << 20;
constexpr std::size_t kSliceBytes = 1u << 20;
const char* const kKinds[] = {"lower", "mixed", "punct", "rare"};
constexpr int kKindCount = 4;
constexpr int kRare = 3;

std::string join(const std::vector<std::string>& entries) {
    std::string voc;
    for (const std::string& e : entries) voc += (voc.empty() ? "" : "\r\n") + e;
    return voc;
}

// 17048 distinct words without a 'k' from the word list, in a fixed draw;
// with `rare`, only words with a capital or an apostrophe.
std::vector<std::string> mixed_entries(bool rare = false) {
    std::ifstream in("/usr/share/dict/american-english", std::ios::binary);
    if (!in) {
        std::fprintf(stderr,
                     "benchmark set-up failed: no /usr/share/dict/american-english "
                     "(Debian's wamerican)\n");
        std::exit(1);
    }
    std::vector<std::string> words;
    for (std::string w; std::getline(in, w);) {
        const bool wanted =
            !rare || w.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ'") != std::string::npos;
        if (!w.empty() && w.size() <= kMaxEntryLength && w.find('k') == std::string::npos && wanted)
            words.push_back(w);
    }
    std::mt19937 random(20261213);
    std::shuffle(words.begin(), words.end(), random);
    words.resize(std::min(words.size(), kMaxVocabularyEntries));
    return words;
}

// The mixed words, most of them with a mark before or after them or both.
std::vector<std::string> punct_entries() {
    const char* const marks[] = {"%",
                                 "\t",
                                 ",",
                                 ".",
                                 "-",
                                 "#",
                                 "!",
                                 "?",
                                 "(",
                                 ")",
                                 "\"",
                                 ";",
                                 ":",
                                 "/",
                                 "&",
                                 "*",
                                 "+",
                                 "=",
                                 "@",
                                 "$",
                                 "\xc3\xa9",
                                 "\xc3\x9f",
                                 "\xe2\x82\xac",
                                 "\xc2\xb0",
                                 "\xe2\x80\x94"};
    std::mt19937 random(20261214);
    std::vector<std::string> entries = mixed_entries();
    for (std::string& e : entries) {
        const unsigned pick = random() % 4;
        if (pick & 1) e = marks[random() % std::size(marks)] + e;
        if (pick & 2) e += marks[random() % std::size(marks)];
        if (pick == 0) e.insert(random() % (e.size() + 1), marks[random() % std::size(marks)]);
    }
    return entries;
}

struct Fixture {
    std::string voc_path, text_path, out_path;
    std::vector<std::string> entries;
    std::string text;
};

const Fixture& fixture(int kind) {
    static std::unique_ptr<Fixture> made[kKindCount];
    if (made[kind]) return *made[kind];
    auto f = std::make_unique<Fixture>();
    const auto dir = std::filesystem::temp_directory_path() / "morvane-obr-bench" / kKinds[kind];
    std::filesystem::create_directories(dir);
    f->voc_path = (dir / "voc.txt").string();
    f->text_path = (dir / "test").string();
    f->out_path = (dir / "ok.txt").string();

    std::string voc;
    if (kind == 0) {
        must(vocabulary_without_k(voc));
    } else {
        voc = join(kind == 1 ? mixed_entries() : kind == 2 ? punct_entries() : mixed_entries(true));
    }
    TextInput voc_in = TextInput::from_bytes(voc);
    Result<std::vector<std::string>> entries = load_obr_table(voc_in, f->voc_path);
    must(entries.status());
    f->entries = std::move(entries).value();
    std::ofstream(f->voc_path, std::ios::binary) << voc;

    if (kind == kRare) {  // lower's text
        f->text_path = fixture(0).text_path;
        f->text = fixture(0).text;
        made[kind] = std::move(f);
        return *made[kind];
    }
    std::error_code ec;
    if (std::filesystem::file_size(f->text_path, ec) < kTextBytes || ec) {
        Result<OutputFile> out = OutputFile::create(f->text_path);
        must(out.status());
        // About 5.5 bytes a cycle.
        must(write_bred_text(voc, 1'700'000'000u, kTextBytes / 5, *out));
        must(out->commit());
    }
    std::ifstream in(f->text_path, std::ios::binary);
    f->text.assign(std::istreambuf_iterator<char>(in), {});
    made[kind] = std::move(f);
    return *made[kind];
}

void report(benchmark::State& state, std::uint64_t bytes, std::uint64_t words) {
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.counters["words"] = static_cast<double>(words);
}

// The scan alone: the text in memory, the words to memory.
void BM_kernel(benchmark::State& state, int kind, unsigned threads, unsigned max_depth,
               WordExtractor::Path path) {
    const Fixture& f = fixture(kind);
    const VocabularySet set(f.entries, WordExtractor::kSentinel, max_depth);
    ObrProgress quiet;
    const StopFlag stop;
    ExtractionOptions options;
    options.threads = threads;
    options.path = path;
    std::uint64_t bytes = 0, words = 0;
    StringSink out;
    out.bytes.reserve(f.text.size());
    for (auto _ : state) {
        // The input's copy of the text is made outside the timing: Hyperscan
        // reads the text in place.
        state.PauseTiming();
        TextInput in = TextInput::from_bytes(f.text);
        out.bytes.clear();
        state.ResumeTiming();
        const ObrResult r = extract_words(set, in, out, quiet, stop, options);
        if (r.ending != RunEnding::completed) state.SkipWithError("ended early");
        bytes += r.bytes_scanned;
        words = r.words;
    }
    state.counters["depth"] = set.front().depth;
    report(state, bytes, words);
}

void BM_module(benchmark::State& state, int kind, unsigned threads) {
    const Fixture& f = fixture(kind);
    ObrSettings settings{f.voc_path, f.text_path, f.out_path, threads};
    ObrProgress quiet;
    const StopFlag stop;
    std::uint64_t bytes = 0, words = 0;
    for (auto _ : state) {
        const ObrResult r = run_obr(settings, quiet, stop);
        if (r.ending != RunEnding::completed) state.SkipWithError(r.status.message().c_str());
        bytes += r.bytes_scanned;
        words = r.words;
    }
    report(state, bytes, words);
}

// The lines of the text file counted by `wc -l`, as a floor.
void BM_wc_l(benchmark::State& state, int kind) {
    const Fixture& f = fixture(kind);
    const std::string command = "wc -l < '" + f.text_path + "' > /dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("wc -l failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.text.size()));
}

void BM_plain_reference(benchmark::State& state, int kind) {
    const Fixture& f = fixture(kind);
    std::vector<std::string> lines;
    std::uint64_t slice_bytes = 0;
    for (std::size_t start = 0, end;
         start < kSliceBytes && (end = f.text.find("\r\n", start)) != std::string::npos;
         start = end + 2) {
        lines.push_back(f.text.substr(start, end - start));
        slice_bytes = end + 2;
    }
    const std::unordered_set<std::string> vocabulary(f.entries.begin(), f.entries.end());
    std::uint64_t bytes = 0, words = 0;
    for (auto _ : state) {
        const ReferenceScan r = reference_scan(lines, vocabulary);
        benchmark::DoNotOptimize(r.output.data());
        bytes += slice_bytes;
        words = static_cast<std::uint64_t>(std::count(r.output.begin(), r.output.end(), ' '));
    }
    report(state, bytes, words);
}

#ifdef MORVANE_HAVE_HYPERSCAN
void BM_hyperscan(benchmark::State& state, int kind) {
    const Fixture& f = fixture(kind);
    std::vector<const char*> patterns;
    std::vector<std::size_t> lengths;
    std::vector<unsigned> flags, ids;
    for (const std::string& e : f.entries) {
        patterns.push_back(e.data());
        lengths.push_back(e.size());
        flags.push_back(0);
        ids.push_back(static_cast<unsigned>(ids.size()));
    }
    hs_database_t* db = nullptr;
    hs_compile_error_t* error = nullptr;
    if (hs_compile_lit_multi(patterns.data(), flags.data(), ids.data(), lengths.data(),
                             static_cast<unsigned>(patterns.size()), HS_MODE_BLOCK, nullptr, &db,
                             &error) != HS_SUCCESS) {
        state.SkipWithError(error->message);
        hs_free_compile_error(error);
        return;
    }
    hs_scratch_t* scratch = nullptr;
    hs_alloc_scratch(db, &scratch);
    const auto count = [](unsigned, unsigned long long, unsigned long long, unsigned,
                          void* matches) -> int {
        ++*static_cast<std::uint64_t*>(matches);
        return 0;
    };
    std::uint64_t bytes = 0, matches = 0;
    for (auto _ : state) {
        matches = 0;
        hs_scan(db, f.text.data(), static_cast<unsigned>(f.text.size()), 0, scratch, count,
                &matches);
        bytes += f.text.size();
    }
    hs_free_scratch(scratch);
    hs_free_database(db);
    report(state, bytes, matches);
}
#endif

// The thread count of the "every core" rows: at least two, so that the rows
// of two threads against one exist on any machine. Where there are more
// cores, rows of two threads too: the marks are set for a machine of two.
const unsigned all = std::max(2u, default_scan_threads());
std::vector<unsigned> thread_counts() {
    if (all == 2) return {1u, 2u};
    return {1u, 2u, all};
}

[[maybe_unused]] const int registered = [] {
    for (int kind = 0; kind < kKindCount; ++kind) {
        const std::string name = kKinds[kind];
        for (unsigned threads : thread_counts()) {
            benchmark::RegisterBenchmark(
                ("kernel/" + name + "/threads:" + std::to_string(threads)).c_str(), BM_kernel, kind,
                threads, 4u, WordExtractor::best_path())
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->MinTime(1);
        }
        // The first pass one position at a time, and 8 at once where 16 is the best.
        for (const auto path : {WordExtractor::Path::portable, WordExtractor::Path::avx2}) {
            if (path == WordExtractor::best_path() || !WordExtractor::supported(path)) continue;
            benchmark::RegisterBenchmark(
                ("kernel/" + name +
                 "/threads:1/path:" + (path == WordExtractor::Path::portable ? "portable" : "avx2"))
                    .c_str(),
                BM_kernel, kind, 1u, 4u, path)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->MinTime(1);
        }
        for (unsigned depth : {3u, 0u}) {
            benchmark::RegisterBenchmark(
                ("kernel/" + name + "/threads:1/max_depth:" + std::to_string(depth)).c_str(),
                BM_kernel, kind, 1u, depth, WordExtractor::best_path())
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->MinTime(1);
        }
        for (unsigned threads : thread_counts()) {
            benchmark::RegisterBenchmark(
                ("module/" + name + "/threads:" + std::to_string(threads)).c_str(), BM_module, kind,
                threads)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->MinTime(1);
        }
        benchmark::RegisterBenchmark(("wc_l/" + name).c_str(), BM_wc_l, kind)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->MinTime(1);
        benchmark::RegisterBenchmark(("plain_reference/" + name + "/1MB").c_str(),
                                     BM_plain_reference, kind)
            ->Unit(benchmark::kMillisecond);
#ifdef MORVANE_HAVE_HYPERSCAN
        benchmark::RegisterBenchmark(("hyperscan/" + name + "/threads:1").c_str(), BM_hyperscan,
                                     kind)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->MinTime(1);
#endif
    }
    return 0;
}();

// The marks this benchmark is held to, from the rows of this run.
void print_marks(const RateKeeper& keeper) {
    // Which first pass ran matters as much as the machine: the same scan
    // stands differently against its peers on each.
    const WordExtractor::Path path = WordExtractor::best_path();
    std::printf("\nratios in this run (first pass: %s)\n",
                path == WordExtractor::Path::avx512 ? "AVX-512"
                : path == WordExtractor::Path::avx2 ? "AVX2"
                                                    : "portable");
    for (int kind = 0; kind < kKindCount; ++kind) {
        const std::string name = kKinds[kind];
        const auto row = [&](const std::string& what) { return what + "/" + name; };
        const auto line = [&](const std::string& what) { return name + ": " + what; };
        if (kind == kRare) {
            keeper.print_ratio(line("module 1 thread / wc -l").c_str(),
                               row("module") + "/threads:1", row("wc_l"));
            continue;
        }
        const std::string kernel = row("kernel") + "/threads:1";
        keeper.print_ratio(line("kernel 1 thread / Hyperscan 1 core").c_str(), kernel,
                           row("hyperscan") + "/threads:1");
        for (const unsigned threads : thread_counts()) {
            if (threads == 1) continue;
            const std::string many = std::to_string(threads);
            keeper.print_ratio(line("module " + many + " threads / Hyperscan 1 core").c_str(),
                               row("module") + "/threads:" + many, row("hyperscan") + "/threads:1");
            keeper.print_ratio(line("kernel " + many + " / 1 threads").c_str(),
                               row("kernel") + "/threads:" + many, kernel);
            keeper.print_ratio(line("module " + many + " / 1 threads").c_str(),
                               row("module") + "/threads:" + many, row("module") + "/threads:1");
        }
    }
    // The slowest dense text's rate over the fastest's, for the rows of
    // `what` with `threads`; end to end (the module) that takes in the
    // vocabulary's load, the text's read and the words' file, where a text
    // dense in words writes more.
    const auto slowest_over_fastest = [&](const std::string& what, unsigned threads) {
        std::string slowest, fastest;
        for (int kind = 0; kind < kKindCount; ++kind) {
            if (kind == kRare) continue;
            const std::string row =
                what + "/" + kKinds[kind] + "/threads:" + std::to_string(threads);
            if (keeper.rate(row) == 0) continue;
            if (slowest.empty() || keeper.rate(row) < keeper.rate(slowest)) slowest = row;
            if (fastest.empty() || keeper.rate(row) > keeper.rate(fastest)) fastest = row;
        }
        if (slowest.empty()) return;
        keeper.print_ratio(("slowest / fastest dense, " + what + " " + std::to_string(threads) +
                            (threads == 1 ? " thread" : " threads"))
                               .c_str(),
                           slowest, fastest);
    };
    slowest_over_fastest("kernel", 1);
    for (const unsigned threads : thread_counts()) slowest_over_fastest("module", threads);
}

}  // namespace

}  // namespace morvane

int main(int argc, char** argv) {
    return morvane::run_and_print_ratios(argc, argv, morvane::print_marks);
}

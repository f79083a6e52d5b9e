// bred from end to end, in one run, all over data/voc.txt with the same seed
// and the same number of cycles:
//   module_file       run_bred into a real file (the system's temporary
//                     folder, on the same disk as the fprintf baselines)
//   module_null       run_bred into /dev/null, written in place
//   engine_memory     the generation loop into a sink that drops the bytes
//   bare_draws        only the draws and divisions of each cycle, one draw
//                     at a time
//   block_draws       the same, the draws taken a twist's worth at a time as
//                     the engine takes them: the floor for the engine
//   fprintf_file      the plain cycle writing each piece with fprintf("%s")
//                     through a C stream into a real file
//   fprintf_file_sync the same, with the file's data flushed to the disk at
//                     the end, as the module's commit does
//   module_file_5s    run_bred as the window runs it, five seconds by the
//   module_null_5s    clock, into a real file (replacing the last run's) and
//                     into /dev/null: the bytes of each run over its time
// Each reports cycles per second (items) and bytes per second; the goals are
// ratios between rows of the same run, printed at the end: engine/floor (in
// cycles), file/null device and file/fprintf (in bytes). bench/instructions-per-byte
// counts the batch tool's instructions a byte of bred text.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "bench/must.h"
#include "bench/rate_keeper.h"
#include "bred/bred_run.h"
#include "bred/generation.h"
#include "random/random98.h"
#include "tests/reference_bred.h"
#include "tests/scripted_clock.h"

namespace morvane {

namespace {

constexpr std::uint32_t kSeed = 1'700'000'000u;
constexpr std::uint64_t kCycles = 4'000'000;  // about 22 MB of text

const BredTable& table() {
    static const std::unique_ptr<BredTable> t = [] {
        auto loaded = std::make_unique<BredTable>();
        must(load_bred_table(MORVANE_VOC, *loaded));
        return loaded;
    }();
    return *t;
}

std::string bench_file(const char* name) {
    const auto dir = std::filesystem::temp_directory_path() / "morvane-bred-bench";
    std::filesystem::create_directories(dir);
    return (dir / name).string();
}

void report(benchmark::State& state, std::uint64_t bytes) {
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCycles));
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

// The module's runs for one row. Counted (`seconds` 0): kCycles cycles by a
// scripted clock. Timed: `seconds` by the system's clock, then the commit,
// as the window runs it; the bytes are what the run wrote, the time is the
// whole call. A timed run counts whole seconds of the wall clock, so its
// length depends on where in the second it starts; each starts right after
// the second turns, so that the rows compare runs of the same length.
void module(benchmark::State& state, const std::string& output, int seconds = 0) {
    BredSettings settings;
    settings.vocabulary = MORVANE_VOC;
    settings.output = output;
    settings.seed_time = kSeed;
    if (seconds == 0) {
        settings.cycles = kCycles;
    } else {
        settings.seconds = seconds;
    }
    ScriptedClock scripted;
    SystemClock system;
    Clock& clock = seconds == 0 ? static_cast<Clock&>(scripted) : system;
    BredProgress progress;
    const StopFlag stop;
    std::uint64_t bytes = 0, cycles = 0;
    for (auto _ : state) {
        if (seconds != 0) {
            state.PauseTiming();
            // A little past the turn: the run may read a coarser clock.
            std::this_thread::sleep_until(
                std::chrono::ceil<std::chrono::seconds>(std::chrono::system_clock::now()) +
                std::chrono::milliseconds(50));
            state.ResumeTiming();
        }
        const BredResult result = run_bred(settings, clock, progress, stop);
        must(result.status);
        bytes += result.bytes;
        cycles += result.cycles;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(cycles));
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

void BM_module_file_5s(benchmark::State& state) {
    module(state, bench_file("test-5s"), 5);
}

void BM_module_null_5s(benchmark::State& state) {
    module(state, "/dev/null", 5);
}

void BM_module_file(benchmark::State& state) {
    // Each run replaces the one before; none replaces what another row or
    // another benchmark run left, whose size would weigh on the first.
    std::filesystem::remove(bench_file("test"));
    module(state, bench_file("test"));
}

void BM_module_null(benchmark::State& state) {
    module(state, "/dev/null");
}

class DroppingSink : public ByteSink {
  public:
    bool write(const char*, std::size_t) override { return true; }
    Status status() const override { return {}; }
};

void BM_engine_memory(benchmark::State& state) {
    DroppingSink sink;
    ScriptedClock clock;
    BredProgress progress;
    std::uint64_t bytes = 0;
    const StopFlag stop;
    for (auto _ : state) {
        const GenerationResult result = generate_nonsense({.table = table(),
                                                           .seed_time = kSeed,
                                                           .clock = clock,
                                                           .start_time = 0,
                                                           .limits = {5, kCycles},
                                                           .progress = progress,
                                                           .stop = stop,
                                                           .out = sink});
        must(result.status);
        bytes += result.stats.bytes;
    }
    report(state, bytes);
}

void fprintf_file(benchmark::State& state, bool sync) {
    const std::string path = bench_file("fprintf");
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        std::FILE* f = std::fopen(path.c_str(), "w");
        reference_bred(table(), kSeed, kCycles,
                       [f](const char* piece) { std::fprintf(f, "%s", piece); });
        std::fflush(f);
        if (sync) ::fdatasync(fileno(f));
        bytes += static_cast<std::uint64_t>(std::ftell(f));
        std::fclose(f);
    }
    std::remove(path.c_str());
    report(state, bytes);
}

void BM_fprintf_file(benchmark::State& state) {
    fprintf_file(state, false);
}

void BM_fprintf_file_sync(benchmark::State& state) {
    fprintf_file(state, true);
}

// Only the draws and divisions of `kCycles` cycles, the floor for any
// generator: `next(a, b)` gives generator A's and B's next draws together (a
// test value is B's draw over A's).
template <typename NextPair>
std::uint32_t floor_cycles(const BredTable& t, NextPair&& next) {
    std::uint32_t checksum = 0;
    auto tv = [&] {
        std::uint32_t divisor, dividend;
        next(divisor, dividend);
        return divisor == 0 ? dividend : dividend % divisor;
    };
    for (std::uint64_t c = 0; c < kCycles; ++c) {
        std::uint32_t entry, length;
        next(entry, length);
        const std::uint32_t slot = entry % BredTable::kSlots;
        checksum += length % t.length(slot);
        checksum += tv() % 11 == 4;
        if (tv() & 1) continue;
        if (tv() % 11 == 0) continue;
        if (tv() % 11 == 1) continue;
        if (tv() % 11 == 2) continue;
        checksum += tv() % 11;
    }
    return checksum;
}

// The draws one at a time.
void BM_bare_draws(benchmark::State& state) {
    const BredTable& t = table();
    for (auto _ : state) {
        random98 a(kSeed), b(kSeed >> 1);
        benchmark::DoNotOptimize(floor_cycles(t, [&](std::uint32_t& x, std::uint32_t& y) {
            x = a.draw();
            y = b.draw();
        }));
    }
    report(state, 0);
}

// The same with the draws taken as the engine takes them: both generators a
// twist's worth at a time into arrays, the cycle reading them in step (A's
// and B's k-th draws always go together).
void BM_block_draws(benchmark::State& state) {
    const BredTable& t = table();
    constexpr std::size_t kRun = 624;
    for (auto _ : state) {
        random98 a(kSeed), b(kSeed >> 1);
        std::uint32_t from_a[kRun], from_b[kRun];
        std::size_t at = kRun;
        benchmark::DoNotOptimize(floor_cycles(t, [&](std::uint32_t& x, std::uint32_t& y) {
            if (at == kRun) {
                a.draws(from_a, kRun);
                b.draws(from_b, kRun);
                at = 0;
            }
            x = from_a[at];
            y = from_b[at];
            ++at;
        }));
    }
    report(state, 0);
}

BENCHMARK(BM_module_file)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_module_null)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_engine_memory)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_bare_draws)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_block_draws)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_fprintf_file)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_fprintf_file_sync)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_module_file_5s)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_module_null_5s)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

}  // namespace morvane

int main(int argc, char** argv) {
    return morvane::run_and_print_ratios(argc, argv, [](const morvane::RateKeeper& keeper) {
        std::printf("\nratios in this run\n");
        keeper.print_ratio("engine / block-draw floor", "BM_engine_memory", "BM_block_draws",
                           "items_per_second");
        keeper.print_ratio("engine / bare-draw floor", "BM_engine_memory", "BM_bare_draws",
                           "items_per_second");
        keeper.print_ratio("file / null device", "BM_module_file", "BM_module_null");
        keeper.print_ratio("file / null device, 5 s runs", "BM_module_file_5s",
                           "BM_module_null_5s");
        keeper.print_ratio("file / fprintf port", "BM_module_file", "BM_fprintf_file");
        keeper.print_ratio("file / fprintf port, synced", "BM_module_file", "BM_fprintf_file_sync");
    });
}

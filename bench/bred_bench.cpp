// Cycles per second of the bred generator, beside (a) a plain version that
// writes each piece with fprintf("%s") through a C stream, and (b) the bare
// draws and divisions of a cycle with no output at all. All three run over
// data/voc.txt with the same fixed seed; output goes to /dev/null.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "bench/must.h"
#include "bred/generation.h"
#include "random/random98.h"
#include "tests/reference_bred.h"
#include "tests/scripted_clock.h"
#include "vocabulary/vocabulary_loader.h"

namespace morvane {

namespace {

constexpr std::uint32_t kSeed = 1'700'000'000u;
constexpr std::uint64_t kCycles = 1'000'000;

const BredTable& table() {
    static const std::unique_ptr<BredTable> t = [] {
        auto loaded = std::make_unique<BredTable>();
        must(load_bred_table(MORVANE_VOC, *loaded));
        return loaded;
    }();
    return *t;
}

// Writes to /dev/null, one write per block, as the real output file does.
class NullFileSink : public ByteSink {
  public:
    NullFileSink() : f_(std::fopen("/dev/null", "wb")) { std::setvbuf(f_, nullptr, _IONBF, 0); }
    ~NullFileSink() override { std::fclose(f_); }
    bool write(const char* data, std::size_t size) override {
        return std::fwrite(data, 1, size, f_) == size;
    }
    Status status() const override { return Status::error("/dev/null: cannot write"); }

  private:
    std::FILE* f_;
};

void BM_generator(benchmark::State& state) {
    NullFileSink sink;
    ScriptedClock clock;
    BredProgress progress;
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        GenerationStats stats;
        must(generate_nonsense(table(), kSeed, clock, 0, {5, kCycles}, progress, StopFlag(), sink,
                               stats));
        bytes += stats.bytes;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCycles));
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

// The plain cycle (virtual draws, strlen, a fragment buffer) writing every
// piece with fprintf("%s") through a C stream.
void BM_fprintf_baseline(benchmark::State& state) {
    std::FILE* f = std::fopen("/dev/null", "w");
    for (auto _ : state) {
        reference_bred(table(), kSeed, kCycles,
                       [f](const char* piece) { std::fprintf(f, "%s", piece); });
    }
    std::fclose(f);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCycles));
}

// Only the draws and divisions of each cycle: the floor for any generator.
void BM_bare_draws(benchmark::State& state) {
    const BredTable& t = table();
    std::uint32_t checksum = 0;
    for (auto _ : state) {
        random98 a(kSeed), b(kSeed >> 1);
        auto tv = [&] {
            const std::uint32_t dividend = b.draw();
            const std::uint32_t divisor = a.draw();
            return divisor == 0 ? dividend : dividend % divisor;
        };
        for (std::uint64_t c = 0; c < kCycles; ++c) {
            const std::uint32_t slot = a.draw() % BredTable::kSlots;
            checksum += b.draw() % t.length(slot);
            checksum += tv() % 11 == 4;
            if (tv() & 1) continue;
            if (tv() % 11 == 0) continue;
            if (tv() % 11 == 1) continue;
            if (tv() % 11 == 2) continue;
            checksum += tv() % 11;
        }
        benchmark::DoNotOptimize(checksum);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCycles));
}

BENCHMARK(BM_generator)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_fprintf_baseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_bare_draws)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace morvane

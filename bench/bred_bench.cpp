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

std::uint32_t test_value(Long_Random& a, Long_Random& b) {
    const std::uint32_t dividend = b();
    const std::uint32_t divisor = a();
    return divisor == 0 ? dividend : dividend % divisor;
}

// The cycle written the plain way: virtual draws, strlen, a fragment buffer,
// a C stream and fprintf for every piece.
void BM_fprintf_baseline(benchmark::State& state) {
    std::FILE* f = std::fopen("/dev/null", "w");
    const BredTable& t = table();
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        random98 a(kSeed), b(kSeed >> 1);
        std::size_t line = 0;
        for (std::uint64_t c = 0; c < kCycles; ++c) {
            const char* entry = t.text(a() % t.count());
            const std::size_t n = b() % std::strlen(entry) + 1;
            char fragment[100];
            std::memcpy(fragment, entry, n);
            fragment[n] = '\0';
            if (test_value(a, b) % 11 == 4) std::reverse(fragment, fragment + n);
            std::fprintf(f, "%s", fragment);
            line += n;
            bytes += n;
            if (line > 47) {
                std::fprintf(f, "\r\n");
                line = 0;
            }
            const char* separator = nullptr;
            if (test_value(a, b) & 1)
                separator = " ";
            else if (test_value(a, b) % 11 == 0)
                separator = " - ";
            else if (test_value(a, b) % 11 == 1)
                separator = ", ";
            else if (test_value(a, b) % 11 == 2)
                separator = "! ";
            else if (test_value(a, b) % 11 == 3)
                separator = ". ";
            if (separator) {
                std::fprintf(f, separator);
                line += std::strlen(separator);
            }
        }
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

// One draw of random98 called directly, through a Long_Random& (the virtual
// path), and std::mt19937 in the same run; and draws() a block at a time (the
// bred loop's path) with each instruction set the processor has.
// Each iteration takes a block of draws and folds them into a checksum, so the
// figure is the cost of a draw, not of the benchmark loop.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>

#include "random/random98.h"

namespace morvane {

namespace {

constexpr int kBlock = 4096;

void BM_random98_direct(benchmark::State& state) {
    random98 g(4357);
    std::uint32_t sum = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBlock; ++i) sum += g.draw();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

void BM_random98_virtual(benchmark::State& state) {
    random98 concrete(4357);
    Long_Random& g = concrete;
    benchmark::DoNotOptimize(&g);
    std::uint32_t sum = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBlock; ++i) sum += g();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

void BM_std_mt19937(benchmark::State& state) {
    std::mt19937 g(4357);
    std::uint32_t sum = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBlock; ++i) sum += static_cast<std::uint32_t>(g());
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

void BM_random98_block(benchmark::State& state, random98::Simd simd) {
    if (!random98::supported(simd)) {
        state.SkipWithError("not supported here");
        return;
    }
    random98 g(4357);
    std::uint32_t block[kBlock];
    std::uint32_t sum = 0;
    for (auto _ : state) {
        g.draws(block, kBlock, simd);
        sum += block[kBlock - 1];
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

BENCHMARK_CAPTURE(BM_random98_block, baseline, random98::Simd::baseline);
BENCHMARK_CAPTURE(BM_random98_block, avx2, random98::Simd::avx2);
BENCHMARK_CAPTURE(BM_random98_block, avx512, random98::Simd::avx512);
BENCHMARK(BM_random98_direct);
BENCHMARK(BM_random98_virtual);
BENCHMARK(BM_std_mt19937);

}  // namespace

}  // namespace morvane

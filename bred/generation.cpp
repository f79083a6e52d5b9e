#include "bred/generation.h"

#include <cstdint>

#include "bred/block_writer.h"
#include "bred/nonsense_generator.h"
#include "bred/text_block.h"

namespace morvane {

namespace {
constexpr std::size_t kBlockSize = 1 << 20;
// Three blocks: one being filled, one being written, and one to spare so a
// write that takes a little longer than a block's generation costs no wait.
constexpr std::size_t kBuffers = 3;
// How often the steady clock is read: rarely enough to cost nothing, often
// enough to count a second within a few milliseconds.
constexpr std::uint64_t kSteadyEvery = 1024;

// The seconds of a timed run, counted after every cycle, inside the
// generator's writing loop. The wall clock counts the seconds. A second of
// the steady clock counts too, so a run never lasts longer than its seconds
// of real time; as the start time is the truncated second, the wall clock
// comes first unless it was set back.
class TimedRun final : public NonsenseGenerator::Watch {
  public:
    explicit TimedRun(const GenerationParameters& run)
        : run_(run), steady_start_(run.clock.steady_ms()) {}

    bool cycle_ended() override {
        ++cycles_;
        // Signed 32-bit arithmetic on the clock, wrapping as the clock's own type would.
        const auto behind = static_cast<std::int32_t>(static_cast<std::uint32_t>(run_.clock.now()) -
                                                      static_cast<std::uint32_t>(seconds_) -
                                                      static_cast<std::uint32_t>(run_.start_time));
        if (behind >= 1 || (cycles_ % kSteadyEvery == 0 &&
                            run_.clock.steady_ms() - steady_start_ >= (seconds_ + 1) * 1000LL)) {
            ++seconds_;
            run_.progress.second_elapsed();
        }
        return over();
    }
    bool over() const { return seconds_ >= run_.limits.seconds; }

  private:
    const GenerationParameters& run_;
    const std::int64_t steady_start_;
    std::uint64_t cycles_ = 0;
    std::int32_t seconds_ = 0;
};
}  // namespace

GenerationResult generate_nonsense(const GenerationParameters& run) {
    NonsenseGenerator generator(run.table, run.seed_time);
    GenerationResult result;
    GenerationStats& stats = result.stats;
    // Full blocks go to a writer thread, so the loop below never waits for a
    // write unless the output is slower than the generator.
    BlockWriter writer(run.out, run.stop, kBlockSize, kBuffers);
    TextBlock* block = writer.acquire();

    // False when the run must end: a write failed or a stop was requested.
    auto flush = [&](bool last) -> bool {
        if (run.stop.requested()) {
            result.ending = RunEnding::cancelled;
            return false;
        }
        stats.bytes += block->size();
        writer.submit(block);
        run.progress.advanced(stats.cycles, stats.bytes);
        if (last) return true;
        block = writer.acquire();
        return block != nullptr;
    };

    // Once the writer has finished, the output is ours to ask.
    auto ended = [&]() -> GenerationResult {
        const Status written = writer.finish();
        if (result.ending != RunEnding::cancelled && !written.ok()) {
            result.ending = RunEnding::error;
            result.status = written;
        }
        return result;
    };

    if (run.limits.cycles) {
        for (std::uint64_t left = *run.limits.cycles; left != 0;) {
            const std::uint64_t done = generator.fill(*block, left);
            stats.cycles += done;
            left -= done;
            if (block->full() && !flush(false)) return ended();
        }
    } else {
        TimedRun timed(run);
        do {
            stats.cycles += generator.fill(*block, UINT64_MAX, &timed);
            if (block->full() && !flush(false)) return ended();
        } while (!timed.over());
    }
    flush(true);
    return ended();
}

}  // namespace morvane

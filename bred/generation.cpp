#include "bred/generation.h"

#include "bred/block_writer.h"
#include "bred/nonsense_generator.h"

namespace morvane {

namespace {
constexpr std::size_t kBlockSize = 1 << 20;
// Three blocks: one being filled, one being written, and one to spare so a
// write that takes a little longer than a block's generation costs no wait.
constexpr std::size_t kBuffers = 3;
// How often the steady clock is read: rarely enough to cost nothing, often
// enough to count a second within a few milliseconds.
constexpr std::uint64_t kSteadyEvery = 1024;
}  // namespace

Status generate_nonsense(const BredTable& table, std::uint32_t seed_time, Clock& clock,
                         std::int32_t start_time, const GenerationLimits& limits,
                         BredProgress& progress, const StopFlag& stop, ByteSink& out,
                         GenerationStats& stats) {
    NonsenseGenerator generator(table, seed_time);
    stats = {};
    // Full blocks go to a writer thread, so the loop below never waits for a
    // write unless the output is slower than the generator.
    BlockWriter writer(out, stop,
                       kBlockSize + NonsenseGenerator::kMaxCycleBytes + NonsenseGenerator::kScratch,
                       kBuffers);
    char* begin = writer.acquire();
    char* flush_at = begin + kBlockSize;
    char* p = begin;

    // False when the run must end: a write failed or a stop was requested.
    auto flush = [&](bool last) -> bool {
        if (stop.requested()) {
            stats.cancelled = true;
            return false;
        }
        const std::size_t size = static_cast<std::size_t>(p - begin);
        writer.submit(begin, size);
        stats.bytes += size;
        progress.advanced(stats.cycles, stats.bytes);
        if (last) return true;
        begin = p = writer.acquire();
        if (begin == nullptr) return false;
        flush_at = begin + kBlockSize;
        return true;
    };

    // Once the writer has finished, the output is ours to ask.
    auto ended = [&]() -> Status {
        const Status written = writer.finish();
        return stats.cancelled ? Status() : written;
    };

    if (limits.cycles) {
        for (std::uint64_t left = *limits.cycles; left != 0; --left) {
            p = generator.cycle(p);
            ++stats.cycles;
            if (p >= flush_at && !flush(false)) return ended();
        }
    } else {
        // The wall clock counts the seconds. A second of the steady clock
        // counts too, so a run never lasts longer than its seconds of real
        // time; as the start time is the truncated second, the wall clock
        // comes first unless it was set back.
        const std::int64_t steady_start = clock.steady_ms();
        std::int32_t seconds = 0;
        do {
            p = generator.cycle(p);
            ++stats.cycles;
            if (p >= flush_at && !flush(false)) return ended();
            // Signed 32-bit arithmetic on the clock, wrapping as the clock's own type would.
            const auto behind = static_cast<std::int32_t>(static_cast<std::uint32_t>(clock.now()) -
                                                          static_cast<std::uint32_t>(seconds) -
                                                          static_cast<std::uint32_t>(start_time));
            if (behind >= 1 || (stats.cycles % kSteadyEvery == 0 &&
                                clock.steady_ms() - steady_start >= (seconds + 1) * 1000LL)) {
                ++seconds;
                progress.second_elapsed();
            }
        } while (seconds < limits.seconds);
    }
    flush(true);
    return ended();
}

}  // namespace morvane

#include "bred/generation.h"

#include <vector>

#include "bred/nonsense_generator.h"

namespace morvane {

namespace {
constexpr std::size_t kBlockSize = 1 << 20;
// How often the steady clock is read: rarely enough to cost nothing, often
// enough to count a second within a few milliseconds.
constexpr std::uint64_t kSteadyEvery = 1024;
}  // namespace

Status generate_nonsense(const BredTable& table, std::uint32_t seed_time, Clock& clock,
                         std::int32_t start_time, const GenerationLimits& limits,
                         BredProgress& progress, const StopFlag& stop, ByteSink& out,
                         GenerationStats& stats) {
    NonsenseGenerator generator(table, seed_time);
    std::vector<char> block(kBlockSize + NonsenseGenerator::kMaxCycleBytes +
                            NonsenseGenerator::kScratch);
    char* const begin = block.data();
    char* const flush_at = begin + kBlockSize;
    char* p = begin;
    stats = {};

    // False when the run must end: the output failed or a stop was requested.
    auto flush = [&]() -> bool {
        if (stop.requested()) {
            stats.cancelled = true;
            return false;
        }
        const std::size_t size = static_cast<std::size_t>(p - begin);
        if (!out.write(begin, size)) return false;
        stats.bytes += size;
        p = begin;
        progress.advanced(stats.cycles, stats.bytes);
        return true;
    };

    auto ended = [&]() -> Status { return stats.cancelled ? Status() : out.status(); };

    if (limits.cycles) {
        for (std::uint64_t left = *limits.cycles; left != 0; --left) {
            p = generator.cycle(p);
            ++stats.cycles;
            if (p >= flush_at && !flush()) return ended();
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
            if (p >= flush_at && !flush()) return ended();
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
    if (!flush()) return ended();
    return {};
}

}  // namespace morvane

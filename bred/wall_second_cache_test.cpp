#include "bred/wall_second_cache.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

namespace morvane {

namespace {

// A wall clock in microseconds and a counter that may step coarsely: at every
// reading the cache must give the wall clock's true second, while reading the
// wall clock far less often than it is asked.
TEST(WallSecondCache, SameSecondsAsReadingEveryTime) {
    struct Case {
        const char* name;
        std::int64_t counter_step_ms;  // the counter's resolution
        std::int64_t max_gap_us;       // the longest time between two readings
    } cases[] = {
        {"fine counter, fast cycles", 1, 20},
        {"fine counter, slow cycles", 1, 30000},
        {"16 ms counter, fast cycles", 16, 20},
        {"16 ms counter, gaps near the margin", 16, 60000},
    };
    std::mt19937_64 random(4357);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int run = 0; run < 20; ++run) {
            WallSecondCache cache;
            // Where in its second the wall clock is when the counter reads 0.
            std::int64_t t_us = static_cast<std::int64_t>(random() % 1'000'000);
            const std::int64_t wall_offset_us = 1'700'000'000'000'000 - t_us;
            const std::int64_t counter_offset_us = static_cast<std::int64_t>(random() % 100'000);
            std::uint64_t asked = 0, reads = 0;
            while (t_us < 6'000'000) {
                const auto wall = [&] {
                    ++reads;
                    return static_cast<std::int32_t>((t_us + wall_offset_us) / 1'000'000);
                };
                const std::int64_t counter_ms =
                    (t_us + counter_offset_us) / 1000 / c.counter_step_ms * c.counter_step_ms;
                const auto expected =
                    static_cast<std::int32_t>((t_us + wall_offset_us) / 1'000'000);
                ASSERT_EQ(cache.now(counter_ms, wall), expected) << "at " << t_us << " us";
                ++asked;
                t_us += 1 + static_cast<std::int64_t>(random() %
                                                      static_cast<std::uint64_t>(c.max_gap_us));
            }
            if (c.max_gap_us == 20) {
                // Six seconds at a reading every 10 us: the wall clock is read
                // for the first second and then only near each turn.
                EXPECT_LT(reads * 4, asked);
            }
        }
    }
}

TEST(WallSecondCache, ReadsTheWallClockOnlyNearATurn) {
    WallSecondCache cache;
    int reads = 0;
    std::int32_t wall = 100;
    const auto read = [&] {
        ++reads;
        return wall;
    };
    EXPECT_EQ(cache.now(0, read), 100);
    EXPECT_EQ(cache.now(400, read), 100);  // no turn seen yet: read every time
    EXPECT_EQ(reads, 2);
    wall = 101;
    EXPECT_EQ(cache.now(401, read), 101);  // the turn came after 400
    EXPECT_EQ(reads, 3);
    EXPECT_EQ(cache.now(1000, read), 101);
    EXPECT_EQ(cache.now(1349, read), 101);  // quiet until 400 + 1000 - margin
    EXPECT_EQ(reads, 3);
    EXPECT_EQ(cache.now(1350, read), 101);
    EXPECT_EQ(reads, 4);
    // A wall clock set forward shows at the next reading the cache makes.
    wall = 200;
    EXPECT_EQ(cache.now(1351, read), 200);
}

}  // namespace

}  // namespace morvane

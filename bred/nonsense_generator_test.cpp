#include "bred/nonsense_generator.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bred/generation.h"
#include "bred/text_block.h"
#include "tests/bred_text.h"
#include "tests/reference_bred.h"
#include "tests/scripted_clock.h"
#include "tests/temp_dir.h"
#include "vocabulary/vocabulary_loader.h"

namespace morvane {

namespace {

std::unique_ptr<BredTable> table_of(const std::string& voc) {
    auto table = std::make_unique<BredTable>();
    TextInput in = TextInput::from_bytes(voc);
    EXPECT_TRUE(load_bred_table(in, "voc.txt", *table).ok());
    return table;
}

std::string run_cycles(const BredTable& table, std::uint32_t seed_time, std::uint64_t cycles) {
    ScriptedClock clock;
    BredProgress progress;
    StringSink out;
    const StopFlag stop;
    const GenerationResult result = generate_nonsense({.table = table,
                                                       .seed_time = seed_time,
                                                       .clock = clock,
                                                       .start_time = 0,
                                                       .limits = {5, cycles},
                                                       .progress = progress,
                                                       .stop = stop,
                                                       .out = out});
    EXPECT_TRUE(result.status.ok());
    EXPECT_EQ(result.ending, RunEnding::completed);
    const GenerationStats& stats = result.stats;
    EXPECT_EQ(stats.cycles, cycles);
    EXPECT_EQ(stats.bytes, out.bytes.size());
    EXPECT_EQ(clock.reads(), 0) << "the clock is not read in a run of counted cycles";
    return out.bytes;
}

// The generator's cycles alone, drawing and working out tests with `simd`.
std::string generator_cycles(const BredTable& table, std::uint32_t seed_time, std::uint64_t cycles,
                             random98::Simd simd) {
    NonsenseGenerator generator(table, seed_time, simd);
    std::string text;
    // Capacity 1: every cycle lands in the padding, so the address
    // sanitizer sees any write beyond it.
    TextBlock block(1);
    for (std::uint64_t c = 0; c < cycles; ++c) {
        block.clear();
        generator.cycle(block);
        text.append(block.data(), block.size());
    }
    return text;
}

// Seed time 1: generator A is seeded with 1 and B with 0 (that is 4357), so the
// first cycle follows from the generators' known first draws:
//   A 3556162021 mod 3 = 1          -> entry "dog"
//   B 2867219139 mod 3 = 0, n = 1   -> fragment "d"
//   B 1585203162 mod A 4012392791 = 1585203162, mod 11 = 4 -> reversed ("d")
//   B 3113124129 mod A 221657543 = 9918527, odd -> separator " "
// and the later cycles from the draws after them.
TEST(NonsenseGenerator, GoldenText) {
    struct Case {
        const char* name;
        std::string voc;
        std::uint32_t seed_time;
        std::uint64_t cycles;
        std::string text;
    };
    const Case cases[] = {
        {"known draws", "cat\r\ndog\r\nlakeside", 1, 6, "d lakeside, ca do lakes l"},
        {"line breaks",
         "abcdefghijklmnopqrstuvwxyz\r\nquick\r\nx\r\nABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJ",
         20261213, 14,
         "q x abcdefghijklmnop abcdefghgfedcbafedcba - FEDCBA\r\n ABCDEFGHIJKLMNOPQRSTUqui A "
         "ABCDEFGHIJKLMNOPQRSTUV\r\nx abcdefghijkl x - "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto table = table_of(c.voc);
        EXPECT_EQ(run_cycles(*table, c.seed_time, c.cycles), c.text);
    }
}

// The fast cycle against the plain one, on small tables and on the program's
// own vocabulary (whose 17048 entries take the generator's full-table path;
// one entry fewer takes the other), for a few seeds and over more than one
// output block.
TEST(NonsenseGenerator, MatchesThePlainCycle) {
    const std::string program_voc = read_file(program_vocabulary_path());
    const std::string one_less = program_voc.substr(0, program_voc.rfind("\r\n"));
    struct Case {
        const char* name;
        std::string voc;
        std::uint64_t cycles;
    };
    const Case cases[] = {
        {"one byte", "x", 20000},
        {"three words", "cat\r\ndog\r\nlakeside", 20000},
        {"long entries", std::string(99, 'a') + "\r\nb\r\n" + std::string(98, 'c'), 20000},
        {"the program's vocabulary", program_voc, 250000},
        {"one entry fewer", one_less, 250000},
    };
    const std::uint32_t seeds[] = {0, 1, 2, 0x7fffffff, 0xffffffff, 1'700'000'000, 20261213};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto table = table_of(c.voc);
        for (const std::uint32_t seed : seeds) {
            SCOPED_TRACE(seed);
            const std::string fast = run_cycles(*table, seed, c.cycles);
            const std::string plain = reference_bred_text(*table, seed, c.cycles);
            ASSERT_EQ(fast.size(), plain.size());
            ASSERT_TRUE(fast ==
                        plain);  // not EXPECT_EQ: a megabyte of text in a failure helps no one
            // Each instruction set of the draws and the test outcomes, over the
            // first fifth of the cycles (still hundreds of twists).
            const std::string plain_fifth = reference_bred_text(*table, seed, c.cycles / 5);
            for (const random98::Simd simd :
                 {random98::Simd::baseline, random98::Simd::avx2, random98::Simd::avx512}) {
                if (!random98::supported(simd)) continue;
                SCOPED_TRACE(int(simd));
                ASSERT_TRUE(generator_cycles(*table, seed, c.cycles / 5, simd) == plain_fifth);
            }
        }
    }
    EXPECT_EQ(table_of(program_voc)->count(), BredTable::kSlots);
}

#ifndef NDEBUG
TEST(NonsenseGeneratorDeathTest, EmptyTableIsRefused) {
    const auto empty = std::make_unique<BredTable>();
    EXPECT_DEATH(NonsenseGenerator(*empty, 1), "empty table");
}
#endif

TEST(NonsenseGenerator, LongerRunIsAnExtensionOfAShorterOne) {
    auto table = table_of("alpha\r\nbeta\r\ngamma");
    const std::string shorter = run_cycles(*table, 777, 1000);
    const std::string longer = run_cycles(*table, 777, 3000);
    EXPECT_EQ(longer.substr(0, shorter.size()), shorter);
    EXPECT_EQ(run_cycles(*table, 777, 0), "");
}

// Whether a stretch of letters can be cut into prefixes and reversed prefixes
// of the entries (two fragments may meet without a separator).
bool made_of_fragments(const std::string& token, const std::set<std::string>& pieces) {
    std::vector<bool> reachable(token.size() + 1, false);
    reachable[0] = true;
    for (std::size_t i = 0; i < token.size(); ++i) {
        if (!reachable[i]) continue;
        for (std::size_t n = 1; i + n <= token.size() && n <= 99; ++n) {
            if (pieces.count(token.substr(i, n))) reachable[i + n] = true;
        }
    }
    return reachable[token.size()];
}

TEST(NonsenseGenerator, TextFollowsTheFormat) {
    std::vector<std::string> entries = {
        "a", "be", "zebra", "Quixotic", std::string(99, 'w'), "XYZxyzXYZxyzXYZ"};
    std::string voc;
    for (const auto& e : entries) voc += (voc.empty() ? "" : "\r\n") + e;
    std::set<std::string> pieces;
    for (const auto& e : entries) {
        for (std::size_t n = 1; n <= e.size(); ++n) {
            pieces.insert(e.substr(0, n));
            pieces.insert(std::string(e.rbegin() + static_cast<long>(e.size() - n), e.rend()));
        }
    }
    auto table = table_of(voc);
    const std::string text = run_cycles(*table, 0x5eed, 50000);

    const auto is_separator_byte = [](char c) {
        return c == ' ' || c == '-' || c == ',' || c == '!' || c == '.';
    };
    ASSERT_FALSE(text.empty());
    EXPECT_FALSE(is_separator_byte(text[0])) << "the first line starts with a fragment";

    std::string joined;  // the text without its line ends
    std::size_t start = 0, lines = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        const std::size_t length = end - start;
        ASSERT_GE(length, 48u) << "line " << lines;
        ASSERT_LE(length, 149u) << "line " << lines;
        ASSERT_FALSE(is_separator_byte(text[end - 1])) << "a line ends with a fragment";
        joined += text.substr(start, length);
        ++lines;
    }
    EXPECT_GT(lines, 1000u);
    EXPECT_LE(text.size() - start, 50u) << "the text after the last line end";
    joined += text.substr(start);
    EXPECT_EQ(joined.find('\n'), std::string::npos);
    EXPECT_EQ(joined.find('\r'), std::string::npos);

    // Between fragments stand only the five separators.
    std::size_t i = 0;
    while (i < joined.size()) {
        std::size_t j = i;
        while (j < joined.size() && !is_separator_byte(joined[j])) ++j;
        ASSERT_TRUE(made_of_fragments(joined.substr(i, j - i), pieces)) << joined.substr(i, j - i);
        std::size_t k = j;
        while (k < joined.size() && is_separator_byte(joined[k])) ++k;
        const std::string separator = joined.substr(j, k - j);
        ASSERT_TRUE(separator == " " || separator == " - " || separator == ", " ||
                    separator == "! " || separator == ". " ||
                    (separator.empty() && k == joined.size()))
            << "'" << separator << "'";
        i = k;
    }
}

class CountingProgress : public BredProgress {
  public:
    void second_elapsed() override { steps_at.push_back(cycles_seen); }
    void advanced(std::uint64_t cycles, std::uint64_t) override { cycles_seen = cycles; }
    std::vector<std::uint64_t> steps_at;
    std::uint64_t cycles_seen = 0;
};

// A timed run over several output blocks writes what as many counted cycles
// write: no cycle is lost or repeated where a block fills.
TEST(Generation, TimedRunWritesTheCountedCyclesText) {
    auto table = table_of(read_file(program_vocabulary_path()));
    const std::int32_t start = 1'700'000'000;
    ScriptedClock clock = ScriptedClock::ticking(start, 100'000);
    BredProgress progress;
    const StopFlag stop;
    StringSink out;
    const GenerationResult result = generate_nonsense({.table = *table,
                                                       .seed_time = 5,
                                                       .clock = clock,
                                                       .start_time = start,
                                                       .limits = {5, std::nullopt},
                                                       .progress = progress,
                                                       .stop = stop,
                                                       .out = out});
    ASSERT_TRUE(result.status.ok());
    EXPECT_EQ(result.stats.cycles, 500'000u);
    EXPECT_GT(out.bytes.size(), 2u << 20) << "more than two blocks";
    ASSERT_TRUE(out.bytes == run_cycles(*table, 5, result.stats.cycles));
}

// A stop ends the run without a failure; a refused write is the sink's failure.
TEST(Generation, EndsOnAStopOrARefusedWrite) {
    class RefusingSink : public ByteSink {
      public:
        bool write(const char*, std::size_t) override { return false; }
        Status status() const override { return Status::error("sink: cannot write: full"); }
    };
    auto table = table_of("word");
    struct Case {
        const char* name;
        bool stop;
        bool refuse;
        RunEnding ending;
        const char* message;
    };
    const Case cases[] = {
        {"stop requested", true, false, RunEnding::cancelled, ""},
        {"write refused", false, true, RunEnding::error, "sink: cannot write: full"},
        {"both: the stop wins", true, true, RunEnding::cancelled, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedClock clock;
        BredProgress progress;
        StopFlag stop;
        if (c.stop) stop.request();
        StringSink kept;
        RefusingSink refusing;
        ByteSink& out = c.refuse ? static_cast<ByteSink&>(refusing) : kept;
        const GenerationResult result = generate_nonsense({.table = *table,
                                                           .seed_time = 1,
                                                           .clock = clock,
                                                           .start_time = 0,
                                                           .limits = {5, 3'000'000},
                                                           .progress = progress,
                                                           .stop = stop,
                                                           .out = out});
        EXPECT_EQ(result.ending, c.ending);
        EXPECT_EQ(result.status.message(), c.message);
        EXPECT_EQ(kept.bytes, "");
    }
}

TEST(Generation, ClockRule) {
    const std::int32_t start = 1'700'000'000;
    const std::int32_t near_wrap = 0x7ffffffe;
    struct Case {
        const char* name;
        std::int32_t start;
        ScriptedClock::Script clock;  // value at the n-th read (n from 1)
        std::uint64_t cycles;
        // Milliseconds at the n-th read of the steady clock, which the run
        // reads at its start and then every 1024th cycle; none: it stands still.
        ScriptedClock::SteadyScript steady = nullptr;
    };
    // A quarter of a second of real time every 1024 cycles.
    const auto quarter_seconds = [](std::int64_t n) { return 1000 + (n - 1) * 250; };
    const Case cases[] = {
        {"one second every ten cycles", start, [=](std::int64_t n) { return start + n / 10; }, 50},
        {"clock set back for a while", start,
         [=](std::int64_t n) {
             return n < 15 ? start + n / 10 : n < 40 ? start - 100 : start + (n - 30) / 10;
         },
         80},
        {"clock jumps forward: one step per cycle", start,
         [=](std::int64_t n) { return n <= 3 ? start : start + 1000; }, 8},
        {"clock passes the 32-bit wrap", near_wrap,
         [=](std::int64_t n) {
             return static_cast<std::int32_t>(static_cast<std::uint32_t>(near_wrap) + n / 10);
         },
         50},
        // The steady clock bounds the run: a second of it every 4096 cycles.
        // (Without that bound these would end after a million reads, when
        // the wall clock jumps ahead, rather than hang.)
        {"clock set back and kept there", start,
         [=](std::int64_t n) {
             return n > 1'000'000 ? start + 10 : n < 15 ? start + n / 10 : start - 3600;
         },
         5 * 4096, quarter_seconds},
        {"clock stands still", start,
         [=](std::int64_t n) { return n > 1'000'000 ? start + 10 : start; }, 5 * 4096,
         quarter_seconds},
        // Started half a second into the wall clock's second, which then
        // comes first every time: the run is as long as without a steady clock.
        {"steady clock in step with the wall clock", start,
         [=](std::int64_t n) { return start + static_cast<std::int32_t>((n + 2048) / 4096); },
         5 * 4096 - 2048, quarter_seconds},
    };
    auto table = table_of("word");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedClock clock(c.clock);
        clock.with_steady(c.steady);
        CountingProgress progress;
        StringSink out;
        const StopFlag stop;
        const GenerationResult result = generate_nonsense({.table = *table,
                                                           .seed_time = 1,
                                                           .clock = clock,
                                                           .start_time = c.start,
                                                           .limits = {5, std::nullopt},
                                                           .progress = progress,
                                                           .stop = stop,
                                                           .out = out});
        ASSERT_TRUE(result.status.ok());
        const GenerationStats& stats = result.stats;
        EXPECT_EQ(progress.steps_at.size(), 5u);
        EXPECT_EQ(stats.cycles, c.cycles);
        EXPECT_EQ(clock.reads(), static_cast<std::int64_t>(c.cycles)) << "one clock read per cycle";
    }
}

}  // namespace

}  // namespace morvane

#include "obr/byte_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace morvane {

namespace {

std::vector<ByteSet::Path> supported_paths() {
    std::vector<ByteSet::Path> paths;
    for (ByteSet::Path p : {ByteSet::Path::portable, ByteSet::Path::avx2}) {
        if (ByteSet::supported(p)) paths.push_back(p);
    }
    return paths;
}

// Every path against a plain loop: sets of bytes from both halves of the
// byte range (the vector path looks them up in two tables), runs of every
// length up to a few vectors with one of the set's bytes at each place or
// none, the bytes before and after the run holding set bytes that must not
// count.
TEST(ByteSet, EveryPathAgreesWithAPlainLoop) {
    std::mt19937 random(20261213);
    const std::vector<std::vector<int>> sets = {
        {}, {'k'}, {0}, {0xff}, {'A', 'Z', '\'', 'k'}, {0x80, 0x8f, 0xc3, 0x0f, 0x70}};
    for (ByteSet::Path path : supported_paths()) {
        for (std::size_t s = 0; s < sets.size() + 3; ++s) {
            SCOPED_TRACE(testing::Message() << "path " << int(path) << ", set " << s);
            ByteSet set(path);
            std::vector<int> members = s < sets.size() ? sets[s] : std::vector<int>{};
            if (s >= sets.size()) {  // random sets, up to half the bytes
                for (int k = 0, n = 1 + random() % 128; k < n; ++k)
                    members.push_back(random() % 256);
            }
            for (int b : members) set.insert(static_cast<unsigned char>(b));
            for (int b = 0; b < 256; ++b) {
                const bool in = std::find(members.begin(), members.end(), b) != members.end();
                ASSERT_EQ(set.contains(static_cast<unsigned char>(b)), in);
            }
            std::vector<char> outside;
            for (int b = 0; b < 256; ++b) {
                if (!set.contains(static_cast<unsigned char>(b))) outside.push_back(char(b));
            }
            if (outside.empty()) continue;
            for (std::size_t size = 0; size <= 100; ++size) {
                std::string run(size + 2, ' ');
                for (char& c : run) c = outside[random() % outside.size()];
                if (!members.empty()) run.front() = run.back() = char(members[0]);
                const char* bytes = run.data() + 1;
                ASSERT_FALSE(set.found_in(bytes, size)) << size;
                for (std::size_t at = 0; at < size && !members.empty(); ++at) {
                    const char kept = run[1 + at];
                    run[1 + at] = char(members[random() % members.size()]);
                    ASSERT_TRUE(set.found_in(bytes, size)) << size << " at " << at;
                    run[1 + at] = kept;
                }
            }
        }
    }
}

// Every path's block masks against a plain loop, over blocks with the set's
// bytes, the mark and other bytes at random places, from both halves of the
// byte range.
TEST(ByteSet, BlockMasksAgreeWithAPlainLoop) {
    std::mt19937 random(20261214);
    for (ByteSet::Path path : supported_paths()) {
        for (int round = 0; round < 50; ++round) {
            SCOPED_TRACE(testing::Message() << "path " << int(path) << ", round " << round);
            ByteSet set(path);
            for (int k = 0, n = 1 + random() % 8; k < n; ++k)
                set.insert(static_cast<unsigned char>(random() % 256));
            const char mark = static_cast<char>(random() % 256);
            const std::size_t blocks = 1 + random() % 5;
            std::string bytes(64 * blocks, ' ');
            for (char& c : bytes) c = static_cast<char>(random() % 256);
            std::vector<std::uint64_t> held(blocks), marks(blocks);
            set.find_in_blocks(bytes.data(), blocks, mark, held.data(), marks.data());
            for (std::size_t k = 0; k < bytes.size(); ++k) {
                const auto c = static_cast<unsigned char>(bytes[k]);
                ASSERT_EQ(held[k / 64] >> (k % 64) & 1, set.contains(c)) << k;
                ASSERT_EQ(marks[k / 64] >> (k % 64) & 1, bytes[k] == mark) << k;
            }
        }
    }
}

// The runs a plain loop passes: up to the last whole block of 64, each run
// whose mark comes before any byte of the set and lies at most `longest`
// bytes after the run's start.
const char* plain_pass(const ByteSet& set, const char* run, const char* end, char mark,
                       std::size_t longest, std::uint64_t& runs) {
    const char* const limit = run + (end - run) / 64 * 64;
    for (;;) {
        const char* p = run;
        while (p < limit && !set.contains(static_cast<unsigned char>(*p)) && *p != mark) ++p;
        if (p == limit || *p != mark || set.contains(static_cast<unsigned char>(*p)) ||
            static_cast<std::size_t>(p - run) > longest)
            return run;
        ++runs;
        run = p + 1;
    }
}

// Every path's pass over runs against the plain loop: marks dense and
// sparse (runs longer than `longest`, across blocks), set bytes seldom or
// never, a mark that is itself in the set, and text that ends mid-block.
TEST(ByteSet, PassesTheRunsAPlainLoopPasses) {
    std::mt19937 random(20261215);
    for (ByteSet::Path path : supported_paths()) {
        for (int round = 0; round < 400; ++round) {
            SCOPED_TRACE(testing::Message() << "path " << int(path) << ", round " << round);
            ByteSet set(path);
            set.insert('A');
            set.insert(0xc3);
            const char mark = round % 7 == 0 ? 'A' : '\n';
            const unsigned mark_every = 1 + random() % (round % 3 == 0 ? 400 : 60);
            const unsigned held_every = round % 4 == 0 ? 0 : 1 + random() % 3000;
            std::string text(random() % 1200, 'x');
            for (char& c : text) {
                if (random() % mark_every == 0) c = '\n';
                if (held_every != 0 && random() % held_every == 0)
                    c = random() % 2 ? 'A' : static_cast<char>(0xc3);
            }
            const std::size_t longest = 63 + random() % 300;
            std::uint64_t runs = 0, plain_runs = 0;
            const char* const end = text.data() + text.size();
            const char* stop = set.pass_runs_without(text.data(), end, mark, longest, runs);
            const char* plain_stop = plain_pass(set, text.data(), end, mark, longest, plain_runs);
            ASSERT_EQ(stop - text.data(), plain_stop - text.data());
            ASSERT_EQ(runs, plain_runs);
        }
        // At the edges: a run of `longest` bytes before its mark is passed,
        // one byte more is not; a mark in the last whole block is passed,
        // one past it is not.
        const struct {
            std::string text;
            std::size_t longest, stop, runs;
        } cases[] = {
            {std::string(100, 'x') + '\n' + std::string(101, 'x') + '\n' + std::string(100, 'x'),
             100, 101, 1},
            {std::string(63, 'x') + '\n' + std::string(63, 'x') + '\n' + 'x', 63, 128, 2},
            {std::string(63, 'x') + '\n' + std::string(64, 'x') + '\n', 63, 64, 1},
            {std::string(127, 'x') + '\n', 200, 128, 1},
            {std::string(128, 'x') + '\n', 200, 0, 0},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.text.size());
            ByteSet set(path);
            std::uint64_t runs = 0;
            const char* stop = set.pass_runs_without(c.text.data(), c.text.data() + c.text.size(),
                                                     '\n', c.longest, runs);
            EXPECT_EQ(static_cast<std::size_t>(stop - c.text.data()), c.stop);
            EXPECT_EQ(runs, c.runs);
        }
    }
}

}  // namespace

}  // namespace morvane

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

}  // namespace

}  // namespace morvane

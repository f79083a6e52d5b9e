/*
 * Checks the generator against pinned numbers, against the standard library's MT19937 started from
 * the same words, and against itself after copying, saving and reseeding. Several tests work on a
 * bare mt_state_t through the static routines, others on a whole random98. The value 2867219139,
 * the first draw for seed 4357, serves as the common anchor in many of them. Draw counts are
 * chosen around 624, where the vector runs out and a twist must follow.
 */
#include "random/random98.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <vector>

namespace morvane {

namespace {

using SeedRoutine = void (*)(void*, std::uint32_t);

// Advances the block as it draws, so a second call goes on where the first stopped.
std::vector<std::uint32_t> draws(void* block, int count) {
    std::vector<std::uint32_t> out;
    for (int i = 0; i < count; ++i) out.push_back(random98::mt_get(block));
    return out;
}

// Inverse of the tempering, to build a block whose next draw is a chosen value.
std::uint32_t untemper(std::uint32_t y) {
    // One step undoes each of these two. Shifting by 18 twice moves every bit out of the word, and
    // the mask of the 15-bit shift has bits 15 and 16 clear, so a second shift by 15 adds nothing.
    y ^= y >> 18;
    y ^= (y << 15) & 0xefc60000u;
    std::uint32_t x = y;
    // The lowest 7 bits of y are right from the start and each pass settles 7 more: 14, 21, 28,
    // then the whole word. The fifth pass changes nothing.
    for (int i = 0; i < 5; ++i) x = y ^ ((x << 7) & 0x9d2c5680u);
    y = x;
    x = y;
    // The same from the top: 11 bits are right at first, 22 after one pass and all 32 after two.
    for (int i = 0; i < 3; ++i) x = y ^ (x >> 11);
    return x;
}

TEST(Random98, SeedingVectors) {
    struct Case {
        SeedRoutine routine;
        std::uint32_t seed;
        std::uint32_t word0, word1;  // 0 when the case does not pin them
        std::array<std::uint32_t, 3> first;
    };
    const SeedRoutine mt_set = random98::mt_set;
    const SeedRoutine mt_1998 = random98::mt_1998_set;
    // clang-format off
    const Case cases[] = {
        // routine seed        word0       word1       first three draws
        {mt_set,   4357,       0x000011ef, 0x6d945a49, {2867219139u, 1585203162u, 3113124129u}},
        {mt_set,   0,          0x000011ef, 0x6d945a49, {2867219139u, 1585203162u, 3113124129u}},
        {mt_set,   1,          0,          0,          {3556162021u, 4012392791u,  221657543u}},
        {mt_set,   0xffffffff, 0xfffffffe, 0,          {1255396560u, 1275255859u, 2016717621u}},
        {mt_1998,  4357,       0x00001105, 0x11efe201, {3510405877u, 4290933890u, 2191955339u}},
        {mt_1998,  0,          0x00001105, 0x11efe201, {3510405877u, 4290933890u, 2191955339u}},
        {mt_1998,  1,          0,          0,          {3796174982u, 4182529786u, 2180050607u}},
        {mt_1998,  0x80000000, 0x80000000, 0x80000000, {3424137990u, 3424137990u, 3424137990u}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << (c.routine == mt_set ? "mt_set " : "mt_1998_set ") << std::hex << c.seed);
        // Left uninitialised on purpose of the test's routines: each seeding writes all 624 words
        // and the index.
        random98::mt_state_t block;
        c.routine(&block, c.seed);
        // Checked before the draws below, which move the index and replace the words.
        EXPECT_EQ(block.index, 624);
        if (c.word0 != 0) {
            EXPECT_EQ(block.words[0], c.word0);
        }
        if (c.word1 != 0) {
            EXPECT_EQ(block.words[1], c.word1);
        }
        EXPECT_EQ(draws(&block, 3), std::vector<std::uint32_t>(c.first.begin(), c.first.end()));
    }
}

TEST(Random98, Mt1998AllWordsEqualForTopBitSeed) {
    random98::mt_state_t block;
    random98::mt_1998_set(&block, 0x80000000u);
    // 69069 is odd, so 0x80000000 times it is 0x80000000 again modulo 2^32. The first twist turns
    // the leading words into 0xc0000000, which tempers to 0xcc183306, the 3424137990 repeated in
    // the table above.
    for (std::uint32_t w : block.words) ASSERT_EQ(w, 0x80000000u);
}

TEST(Random98, DrawsAcrossTheSecondTwist) {
    random98 g(4357);
    std::uint32_t d = 0;
    // The first call twists the seeded words and the 624th uses up the result, so the call after
    // the loop is the first to need the second twist.
    for (int i = 1; i <= 624; ++i) d = g();
    EXPECT_EQ(d, 589403970u);
    EXPECT_EQ(g(), 1044672925u);
}

// From the same words, our twist and tempering must give the published MT19937's
// outputs; libstdc++'s engine accepts a full state through operator>>.
TEST(Random98, MatchesPublishedTwistOverManyTwists) {
    for (std::uint32_t seed : {4357u, 1u, 0xdeadbeefu}) {
        random98::mt_state_t block;
        random98::mt_set(&block, seed);
        std::ostringstream text;
        for (std::uint32_t w : block.words) text << w << ' ';
        // The number after the words is the engine's position. 624 marks them as used up, so the
        // reference twists before its first output just as the seeded block does.
        text << 624;
        std::mt19937 reference;
        std::istringstream(text.str()) >> reference;
        // 3127 draws take five full vectors and 7 words of a sixth, so six twists are compared.
        for (int i = 0; i < 624 * 5 + 7; ++i) {
            ASSERT_EQ(random98::mt_get(&block), reference()) << "seed " << seed << " draw " << i;
        }
    }
}

// draws() gives what as many draw() calls of the plain generator give, from
// any point of the vector and across twists, in runs of any length, with
// each instruction set the processor has.
TEST(Random98, BlockDrawsEqualSingleDraws) {
    // The splits put run ends before, on and after the end of a vector. In {0, 1, 1247, 2} the
    // empty run must change nothing, 1 + 1247 ends exactly on the second vector's last word, and
    // the final 2 need a new twist.
    const std::vector<std::size_t> splits[] = {{624, 624, 624}, {1, 623, 624}, {5, 1000, 3},
                                               {0, 1, 1247, 2}, {700, 700},    {3, 5, 7, 11, 13},
                                               {623, 1, 625},   {17, 4000, 9}};
    for (const random98::Simd simd :
         {random98::Simd::baseline, random98::Simd::avx2, random98::Simd::avx512}) {
        // draws() asserts that the set is supported, and running one the processor lacks could
        // stop the test with an illegal instruction.
        if (!random98::supported(simd)) continue;
        for (const auto& runs : splits) {
            SCOPED_TRACE(testing::Message() << "simd " << int(simd));
            random98 block(20261213);
            // The published twist and tempering from the same words.
            random98::mt_state_t words;
            block.getstate(&words);
            std::ostringstream text;
            for (std::uint32_t w : words.words) text << w << ' ';
            text << 624;
            std::mt19937 plain;
            std::istringstream(text.str()) >> plain;
            for (const std::size_t run : runs) {
                SCOPED_TRACE(run);
                std::vector<std::uint32_t> got(run), want(run);
                block.draws(got.data(), run, simd);
                for (std::uint32_t& w : want) w = plain();
                ASSERT_EQ(got, want);
            }
            // Equal runs do not show where the index was left; one more single draw does.
            EXPECT_EQ(block.draw(), plain()) << "both stand at the same point after";
        }
    }
}

TEST(Random98, ConstructorKeepsSeedAsGiven) {
    EXPECT_EQ(random98(0).last_seed(), 0u);
    random98 g(5);
    g.random_init(0);
    EXPECT_EQ(g.last_seed(), 0u);
    // Seeding with 0 draws as 4357 does, although last_seed() still reports 0.
    EXPECT_EQ(g(), 2867219139u);
}

TEST(Random98, ScaledAndBoundedDraws) {
    EXPECT_EQ(random98(4357).rand_fp(), 0.66757647763006389141082763671875);
    EXPECT_EQ(random98(4357).rand_n(10), 9u);
    EXPECT_EQ(random98(4357).rand_n(3000000000u), 2867219139u);
    EXPECT_EQ(random98(4357).rand_n(0), 2867219139u);  // no remainder by 0: the draw itself

    random98::mt_state_t block;
    random98::mt_set(&block, 1);
    // Index 0 makes the next draws temper words[0] and words[1] as they are; the 624 left by
    // seeding would twist the chosen words away first.
    block.index = 0;
    block.words[0] = untemper(0);
    block.words[1] = untemper(0xffffffffu);
    EXPECT_EQ(random98::mt_get_double(&block), 0.0);
    // The largest draw gives 1 - 2^-32, so the scaled value stays below 1. A double holds any
    // 32-bit draw exactly, hence the exact comparisons.
    EXPECT_EQ(random98::mt_get_double(&block), 0.99999999976716935634613037109375);
}

TEST(Random98, CopiesAreIndependent) {
    random98 original(4357);
    // 700 draws leave the index at 76 in the second vector, so the copies must carry over a partly
    // used state.
    for (int i = 0; i < 700; ++i) original();
    random98 copy(original);
    random98 assigned(1);
    assigned = original;
    EXPECT_EQ(copy.last_seed(), 4357u);
    EXPECT_EQ(assigned.last_seed(), 4357u);

    std::vector<std::uint32_t> from_original, from_copy, from_assigned;
    // The copy draws first: were the block shared, the original would go on after these 1000 draws
    // and the lists would differ.
    for (int i = 0; i < 1000; ++i) from_copy.push_back(copy());
    for (int i = 0; i < 1000; ++i) from_original.push_back(original());
    for (int i = 0; i < 1000; ++i) from_assigned.push_back(assigned());
    EXPECT_EQ(from_copy, from_original);
    EXPECT_EQ(from_assigned, from_original);

    assigned = assigned;  // self-assignment leaves it working
    EXPECT_EQ(assigned(), original());
}

TEST(Random98, SaveAndRestoreRepeatsDraws) {
    random98 g(99);
    for (int i = 0; i < 622; ++i) g();  // the three draws below cross a twist
    ASSERT_EQ(g.statebufsize(), 2500);
    std::vector<unsigned char> saved(g.statebufsize());
    g.getstate(saved.data());
    // A braced list is evaluated left to right, so the three calls are stored in the order drawn.
    const std::vector<std::uint32_t> first = {g(), g(), g()};
    g.setstate(saved.data());
    EXPECT_EQ((std::vector<std::uint32_t>{g(), g(), g()}), first);
}

TEST(Random98, OutOfRangeIndexTwistsLike624) {
    random98 reference(7);
    std::vector<unsigned char> image(2500);
    reference.getstate(image.data());
    for (std::int32_t index : {-1, -624, 700}) {
        SCOPED_TRACE(index);
        // 2496 is the byte offset of the index, after 624 words of 4 bytes. Read as unsigned, -1
        // becomes 4294967295 and so counts as past the end.
        std::memcpy(image.data() + 2496, &index, sizeof index);
        random98 g(1);
        g.setstate(image.data());
        random98 expected(7);
        EXPECT_EQ(g(), expected());
        // The second draw shows that the twist also brought the index back into range.
        EXPECT_EQ(g(), expected());
    }
}

TEST(Random98, RandomInitRestartsAcrossTwists) {
    random98 g(3);
    // Stops at index 376 of the second vector, so reseeding has to replace both the words and the
    // index to match a new generator.
    for (int i = 0; i < 1000; ++i) g();
    g.random_init(77);
    random98 fresh(77);
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(g(), fresh()) << i;
}

// operator() and rand_n draw through myrand(); rand_fp goes straight to the block.
TEST(Random98, DrawsDispatchThroughMyrand) {
    struct Counting : random98 {
        using random98::random98;
        int calls = 0;
        std::uint32_t myrand() override {
            ++calls;
            return random98::myrand();
        }
    };
    Counting g(4357);
    // Calls go through the interface, so that the count shows which of them reach the overridden
    // myrand().
    Long_Random& base = g;
    EXPECT_EQ(base(), 2867219139u);
    base.rand_n(10);
    EXPECT_EQ(g.calls, 2);
    base.rand_fp();
    EXPECT_EQ(g.calls, 2);

    std::unique_ptr<Long_Random> owned = std::make_unique<random98>(4357);  // virtual destructor
    EXPECT_EQ((*owned)(), 2867219139u);
}

}  // namespace

}  // namespace morvane

#pragma once

// One generation cycle of the bred module at a time: pick an entry with
// generator A, cut a prefix of random length with generator B, reverse it when
// a test value says so, break the line once it holds more than 47 bytes, then
// pick at most one separator. The text is a function of the seed time and the
// table alone.
//
// A test value is a fresh draw of B divided by a fresh draw of A (B first);
// when A draws 0 the test value is B's draw itself.
//
// tests/reference_bred.h is the same cycle written the plain way, and the
// tests hold every byte of this one to it; bred/DESIGN.md tells how this one
// gets its speed and what each step bought.

#include <cstddef>
#include <cstdint>

#include "bred/bred_table.h"
#include "random/random98.h"
#include "vocabulary/vocabulary_limits.h"

namespace morvane {

class TextBlock;

class NonsenseGenerator {
  public:
    // The most bytes one cycle writes: the longest fragment, CR LF and the
    // longest separator (" - ").
    static constexpr std::size_t kLineEndBytes = 2;
    static constexpr std::size_t kMaxSeparatorBytes = 3;
    static constexpr std::size_t kMaxCycleBytes =
        kMaxEntryLength + kLineEndBytes + kMaxSeparatorBytes;
    // How far past a cycle's last byte it may scribble: a fragment is copied
    // as a fixed-size block of at most a whole slot from the cycle's first
    // byte, and the separator as a fixed 4-byte store.
    static constexpr std::size_t kScratch = kEntrySlotSize;
    static_assert(BredTable::kSlotSize == kEntrySlotSize && kEntrySlotSize == kMaxEntryLength + 1);

    // Generator A is seeded with seed_time, generator B with seed_time >> 1.
    // `simd` is the instruction set of the draws and of the test outcomes
    // (tests run each; the text is the same).
    NonsenseGenerator(const BredTable& table, std::uint32_t seed_time,
                      random98::Simd simd = random98::best_simd());

    // Appends one cycle to a block that is not full.
    void cycle(TextBlock& out);
    // Appends cycles until the block is full or `cycles` are written;
    // returns how many it wrote.
    std::uint64_t fill(TextBlock& out, std::uint64_t cycles);

  private:
    // Both generators draw a twist's worth at a time. A and B advance by the
    // same count in every cycle, so their k-th draws always meet: the entry
    // and the length at a cycle's first position, and B's and A's draws of a
    // test value at each later one. A position's test value can thus be
    // worked out, and its outcome for every test, as soon as it is drawn.
    static constexpr std::size_t kRun = 624;
    // Room before a run for the draws of the last run that no cycle has used
    // yet (a cycle reads 7 positions at most).
    static constexpr std::size_t kCarry = 8;
    static constexpr std::size_t kEnd = kCarry + kRun;
    static constexpr std::size_t kMaxCyclePositions = 7;

    // Writes one cycle's bytes at `out` (a TextBlock's end) and returns
    // the end of them.
    char* cycle_at(char* out);
    void refill();
    // The separator tests of the cycle at position `p`: how many it takes
    // (1 to 5) and which of them holds (0: none).
    struct SeparatorTests {
        int taken;
        int held;
    };
    SeparatorTests separator_tests(std::size_t p) const;
    void look_ahead();
    void work_out_tests(std::size_t from, std::size_t to);
    std::uint32_t slot_of(std::uint32_t draw) const;

    const BredTable& table_;
    const std::uint32_t count_;
    const random98::Simd simd_;
    random98 a_;
    random98 b_;
    std::uint32_t line_ = 0;
    std::size_t at_ = kCarry;  // position of the coming cycle's entry draw
    // The coming cycle's slot, worked out at the end of the cycle before so
    // the entry can be fetched from memory meanwhile.
    std::uint32_t next_slot_ = 0;
    // Where a cycle kLead cycles ahead begins, as far as the draws reach;
    // its entry is fetched from memory that far ahead.
    static constexpr int kLead = 4;
    std::size_t ahead_ = kCarry;
    int lead_ = 0;
    // 8 more each: the look-ahead may stand one past the run.
    alignas(64) std::uint32_t a_draws_[kEnd + 8] = {};
    alignas(64) std::uint32_t b_draws_[kEnd + 8] = {};
    // Bit k - 1 set: separator test k holds for this position's test value;
    // kReversal: the reversal test holds. 8 bytes of room at the end for
    // cycle()'s whole-word load.
    alignas(64) std::uint8_t tests_[kEnd + 8] = {};
};

}  // namespace morvane

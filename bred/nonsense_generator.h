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
#include "bred/test_outcomes.h"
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

    // Asked once after every cycle of a timed run, within the writing loop
    // (a timed run reads the clock after every cycle): true ends the writing
    // after that cycle.
    class Watch {
      public:
        virtual bool cycle_ended() = 0;

      protected:
        ~Watch() = default;
    };

    // Appends one cycle to a block that is not full.
    void cycle(TextBlock& out);
    // Appends cycles until the block is full or `cycles` are written, or
    // `watch` (when given) ends the writing; returns how many it wrote.
    std::uint64_t fill(TextBlock& out, std::uint64_t cycles, Watch* watch = nullptr);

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

    // What a cycle writes, worked out for every cycle of a run as soon as
    // the run's tests are: where its entry lies in the table, the fragment's
    // length, the separator (0: none, else the test that held) and whether
    // it is reversed. The writing loop then only copies and keeps the
    // line's length.
    struct Planned {
        std::uint32_t offset;  // of the entry from the table's first
        std::uint8_t length;
        std::uint8_t flags;  // separator in bits 0-2, kReversed
    };
    // As a cycle's step has it, so the plan takes it as it is.
    static constexpr std::uint8_t kReversed = kStepReversed;
    static_assert(sizeof(BredTable) < (std::uint64_t{1} << 32) && kMaxEntryLength <= 0xff);
    // A cycle takes at least 3 positions, and a run's cycles begin from
    // kCarry - 6 (the kept-over draws) to kEnd - 7: 208 at most.
    static constexpr std::size_t kMaxRunCycles = kRun / 3 + 1;
    // A cycle's entry is asked for this many cycles early: the entries,
    // read at random (158 KB for the program's vocabulary), are beyond the
    // first-level cache.
    static constexpr std::size_t kLead = 4;

    void refill();
    void plan_cycles();
    // kSteps: the steps are worked out ahead in steps_, else one by one.
    template <bool kSteps>
    void plan_run();
    void work_out_tests(std::size_t from, std::size_t to);
    // Writes the planned cycles from `next_` on at `out` until `last`, until
    // `out` reaches `limit` or until `watch` says so; returns the end of the
    // bytes. `ended` tells whether the watch ended it. kWatched: a watch is
    // given.
    template <bool kWatched>
    char* write_cycles(char* out, const char* limit, std::size_t last, Watch* watch, bool& ended);

    const BredTable& table_;
    const std::uint32_t count_;
    const std::uint64_t count_reciprocal_;  // for the slot's draw mod count_
    const random98::Simd simd_;
    random98 a_;
    random98 b_;
    std::uint32_t line_ = 0;
    std::size_t at_ = kCarry;  // position of the first cycle not yet planned
    std::size_t next_ = 0;     // the first planned cycle not yet written
    std::size_t planned_ = 0;  // cycles in the plan
    // kLead more: the last run's cycles not yet written.
    Planned plan_[kLead + kMaxRunCycles] = {};
    alignas(64) std::uint32_t a_draws_[kEnd] = {};
    alignas(64) std::uint32_t b_draws_[kEnd] = {};
    // Bit k - 1 set: separator test k holds for this position's test value;
    // kReversal: the reversal test holds. 9 bytes of room at the end for
    // the steps' reads past the last position.
    alignas(64) std::uint8_t tests_[kEnd + 9] = {};
    // The step of a cycle starting at each position (test_outcomes.h), for
    // every position a cycle may start at: the plan walks from one cycle to
    // the next by them, each a load and an addition.
    alignas(64) std::uint8_t steps_[kEnd] = {};
};

}  // namespace morvane

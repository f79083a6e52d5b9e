#include "bred/nonsense_generator.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstring>

#include "bred/test_outcomes.h"
#include "bred/text_block.h"

#if defined(__x86_64__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

namespace morvane {

namespace {

// x mod d by two multiplications (Lemire's fastmod), exact for every 32-bit
// x and d: `reciprocal` is 2^64 / d rounded up.
constexpr std::uint64_t reciprocal_of(std::uint32_t d) {
    return ~std::uint64_t{0} / d + 1;
}
#ifdef __SIZEOF_INT128__
__extension__ using Wide = unsigned __int128;  // GCC's and Clang's own type
#endif
inline std::uint32_t fast_mod(std::uint32_t x, std::uint64_t reciprocal, std::uint32_t d) {
    const std::uint64_t low = reciprocal * x;
#ifdef __SIZEOF_INT128__
    return static_cast<std::uint32_t>((Wide{low} * d) >> 64);
#else
    // The high word of the 128-bit low * d, in 64-bit steps.
    const std::uint64_t high = (low >> 32) * d, lower = (low & 0xffffffffu) * d;
    return static_cast<std::uint32_t>((high + (lower >> 32)) >> 32);
#endif
}

// The entry's length is the one divisor of the cycle that varies but is
// small, so its reciprocals are worked out once.
struct SmallReciprocals {
    std::array<std::uint64_t, BredTable::kSlotSize> of{};
    constexpr SmallReciprocals() {
        for (std::uint32_t d = 1; d < of.size(); ++d) of[d] = reciprocal_of(d);
    }
};
constexpr SmallReciprocals kSmall;

// What follows a fragment: the line end when the line has grown past 47
// bytes, then the separator of the test that held (1 " ", 2 " - ", 3 ", ",
// 4 "! ", 5 ". "; 0 none), stored as one 8-byte word. Indexed by
// 8 * (line end) + separator.
struct Tail {
    char bytes[8];
    std::uint32_t length;     // of the bytes
    std::uint32_t separator;  // the separator's length: the new line's so far
};
constexpr Tail kTails[16] = {
    {"", 0, 0},
    {" ", 1, 1},
    {" - ", 3, 3},
    {", ", 2, 2},
    {"! ", 2, 2},
    {". ", 2, 2},
    {},
    {},
    {"\r\n", 2, 0},
    {"\r\n ", 3, 1},
    {"\r\n - ", 5, 3},
    {"\r\n, ", 4, 2},
    {"\r\n! ", 4, 2},
    {"\r\n. ", 4, 2},
    {},
    {},
};
constexpr std::size_t kTailStore = sizeof kTails[0].bytes;
static_assert(kTailStore <= NonsenseGenerator::kScratch);

// Asks for the cache line at `p` ahead of its use; a hint, so elsewhere nothing.
inline void prefetch(const char* p) {
#if defined(__x86_64__) || defined(_M_X64)
    _mm_prefetch(p, _MM_HINT_T0);
#else
    (void)p;
#endif
}

}  // namespace

NonsenseGenerator::NonsenseGenerator(const BredTable& table, std::uint32_t seed_time,
                                     random98::Simd simd)
    : table_(table),
      count_(table.count()),
      // An empty table is refused below; it has no reciprocal.
      count_reciprocal_(count_ == 0 ? 0 : reciprocal_of(count_)),
      simd_(simd),
      a_(seed_time),
      b_(seed_time >> 1) {
    assert(count_ > 0 && "an empty table has no entry to draw");
    assert(random98::supported(simd));
    a_.draws(a_draws_ + kCarry, kRun, simd_);
    b_.draws(b_draws_ + kCarry, kRun, simd_);
    work_out_tests(kCarry, kEnd);
    plan_cycles();
    for (std::size_t i = 0; i < kLead; ++i) prefetch(table_.text(0) + plan_[i].offset);
}

void NonsenseGenerator::work_out_tests(std::size_t from, std::size_t to) {
    work_out_test_outcomes(a_draws_ + from, b_draws_ + from, tests_ + from, to - from, simd_);
}

// Moves the draws no cycle has used yet in front of the run, and the planned
// cycles not yet written in front of the plan, then draws the next run and
// plans its cycles after those.
void NonsenseGenerator::refill() {
    const std::size_t unwritten = planned_ - next_;
    assert(unwritten <= kLead);
    std::memmove(plan_, plan_ + next_, unwritten * sizeof plan_[0]);
    planned_ = unwritten;
    next_ = 0;
    const std::size_t left = kEnd - at_;
    assert(left < kMaxCyclePositions && left <= kCarry);
    std::memmove(a_draws_ + kCarry - left, a_draws_ + at_, left * sizeof a_draws_[0]);
    std::memmove(b_draws_ + kCarry - left, b_draws_ + at_, left * sizeof b_draws_[0]);
    std::memmove(tests_ + kCarry - left, tests_ + at_, left);
    at_ = kCarry - left;
    a_.draws(a_draws_ + kCarry, kRun, simd_);
    b_.draws(b_draws_ + kCarry, kRun, simd_);
    work_out_tests(kCarry, kEnd);
    plan_cycles();
}

// Every cycle of the run whose positions the run holds: its start follows
// from the step of the one before, so one pass over the steps finds them
// all, and works out each one's slot and fragment length once. They go
// after the planned cycles not yet written. With a vector unit the steps
// are worked out for every position at once, so that the walk from one
// cycle to the next waits on one load only.
void NonsenseGenerator::plan_cycles() {
    if (simd_ == random98::Simd::baseline) return plan_run<false>();
    // Cycles start from the first kept-over position (kCarry - 6 at the
    // earliest) to kEnd - kMaxCyclePositions.
    constexpr std::size_t first = kCarry - (kMaxCyclePositions - 1);
    work_out_cycle_steps(tests_ + first, steps_ + first, kEnd - kMaxCyclePositions + 1 - first,
                         simd_);
    plan_run<true>();
}

template <bool kSteps>
void NonsenseGenerator::plan_run() {
    std::size_t p = at_, k = planned_;
    while (p <= kEnd - kMaxCyclePositions) {
        assert(k < kLead + kMaxRunCycles);
        const std::uint8_t step = kSteps ? steps_[p] : cycle_step(tests_ + p);
        assert(step == cycle_step(tests_ + p));
        const std::uint32_t slot = fast_mod(a_draws_[p], count_reciprocal_, count_);
        const std::uint32_t length = table_.length(slot);
        assert(length >= 1 && length <= kMaxEntryLength);  // kSmall's range
        const std::uint32_t n = fast_mod(b_draws_[p], kSmall.of[length], length) + 1;
        plan_[k++] = {table_.offset(slot), static_cast<std::uint8_t>(n),
                      static_cast<std::uint8_t>(step & (kReversed | 7u))};
        p += 3 + (step >> kStepTakesShift);
    }
    assert(k > kLead);
    at_ = p;
    planned_ = k;
}

// Fixed-size copies are cheaper than one of n bytes; most fragments fit the
// first 32 bytes, the rest take the whole slot.
static_assert(BredTable::kSlotSize >= 32 &&
              BredTable::kSlotSize <= NonsenseGenerator::kScratch + 1);

template <bool kWatched>
char* NonsenseGenerator::write_cycles(char* out, const char* limit, std::size_t last, Watch* watch,
                                      bool& ended) {
    // In locals: the stores through `out` could alias members.
    const char* const table = table_.text(0);
    const Planned* c = plan_ + next_;
    const Planned* const end = plan_ + last;
    std::uint32_t line = line_;
    while (c != end && out < limit) {
        // As many cycles as surely begin before the limit, each writing at
        // most kMaxCycleBytes: the limit is asked after them only.
        const std::size_t room = static_cast<std::size_t>(limit - out - 1) / kMaxCycleBytes + 1;
        const Planned* const stretch = c + std::min(room, static_cast<std::size_t>(end - c));
        do {
            prefetch(table + c[kLead].offset);
            const Planned planned = *c++;
            const char* entry = table + planned.offset;
            const std::uint32_t n = planned.length;
            if ((planned.flags & kReversed) != 0) {
                for (std::uint32_t i = 0; i < n; ++i) out[i] = entry[n - 1 - i];
            } else if (n <= 32) {
                std::memcpy(out, entry, 32);
            } else {
                std::memcpy(out, entry, BredTable::kSlotSize);
            }
            out += n;
            line += n;
            // No branch: where the line breaks is a coin toss to the predictor.
            const std::uint32_t breaks = line > 47;
            const Tail& tail = kTails[breaks * 8 + (planned.flags & 7u)];
            std::memcpy(out, tail.bytes, kTailStore);
            out += tail.length;
            line = (line & (breaks - 1)) + tail.separator;
            if constexpr (kWatched) {
                if (watch->cycle_ended()) {
                    ended = true;
                    next_ = static_cast<std::size_t>(c - plan_);
                    line_ = line;
                    return out;
                }
            }
        } while (c != stretch);
    }
    next_ = static_cast<std::size_t>(c - plan_);
    line_ = line;
    return out;
}

void NonsenseGenerator::cycle(TextBlock& out) {
    assert(!out.full());
    fill(out, 1);
}

std::uint64_t NonsenseGenerator::fill(TextBlock& out, std::uint64_t cycles, Watch* watch) {
    char* p = out.end();
    const char* const limit = out.limit();
    std::uint64_t done = 0;
    bool ended = false;
    while (!ended && done < cycles && p < limit) {
        // The last kLead planned cycles wait for the next run's plan, so that
        // the writing always asks for an entry kLead cycles ahead, across
        // the runs as within one.
        if (next_ + kLead == planned_) refill();
        const std::size_t first = next_;
        const std::size_t last = first + static_cast<std::size_t>(std::min<std::uint64_t>(
                                             planned_ - kLead - first, cycles - done));
        p = watch != nullptr ? write_cycles<true>(p, limit, last, watch, ended)
                             : write_cycles<false>(p, limit, last, watch, ended);
        done += next_ - first;
    }
    out.set_end(p);
    return done;
}

}  // namespace morvane

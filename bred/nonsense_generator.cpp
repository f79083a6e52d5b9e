#include "bred/nonsense_generator.h"

#include <array>
#include <cassert>
#include <cstring>

namespace morvane {

namespace {

__extension__ using uint128 = unsigned __int128;

// x mod d for d in 1..99 by multiplication (Lemire's fastmod); exact for every
// 32-bit x. The entry length is the one divisor of the cycle that varies
// but is small, so its reciprocals are computed once.
struct SmallModulus {
    std::array<std::uint64_t, BredTable::kSlotSize> reciprocal{};
    constexpr SmallModulus() {
        for (std::uint64_t d = 1; d < reciprocal.size(); ++d)
            reciprocal[d] = ~std::uint64_t{0} / d + 1;
    }
    std::uint32_t mod(std::uint32_t x, std::uint32_t d) const {
        const std::uint64_t low = reciprocal[d] * x;
        return static_cast<std::uint32_t>((static_cast<uint128>(low) * d) >> 64);
    }
};
constexpr SmallModulus kSmall;

struct Separator {
    char bytes[4];
    std::uint32_t length;
};
// Indexed by the test that held: 1 " ", 2 " - ", 3 ", ", 4 "! ", 5 ". ".
constexpr Separator kSeparators[6] = {
    {"", 0}, {" ", 1}, {" - ", 3}, {", ", 2}, {"! ", 2}, {". ", 2},
};

constexpr std::uint8_t kReversal = 1 << 5;

}  // namespace

NonsenseGenerator::NonsenseGenerator(const BredTable& table, std::uint32_t seed_time)
    : table_(table), count_(table.count()), a_(seed_time), b_(seed_time >> 1) {
    assert(count_ > 0 && "an empty table has no entry to draw");
    a_.draws(a_draws_ + kCarry, kRun);
    b_.draws(b_draws_ + kCarry, kRun);
    work_out_tests(kCarry, kEnd);
    next_slot_ = slot_of(a_draws_[at_]);
    look_ahead();
}

std::uint32_t NonsenseGenerator::slot_of(std::uint32_t draw) const {
    // The full table is the usual case; a constant divisor is a multiplication.
    return count_ == BredTable::kSlots ? draw % BredTable::kSlots : draw % count_;
}

// What a test value's remainder by 11 says, beside its lowest bit (test 1).
constexpr std::uint8_t kByRemainder[11] = {1 << 1, 1 << 2, 1 << 3, 1 << 4, kReversal};

// One division per position, in a loop of independent divisions that the
// processor overlaps, and no branch: the plain cycle waits for each division
// in turn and then, half the time, mispredicts which test holds.
void NonsenseGenerator::work_out_tests(std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
        const std::uint32_t dividend = b_draws_[i];
        const std::uint32_t divisor = a_draws_[i];
        const std::uint32_t value = divisor == 0 ? dividend : dividend % divisor;
        tests_[i] = static_cast<std::uint8_t>((value & 1) | kByRemainder[value % 11]);
    }
}

// Moves the draws no cycle has used yet in front of the run, then draws the
// next run.
void NonsenseGenerator::refill() {
    const std::size_t left = kEnd - at_;
    assert(left < kMaxCyclePositions && left <= kCarry);
    std::memmove(a_draws_ + kCarry - left, a_draws_ + at_, left * sizeof a_draws_[0]);
    std::memmove(b_draws_ + kCarry - left, b_draws_ + at_, left * sizeof b_draws_[0]);
    std::memmove(tests_ + kCarry - left, tests_ + at_, left);
    at_ = kCarry - left;
    ahead_ -= kRun;  // the same draws, moved as far
    a_.draws(a_draws_ + kCarry, kRun);
    b_.draws(b_draws_ + kCarry, kRun);
    work_out_tests(kCarry, kEnd);
}

inline NonsenseGenerator::SeparatorTests NonsenseGenerator::separator_tests(std::size_t p) const {
    // Test k (1 to 5) is bit k - 1 of byte k - 1 from p + 2: the lowest bit
    // set is the test that holds, found without a branch. Bit 39 stands in
    // for "none holds", which takes five positions as well.
    std::uint64_t window;
    std::memcpy(&window, tests_ + p + 2, sizeof window);
    const std::uint64_t held = window & 0x0000001008040201ull;
    const int k = __builtin_ctzll(held | 1ull << 39) >> 3;  // 0 to 4
    return {k + 1, held != 0 ? k + 1 : 0};
}

// Every cycle's positions are known as soon as its draws are: the entries of
// the coming cycles are fetched from memory a few cycles early, as a fetch
// from the last cache level or from memory takes longer than one cycle.
inline void NonsenseGenerator::look_ahead() {
    while (lead_ < kLead && ahead_ <= kEnd - kMaxCyclePositions) {
        ahead_ += 2 + static_cast<std::size_t>(separator_tests(ahead_).taken);
        ++lead_;
        __builtin_prefetch(table_.text(slot_of(a_draws_[ahead_])));
    }
}

char* NonsenseGenerator::cycle(char* out) {
    // The cycle's positions: at_ the entry (A) and the length (B), at_ + 1
    // the reversal test, at_ + 2 to at_ + 6 the separator tests 1 to 5, as
    // far as they are taken.
    const std::size_t p = at_;
    const std::uint32_t slot = next_slot_;
    const std::uint32_t length = table_.length(slot);
    assert(length >= 1 && length <= kMaxEntryLength);  // the divisor below, and kSmall's range
    const std::uint32_t n = kSmall.mod(b_draws_[p], length) + 1;
    const bool reversed = (tests_[p + 1] & kReversal) != 0;

    const SeparatorTests tests = separator_tests(p);
    at_ = p + 2 + static_cast<std::size_t>(tests.taken);
    if (at_ > kEnd - kMaxCyclePositions) refill();
    next_slot_ = slot_of(a_draws_[at_]);
    --lead_;
    look_ahead();

    const char* entry = table_.text(slot);
    if (reversed) {
        for (std::uint32_t i = 0; i < n; ++i) out[i] = entry[n - 1 - i];
    } else {
        std::memcpy(out, entry, BredTable::kSlotSize);  // whole slot: a fixed-size copy is cheaper
    }
    out += n;
    std::uint32_t line = line_ + n;
    if (line > 47) {
        out[0] = '\r';
        out[1] = '\n';
        out += 2;
        line = 0;
    }
    const Separator& s = kSeparators[tests.held];
    std::memcpy(out, s.bytes, sizeof s.bytes);
    line_ = line + s.length;
    return out + s.length;
}

}  // namespace morvane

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

}  // namespace

NonsenseGenerator::NonsenseGenerator(const BredTable& table, std::uint32_t seed_time)
    : table_(table),
      count_(table.count()),
      a_(seed_time),
      b_(seed_time >> 1),
      next_slot_(
          (assert(count_ > 0 && "an empty table has no entry to draw"), slot_of(a_.draw()))) {}

std::uint32_t NonsenseGenerator::slot_of(std::uint32_t draw) const {
    // The full table is the usual case; a constant divisor is a multiplication.
    return count_ == BredTable::kSlots ? draw % BredTable::kSlots : draw % count_;
}

inline std::uint32_t NonsenseGenerator::test_value() {
    const std::uint32_t dividend = b_.draw();
    const std::uint32_t divisor = a_.draw();
    return divisor == 0 ? dividend : dividend % divisor;
}

char* NonsenseGenerator::cycle(char* out) {
    // Every draw of the cycle comes first and the bytes after: a store through
    // `out` may alias anything, so drawing between stores would make the
    // compiler reload the generators' state each time.
    const std::uint32_t slot = next_slot_;
    const std::uint32_t length = table_.length(slot);
    assert(length >= 1 && length <= kMaxEntryLength);  // the divisor below, and kSmall's range
    const std::uint32_t n = kSmall.mod(b_.draw(), length) + 1;
    const bool reversed = test_value() % 11 == 4;

    // The separator tests, in order, each with a fresh test value.
    int test = 0;
    if (test_value() & 1) {
        test = 1;
    } else if (test_value() % 11 == 0) {
        test = 2;
    } else if (test_value() % 11 == 1) {
        test = 3;
    } else if (test_value() % 11 == 2) {
        test = 4;
    } else if (test_value() % 11 == 3) {
        test = 5;
    }
    next_slot_ = slot_of(a_.draw());
    __builtin_prefetch(table_.text(next_slot_));

    const char* entry = table_.text(slot);
    if (reversed) {
        for (std::uint32_t k = 0; k < n; ++k) out[k] = entry[n - 1 - k];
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
    const Separator& s = kSeparators[test];
    std::memcpy(out, s.bytes, sizeof s.bytes);
    line_ = line + s.length;
    return out + s.length;
}

}  // namespace morvane

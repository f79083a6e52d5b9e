#pragma once

// One generation cycle of the bred module at a time: pick an entry with
// generator A, cut a prefix of random length with generator B, reverse it when
// a test value says so, break the line once it holds more than 47 bytes, then
// pick at most one separator. The text is a function of the seed time and the
// table alone.
//
// A test value is a fresh draw of B divided by a fresh draw of A (B first);
// when A draws 0 the test value is B's draw itself.

#include <cstddef>
#include <cstdint>

#include "bred/bred_table.h"
#include "random/random98.h"

namespace morvane {

class NonsenseGenerator {
  public:
    // The most bytes one cycle writes: a 99-byte fragment, CR LF, a 3-byte
    // separator. cycle() may also scribble up to kScratch bytes past its end.
    static constexpr std::size_t kMaxCycleBytes = 99 + 2 + 3;
    static constexpr std::size_t kScratch = 100;

    // Generator A is seeded with seed_time, generator B with seed_time >> 1.
    NonsenseGenerator(const BredTable& table, std::uint32_t seed_time);

    // Writes one cycle's bytes at `out` and returns the end of them.
    char* cycle(char* out);

  private:
    inline std::uint32_t test_value();
    std::uint32_t slot_of(std::uint32_t draw) const;

    const BredTable& table_;
    const std::uint32_t count_;
    random98 a_;
    random98 b_;
    std::uint32_t line_ = 0;
    // The entry draw of the coming cycle, taken from A at the end of the one
    // before so its slot can be fetched from memory while the tests run. A's
    // draws keep their order.
    std::uint32_t next_slot_;
};

}  // namespace morvane

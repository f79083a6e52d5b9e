#pragma once

// Whole-number options of the batch tool: decimal digits only, so "010" is
// ten and "0x10" is refused, and every value that is not a number in range
// (empty, blank, negative, too large, a word that looks like an option) is
// refused with a reason.

#include <cstdint>
#include <string>

#include "io/result.h"

namespace morvane {

// Reads `text` as a decimal whole number from `min` to `max`.
Result<std::uint64_t> read_decimal(const std::string& text, std::uint64_t min, std::uint64_t max);

}  // namespace morvane

/*
 * Refuses text in stages, empty and blank first, then wrong forms, then values out of range, so
 * that the first check to fail picks the reason given and the conversion sees nothing but digits.
 */
#include "cli/decimal_option.h"

#include <algorithm>
#include <charconv>

#include "cli/option_value.h"

namespace morvane {

Result<std::uint64_t> read_decimal(const std::string& text, std::uint64_t min, std::uint64_t max) {
    const std::string wanted =
        "; give a decimal whole number from " + std::to_string(min) + " to " + std::to_string(max);
    if (text.empty()) return Status::error("the value is empty" + wanted);
    const bool blank = std::all_of(text.begin(), text.end(), [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    });
    if (blank) return Status::error("the value is blank" + wanted);
    const std::string shown = shown_name(text);
    if (looks_like_option(text))
        return Status::error(shown + " looks like an option, not a value" + wanted);
    const bool digits =
        std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    // A lone "-" must fail the size test to reach the not-a-number message: all_of over no
    // characters is true and would call it negative.
    if (text[0] == '-' && text.size() > 1 &&
        std::all_of(text.begin() + 1, text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return Status::error(shown + " is negative" + wanted);
    if (!digits) return Status::error(shown + " is not a decimal whole number" + wanted);
    std::uint64_t number = 0;
    // On overflow from_chars leaves number at 0, so its error is tested before min: with min 1,
    // 18446744073709551616 would otherwise be called too small.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error == std::errc::result_out_of_range || number > max)
        return Status::error(shown + " is too large" + wanted);
    if (number < min) return Status::error(shown + " is too small" + wanted);
    return number;
}

}  // namespace morvane

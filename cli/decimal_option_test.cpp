/*
 * Runs read_decimal over a table in which each row gives a text, its bounds and either the number
 * or the whole refusal message. Comparing full messages pins down which check answers first as
 * well as the wording, and one loop serves accepted and refused rows alike.
 */
#include "cli/decimal_option.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace morvane {

namespace {

TEST(DecimalOption, OnlyDecimalWholeNumbersInRange) {
    constexpr std::uint64_t kMax = UINT64_MAX;
    // Ends the message of the refused rows bounded by 0 and kMax; those with other bounds spell
    // out their own.
    const std::string any = "; give a decimal whole number from 0 to 18446744073709551615";
    struct Case {
        std::string text;
        std::uint64_t min, max;
        std::uint64_t value;  // when message is empty
        std::string message;
    } cases[] = {
        {"0", 0, kMax, 0, ""},
        {"010", 0, kMax, 10, ""},
        {"000", 0, kMax, 0, ""},
        {"18446744073709551615", 0, kMax, kMax, ""},
        {"1000000", 0, 1'000'000, 1'000'000, ""},
        {"1000001", 0, 1'000'000, 0,
         "1000001 is too large; give a decimal whole number from 0 to 1000000"},
        {"18446744073709551616", 0, kMax, 0, "18446744073709551616 is too large" + any},
        {"99999999999999999999", 0, kMax, 0, "99999999999999999999 is too large" + any},
        {"0", 1, 256, 0, "0 is too small; give a decimal whole number from 1 to 256"},
        {"-1", 0, kMax, 0, "-1 is negative" + any},
        {"-0", 0, kMax, 0, "-0 is negative" + any},
        {"", 0, kMax, 0, "the value is empty" + any},
        {" \t", 0, kMax, 0, "the value is blank" + any},
        {" 5", 0, kMax, 0, " 5 is not a decimal whole number" + any},
        {"+5", 0, kMax, 0, "+5 is not a decimal whole number" + any},
        {"0x10", 0, kMax, 0, "0x10 is not a decimal whole number" + any},
        {"1e3", 0, kMax, 0, "1e3 is not a decimal whole number" + any},
        {"-", 0, kMax, 0, "- is not a decimal whole number" + any},
        {"--seconds", 0, kMax, 0, "--seconds looks like an option, not a value" + any},
        {"-x", 0, kMax, 0, "-x looks like an option, not a value" + any},
        {"--5", 0, kMax, 0, "--5 looks like an option, not a value" + any},
        {"1\n", 0, kMax, 0, "1\\n is not a decimal whole number" + any},
    };
    for (const Case& c : cases) {
        // The brackets make an empty or blank text visible in a failure's trace.
        SCOPED_TRACE("[" + c.text + "]");
        const Result<std::uint64_t> value = read_decimal(c.text, c.min, c.max);
        // Accepted rows expect an empty message, so a wrong refusal shows here with its reason.
        EXPECT_EQ(value.status().message(), c.message);
        // Only a result that is ok holds a number to read; the 0 in a refused row is a filler and
        // is not compared.
        if (value.ok()) {
            EXPECT_EQ(*value, c.value);
        }
    }
}

}  // namespace

}  // namespace morvane

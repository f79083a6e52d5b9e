#pragma once

// The bred cycle written the most obvious way, straight from its rules:
// draws through Long_Random's operator(), strlen on every entry, a fragment
// buffer, std::reverse, the length of the current line, and one call of `put` per piece
// written, as fprintf("%s") would write it. The line end is passed as the
// CR LF a text stream stores. Tests hold the fast generator against it; the
// benchmark's fprintf baseline is this loop with put = fprintf.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "bred/bred_table.h"
#include "random/random98.h"

namespace morvane {

// Test value: B's draw divided by A's, B first; a 0 from A leaves B's draw.
inline std::uint32_t reference_test_value(Long_Random& a, Long_Random& b) {
    const std::uint32_t dividend = b();
    const std::uint32_t divisor = a();
    return divisor == 0 ? dividend : dividend % divisor;
}

template <typename Put>
void reference_bred(const BredTable& table, std::uint32_t seed_time, std::uint64_t cycles,
                    Put&& put) {
    random98 a(seed_time), b(seed_time >> 1);
    std::size_t line = 0;  // bytes written since the last line end
    for (std::uint64_t c = 0; c < cycles; ++c) {
        const char* entry = table.text(a() % table.count());
        const std::size_t n = b() % std::strlen(entry) + 1;
        char fragment[100];
        std::memcpy(fragment, entry, n);
        fragment[n] = '\0';
        if (reference_test_value(a, b) % 11 == 4) std::reverse(fragment, fragment + n);
        put(fragment);
        line += n;
        if (line > 47) {
            put("\r\n");
            line = 0;
        }
        const char* separator = nullptr;
        if (reference_test_value(a, b) & 1)
            separator = " ";
        else if (reference_test_value(a, b) % 11 == 0)
            separator = " - ";
        else if (reference_test_value(a, b) % 11 == 1)
            separator = ", ";
        else if (reference_test_value(a, b) % 11 == 2)
            separator = "! ";
        else if (reference_test_value(a, b) % 11 == 3)
            separator = ". ";
        if (separator != nullptr) {
            put(separator);
            line += std::strlen(separator);
        }
    }
}

inline std::string reference_bred_text(const BredTable& table, std::uint32_t seed_time,
                                       std::uint64_t cycles) {
    std::string text;
    reference_bred(table, seed_time, cycles, [&](const char* piece) { text += piece; });
    return text;
}

}  // namespace morvane

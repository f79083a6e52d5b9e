#pragma once

// The word scan written the most obvious way, straight from its rules: a copy
// of every candidate and a plain hash set, no shortcuts; and the whole
// extraction as the plain loop of line reads around it. Tests, the fuzzer and
// the benchmark hold the fast scan against it.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "io/text_input.h"
#include "obr/obr_result.h"

namespace morvane {

struct ReferenceScan {
    std::string output;
    bool sentinel = false;
    std::uint64_t lines = 0;  // scanned, the one with the sentinel too
};

inline ReferenceScan reference_scan(const std::vector<std::string>& lines,
                                    const std::unordered_set<std::string>& vocabulary) {
    ReferenceScan result;
    for (const std::string& full : lines) {
        ++result.lines;
        const std::string line = full.substr(0, full.find('\0'));  // a NUL ends the line
        const int len = static_cast<int>(line.size());
        int i = 0;
        do {
            i = i + 1;
            const int lim = len - i;
            for (int j = 0; j < lim; ++j) {
                const std::string candidate = line.substr(i, j);
                if (candidate == "lake") {
                    result.sentinel = true;
                    return result;
                }
                if (j > 0 && vocabulary.count(candidate)) {
                    result.output += candidate + " ";
                    i = i + j - 1;
                    break;
                }
            }
        } while (i < len);
    }
    return result;
}

struct ReferenceExtraction {
    std::string output;
    RunEnding ending = RunEnding::completed;
    std::uint64_t lines = 0;
};

// Line reads with a count of 256 until one fails; a failed read of 255 bytes
// is a line too long, which ends the scan before it.
inline ReferenceExtraction reference_extraction(std::string_view text,
                                                const std::unordered_set<std::string>& vocabulary) {
    TextInput in = TextInput::from_bytes(text);
    std::vector<std::string> lines;
    ReferenceExtraction result;
    char line[256];
    for (;;) {
        const std::size_t stored = in.getline(line, sizeof line);
        if (in.fail()) {
            if (stored == sizeof line - 1) result.ending = RunEnding::long_line;
            break;
        }
        lines.emplace_back(line, stored);
    }
    const ReferenceScan scan = reference_scan(lines, vocabulary);
    result.output = scan.output;
    result.lines = scan.lines;
    if (scan.sentinel) result.ending = RunEnding::sentinel;
    return result;
}

}  // namespace morvane

#pragma once

// The word scan written the most obvious way, straight from its rules: a copy
// of every candidate and a plain hash set, no shortcuts. Tests, the fuzzer and
// the benchmark hold the fast scan against it.

#include <string>
#include <unordered_set>
#include <vector>

namespace morvane {

struct ReferenceScan {
    std::string output;
    bool sentinel = false;
};

inline ReferenceScan reference_scan(const std::vector<std::string>& lines,
                                    const std::unordered_set<std::string>& vocabulary) {
    ReferenceScan result;
    for (const std::string& full : lines) {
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

}  // namespace morvane

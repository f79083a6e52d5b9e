// libFuzzer target: the word scan against the plain reference scan on random
// vocabularies and lines. The input is split at its first 0xFF byte: before it
// the vocabulary (entries separated by LF; empty ones, and ones of 100 bytes or
// more, are left out as the loader would refuse them), after it the text
// (lines separated by LF, each cut to 255 bytes).
//
//   cmake --preset fuzz && cmake --build --preset fuzz
//   build/fuzz/bin/word_extractor_fuzz -max_total_time=60

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "obr/vocabulary_set.h"
#include "obr/word_extractor.h"
#include "tests/reference_scan.h"

namespace {

using namespace morvane;

std::vector<std::string> split(std::string_view bytes) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t end; (end = bytes.find('\n', start)) != std::string_view::npos;
         start = end + 1) {
        parts.emplace_back(bytes.substr(start, end - start));
    }
    parts.emplace_back(bytes.substr(start));
    return parts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = input.find('\xff');
    if (cut == std::string_view::npos) return 0;

    std::vector<std::string> entries;
    for (std::string& e : split(input.substr(0, cut))) {
        e = e.substr(0, e.find('\0'));
        if (!e.empty() && e.size() < 100) entries.push_back(std::move(e));
    }
    std::vector<std::string> lines = split(input.substr(cut + 1));
    for (std::string& line : lines)
        line = line.substr(0, std::min<std::size_t>(line.find('\0'), 255));

    const VocabularySet set(entries, WordExtractor::kSentinel);
    const WordExtractor extractor(set);
    std::string fast;
    bool sentinel = false;
    std::vector<char> out(WordExtractor::kMaxLineOutput);
    for (const std::string& line : lines) {
        const WordExtractor::LineResult r = extractor.scan(line, out.data());
        fast.append(out.data(), r.end);
        if (r.sentinel) {
            sentinel = true;
            break;
        }
    }
    const ReferenceScan expected =
        reference_scan(lines, std::unordered_set<std::string>(entries.begin(), entries.end()));
    for (const std::string& e : entries) {
        if (!set.contains(e)) std::abort();
    }
    if (fast != expected.output || sentinel != expected.sentinel) std::abort();
    return 0;
}

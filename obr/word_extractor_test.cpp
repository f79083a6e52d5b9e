#include "obr/word_extractor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "obr/obr_table.h"
#include "tests/bred_text.h"
#include "tests/extraction.h"
#include "tests/reference_scan.h"

namespace morvane {

namespace {

using Ending = RunEnding;

Extraction extract(const std::vector<std::string>& entries, const std::string& text) {
    return extract_in_memory(VocabularySet(entries, WordExtractor::kSentinel), text);
}

TEST(WordExtractor, Rules) {
    const std::string x252(252, 'x'), x253(253, 'x');
    struct Case {
        const char* name;
        std::vector<std::string> voc;
        std::string input;
        std::string output;
        Ending ending;
    };
    const Case cases[] = {
        {"first and last byte never belong to a word",
         {"at", "cat", "dog"},
         "cat dog cat",
         "at dog ",
         Ending::completed},
        {"shortest word at a start position wins",
         {"cat", "catalog", "log"},
         "xcatalogx",
         "cat log ",
         Ending::completed},
        {"adjacent words", {"a", "ab", "b"}, "xabx", "a b ", Ending::completed},
        {"sentinel ends everything",
         {"the", "is"},
         "xthe lake is.\na is b",
         "the ",
         Ending::sentinel},
        {"shorter word before the sentinel", {"la"}, "xlake y", "la ", Ending::completed},
        {"sentinel at the edges does not count",
         {"zz"},
         "lakex\nxlake\nxLakex\nxzzx\nxlakex\nxzzx",
         "zz ",
         Ending::sentinel},
        {"sentinel is never written", {"lake", "xy"}, "axya\nxlakex", "xy ", Ending::sentinel},
        {"short lines yield nothing", {"a"}, "\na\naa\naaa", "a ", Ending::completed},
        {"percent signs stay as they are",
         {"%s", "%d%%"},
         "x%sx%d%%y",
         "%s %d%% ",
         Ending::completed},
        {"NUL ends the line for the scan",
         {"ab"},
         std::string("xabx\0yaby\nzabz", 14),
         "ab ab ",
         Ending::completed},
        {"CR LF ends a line, a lone CR is a byte",
         {"ab", "q\r"},
         "xabx\r\nxab\rx\r\nxq\rx",
         "ab ab q\r ",
         Ending::completed},
        {"0x1A ends the input", {"ab"}, "xabx\n\x1axabx", "ab ", Ending::completed},
        {"empty lines are skipped", {"ab"}, "\n\r\nxabx\n\n", "ab ", Ending::completed},
        {"255-byte line is scanned", {"ab"}, x252 + "abx\nxabx", "ab ab ", Ending::completed},
        {"255 bytes and CR LF is a line",
         {"ab"},
         x252 + "abx\r\nxabx",
         "ab ab ",
         Ending::completed},
        {"256-byte line stops the scan",
         {"ab"},
         "xabx\n" + x253 + "abx\nxabx",
         "ab ",
         Ending::long_line},
        {"255 bytes and a lone CR is too long",
         {"ab"},
         "xabx\n" + x252 + "abx\r\r\nxabx",
         "ab ",
         Ending::long_line},
        {"a long member's bytes past the sixteenth count, and only its own",
         {"abcdefghijklmnopq", "ABCDEFGHIJKLMNO"},
         "xabcdefghijklmnopZx\nxabcdefghijklmnopqx\nxABCDEFGHIJKLMNOx",
         "abcdefghijklmnopq ABCDEFGHIJKLMNO ",
         Ending::completed},
        {"a long member that would reach the line's last byte is not found",
         {"abcdefghij", "ABCDEFGHIJKLMNOPQR"},
         "xabcdefghij\nxABCDEFGHIJKLMNOPQR\nxabcdefghijx",
         "abcdefghij ",
         Ending::completed},
        {"members sharing their first eight bytes: the shortest that matches",
         {"abcdefghij", "abcdefghik", "abcdefghiXklmnopqrs", "abcdefghiXklmnopqrZ"},
         "xabcdefghikx\nxabcdefghiXklmnopqrZx\nxabcdefghijklx",
         "abcdefghik abcdefghiXklmnopqrZ abcdefghij ",
         Ending::completed},
        {"members sharing their first eight bytes, one of each length past them",
         {"abcdefgh1", "abcdefgh2x", "abcdefgh3xy", "abcdefgh4xyz", "abcdefgh5xyzw",
          "abcdefgh6xyzwv"},
         "xabcdefgh1x\nxabcdefgh2xx\nxabcdefgh3xyx\nxabcdefgh4xyzx\nxabcdefgh5xyzwx\n"
         "xabcdefgh6xyzwvx\nxabcdefgh2yx\nxabcdefgh4xyZx\nxabcdefgh6xyzwVx\nxabcdefgh5xyzw",
         "abcdefgh1 abcdefgh2x abcdefgh3xy abcdefgh4xyz abcdefgh5xyzw abcdefgh6xyzwv ",
         Ending::completed},
        {"word found twice is written twice", {"ab"}, "xabab abx", "ab ab ab ", Ending::completed},
        {"case is kept", {"Ab"}, "xabAbx", "Ab ", Ending::completed},
        {"no words: empty output", {"zz"}, "hello\nworld", "", Ending::completed},
        {"empty input gives an empty output", {"zz"}, "", "", Ending::completed},
        {"an empty entry is left out", {"", "b"}, "xabx", "b ", Ending::completed},
        // Lines without a capital or a 'k' are skipped, which must keep both.
        {"capital words among skipped lines",
         {"Ab", "Abe"},
         "xabx\nxAbx\r\nyyAbeAbx\nyy",
         "Ab Ab Ab ",
         Ending::completed},
        {"a line without a capital still meets the sentinel",
         {"Ab"},
         "xab\nxlakeAbx\nxAbx",
         "",
         Ending::sentinel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Extraction e = extract(c.voc, c.input);
        EXPECT_EQ(e.output, c.output);
        EXPECT_EQ(e.result.ending, c.ending);
    }
}

TEST(WordExtractor, MatchesThePlainScanOnBredText) {
    std::string voc;
    ASSERT_TRUE(vocabulary_without_k(voc).ok());
    TextInput voc_in = TextInput::from_bytes(voc);
    Result<std::vector<std::string>> loaded = load_obr_table(voc_in, "voc.txt");
    ASSERT_TRUE(loaded.ok());
    const std::vector<std::string>& entries = *loaded;
    StringSink text;
    ASSERT_TRUE(write_bred_text(voc, 20261213, 20000, text).ok());
    const ReferenceExtraction expected = reference_extraction(
        text.bytes, std::unordered_set<std::string>(entries.begin(), entries.end()));
    const Extraction e = extract(entries, text.bytes);
    EXPECT_EQ(e.result.ending, Ending::completed);
    EXPECT_GT(e.result.words, 1000u);
    EXPECT_EQ(e.result.lines, expected.lines);
    EXPECT_EQ(e.output.size(), expected.output.size());
    EXPECT_TRUE(e.output == expected.output);
}

std::vector<WordExtractor::Path> scan_paths() {
    std::vector<WordExtractor::Path> paths;
    for (const auto path :
         {WordExtractor::Path::portable, WordExtractor::Path::avx2, WordExtractor::Path::avx512}) {
        if (WordExtractor::supported(path)) paths.push_back(path);
    }
    return paths;
}

// Each way the processor has finds `expected` in `text`.
void expect_the_same_each_way(const VocabularySet& set, const std::string& text,
                              const std::string& expected) {
    for (const WordExtractor::Path path : scan_paths()) {
        SCOPED_TRACE(int(path));
        ExtractionOptions options;
        options.path = path;
        EXPECT_EQ(extract_in_memory(set, text, options).output, expected);
    }
}

// The first pass takes up to sixteen start positions at once: a word in the
// buckets, two past them (the short and the long filter's) and the sentinel
// at each start position, on lines that end right after them or are full,
// each way, at both depths, so that every lane and the line's end meet them.
TEST(WordExtractor, EveryStartPositionEachWay) {
    // Members of each length the scan tells apart: within the buckets; four
    // bytes (a whole word of the opening table); five (a group of its bits);
    // six or seven; eight or more.
    const std::vector<std::string> entries = {"ab", "rstu", "mnopq", "RSTUVW", "cdefghij"};
    for (std::size_t at = 1; at + 10 <= kMaxLine; ++at) {
        std::string text;
        for (const char* word : {"ab", "rstu", "mnopq", "RSTUVW", "cdefghij", "lake"}) {
            std::string line = std::string(at, 'x') + word + "x";
            if (at % 2 == 1) line.resize(std::max(line.size(), kMaxLine), 'y');
            text += line + "\n";
        }
        text += "xabx\n";
        for (unsigned depth : {4u, 3u}) {
            const VocabularySet set(entries, WordExtractor::kSentinel, depth);
            for (const WordExtractor::Path path : scan_paths()) {
                SCOPED_TRACE(testing::Message()
                             << "at " << at << ", depth " << depth << ", path " << int(path));
                ExtractionOptions options;
                options.path = path;
                const Extraction e = extract_in_memory(set, text, options);
                EXPECT_EQ(e.output, "ab rstu mnopq RSTUVW cdefghij ");
                EXPECT_EQ(e.result.ending, Ending::sentinel);
            }
        }
    }
}

// A line's bytes become classes by their high nibble's row where the way has
// them: a word from each row of sixteen bytes, at every position of lines of
// every length around the vector widths, among bytes of a held row that no
// word holds ('x') and of rows that hold none (0xf0).
TEST(WordExtractor, EveryByteRowAtEveryPlace) {
    std::vector<std::string> entries;
    for (int high = 0; high < 16; ++high)
        entries.push_back({static_cast<char>(high << 4 | 5), static_cast<char>(high << 4 | 6)});
    std::string text;
    for (std::size_t len = 4; len <= 80; ++len) {
        for (std::size_t at = 1; at + 3 <= len; ++at) {
            std::string line(len, at % 2 == 0 ? 'x' : '\xf0');
            line.replace(at, 2, entries[(len + at) % entries.size()]);
            text += line + "\n";
        }
    }
    const ReferenceExtraction expected =
        reference_extraction(text, std::unordered_set<std::string>(entries.begin(), entries.end()));
    EXPECT_EQ(expected.output.size(), 3 * 3003u);  // a word on each line
    const VocabularySet set(entries, WordExtractor::kSentinel, 3);
    ASSERT_EQ(set.front().depth, 3u);
    expect_the_same_each_way(set, text, expected.output);
}

// The scan takes lines in batches, each line's start positions beside the
// next's: a word at a line's first byte (no start position) or across its
// last one, a member longer than sixteen bytes ending just before the last
// byte or on it, short and empty lines, lines the line filter passes over,
// and the sentinel at each line of a run that fills several batches.
TEST(WordExtractor, LinesInABatchStayApart) {
    const std::string longer = "ABCDEFGHIJKLMNOPQRSTU";  // 21 bytes
    const std::vector<std::string> entries = {"ab", "qz", "cd", "mnopq", longer, "zz"};
    const std::vector<std::string> lines = {
        "abab",              // a word at the first byte: only the second is found
        "xq",                // with the next line's first byte, "qz" would be a word
        "zxxcd",             // "cd" ends on the last byte: not found
        "",                  // empty
        "x" + longer + "y",  // the longer member, just before the last byte
        "x" + longer,        // ... and on it: not found
        "xmnopqx",
        "x",
        "\x01\x02\x03\x04",  // none of the words' bytes
        "xzzx",
    };
    for (std::size_t sentinel = 0; sentinel <= 120; sentinel += 7) {
        std::string text;
        for (std::size_t k = 0; k < 120; ++k) {
            text += k == sentinel ? "xlakex" : lines[k % lines.size()];
            text += k % 3 == 0 ? "\r\n" : "\n";
        }
        const ReferenceExtraction expected = reference_extraction(
            text, std::unordered_set<std::string>(entries.begin(), entries.end()));
        for (unsigned depth : {4u, 3u, 0u}) {
            for (const auto filter :
                 {VocabularySet::LineFilter::never, VocabularySet::LineFilter::always}) {
                const VocabularySet set(entries, WordExtractor::kSentinel, depth, filter);
                for (const WordExtractor::Path path : scan_paths()) {
                    SCOPED_TRACE(testing::Message()
                                 << "sentinel on line " << sentinel << ", depth " << depth
                                 << ", filter " << int(filter) << ", path " << int(path));
                    ExtractionOptions options;
                    options.path = path;
                    const Extraction e = extract_in_memory(set, text, options);
                    EXPECT_EQ(e.output, expected.output);
                    EXPECT_EQ(e.result.lines, expected.lines);
                    EXPECT_EQ(e.result.ending, expected.ending);
                }
            }
        }
    }
}

// Random vocabularies and lines over small alphabets, so that words, prefixes
// and the sentinel meet often, with bytes outside a-z mixed in: the fast path
// and the careful one must both agree with the plain scan.
TEST(WordExtractor, MatchesThePlainScanOnRandomText) {
    std::mt19937 random(20261213);
    std::string wide;  // enough bytes for buckets three deep, or none
    for (int b = 1; b < 256; ++b) wide += static_cast<char>(b);
    const std::string alphabets[] = {
        "lakeb",
        "abcdefghijklmnopqrstuvwxyz",
        "lake LAKE,%",
        "ab\xe9"
        "c-",
        "lakeABCDEFGHIJKLMNOPQRSTUVWXYZabcdfghijmnopqrstuvwxyz'-.,0123",
        wide};
    // Without the line filter, and with it on each path.
    std::vector<std::pair<VocabularySet::LineFilter, ByteSet::Path>> filters = {
        {VocabularySet::LineFilter::never, ByteSet::Path::portable},
        {VocabularySet::LineFilter::always, ByteSet::Path::portable}};
    if (ByteSet::supported(ByteSet::Path::avx2))
        filters.emplace_back(VocabularySet::LineFilter::always, ByteSet::Path::avx2);
    const std::vector<WordExtractor::Path> paths = scan_paths();  // each way the processor has
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        const std::string& alphabet = alphabets[round % 6];
        const auto pick = [&](std::size_t max_length) {
            std::string out(1 + random() % max_length, ' ');
            for (char& c : out) c = alphabet[random() % alphabet.size()];
            return out;
        };
        std::vector<std::string> entries;
        const int count = 1 + static_cast<int>(random() % (round % 6 == 5 ? 200 : 40));
        for (int k = 0; k < count; ++k) entries.push_back(pick(1 + random() % 8));
        std::string text;
        for (int k = 0; k < 20; ++k) text += (random() % 5 == 0 ? "" : pick(255)) + "\r\n";

        const ReferenceExtraction expected = reference_extraction(
            text, std::unordered_set<std::string>(entries.begin(), entries.end()));
        for (unsigned depth : {4u, 3u, 0u}) {
            for (const auto& [filter, path] : filters) {
                const VocabularySet set(entries, WordExtractor::kSentinel, depth, filter, path);
                for (const WordExtractor::Path scan_path : paths) {
                    SCOPED_TRACE(testing::Message()
                                 << "depth " << depth << ", filter " << int(filter) << ", path "
                                 << int(path) << ", first pass " << int(scan_path));
                    ExtractionOptions options;
                    options.path = scan_path;
                    const Extraction e = extract_in_memory(set, text, options);
                    ASSERT_EQ(e.output, expected.output);
                    EXPECT_EQ(e.result.ending, expected.ending);
                }
            }
        }
    }
}

// The widest alphabet that still has buckets three deep: 127 bytes and the
// gap, so that classes and buckets reach the top of what each way's
// arithmetic holds. Text over every byte, those outside the alphabet too.
TEST(WordExtractor, TheWidestAlphabetWithBuckets) {
    std::string alphabet;
    for (int b = 1; b < 128; ++b) alphabet += static_cast<char>(b);
    std::mt19937 random(20261214);
    std::vector<std::string> entries;
    for (std::size_t at = 0; at < alphabet.size(); at += 9)
        entries.push_back(alphabet.substr(at, 9));
    const auto pick = [&](const std::string& from, std::size_t length) {
        std::string out(length, ' ');
        for (char& c : out) c = from[random() % from.size()];
        return out;
    };
    // The last bytes most often, so that the highest classes meet in buckets.
    const std::string top = alphabet.substr(alphabet.size() - 6);
    for (int k = 0; k < 300; ++k) entries.push_back(pick(k % 2 == 0 ? top : alphabet, 2 + k % 7));
    std::string every;
    for (int b = 1; b < 256; ++b)
        if (b != '\n' && b != '\r' && b != 0x1a) every += static_cast<char>(b);
    std::string text;
    for (int k = 0; k < 400; ++k) text += pick(k % 3 == 0 ? every : top, 1 + random() % 200) + "\n";

    const VocabularySet set(entries, WordExtractor::kSentinel, 3);
    ASSERT_EQ(set.front().depth, 3u);
    ASSERT_EQ(set.front().radix, 128u);
    const ReferenceExtraction expected =
        reference_extraction(text, std::unordered_set<std::string>(entries.begin(), entries.end()));
    EXPECT_GT(expected.output.size(), 1000u);
    expect_the_same_each_way(set, text, expected.output);
}

}  // namespace

}  // namespace morvane

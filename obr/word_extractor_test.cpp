#include "obr/word_extractor.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "obr/obr_run.h"
#include "tests/bred_text.h"
#include "tests/reference_scan.h"
#include "tests/temp_dir.h"
#include "vocabulary/vocabulary_loader.h"

namespace morvane {

namespace {

using Ending = ObrResult::Ending;

const char* name_of(Ending e) {
    switch (e) {
        case Ending::end_of_input:
            return "end of input";
        case Ending::sentinel:
            return "sentinel";
        case Ending::long_line:
            return "long line";
        case Ending::error:
            return "error";
        case Ending::cancelled:
            return "cancelled";
    }
    return "?";
}

struct ObrRun {
    ObrResult result;
    std::string output;
};

ObrRun run(const TempDir& dir, const std::string& voc, const std::string& input) {
    ObrSettings s;
    s.vocabulary = dir.put("voc.txt", voc);
    s.input = dir.put("test", input);
    s.output = dir.file("ok.txt");
    ObrProgress progress;
    const StopFlag stop;
    ObrRun r{run_obr(s, progress, stop), ""};
    r.output = read_file(s.output);
    return r;
}

TEST(WordExtractor, Cases) {
    const std::string x252(252, 'x'), x253(253, 'x');
    struct Case {
        const char* name;
        std::string voc;  // CR LF between entries
        std::string input;
        std::string output;
        Ending ending;
    };
    const Case cases[] = {
        {"first and last byte never belong to a word", "at\r\ncat\r\ndog", "cat dog cat", "at dog ",
         Ending::end_of_input},
        {"shortest word at a start position wins", "cat\r\ncatalog\r\nlog", "xcatalogx", "cat log ",
         Ending::end_of_input},
        {"adjacent words", "a\r\nab\r\nb", "xabx", "a b ", Ending::end_of_input},
        {"sentinel ends everything", "the\r\nis", "xthe lake is.\na is b", "the ",
         Ending::sentinel},
        {"shorter word before the sentinel", "la", "xlake y", "la ", Ending::end_of_input},
        {"sentinel at the edges does not count", "zz", "lakex\nxlake\nxLakex\nxzzx\nxlakex\nxzzx",
         "zz ", Ending::sentinel},
        {"sentinel is never written", "lake\r\nxy", "axya\nxlakex", "xy ", Ending::sentinel},
        {"short lines yield nothing", "a", "\na\naa\naaa", "a ", Ending::end_of_input},
        {"percent signs stay as they are", "%s\r\n%d%%", "x%sx%d%%y", "%s %d%% ",
         Ending::end_of_input},
        {"NUL ends the line for the scan", "ab", std::string("xabx\0yaby\nzabz", 14), "ab ab ",
         Ending::end_of_input},
        {"CR LF ends a line, a lone CR is a byte", "ab\r\nq\r\r\n", "xabx\r\nxab\rx\r\nxq\rx",
         "ab ab q\r ", Ending::end_of_input},
        {"0x1A ends the input", "ab", "xabx\n\x1axabx", "ab ", Ending::end_of_input},
        {"empty lines are skipped", "ab", "\n\r\nxabx\n\n", "ab ", Ending::end_of_input},
        {"255-byte line is scanned", "ab", x252 + "abx\nxabx", "ab ab ", Ending::end_of_input},
        {"256-byte line stops the scan", "ab", "xabx\n" + x253 + "abx\nxabx", "ab ",
         Ending::long_line},
        {"word found twice is written twice", "ab", "xabab abx", "ab ab ab ", Ending::end_of_input},
        {"case is kept", "Ab", "xabAbx", "Ab ", Ending::end_of_input},
        {"no words: empty output", "zz", "hello\nworld", "", Ending::end_of_input},
        {"empty input gives an empty output", "zz", "", "", Ending::end_of_input},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const ObrRun r = run(dir, c.voc, c.input);
        EXPECT_EQ(r.output, c.output);
        EXPECT_STREQ(name_of(r.result.ending), name_of(c.ending)) << r.result.status.message();
    }
}

TEST(WordExtractor, LongLineNamesItsLine) {
    TempDir dir;
    const ObrRun r = run(dir, "ab", "xabx\nxabx\n" + std::string(300, 'y') + "\nxabx");
    EXPECT_EQ(r.result.ending, Ending::long_line);
    EXPECT_EQ(r.result.status.message(),
              dir.file("test") +
                  ":3: the line is longer than 255 bytes; the scan stopped there "
                  "and the words before it are in " +
                  dir.file("ok.txt"));
    EXPECT_EQ(r.output, "ab ab ");
    EXPECT_EQ(r.result.lines, 2u);
}

TEST(WordExtractor, FailuresLeaveTheOldOutput) {
    TempDir dir;
    struct Case {
        const char* name;
        const char* voc;
        bool input;
        std::string output;
        std::string message;
    };
    const Case cases[] = {
        {"missing input", "ab", false, "ok.txt",
         dir.file("test") + ": cannot open: No such file or directory"},
        {"missing vocabulary", nullptr, true, "ok.txt",
         dir.file("voc.txt") + ": cannot open: No such file or directory"},
        {"bad vocabulary", "ab\r\n\r\n", true, "ok.txt",
         dir.file("voc.txt") + ":2: the line is empty"},
        {"output folder missing", "ab", true, "missing/ok.txt",
         dir.file("missing/ok.txt") + ": cannot create: No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(dir.file("voc.txt"));
        std::filesystem::remove(dir.file("test"));
        if (c.voc) dir.put("voc.txt", c.voc);
        if (c.input) dir.put("test", "xabx");
        dir.put("ok.txt", "old words ");
        ObrSettings s;
        s.vocabulary = dir.file("voc.txt");
        s.input = dir.file("test");
        s.output = dir.file(c.output);
        ObrProgress progress;
        const StopFlag stop;
        const ObrResult result = run_obr(s, progress, stop);
        EXPECT_EQ(result.ending, Ending::error);
        EXPECT_EQ(result.status.message(), c.message);
        EXPECT_EQ(read_file(dir.file("ok.txt")), "old words ");
    }
}

// A stop asked for before the run, or by the progress report in the middle of
// a long input: either way the old output stays and no temporary file is left.
TEST(WordExtractor, StopLeavesTheOldOutput) {
    struct StopOnFirstReport : ObrProgress {
        StopFlag* stop = nullptr;
        void scanned(std::uint64_t, std::uint64_t) override { stop->request(); }
    };
    std::string long_input;
    while (long_input.size() < (3u << 20)) long_input += "xabx xab abx\r\n";
    const struct {
        const char* name;
        std::string input;
        bool stop_first;
    } cases[] = {
        {"stopped before the run", "xabx", true},
        {"stopped in the middle", long_input, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        ObrSettings s;
        s.vocabulary = dir.put("voc.txt", "ab");
        s.input = dir.put("test", c.input);
        s.output = dir.put("ok.txt", "old words ");
        StopFlag stop;
        if (c.stop_first) stop.request();
        StopOnFirstReport progress;
        progress.stop = &stop;
        const ObrResult result = run_obr(s, progress, stop);
        EXPECT_EQ(result.ending, Ending::cancelled);
        EXPECT_EQ(result.status.message(), s.output + ": cancelled; the file was left as it was");
        EXPECT_EQ(read_file(s.output), "old words ");
        EXPECT_EQ(dir.listing(), "ok.txt test voc.txt");
    }
}

TEST(WordExtractor, MatchesThePlainScanOnBredText) {
    // The program's vocabulary without the words that hold a 'k': bred text made
    // from it never holds the sentinel, so the whole text is scanned.
    std::string voc;
    ASSERT_TRUE(vocabulary_without_k(voc).ok());
    StringSink text;
    ASSERT_TRUE(write_bred_text(voc, 20261213, 20000, text).ok());

    std::vector<std::string> lines;
    for (std::size_t start = 0, end; start <= text.bytes.size(); start = end + 2) {
        end = text.bytes.find("\r\n", start);
        if (end == std::string::npos) end = text.bytes.size();
        lines.push_back(text.bytes.substr(start, end - start));
    }
    std::vector<std::string> entries;
    TextInput all_in = TextInput::from_bytes(voc);
    ASSERT_TRUE(load_obr_table(all_in, "voc.txt", entries).ok());
    const std::string expected =
        reference_scan(lines, std::unordered_set<std::string>(entries.begin(), entries.end()))
            .output;

    TempDir dir;
    const ObrRun r = run(dir, voc, text.bytes);
    EXPECT_EQ(r.result.ending, Ending::end_of_input);
    EXPECT_GT(r.result.words, 1000u);
    EXPECT_EQ(r.output.size(), expected.size());
    EXPECT_TRUE(r.output == expected);
}

// Random vocabularies and lines over small alphabets, so that words, prefixes
// and the sentinel meet often, with bytes outside a-z mixed in: the fast path
// and the careful one must both agree with the plain scan.
TEST(WordExtractor, MatchesThePlainScanOnRandomText) {
    std::mt19937 random(20261213);
    const std::string alphabets[] = {"lakeb", "abcdefghijklmnopqrstuvwxyz", "lake LAKE,%",
                                     "ab\xe9"
                                     "c-"};
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        const std::string& alphabet = alphabets[round % 4];
        const auto pick = [&](std::size_t max_length) {
            std::string out(1 + random() % max_length, ' ');
            for (char& c : out) c = alphabet[random() % alphabet.size()];
            return out;
        };
        std::vector<std::string> entries;
        const int count = 1 + static_cast<int>(random() % 40);
        for (int k = 0; k < count; ++k) entries.push_back(pick(1 + random() % 8));
        std::vector<std::string> lines;
        for (int k = 0; k < 20; ++k)
            lines.push_back(random() % 5 == 0 ? "" : pick(1 + random() % 255));

        std::string voc, text;
        for (const std::string& e : entries) voc += (voc.empty() ? "" : "\r\n") + e;
        for (const std::string& l : lines) text += l + "\r\n";
        const ReferenceScan expected =
            reference_scan(lines, std::unordered_set<std::string>(entries.begin(), entries.end()));

        TempDir dir;
        const ObrRun r = run(dir, voc, text);
        ASSERT_EQ(r.output, expected.output) << "vocabulary: " << voc;
        EXPECT_EQ(r.result.ending == Ending::sentinel, expected.sentinel);
    }
}

TEST(VocabularySet, ExactMembership) {
    const VocabularySet set({"cat", "cat", "Cat", "catalog", std::string("n\0l", 3), ""}, "lake");
    EXPECT_EQ(set.members(), 4u);
    struct Case {
        std::string bytes;
        bool member;
        std::uint8_t kind;
    };
    const Case cases[] = {
        {"cat", true, VocabularySet::kMember | VocabularySet::kPrefix},
        {"Cat", true, VocabularySet::kMember},
        {"CAT", false, VocabularySet::kAbsent},
        {"ca", false, VocabularySet::kPrefix},
        {"catalo", false, VocabularySet::kPrefix},
        {"catalogs", false, VocabularySet::kAbsent},
        {"la", false, VocabularySet::kPrefix},  // on the way to the sentinel
        {"lake", false, VocabularySet::kAbsent},
        {std::string("n\0l", 3), true, VocabularySet::kMember},
        {"n", false, VocabularySet::kPrefix},
        {"", false, VocabularySet::kAbsent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(set.contains(c.bytes), c.member);
        EXPECT_EQ(set.lookup(c.bytes, set.hash_of(c.bytes)), c.kind);
    }
}

}  // namespace

}  // namespace morvane

/*
 * Runs the module on real files in a temporary folder and checks the ending, the message, the
 * output's bytes and often the folder's listing. Tests of runs that keep words compare the new
 * output with what is expected; tests of failed and stopped runs first put "old words " in ok.txt
 * and require it unchanged afterwards. Messages are compared whole, so a change of wording in the
 * run or in the io and vocabulary code it calls shows up here.
 */
#include "obr/obr_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "obr/word_extractor.h"
#include "tests/extraction.h"
#include "tests/file_size_limit.h"
#include "tests/temp_dir.h"

namespace morvane {

namespace {

using Ending = RunEnding;

struct ObrRun {
    ObrResult result;
    std::string output;
};

// Writes both inputs, runs with a flag that is never set, and reads the output back from disk, so
// the tests see what was put in place. The caller owns the folder and can still list it
// afterwards.
ObrRun run(const TempDir& dir, const std::string& voc, const std::string& input,
           unsigned threads = 1) {
    ObrSettings s;
    s.vocabulary = dir.put("voc.txt", voc);
    s.input = dir.put("test", input);
    s.output = dir.file("ok.txt");
    s.threads = threads;
    ObrProgress progress;
    const StopFlag stop;
    ObrRun r{run_obr(s, progress, stop), ""};
    r.output = read_file(s.output);
    return r;
}

// Whichever way the scan ends with words kept, the file in place holds what
// the scan wrote (its rules are the extractor's tests' business).
TEST(ObrRun, PutsTheScansWordsInPlace) {
    struct Case {
        const char* name;
        std::vector<std::string> voc;
        std::string input;
        Ending ending;
    };
    // One case for each ending that keeps words. In the last, "xabx" gives "ab " before the
    // 300-byte line, over the limit of 255, ends the scan.
    const Case cases[] = {
        {"end of input", {"at", "cat", "dog"}, "cat dog cat\r\nxcatx", Ending::completed},
        {"sentinel", {"the", "is"}, "xthe lake is.\na is b", Ending::sentinel},
        {"long line", {"ab"}, "xabx\n" + std::string(300, 'y'), Ending::long_line},
    };
    for (const Case& c : cases) {
        const VocabularySet set(c.voc, WordExtractor::kSentinel);
        // The expected words come from a scan of the same set and input in memory, which leaves
        // only the file handling and the threads to differ.
        const Extraction scanned = extract_in_memory(set, c.input);
        // Two empty outputs would compare equal and prove nothing.
        ASSERT_FALSE(scanned.output.empty());
        std::string voc;
        for (const std::string& entry : c.voc) voc += entry + "\r\n";
        // The number of threads must change neither the words, their order nor the ending.
        for (unsigned threads : {1u, 2u}) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << threads << " threads");
            TempDir dir;
            const ObrRun r = run(dir, voc, c.input, threads);
            EXPECT_EQ(r.output, scanned.output);
            EXPECT_EQ(r.result.ending, c.ending);
            // A temporary output left behind would show up as a fourth name.
            EXPECT_EQ(dir.listing(), "ok.txt test voc.txt");
        }
    }
}

TEST(ObrRun, LongLineNamesItsLine) {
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

TEST(ObrRun, FailuresLeaveTheOldOutput) {
    TempDir dir;
    // A folder opens as a file on Linux and fails on its first read.
#ifdef _WIN32
    const std::string kFolderInputError = dir.file("test") + ": cannot open: Permission denied";
#else
    const std::string kFolderInputError = dir.file("test") + ": cannot read: Is a directory";
#endif
    // A null voc means that no vocabulary file is written; input says whether "test" is absent, a
    // file or a folder.
    struct Case {
        const char* name;
        const char* voc;
        enum { none, file, folder } input;
        std::string output;
        std::string message;
    };
    // The bad vocabulary "ab\r\n\r\n" has an empty second line, hence the 2 in its message. The
    // last two cases name a file that the run also reads as its output.
    const Case cases[] = {
        {"missing input", "ab", Case::none, "ok.txt",
         dir.file("test") + ": cannot open: No such file or directory"},
        {"input is a folder", "ab", Case::folder, "ok.txt", kFolderInputError},
        {"missing vocabulary", nullptr, Case::file, "ok.txt",
         dir.file("voc.txt") + ": cannot open: No such file or directory"},
        {"bad vocabulary", "ab\r\n\r\n", Case::file, "ok.txt",
         dir.file("voc.txt") + ":2: the line is empty"},
        {"output folder missing", "ab", Case::file, "missing/ok.txt",
         dir.file("missing") + ": cannot create ok.txt: the folder does not exist"},
        {"output is the input", "ab", Case::file, "test",
         dir.file("test") + ": the output is the same file as the input " + dir.file("test") +
             "; nothing was written"},
        {"output is the vocabulary", "ab", Case::file, "voc.txt",
         dir.file("voc.txt") + ": the output is the same file as the vocabulary " +
             dir.file("voc.txt") + "; nothing was written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one folder, so what the case before left is cleared first; remove() also
        // takes away an empty folder and does not mind a missing name.
        std::filesystem::remove(dir.file("voc.txt"));
        std::filesystem::remove(dir.file("test"));
        if (c.voc) dir.put("voc.txt", c.voc);
        if (c.input == Case::file) dir.put("test", "xabx");
        if (c.input == Case::folder) std::filesystem::create_directory(dir.file("test"));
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
        // Where the output names the input or the vocabulary, these checks show that the refused
        // run did not overwrite it.
        if (c.input == Case::file) {
            EXPECT_EQ(read_file(dir.file("test")), "xabx");
        }
        if (c.voc) {
            EXPECT_EQ(read_file(dir.file("voc.txt")), c.voc);
        }
    }
}

TEST(ObrRun, WriteFailureLeavesTheOldOutput) {
    if (!FileSizeLimit::kAvailable) GTEST_SKIP() << "no file size limit to lower here";
    TempDir dir;
    ObrSettings s;
    s.vocabulary = dir.put("voc.txt", "ab");
    // Each 14-byte line holds at least one "ab " for the output, so a megabyte of them, about
    // 75,000 lines, gives over 200,000 bytes, well past the limit of 65,536 set below.
    std::string input;
    while (input.size() < (1u << 20)) input += "xabx xab abx\r\n";
    s.input = dir.put("test", input);
    s.output = dir.put("ok.txt", "old words ");
    ObrProgress progress;
    const StopFlag stop;
    ObrResult result;
    {
        // Set only once the input is written, since that file is itself larger than the limit.
        const FileSizeLimit limit(64 << 10);
        result = run_obr(s, progress, stop);
    }
    EXPECT_EQ(result.ending, Ending::error);
    EXPECT_EQ(result.status.message(), s.output + ": cannot write: File too large");
    EXPECT_EQ(read_file(s.output), "old words ");
    // The partly written temporary file must be gone too.
    EXPECT_EQ(dir.listing(), "ok.txt test voc.txt");
}

// A stop asked for before the run, or by the progress report in the middle of
// a long input: either way the old output stays and no temporary file is left.
TEST(ObrRun, StopLeavesTheOldOutput) {
    // Sets the flag from inside the run, at a point that does not depend on timing.
    struct StopOnFirstReport : ObrProgress {
        StopFlag* stop = nullptr;
        void scanned(std::uint64_t, std::uint64_t) override { stop->request(); }
    };
    // Reports come about once per megabyte, so three megabytes leave plenty to scan after the
    // first one.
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
        s.threads = 1;
        StopFlag stop;
        if (c.stop_first) stop.request();
        StopOnFirstReport progress;
        progress.stop = &stop;
        const ObrResult result = run_obr(s, progress, stop);
        EXPECT_EQ(result.ending, Ending::cancelled);
        // Both cases must end with the same message, wherever the run noticed the stop.
        EXPECT_EQ(result.status.message(), s.output + ": cancelled; the file was left as it was");
        EXPECT_EQ(read_file(s.output), "old words ");
        EXPECT_EQ(dir.listing(), "ok.txt test voc.txt");
    }
}

}  // namespace

}  // namespace morvane

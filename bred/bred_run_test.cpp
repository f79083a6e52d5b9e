/*
 * Runs run_bred() on real files in a temporary folder, with a scripted clock in place of the
 * system's. Successful runs are compared byte for byte with the text a reference generator makes
 * from the same vocabulary, seed and cycle count. Failed and stopped runs must leave the old
 * output's content as it was, and several tests also list the folder to see that no temporary file
 * stays behind.
 */
#include "bred/bred_run.h"

#include <gtest/gtest.h>

#include <memory>

#include "tests/bred_text.h"
#include "tests/file_size_limit.h"
#include "tests/reference_bred.h"
#include "tests/scripted_clock.h"
#include "tests/temp_dir.h"

namespace morvane {

namespace {

// A fresh folder, clock and stop flag for each test; the clock starts at 1234, which the seed time
// test relies on.
struct BredRunTest : ::testing::Test {
    TempDir dir;
    ScriptedClock clock{1234};
    BredProgress progress;
    StopFlag stop;

    // Gives a run of exact length, which needs no clock to end. The vocabulary file is not created
    // here: a test puts it in the folder or names another.
    BredSettings settings(std::uint64_t cycles) {
        BredSettings s;
        s.vocabulary = dir.file("voc.txt");
        s.output = dir.file("test");
        s.cycles = cycles;
        return s;
    }

    // The plain cycle's text from the vocabulary file at `path`.
    static std::string plain_text(const std::string& path, std::uint32_t seed_time,
                                  std::uint64_t cycles) {
        // Loads a table of its own, so the expected text shares no state with the run under test.
        const auto table = std::make_unique<BredTable>();
        EXPECT_TRUE(load_bred_table(path, *table).ok());
        return reference_bred_text(*table, seed_time, cycles);
    }
};

TEST_F(BredRunTest, WritesTheWholeFileAndReplacesTheOld) {
    dir.put("voc.txt", "cat\r\ndog\r\nlakeside");
    dir.put("test", "old");
    BredSettings s = settings(6);
    s.seed_time = 1;
    const BredResult result = run_bred(s, clock, progress, stop);
    ASSERT_TRUE(result.status.ok()) << result.status.message();
    EXPECT_EQ(result.ending, RunEnding::completed);
    const std::string text = read_file(s.output);
    EXPECT_EQ(text, plain_text(s.vocabulary, 1, 6));
    EXPECT_EQ(result.cycles, 6u);
    EXPECT_EQ(result.bytes, text.size());
    // Just these two names: the temporary file has become the output.
    EXPECT_EQ(dir.listing(), "test voc.txt");
}

// Through the writer thread into a real file, several blocks long: the same
// bytes as the plain cycle.
TEST_F(BredRunTest, FileHoldsThePlainCyclesText) {
    // Enough cycles for more than 2 MiB of text, so full blocks of 1 MiB pass through the writer
    // and the buffers are handed over more than once.
    BredSettings s = settings(400'000);
    s.vocabulary = program_vocabulary_path();
    s.seed_time = 1'700'000'000u;
    const BredResult result = run_bred(s, clock, progress, stop);
    ASSERT_TRUE(result.status.ok()) << result.status.message();
    const std::string text = read_file(s.output);
    EXPECT_GT(text.size(), 2u << 20);
    EXPECT_EQ(result.bytes, text.size());
    // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of text.
    EXPECT_TRUE(text == plain_text(s.vocabulary, *s.seed_time, 400'000));
}

TEST_F(BredRunTest, SeedTimeDefaultsToTheStartTime) {
    dir.put("voc.txt", "cat\r\ndog\r\nlakeside");
    const BredResult result = run_bred(settings(10), clock, progress, stop);
    ASSERT_TRUE(result.status.ok());
    // With no seed time set, the run takes the clock's first reading.
    EXPECT_EQ(result.seed_time, 1234u);
}

// Each failure names the file and the reason, and leaves the old output as it was.
TEST_F(BredRunTest, FailuresKeepTheOldOutput) {
    // One way to fail: what the vocabulary holds, where the output goes, and the exact message
    // expected.
    struct Case {
        const char* name;
        const char* voc;  // nullptr: no vocabulary file
        std::string output;
        std::string message;
    };
    const Case cases[] = {
        {"no vocabulary", nullptr, "test",
         dir.file("voc.txt") + ": cannot open: No such file or directory"},
        {"empty line", "a\r\n\r\nb", "test", dir.file("voc.txt") + ":2: the line is empty"},
        {"output folder missing", "a", "missing/test",
         dir.file("missing") + ": cannot create test: the folder does not exist"},
        {"output is the vocabulary", "a", "voc.txt",
         dir.file("voc.txt") + ": the output is the same file as the vocabulary " +
             dir.file("voc.txt") + "; nothing was written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the case before left, so that a case with a null voc really finds no file.
        // Removing a file that is not there is no error.
        std::filesystem::remove(dir.file("voc.txt"));
        if (c.voc) dir.put("voc.txt", c.voc);
        dir.put("test", "old");
        BredSettings s = settings(100);
        s.output = dir.file(c.output);
        const BredResult result = run_bred(s, clock, progress, stop);
        EXPECT_EQ(result.ending, RunEnding::error);
        EXPECT_EQ(result.status.message(), c.message);
        EXPECT_EQ(read_file(dir.file("test")), "old");
        // Matters most in the last case, where the output path is the vocabulary itself and must
        // survive the refusal.
        if (c.voc) {
            EXPECT_EQ(read_file(dir.file("voc.txt")), c.voc);
        }
    }
}

// Asks for a stop once the run has handed over `blocks` blocks.
class StopAfterBlocks : public BredProgress {
  public:
    // The count is lowered before it is compared: 1 stops at the first call of advanced() and 3 at
    // the third. Starting from 0 it goes to -1 and does not fire, so the test requests that stop
    // itself.
    StopAfterBlocks(StopFlag& stop, int blocks) : stop_(stop), blocks_(blocks) {}
    void advanced(std::uint64_t, std::uint64_t) override {
        if (--blocks_ == 0) stop_.request();
    }

  private:
    StopFlag& stop_;
    int blocks_;
};

// A stop ends even a run whose clock never moves, and discards its output.
TEST_F(BredRunTest, StopRequestDiscardsTheOutput) {
    dir.put("voc.txt", "abcdefghijklmnopqrstuvwxyz");
    for (const int blocks : {0, 1, 3}) {
        SCOPED_TRACE(blocks);
        dir.put("test", "old");
        // Hides the fixture's flag, so each pass starts with one that has not been requested.
        StopFlag stop;
        if (blocks == 0) stop.request();
        StopAfterBlocks stopper(stop, blocks);
        BredSettings s = settings(0);
        // Without a cycle count the run is a timed one, and the clock stands still, so the stop
        // has to end it.
        s.cycles.reset();
        const BredResult result = run_bred(s, clock, stopper, stop);
        EXPECT_EQ(result.ending, RunEnding::cancelled);
        ASSERT_FALSE(result.status.ok());
        EXPECT_EQ(result.status.message(), s.output + ": cancelled; the file was left as it was");
        EXPECT_EQ(read_file(s.output), "old");
        EXPECT_EQ(dir.listing(), "test voc.txt");
        // advanced() is called after the block's bytes are counted, so a stop at the third call
        // leaves at least 3 * 1048576 = 3145728 bytes in the result, though the file is discarded.
        EXPECT_GE(result.bytes, static_cast<std::uint64_t>(blocks) << 20);
    }
}

TEST_F(BredRunTest, FailedWriteKeepsTheOldFile) {
    if (!FileSizeLimit::kAvailable) GTEST_SKIP() << "no file size limit to lower here";
    dir.put("voc.txt", "abcdefghijklmnopqrstuvwxyz");
    dir.put("test", "old");
    // The lambda confines the lowered limit to the run; the checks and file reads below happen
    // after it has gone out of scope.
    const BredResult result = [&] {
        const FileSizeLimit limit(64 * 1024);
        // Each cycle writes at least one byte, so a million cycles surely pass the limit of 65536
        // bytes.
        return run_bred(settings(1'000'000), clock, progress, stop);
    }();

    EXPECT_EQ(result.ending, RunEnding::error);
    EXPECT_EQ(result.status.message(), dir.file("test") + ": cannot write: File too large");
    EXPECT_EQ(read_file(dir.file("test")), "old");
    EXPECT_EQ(dir.listing(), "test voc.txt");
}

}  // namespace

}  // namespace morvane

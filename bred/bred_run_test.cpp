#include "bred/bred_run.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <csignal>
#include <memory>

#include "tests/temp_dir.h"

namespace morvane {

namespace {

class FixedClock : public Clock {
  public:
    std::int32_t now() override { return 1234; }
};

struct BredRunTest : ::testing::Test {
    TempDir dir;
    std::unique_ptr<BredTable> table = std::make_unique<BredTable>();
    FixedClock clock;
    BredProgress progress;

    BredSettings settings(std::uint64_t cycles) {
        BredSettings s;
        s.vocabulary = dir.file("voc.txt");
        s.output = dir.file("test");
        s.cycles = cycles;
        return s;
    }
};

TEST_F(BredRunTest, WritesTheWholeFileAndReplacesTheOld) {
    dir.put("voc.txt", "cat\r\ndog\r\nlakeside");
    dir.put("test", "old");
    BredSettings s = settings(6);
    s.seed_time = 1;
    const BredResult result = run_bred(s, *table, clock, progress);
    ASSERT_TRUE(result.status.ok()) << result.status.message();
    EXPECT_EQ(read_file(s.output), "d lakeside, ca do lakes l");
    EXPECT_EQ(result.cycles, 6u);
    EXPECT_EQ(result.bytes, 25u);
    EXPECT_EQ(dir.listing(), "test voc.txt");
}

TEST_F(BredRunTest, SeedTimeDefaultsToTheStartTime) {
    dir.put("voc.txt", "cat\r\ndog\r\nlakeside");
    const BredResult result = run_bred(settings(10), *table, clock, progress);
    ASSERT_TRUE(result.status.ok());
    EXPECT_EQ(result.seed_time, 1234u);
}

// Each failure names the file and the reason, and leaves the old output as it was.
TEST_F(BredRunTest, FailuresKeepTheOldOutput) {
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
         dir.file("missing/test") + ": cannot create: No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(dir.file("voc.txt"));
        if (c.voc) dir.put("voc.txt", c.voc);
        dir.put("test", "old");
        BredSettings s = settings(100);
        s.output = dir.file(c.output);
        const BredResult result = run_bred(s, *table, clock, progress);
        ASSERT_FALSE(result.status.ok());
        EXPECT_EQ(result.status.message(), c.message);
        EXPECT_EQ(read_file(dir.file("test")), "old");
    }
}

TEST_F(BredRunTest, FailedWriteKeepsTheOldFile) {
    dir.put("voc.txt", "abcdefghijklmnopqrstuvwxyz");
    dir.put("test", "old");
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 64 * 1024;
    setrlimit(RLIMIT_FSIZE, &small);
    const BredResult result = run_bred(settings(1'000'000), *table, clock, progress);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    ASSERT_FALSE(result.status.ok());
    EXPECT_EQ(result.status.message(), dir.file("test") + ": cannot write: File too large");
    EXPECT_EQ(read_file(dir.file("test")), "old");
    EXPECT_EQ(dir.listing(), "test voc.txt");
}

}  // namespace

}  // namespace morvane

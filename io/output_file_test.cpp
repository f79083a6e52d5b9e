#include "io/output_file.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/file_size_limit.h"
#include "tests/temp_dir.h"

namespace morvane {

namespace {

TEST(OutputFile, CommitReplacesTheTargetWhole) {
    TempDir dir;
    const std::string target = dir.put("test", "old contents");
    std::unique_ptr<OutputFile> out;
    ASSERT_TRUE(OutputFile::create(target, out).ok());
    ASSERT_TRUE(out->write("new ", 4));
    EXPECT_EQ(read_file(target), "old contents") << "the target changes only at commit";
    ASSERT_TRUE(out->write("bytes\r\n", 7));
    ASSERT_TRUE(out->commit().ok());
    EXPECT_EQ(read_file(target), "new bytes\r\n");
    EXPECT_EQ(dir.listing(), "test");
}

TEST(OutputFile, WithoutCommitNothingChanges) {
    TempDir dir;
    const std::string target = dir.put("test", "old");
    {
        std::unique_ptr<OutputFile> out;
        ASSERT_TRUE(OutputFile::create(target, out).ok());
        out->write("partial", 7);
    }
    EXPECT_EQ(read_file(target), "old");
    EXPECT_EQ(dir.listing(), "test");
}

TEST(OutputFile, CreateFailureNamesTargetAndReason) {
    TempDir dir;
    const std::string target = dir.file("no-such-folder/test");
    std::unique_ptr<OutputFile> out;
    const Status status = OutputFile::create(target, out);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.message(), target + ": cannot create: No such file or directory");
}

// A write that the OS refuses (here: over the file size limit, which holds for
// root too) fails the file; commit then reports it and keeps the old target.
TEST(OutputFile, FailedWriteKeepsTheOldFile) {
    TempDir dir;
    const std::string target = dir.put("test", "old");
    std::unique_ptr<OutputFile> out;
    ASSERT_TRUE(OutputFile::create(target, out).ok());

    const std::string block(3000, 'x');
    bool first = false, second = false;
    {
        const FileSizeLimit limit(4096);
        first = out->write(block.data(), block.size());
        second = out->write(block.data(), block.size());
    }

    EXPECT_TRUE(first);
    EXPECT_FALSE(second);
    EXPECT_EQ(out->status().message(), target + ": cannot write: File too large");
    const Status status = out->commit();
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.message(), target + ": cannot write: File too large");
    EXPECT_EQ(read_file(target), "old");
    EXPECT_EQ(dir.listing(), "test");
}

}  // namespace

}  // namespace morvane

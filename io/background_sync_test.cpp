#include "io/background_sync.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "tests/temp_dir.h"

namespace morvane {

namespace {

TEST(BackgroundSync, SyncsAFileAsOftenAsAsked) {
    TempDir dir;
    const std::string path = dir.file("synced");
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    {
        BackgroundSync idle(fd);
        EXPECT_EQ(idle.finish(), 0);  // never asked: no thread, nothing to say
    }
    BackgroundSync syncer(fd);
    const std::string bytes(1 << 16, 'x');
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        syncer.request();
    }
    EXPECT_EQ(syncer.finish(), 0);
    ::close(fd);
}

// The kernel tells a write-back failure to one fdatasync only, so the one
// seen on the thread must come back from finish(). A pipe cannot be synced.
TEST(BackgroundSync, ReportsTheFailureItSaw) {
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    BackgroundSync syncer(ends[1]);
    syncer.request();
    syncer.request();
    EXPECT_EQ(syncer.finish(), EINVAL);
    ::close(ends[0]);
    ::close(ends[1]);
}

// Left without finish() while syncs are asked for, it neither waits nor
// keeps the file open: the pipe's reader sees its end once the thread has
// closed its own descriptor.
TEST(BackgroundSync, LeftUnfinishedLetsGoOfTheFile) {
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    {
        BackgroundSync syncer(ends[1]);
        for (int i = 0; i < 100; ++i) syncer.request();
    }
    ::close(ends[1]);
    char byte;
    EXPECT_EQ(::read(ends[0], &byte, 1), 0);  // blocks while a writer is left
    ::close(ends[0]);
}

}  // namespace

}  // namespace morvane

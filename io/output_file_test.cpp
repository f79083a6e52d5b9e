/*
 * Checks OutputFile::create, write and commit against a real file system by comparing exact error
 * texts, file contents and folder listings. Many tests go through write_whole, which turns the
 * first failure into a string, so that "" means the bytes were written and committed. Tests about
 * the temporary file loop twice, once unnamed and once named, because create and commit take
 * different paths for the two. Tests about permissions run their body in a forked child that has
 * given up root, or skip when root is needed and absent. Standard output, descriptor 7 and a
 * kernel setting are shared state: the tests that borrow them put them back before they check
 * results.
 */
#include "io/output_file.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "tests/file_size_limit.h"
#include "tests/temp_dir.h"

namespace morvane {

namespace {

namespace fs = std::filesystem;

// Serves as both the user id and the group id: a root run switches its child to it and hands files
// over to it, so the child owns those files.
constexpr uid_t kNobody = 65534;

// Names the pass in a failure message, since the two-pass loops run the same checks for both
// kinds.
const char* temporary_kind(bool named) {
    return named ? "named temporary" : "unnamed temporary";
}

// Writes `bytes` and commits; "" on success, else the first error.
std::string write_whole(const std::string& target, const std::string& bytes,
                        const OutputFileOptions& options = {}) {
    // `out` is destroyed on each return, so when a caller looks at the folder an uncommitted
    // temporary file should already be gone.
    Result<OutputFile> out = OutputFile::create(target, options);
    if (!out.ok()) return out.status().message();
    if (!out->write(bytes.data(), bytes.size())) return out->status().message();
    Status committed = out->commit();
    // An ok status has an empty message, which is what lets callers compare success with "".
    return committed.message();
}

// Uses lstat, so a link reports itself and not its target. The result includes the file type bits:
// callers mask with 07777 for permissions or test it with the S_IS macros.
mode_t mode_of(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode;
}

// Runs `body` as an ordinary user (nobody) in a child process when the tests
// run as root, and returns what it returns; as any other user, runs it here.
std::string as_ordinary_user(const std::function<std::string()>& body) {
    if (::geteuid() != 0) return body();
    // The child works on a copy of memory, so what `body` stores through a captured reference is
    // lost here. Its returned string is what crosses back, through this pipe.
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return "pipe failed";
    // The child leaves through _exit, so it runs none of the destructors it inherited, such as
    // that of the caller's TempDir, which the parent still needs.
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe_fds[0]);
        // Stays the answer when a step below fails, so `body` does not run with root's rights and
        // the caller's comparison reports why.
        std::string result = "cannot become nobody";
        // The user id goes last: once root is given up, the process may no longer change its
        // groups.
        if (::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0)
            result = body();
        (void)!::write(pipe_fds[1], result.data(), result.size());
        ::_exit(0);
    }
    ::close(pipe_fds[1]);
    // The parent closed its own write end first; with that still open, read would not return 0
    // after the child exits and the loop would hang.
    std::string result;
    char buffer[4096];
    for (ssize_t got; (got = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
        result.append(buffer, static_cast<std::size_t>(got));
    ::close(pipe_fds[0]);
    // Reaped after the pipe is drained. Waiting first could block for good on a result larger than
    // the pipe holds.
    int status = 0;
    ::waitpid(child, &status, 0);
    return result;
}

// Takes one file through create, write, a move and commit, then repeats with 20 MiB written in
// pieces. Until commit the target must show its old bytes, and afterwards the folder must hold
// nothing else.
TEST(OutputFile, CommitReplacesTheTargetWhole) {
    for (const bool named : {false, true}) {
        SCOPED_TRACE(temporary_kind(named));
        TempDir dir;
        const std::string target = dir.put("test", "old contents");
        Result<OutputFile> out = OutputFile::create(target, {.named_temporary = named});
        ASSERT_TRUE(out.ok());
        ASSERT_TRUE(out->write("new ", 4));
        EXPECT_EQ(read_file(target), "old contents") << "the target changes only at commit";
        // An unnamed temporary file is nowhere to be seen while it is written.
        if (!named) {
            // Checked for the unnamed kind alone: a named temporary stands in the same folder and
            // would be listed.
            EXPECT_EQ(dir.listing(), "test");
        }
        // A file moved mid-write is the same file: the moved-from one discards nothing.
        OutputFile moved = std::move(*out);
        // These 7 bytes follow the 4 written before the move, so the target must end up with 11,
        // the line ending unchanged.
        ASSERT_TRUE(moved.write("bytes\r\n", 7));
        // Destroys the moved-from object. If it still owned the file, the descriptor would be
        // closed here and the commit below would fail.
        out = Status::error("moved away");
        ASSERT_TRUE(moved.commit().ok());
        EXPECT_EQ(read_file(target), "new bytes\r\n");
        EXPECT_EQ(dir.listing(), "test");
        // A write after commit returns false and leaves its reason in status().
        EXPECT_FALSE(moved.write("x", 1));
        EXPECT_EQ(moved.status().message(), target + ": cannot write: the file is already closed");

        // A file long enough to go to the disk while it is written arrives
        // whole, in order.
        std::string long_text(20 << 20, '\0');
        // Steps 7 letters per byte and shifts one more every 4099 bytes, so the text does not
        // simply repeat. k = 0 gives 'a', k = 1 gives 'h', and k = 4099 gives 'q' where the plain
        // pattern would give 'p'.
        for (std::size_t k = 0; k < long_text.size(); ++k)
            long_text[k] = static_cast<char>('a' + (k * 7 + k / 4099) % 26);
        Result<OutputFile> long_out = OutputFile::create(target, {.named_temporary = named});
        ASSERT_TRUE(long_out.ok());
        // 20971520 bytes in pieces of 3000001 make seven writes: six full ones, 18000006 bytes,
        // and a last one that std::min cuts to 2971514.
        for (std::size_t at = 0, piece = 3'000'001; at < long_text.size(); at += piece)
            ASSERT_TRUE(
                long_out->write(long_text.data() + at, std::min(piece, long_text.size() - at)));
        ASSERT_TRUE(long_out->commit().ok());
        // Compared inside EXPECT_TRUE so that a mismatch does not print both 20 MiB strings.
        EXPECT_TRUE(read_file(target) == long_text);
    }
}

// The process's descriptors open on the file `id` (device, inode).
int descriptors_on(std::pair<dev_t, ino_t> id) {
    int count = 0;
    for (const fs::directory_entry& e : fs::directory_iterator("/proc/self/fd")) {
        // Entries in /proc/self/fd are links, and stat follows them to the open file. That finds a
        // file by its identity even after its name is gone or leads to another file.
        struct stat st {};
        if (::stat(e.path().c_str(), &st) == 0 && st.st_dev == id.first && st.st_ino == id.second)
            ++count;
    }
    return count;
}

// The commit keeps the replaced file for the rename and lets go of it soon
// after: no descriptor stays open on it.
TEST(OutputFile, CommitLetsGoOfTheReplacedFile) {
    for (const bool named : {false, true}) {
        SCOPED_TRACE(temporary_kind(named));
        TempDir dir;
        const std::string target = dir.put("test", "old contents");
        struct stat st {};
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        // Taken before the commit: afterwards the name leads to the new file, and the old one can
        // be recognised by device and inode alone.
        const std::pair<dev_t, ino_t> old_file{st.st_dev, st.st_ino};
        ASSERT_EQ(write_whole(target, "new", {.named_temporary = named}), "");
        EXPECT_EQ(read_file(target), "new");
        EXPECT_EQ(dir.listing(), "test");
        int left = descriptors_on(old_file);
        // The descriptor may be released after commit has returned, so the count is polled: at
        // most 500 waits of 10 ms, 5 seconds in all, ending as soon as it reaches 0.
        for (int wait = 0; left != 0 && wait < 500; ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            left = descriptors_on(old_file);
        }
        EXPECT_EQ(left, 0);
    }
}

// No path leaves a temporary file behind: no commit, a failed write, a name
// as long as the folder allows.
TEST(OutputFile, FailuresLeaveTheOldFileAndNoDebris) {
    for (const bool named : {false, true}) {
        SCOPED_TRACE(temporary_kind(named));
        TempDir dir;
        const std::string target = dir.put("test", "old");
        {
            // Left uncommitted on purpose: the end of this scope runs the destructor, which must
            // drop the 7 bytes and a temporary name if there is one.
            Result<OutputFile> out = OutputFile::create(target, {.named_temporary = named});
            ASSERT_TRUE(out.ok());
            ASSERT_TRUE(out->write("partial", 7));
        }
        EXPECT_EQ(read_file(target), "old");
        EXPECT_EQ(dir.listing(), "test");

        Result<OutputFile> out = OutputFile::create(target, {.named_temporary = named});
        ASSERT_TRUE(out.ok());
        // The outcomes are stored and checked after `limit` has gone out of scope, so the checks
        // themselves do not run under it.
        bool first = false, second = false;
        {
            const FileSizeLimit limit(4096);
            const std::string block(3000, 'x');
            // The first block brings the file to 3000 bytes, below the limit of 4096. The second
            // would bring it to 6000, so 1096 more bytes fit and the rest is refused.
            first = out->write(block.data(), block.size());
            second = out->write(block.data(), block.size());
        }
        EXPECT_TRUE(first);
        EXPECT_FALSE(second);
        EXPECT_EQ(out->status().message(), target + ": cannot write: File too large");
        // Commit after a failed write must repeat that first error and not put the partial bytes
        // in place of the old file.
        const Status status = out->commit();
        EXPECT_EQ(status.message(), target + ": cannot write: File too large");
        EXPECT_EQ(read_file(target), "old");
        // `out` is still alive here, so the temporary must have gone with the failure itself,
        // without waiting for the destructor.
        EXPECT_EQ(dir.listing(), "test");
    }
}

// The temporary's name is derived from the target's and must fit the same limit, so a target of
// full length leaves no room for simply adding a prefix or suffix.
TEST(OutputFile, NamesUpToTheFolderLimit) {
    for (const bool named : {false, true}) {
        SCOPED_TRACE(temporary_kind(named));
        TempDir dir;
        const std::string longest(255, 'n');
        EXPECT_EQ(write_whole(dir.file(longest), "new", {.named_temporary = named}), "");
        EXPECT_EQ(read_file(dir.file(longest)), "new");
        // The first write created the file; this one finds it there and goes through the
        // replacement of an existing file.
        EXPECT_EQ(write_whole(dir.file(longest), "newer", {.named_temporary = named}), "");
        EXPECT_EQ(read_file(dir.file(longest)), "newer");
        EXPECT_EQ(dir.listing(), longest);

        // One byte over the limit is refused in create, before a temporary file exists.
        const std::string too_long(256, 'n');
        EXPECT_EQ(write_whole(dir.file(too_long), "new", {.named_temporary = named}),
                  dir.file(too_long) + ": cannot create: File name too long");
        EXPECT_EQ(dir.listing(), longest);
    }
}

// Refused before anything is written, with the old files as they were.
TEST(OutputFile, RefusesBeforeWriting) {
    TempDir dir;
    const std::string voc = dir.put("voc.txt", "cat");
    fs::create_directory(dir.file("folder"));
    fs::create_symlink("folder", dir.file("link-to-folder"));
    fs::create_symlink("voc.txt", dir.file("link-to-voc"));
    fs::create_hard_link(voc, dir.file("hard-link-to-voc"));
    // Taken before the link with a newline in its name is made; that link is removed again before
    // the final comparison.
    const std::string listing = dir.listing();
    // Naming the vocabulary as an input makes create refuse it as output. The cases reach it by
    // its own name, a symbolic link and a hard link, so comparing path text would not be enough.
    const OutputFileOptions inputs{.inputs = {{voc, "the vocabulary"}}};
    // `message` is the whole expected text. Where the folder is at fault, as for "missing/test",
    // it begins with the folder's path and not with the target's.
    struct Case {
        std::string target;
        std::string message;
    } cases[] = {
        {"", "cannot write: the file name is empty"},
        {dir.file("folder"), dir.file("folder") + ": cannot write: Is a directory"},
        {dir.file("folder/."), dir.file("folder/.") + ": cannot write: Is a directory"},
        {dir.file("link-to-folder"), dir.file("link-to-folder") + ": cannot write: Is a directory"},
        {voc,
         voc + ": the output is the same file as the vocabulary " + voc + "; nothing was written"},
        {dir.file("link-to-voc"), dir.file("link-to-voc") +
                                      ": the output is the same file as the vocabulary " + voc +
                                      "; nothing was written"},
        {dir.file("hard-link-to-voc"), dir.file("hard-link-to-voc") +
                                           ": the output is the same file as the vocabulary " +
                                           voc + "; nothing was written"},
        {dir.file("missing/test"),
         dir.file("missing") + ": cannot create test: the folder does not exist"},
        {dir.file("missing/"), dir.file("missing/") + ": cannot write: the folder does not exist"},
        {voc + "/", voc + "/: cannot write: Not a directory"},
        {dir.file("voc.txt/test"),
         dir.file("voc.txt") + ": cannot create test in this folder: Not a directory"},
        {dir.file("new\nline"), dir.file("new\\nline") + ": the output is the same file as " +
                                    "the vocabulary " + voc + "; nothing was written"},
    };
    // In the expected message the newline appears as a backslash and an n, which keeps the error
    // on one line.
    fs::create_symlink("voc.txt", dir.file("new\nline"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const Status status = OutputFile::create(c.target, inputs).status();
        EXPECT_FALSE(status.ok());
        EXPECT_EQ(status.message(), c.message);
        // Checked after each case, so damage to the vocabulary is reported under the target that
        // caused it.
        EXPECT_EQ(read_file(voc), "cat");
    }
    fs::remove(dir.file("new\nline"));
    EXPECT_EQ(dir.listing(), listing);
}

// A link is written through and stays a link; a dangling one gets its file.
TEST(OutputFile, WritesThroughSymlinks) {
    TempDir dir;
    fs::create_directory(dir.file("real"));
    dir.put("real/test", "old");
    struct Case {
        const char* link;
        const char* points_to;
        const char* file;  // the file that gets the bytes
    } cases[] = {
        {"link", "real/test", "real/test"},
        {"link-to-link", "link", "real/test"},
        {"dangling", "real/new", "real/new"},
        {"absolute", nullptr, "real/test"},  // points to the file's full path
    };
    // The order matters: "link-to-link" needs the "link" made by the case before it, and
    // "absolute" writes real/test last.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        const std::string points_to = c.points_to ? c.points_to : dir.file("real/test");
        fs::create_symlink(points_to, dir.file(c.link));
        // The link's own name is the text written, so the contents of a file tell which case wrote
        // it last.
        ASSERT_EQ(write_whole(dir.file(c.link), c.link), "");
        EXPECT_TRUE(fs::is_symlink(dir.file(c.link)));
        // The link must keep its exact text: a rename over the link itself would have put a
        // regular file in its place.
        EXPECT_EQ(fs::read_symlink(dir.file(c.link)), points_to);
        EXPECT_EQ(read_file(dir.file(c.file)), c.link);
    }
    EXPECT_EQ(dir.listing(), "absolute dangling link link-to-link real");
    EXPECT_EQ(read_file(dir.file("real/test")), "absolute");
}

// A replaced file keeps its bits and, where the process may, its owner.
TEST(OutputFile, KeepsPermissionsAndOwner) {
    const bool root = ::geteuid() == 0;
    // The temporary for an existing file starts as 0600, so the other three modes come out right
    // only if the bits are copied over. 0444 also has no write bit, which splits root from other
    // users.
    for (const mode_t mode : {0600, 0640, 0444, 0755}) {
        SCOPED_TRACE(mode);
        TempDir dir;
        const std::string target = dir.put("test", "old");
        ::chmod(target.c_str(), mode);
        // With the old file given to nobody, a replacement left in root's ownership would be
        // noticed.
        if (root) {
            ASSERT_EQ(::chown(target.c_str(), kNobody, kNobody), 0);
        }
        const std::string error = write_whole(target, "new");
        // An ordinary user owns the file here, so the owner's write bit decides. Of the four modes
        // 0444 alone lacks it: the write is refused and the old bytes stay.
        if (!root && (mode & 0200) == 0) {
            EXPECT_EQ(error, target + ": cannot write: Permission denied");
            EXPECT_EQ(read_file(target), "old");
            continue;
        }
        EXPECT_EQ(error, "");
        EXPECT_EQ(read_file(target), "new");
        EXPECT_EQ(mode_of(target) & 07777, mode);
        struct stat st {};
        ::stat(target.c_str(), &st);
        if (root) {
            EXPECT_EQ(st.st_uid, kNobody);
            EXPECT_EQ(st.st_gid, kNobody);
        }
    }
}

// What an ordinary user meets: a file without write permission, a folder it
// may not write, and a folder closed while the run goes on.
TEST(OutputFile, OrdinaryUserRefusals) {
    TempDir dir;
    fs::create_directory(dir.file("mine"));
    fs::create_directory(dir.file("closed"));
    const std::string target = dir.put("mine/test", "old");
    ::chmod(dir.file("closed").c_str(), 0555);
    ::chmod(dir.file("mine").c_str(), 0777);
    dir.put("mine/read-only", "old");
    ::chmod(dir.file("mine/read-only").c_str(), 0444);
    // The child changes the mode of "mine" later, which a folder's owner may do, so under root the
    // folder must belong to nobody.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(dir.file("mine").c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(::chown(target.c_str(), kNobody, kNobody), 0);
    }

    // The folder itself is writable, so a rename over this file would succeed. The refusal comes
    // from create's own check that the old file may be written.
    EXPECT_EQ(as_ordinary_user([&] { return write_whole(dir.file("mine/read-only"), "new"); }),
              dir.file("mine/read-only") + ": cannot write: Permission denied");
    EXPECT_EQ(read_file(dir.file("mine/read-only")), "old");

    for (const bool named : {false, true}) {
        SCOPED_TRACE(temporary_kind(named));
        EXPECT_EQ(as_ordinary_user([&] {
                      return write_whole(dir.file("closed/test"), "new",
                                         {.named_temporary = named});
                  }),
                  dir.file("closed") + ": cannot create test in this folder: Permission denied");
    }

    // Closed mid-run: the link at commit fails; there is nothing to remove.
    const std::string result = as_ordinary_user([&] {
        // Created inside the child, because the open file and its commit must belong to the
        // process without root's rights.
        Result<OutputFile> out = OutputFile::create(target);
        if (!out.ok()) return out.status().message();
        out->write("new", 3);
        ::chmod(dir.file("mine").c_str(), 0555);
        // Having the folder open already does not help: the right to add a name is checked when
        // the link is made. The mode is put back before the result is returned.
        Status committed = out->commit();
        ::chmod(dir.file("mine").c_str(), 0777);
        return committed.message();
    });
    EXPECT_EQ(result, dir.file("mine") + ": cannot replace test in this folder: Permission denied");
    EXPECT_EQ(read_file(target), "old");
    EXPECT_EQ(TempDir::listing_of(dir.file("mine")), "read-only test");
}

// Device nodes are written in place and stay devices. Made here, never /dev.
TEST(OutputFile, WritesDevicesInPlace) {
    if (::geteuid() != 0) GTEST_SKIP() << "mknod needs root";
    TempDir dir;
    struct Case {
        const char* name;
        // Minor 3 accepts and drops all bytes; minor 7 refuses writes as if the disk were full.
        unsigned minor;  // of the memory devices (major 1)
        std::string error;
    } cases[] = {
        {"null", 3, ""},
        {"full", 7, dir.file("full") + ": cannot write: No space left on device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string node = dir.file(c.name);
        ASSERT_EQ(::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, c.minor)), 0);
        EXPECT_EQ(write_whole(node, std::string(100000, 'x')), c.error);
        // A temporary renamed over the node would have left a regular file here.
        EXPECT_TRUE(S_ISCHR(mode_of(node)));
    }
    EXPECT_EQ(dir.listing(), "full null");
}

TEST(OutputFile, WritesFifosAndSocketsInPlace) {
    TempDir dir;
    const std::string bytes(300000, 'y');  // more than a pipe holds

    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string read_back;
    // Opening a FIFO for writing waits for a reader, and these bytes do not fit in the pipe at
    // once, so the reader has to run at the same time.
    std::thread reader([&] { read_back = read_file(fifo); });
    EXPECT_EQ(write_whole(fifo, bytes), "");
    // The reader ends at end of file, which it gets once the commit has closed the writing side.
    reader.join();
    EXPECT_EQ(read_back, bytes);
    EXPECT_TRUE(S_ISFIFO(mode_of(fifo)));

    const std::string socket_path = dir.file("socket");
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Strictly less, so the zero-filled address keeps a terminating zero after the path.
    ASSERT_LT(socket_path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socket_path.data(), socket_path.size());
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Listening starts before the writer runs, so its connection can wait in the queue even if the
    // server thread has not reached accept yet.
    ASSERT_EQ(::listen(listener, 1), 0);
    std::string received;
    std::thread server([&] {
        const int connection = ::accept(listener, nullptr, nullptr);
        char buffer[65536];
        for (ssize_t got; (got = ::read(connection, buffer, sizeof buffer)) > 0;)
            received.append(buffer, static_cast<std::size_t>(got));
        ::close(connection);
    });
    EXPECT_EQ(write_whole(socket_path, bytes), "");
    server.join();
    ::close(listener);
    EXPECT_EQ(received, bytes);
    EXPECT_TRUE(S_ISSOCK(mode_of(socket_path)));
    EXPECT_EQ(dir.listing(), "fifo socket");
}

// A name for one of the process's own descriptors is that descriptor: an
// append stays an append, a deleted file stays deleted, nothing is created.
TEST(OutputFile, WritesOwnDescriptorsThroughThemselves) {
    TempDir dir;
    fs::create_symlink("/proc/self/fd/7", dir.file("link-to-fd"));
    fs::create_symlink("/dev/stdout", dir.file("link-to-stdout"));
    // `descriptor` is the one that `target` must lead to, directly or through a link; "-" means
    // standard output.
    struct Case {
        std::string target;
        int descriptor;
    } cases[] = {
        {"/proc/self/fd/7", 7},          {"/dev/fd/7", 7}, {"/proc/thread-self/fd/7", 7},
        {dir.file("link-to-fd"), 7},     {"-", 1},         {"/dev/stdout", 1},
        {dir.file("link-to-stdout"), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const std::string log = dir.put("log", "old\n");
        // Empties the stdio buffer while descriptor 1 is still the real output; text left in it
        // could end up in the log.
        std::fflush(stdout);
        const int saved = ::dup(c.descriptor);
        const int opened = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        ASSERT_EQ(::dup2(opened, c.descriptor), c.descriptor);
        ::close(opened);
        // The result is kept until the descriptor is restored, so a failed check does not print
        // into the log.
        const std::string error = write_whole(c.target, "new\n");
        ::dup2(saved, c.descriptor);
        ::close(saved);
        EXPECT_EQ(error, "");
        // Both wrong ways would leave just "new\n": replacing the file, or opening it again
        // without O_APPEND and writing the 4 bytes over the old 4.
        EXPECT_EQ(read_file(log), "old\nnew\n");
        EXPECT_EQ(dir.listing(), "link-to-fd link-to-stdout log");
    }
    EXPECT_EQ(fs::read_symlink(dir.file("link-to-fd")), "/proc/self/fd/7");

    // Deleted after it was opened: the bytes go to the open file, and no file
    // named after the deleted one appears.
    const int gone = ::open(dir.put("gone", "").c_str(), O_RDWR | O_CLOEXEC);
    fs::remove(dir.file("gone"));
    // For a deleted file this link reads as the old path with " (deleted)" added. Resolving that
    // text as a path would create a file of that name.
    const std::string through = "/proc/self/fd/" + std::to_string(gone);
    EXPECT_EQ(write_whole(through, "kept"), "");
    char back[8] = {};
    // Reads from offset 0 whatever the descriptor's position is. It asks for 8 bytes and gets 4,
    // and the zeroed buffer ends the string.
    EXPECT_EQ(::pread(gone, back, sizeof back, 0), 4);
    EXPECT_STREQ(back, "kept");
    EXPECT_EQ(dir.listing(), "link-to-fd link-to-stdout log");

    // Refused before the run: a descriptor open for reading only, or not open.
    const int read_only = ::open(dir.file("log").c_str(), O_RDONLY | O_CLOEXEC);
    const std::string reading = "/dev/fd/" + std::to_string(read_only);
    // The log's permissions allow writing, but a descriptor keeps the access it was opened with.
    EXPECT_EQ(write_whole(reading, "x"), reading + ": cannot write: Bad file descriptor");
    ::close(read_only);
    ::close(gone);
    // The same name worked above; now its descriptor is closed.
    EXPECT_EQ(write_whole(through, "x"), through + ": cannot write: Bad file descriptor");
    EXPECT_EQ(read_file(dir.file("log")), "old\nnew\n");
}

// Refusals the commit would meet come before anything is written, naming the
// real cause.
TEST(OutputFile, RefusesWhatTheCommitWouldBeRefused) {
    TempDir dir;
    const std::string append_only = dir.put("append-only", "old");
    const std::string immutable = dir.put("immutable", "old");
    // Returns whether chattr succeeded, so one call both sets the attribute and shows whether this
    // file system supports it.
    const auto set_attribute = [](const std::string& path, const char* flag) {
        return std::system(
                   ("chattr " + std::string(flag) + " '" + path + "' 2>/dev/null").c_str()) == 0;
    };
    if (::geteuid() != 0 || !set_attribute(append_only, "+a") || !set_attribute(immutable, "+i"))
        GTEST_SKIP() << "chattr needs root and a file system with attributes";
    EXPECT_EQ(write_whole(append_only, "new"),
              append_only + ": cannot replace: the file is append-only");
    EXPECT_EQ(write_whole(immutable, "new"), immutable + ": cannot replace: the file is immutable");
    // Removed before the remaining checks, because even root cannot delete a file while it has
    // either attribute, and the folder has to be cleaned up.
    set_attribute(append_only, "-a");
    set_attribute(immutable, "-i");
    EXPECT_EQ(read_file(append_only), "old");
    EXPECT_EQ(read_file(immutable), "old");

    // Another user's file in a sticky folder that is not ours either.
    fs::create_directory(dir.file("sticky"));
    ::chmod(dir.file("sticky").c_str(), 01777);
    // Folder and file are open to everyone, so plain permission checks pass. What refuses is the
    // sticky bit, which leaves renaming over a file to the owner of the file or folder, or to
    // root.
    const std::string theirs = dir.put("sticky/theirs", "old");
    ::chmod(theirs.c_str(), 0666);
    EXPECT_EQ(as_ordinary_user([&] { return write_whole(theirs, "new"); }),
              dir.file("sticky") +
                  ": cannot replace theirs in this folder: the folder is sticky, and neither "
                  "it nor the file belongs to you");
    EXPECT_EQ(read_file(theirs), "old");
    EXPECT_EQ(TempDir::listing_of(dir.file("sticky")), "theirs");
}

// The kernel's symlink protection holds: a link that another user planted in
// a sticky world-writable folder is not followed, not even by root.
TEST(OutputFile, FollowsLinksOnlyWhereTheKernelWould) {
    // This setting holds for the whole system, so its old value is read first and written back.
    const char* const setting = "/proc/sys/fs/protected_symlinks";
    const std::string before = read_file(setting);
    if (::geteuid() != 0 || before.empty()) GTEST_SKIP() << "needs root to switch the protection";
    TempDir dir;
    fs::create_directory(dir.file("secret"));
    const std::string conf = dir.put("secret/conf", "secret");
    fs::create_directory(dir.file("sticky"));
    ::chmod(dir.file("sticky").c_str(), 01777);
    ASSERT_EQ(as_ordinary_user([&] {
                  return ::symlink(conf.c_str(), dir.file("sticky/planted").c_str()) == 0
                             ? ""
                             : "symlink failed";
              }),
              "");
    // Made by root, who also follows it, while "planted" belongs to nobody. Both lead to the same
    // file, so the link's owner is what sets the two cases apart.
    fs::create_symlink(conf, dir.file("sticky/own"));

    // Both writes store their results and nothing is asserted until the old value is back, since a
    // failed ASSERT would leave the function with the setting changed.
    std::ofstream(setting) << "1\n";
    const std::string planted = write_whole(dir.file("sticky/planted"), "new");
    const std::string own = write_whole(dir.file("sticky/own"), "own");
    std::ofstream(setting) << before;
    EXPECT_EQ(planted, dir.file("sticky/planted") + ": cannot write: Permission denied");
    EXPECT_EQ(own, "") << "a link made by the one who follows it is followed";
    EXPECT_EQ(read_file(conf), "own");
    EXPECT_TRUE(fs::is_symlink(dir.file("sticky/own")));
    EXPECT_EQ(TempDir::listing_of(dir.file("secret")), "conf");
}

// A stop ends every wait on a pipe and a commit that has not begun to
// replace the target; the old file stays.
TEST(OutputFile, StopEndsWaitsAndCommit) {
    TempDir dir;
    StopFlag stop;
    // Requested before the first create, so the outcome does not depend on timing or a second
    // thread.
    stop.request();
    const OutputFileOptions stoppable{.stop = &stop};
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    // No reader comes.
    EXPECT_EQ(OutputFile::create(fifo, stoppable).status().message(),
              fifo + ": cancelled; what was written to it before the stop stays");

    // A reader that never reads: the pipe fills up.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    {
        // With a reader present the open has nothing to wait for and succeeds despite the stop,
        // which is then met in write.
        Result<OutputFile> out = OutputFile::create(fifo, stoppable);
        ASSERT_TRUE(out.ok());
        // 1048576 bytes are more than a pipe holds by default, and nobody reads, so write has to
        // wait.
        const std::string bytes(1 << 20, 'x');
        EXPECT_FALSE(out->write(bytes.data(), bytes.size()));
        EXPECT_EQ(out->status().message(),
                  fifo + ": cancelled; what was written to it before the stop stays");
    }
    ::close(reader);

    for (const bool named : {false, true}) {
        SCOPED_TRACE(temporary_kind(named));
        const std::string target = dir.put("test", "old");
        Result<OutputFile> out =
            OutputFile::create(target, {.named_temporary = named, .stop = &stop});
        ASSERT_TRUE(out.ok());
        ASSERT_TRUE(out->write("new", 3));
        // A regular file involves no such wait, so create and write go through and the commit is
        // the step that refuses.
        EXPECT_EQ(out->commit().message(), target + ": cancelled; the file was left as it was");
        EXPECT_EQ(read_file(target), "old");
        // `out` still exists, so the refused commit has already removed the temporary; "fifo" is
        // left from the part above.
        EXPECT_EQ(dir.listing(), "fifo test");
    }
}

// What a killed run left (a hidden file with the tool's mark that no live
// process holds) goes with the next run; anything else of that shape stays.
TEST(OutputFile, RemovesWhatAKilledRunLeft) {
    TempDir dir;
    const std::string target = dir.put("test", "old");
    const pid_t child = ::fork();
    if (child == 0) {
        Result<OutputFile> out = OutputFile::create(target, {.named_temporary = true});
        if (!out.ok()) ::_exit(1);
        (void)out->write("killed", 6);
        ::_exit(0);  // killed, as far as the file knows: nothing runs its destructor
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // Joins the contents of all files but the target, with ";" after each: "" means no such file,
    // and ";" means one empty file.
    const auto hidden_contents = [&] {
        std::string contents;
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            if (entry.path().filename() != "test")
                contents += read_file(entry.path().string()) + ";";
        }
        return contents;
    };
    ASSERT_EQ(hidden_contents(), "killed;");

    // (A forked child draws the same random names as its parent: told apart
    // by what they hold.)
    Result<OutputFile> live = OutputFile::create(target, {.named_temporary = true});
    // It is create that clears away the leftover; nothing has been written or committed yet.
    ASSERT_TRUE(live.ok());
    EXPECT_EQ(hidden_contents(), ";") << "the killed run's file is gone, the live one is there";
    dir.put(".test.Ab12Cd", "another tool's");
    // Recorded and not spelled out, because it includes the live file's random name.
    const std::string others = dir.listing();

    EXPECT_EQ(write_whole(target, "new"), "");
    EXPECT_EQ(dir.listing(), others) << "a live run's file and an unmarked one stay";
    // Destroys the uncommitted live file, which takes its temporary along; the other tool's file
    // stays.
    live = Status::error("closed");
    EXPECT_EQ(dir.listing(), ".test.Ab12Cd test");
}

}  // namespace

}  // namespace morvane

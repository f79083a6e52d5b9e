// OutputFile where it matters on Windows: bytes unchanged (no text mode), a
// second run over an existing file, a target that another program holds
// open, devices, and names beyond the ANSI code page.

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "io/native_path.h"
#include "io/output_file.h"
#include "io/text_input.h"
#include "tests/temp_dir.h"

namespace morvane {

namespace {

// Writes `bytes` and commits; "" on success, else the first error.
std::string write_whole(const std::string& target, const std::string& bytes) {
    Result<OutputFile> out = OutputFile::create(target);
    if (!out.ok()) return out.status().message();
    if (!out->write(bytes.data(), bytes.size())) return out->status().message();
    return out->commit().message();
}

// The first line of a file, read through TextInput's own open.
std::string first_line(const std::string& path) {
    Result<TextInput> in = TextInput::open(path);
    if (!in.ok()) return "(cannot open)";
    char line[100];
    in->getline(line, sizeof line);
    return line;
}

// The folder's names as UTF-8 (TempDir::listing would take them through the
// ANSI code page).
std::string utf8_listing(const TempDir& dir) {
    std::string out;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
        const std::u8string name = e.path().filename().u8string();
        out += (out.empty() ? "" : " ") + std::string(name.begin(), name.end());
    }
    return out;
}

TEST(WindowsOutputFile, ReplacesWholeWithTheBytesAsGiven) {
    TempDir dir;
    const std::string target = dir.file("test");
    // CR LF stays two bytes and a lone LF stays one: nothing is doubled.
    const std::string first = "one\r\ntwo\nthree\x1a";
    ASSERT_EQ(write_whole(target, first), "");
    EXPECT_EQ(read_file(target), first);
    // A second run replaces the first run's file.
    ASSERT_EQ(write_whole(target, "second"), "");
    EXPECT_EQ(read_file(target), "second");
    EXPECT_EQ(dir.listing(), "test");
}

// Another program reads the old file while the run ends (shared for reading
// and writing, as the C library opens files): the run fails and leaves the old
// file and no temporary file; once the reader is gone, the next run replaces.
TEST(WindowsOutputFile, TargetOpenElsewhere) {
    TempDir dir;
    const std::string target = dir.put("test", "old");
    const HANDLE reader =
        CreateFileW(widen(target).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    const std::string error = write_whole(target, "new");
    CloseHandle(reader);
    EXPECT_EQ(error, target + ": cannot replace: Permission denied");
    EXPECT_EQ(read_file(target), "old");
    EXPECT_EQ(dir.listing(), "test");

    EXPECT_EQ(write_whole(target, "new"), "");
    EXPECT_EQ(read_file(target), "new");
    EXPECT_EQ(dir.listing(), "test");
}

// NUL takes the bytes in place, by its bare name or in any folder.
TEST(WindowsOutputFile, WritesDevicesInPlace) {
    TempDir dir;
    for (const std::string& target : {std::string("NUL"), dir.file("NUL")}) {
        SCOPED_TRACE(target);
        EXPECT_EQ(write_whole(target, std::string(100000, 'x')), "");
    }
    EXPECT_EQ(dir.listing(), "");
}

TEST(WindowsOutputFile, NamesBeyondTheAnsiCodePage) {
    TempDir dir;
    const std::string name = "w\xc3\xb6rter-\xd1\x81\xd0\xbb\xd0\xbe\xd0\xb2\xd0\xb0-\xe2\x82\xac";
    // Not dir.file(name): std::filesystem would read the name as ANSI.
    const std::string target = dir.file("") + name;
    ASSERT_EQ(write_whole(target, "cat\r\ndog"), "");
    EXPECT_EQ(utf8_listing(dir), name);
    EXPECT_EQ(first_line(target), "cat");
    ASSERT_EQ(write_whole(target, "again"), "");
    EXPECT_EQ(first_line(target), "again");
    EXPECT_EQ(utf8_listing(dir), name);
}

TEST(WindowsOutputFile, Refusals) {
    TempDir dir;
    std::filesystem::create_directory(dir.path() / "folder");
    struct Case {
        std::string target;
        std::string message;
    } cases[] = {
        {dir.file("missing\\test"),
         dir.file("missing") + ": cannot create test: the folder does not exist"},
        {dir.file("folder"), dir.file("folder") + ": cannot write: Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(write_whole(c.target, "new"), c.message);
    }
    EXPECT_EQ(dir.listing(), "folder");
}

}  // namespace

}  // namespace morvane

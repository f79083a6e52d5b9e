/*
 * Feeds byte strings held in memory through the stream overload of the loader and checks both
 * outcomes. One table lists inputs that must fail, with the exact message and line number; the
 * other lists inputs that must load, with the entry count and the last entry. Both go through
 * load(), which empties the shared vector before each case.
 */
#include "vocabulary/vocabulary_loader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morvane {

namespace {

// Puts the line end between entries and none after the last: lines(3) gives w0, w1 and w2 with two
// line ends.
std::string lines(int count, const char* end = "\r\n") {
    std::string out;
    for (int i = 0; i < count; ++i) out += (i ? end : "") + ("w" + std::to_string(i));
    return out;
}

Status load(const std::string& bytes, std::vector<std::string>& entries) {
    TextInput in = TextInput::from_bytes(bytes);
    entries.clear();
    // Copies each view into a string, since the loader reuses its buffer.
    return read_vocabulary(
        in, "voc.txt", [&](std::size_t, std::string_view entry) { entries.emplace_back(entry); });
}

TEST(VocabularyLoader, RejectsFilesItCannotUse) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string message;
    };
    // Strings holding a NUL are built with an explicit length, or they would end at it. The 0x1A
    // literal is split because the letters abc would otherwise be read as more hex digits.
    const Case cases[] = {
        {"empty file", "", "voc.txt: the file holds no entry"},
        {"only a 0x1A",
         "\x1a"
         "abc",
         "voc.txt: the file holds no entry"},
        {"empty line in the middle", "a\r\n\r\nb", "voc.txt:2: the line is empty"},
        {"empty first line", "\r\na", "voc.txt:1: the line is empty"},
        {"two line ends after the last line", "a\r\n\r\n", "voc.txt:2: the line is empty"},
        {"100-byte line", "a\r\n" + std::string(100, 'x') + "\r\nb",
         "voc.txt:2: the line is 100 bytes or longer (at most 99)"},
        {"entry starting with NUL", std::string("a\n\0b", 4),
         "voc.txt:2: the line begins with a NUL byte"},
        {"17049 entries", lines(17049), "voc.txt:17049: more than 17048 entries"},
    };
    std::vector<std::string> entries;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Status status = load(c.bytes, entries);
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.message(), c.message);
    }
}

TEST(VocabularyLoader, AcceptedShapes) {
    struct Case {
        const char* name;
        std::string bytes;
        std::uint32_t count;
        std::string last;
    };
    const std::string x99(99, 'x');
    // The 99-byte line and the 17048 entries sit exactly on the limits; one more of either is in
    // the table of rejected files.
    const Case cases[] = {
        {"CR LF lines", "cat\r\ndog", 2, "dog"},
        {"bare LF lines", "cat\ndog", 2, "dog"},
        {"one line end after the last line", "cat\r\ndog\r\n", 2, "dog"},
        {"lone CR stays in the entry", "c\rt\r\ndog\r", 2, "dog\r"},
        {"0x1A ends the last entry",
         "cat\r\ndo\x1a"
         "g\r\nmore",
         2, "do"},
        {"99-byte line", "a\r\n" + x99 + "\r\nb", 3, "b"},
        {"text ends at a NUL", std::string("a\nb\0c", 5), 2, "b"},
        {"full table", lines(17048), 17048, "w17047"},
        {"full table and a line end", lines(17048) + "\r\n", 17048, "w17047"},
    };
    std::vector<std::string> entries;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(load(c.bytes, entries).ok());
        // Stops the test on a mismatch, because back() on an empty vector is undefined.
        ASSERT_EQ(entries.size(), c.count);
        EXPECT_EQ(entries.back(), c.last);
    }
}

}  // namespace

}  // namespace morvane

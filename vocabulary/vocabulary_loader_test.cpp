#include "vocabulary/vocabulary_loader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/temp_dir.h"

namespace {

std::string lines(int count, const char* end = "\r\n") {
    std::string out;
    for (int i = 0; i < count; ++i) out += (i ? end : "") + ("w" + std::to_string(i));
    return out;
}

std::optional<Error> load(const std::string& bytes, BredTable& table) {
    TextInput in = TextInput::from_bytes(bytes);
    return load_bred_table(in, "voc.txt", table);
}

TEST(VocabularyLoader, RejectsFilesItCannotUse) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string message;
    };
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
    auto table = std::make_unique<BredTable>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto err = load(c.bytes, *table);
        ASSERT_TRUE(err);
        EXPECT_EQ(err->message, c.message);
        EXPECT_EQ(table->count(), 0u) << "a failed load leaves nothing usable";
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
    auto table = std::make_unique<BredTable>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(load(c.bytes, *table));
        EXPECT_EQ(table->count(), c.count);
        EXPECT_EQ(table->entry(c.count - 1), c.last);
        EXPECT_EQ(std::string(table->text(c.count - 1)), c.last);
    }
}

TEST(VocabularyLoader, SecondLoadUsesOnlyItsOwnEntries) {
    auto table = std::make_unique<BredTable>();
    ASSERT_FALSE(load("one\ntwo\nthree", *table));
    ASSERT_FALSE(load("x99\ny", *table));
    EXPECT_EQ(table->count(), 2u);
    EXPECT_EQ(table->entry(0), "x99");
    EXPECT_EQ(table->entry(1), "y");
}

TEST(VocabularyLoader, ObrTableKeepsDuplicatesAndCase) {
    TextInput in = TextInput::from_bytes("Lake\r\nlake\r\nlake\r\n%s");
    std::vector<std::string> entries;
    ASSERT_FALSE(load_obr_table(in, "voc.txt", entries));
    EXPECT_EQ(entries, (std::vector<std::string>{"Lake", "lake", "lake", "%s"}));

    TextInput bad = TextInput::from_bytes("a\n\nb");
    auto err = load_obr_table(bad, "voc.txt", entries);
    ASSERT_TRUE(err);
    EXPECT_EQ(err->message, "voc.txt:2: the line is empty");
    EXPECT_TRUE(entries.empty());
}

TEST(VocabularyLoader, MissingFileNamesItAndTheReason) {
    TempDir dir;
    const std::string path = dir.file("voc.txt");
    auto table = std::make_unique<BredTable>();
    auto err = load_bred_table(path, *table);
    ASSERT_TRUE(err);
    EXPECT_EQ(err->message, path + ": cannot open: No such file or directory");

    dir.put("voc.txt", "cat\r\ndog");
    EXPECT_FALSE(load_bred_table(path, *table));
    EXPECT_EQ(table->count(), 2u);
}

}  // namespace

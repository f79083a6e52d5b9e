/*
 * Loads small vocabularies into a table, from bytes in memory or from a file, and checks the
 * entries read back through its accessors. One table is often loaded several times over, since a
 * load has to replace the earlier count whether it succeeds or fails.
 */
#include "bred/bred_table.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/temp_dir.h"

namespace morvane {

namespace {

// The path opens nothing here, as the bytes come from memory.
Status load(const std::string& bytes, BredTable& table) {
    TextInput in = TextInput::from_bytes(bytes);
    return load_bred_table(in, "voc.txt", table);
}

TEST(BredTable, HoldsEntriesWithTheirLengthsAndNul) {
    auto table = std::make_unique<BredTable>();
    const std::string x99(99, 'x');
    // A lone CR does not end a line, so "c\rt" is one entry of 3 bytes; 99 bytes is the longest
    // entry allowed.
    ASSERT_TRUE(load(std::string("c\rt\r\n") + x99 + "\r\nb\0c", *table).ok());
    ASSERT_EQ(table->count(), 3u);
    EXPECT_EQ(table->entry(0), "c\rt");
    EXPECT_EQ(table->entry(1), x99);
    // Built from the bare pointer, so it matches only if a NUL follows the 99th byte.
    EXPECT_EQ(std::string(table->text(1)), x99);
    EXPECT_EQ(table->length(2), 1u) << "an entry ends at a NUL byte";
    EXPECT_STREQ(table->text(2), "b");
}

TEST(BredTable, EachLoadCountsOnlyItsOwnEntries) {
    auto table = std::make_unique<BredTable>();
    ASSERT_TRUE(load("one\ntwo\nthree", *table).ok());
    ASSERT_TRUE(load("x99\ny", *table).ok());
    EXPECT_EQ(table->count(), 2u);
    EXPECT_EQ(table->entry(0), "x99");
    EXPECT_EQ(table->entry(1), "y");

    // "a" is added before the empty second line fails the load, but count() stays at the 0 set by
    // clear(), because keep_added() runs only on success.
    EXPECT_FALSE(load("a\n\nb", *table).ok());
    EXPECT_EQ(table->count(), 0u) << "a failed load leaves nothing usable";
}

TEST(BredTable, MissingFileNamesItAndTheReason) {
    TempDir dir;
    const std::string path = dir.file("voc.txt");
    auto table = std::make_unique<BredTable>();
    const Status status = load_bred_table(path, *table);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.message(), path + ": cannot open: No such file or directory");

    // The table that just failed to load is used again and needs no reset.
    dir.put("voc.txt", "cat\r\ndog");
    EXPECT_TRUE(load_bred_table(path, *table).ok());
    EXPECT_EQ(table->count(), 2u);
}

}  // namespace

}  // namespace morvane

/*
 * Checks on bytes in memory that entries come back unchanged and in order, or that the error names
 * the line.
 */
#include "obr/obr_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morvane {

namespace {

TEST(ObrTable, KeepsDuplicatesAndCaseOrSaysWhyNot) {
    // The last entry has no line end and must still be kept.
    TextInput in = TextInput::from_bytes("Lake\r\nlake\r\nlake\r\n%s");
    Result<std::vector<std::string>> entries = load_obr_table(in, "voc.txt");
    ASSERT_TRUE(entries.ok());
    EXPECT_EQ(*entries, (std::vector<std::string>{"Lake", "lake", "lake", "%s"}));

    TextInput bad = TextInput::from_bytes("a\n\nb");
    EXPECT_EQ(load_obr_table(bad, "voc.txt").status().message(), "voc.txt:2: the line is empty");
}

}  // namespace

}  // namespace morvane

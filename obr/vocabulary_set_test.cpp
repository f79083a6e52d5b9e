#include "obr/vocabulary_set.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morvane {

namespace {

TEST(VocabularySet, ExactMembership) {
    const VocabularySet set({"cat", "cat", "Cat", "catalog", std::string("n\0l", 3), ""}, "lake");
    EXPECT_EQ(set.members(), 4u);
    struct Case {
        std::string bytes;
        bool member;
        std::uint8_t kind;
    };
    const Case cases[] = {
        {"cat", true, VocabularySet::kMember | VocabularySet::kPrefix},
        {"Cat", true, VocabularySet::kMember},
        {"CAT", false, VocabularySet::kAbsent},
        {"ca", false, VocabularySet::kPrefix},
        {"catalo", false, VocabularySet::kPrefix},
        {"catalogs", false, VocabularySet::kAbsent},
        {"la", false, VocabularySet::kPrefix},  // on the way to the sentinel
        {"lake", false, VocabularySet::kAbsent},
        {std::string("n\0l", 3), true, VocabularySet::kMember},
        {"n", false, VocabularySet::kPrefix},
        {"", false, VocabularySet::kAbsent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(set.contains(c.bytes), c.member);
        EXPECT_EQ(set.kind_of(c.bytes), c.kind);
    }
}

// The buckets are as deep as the vocabulary's alphabet allows, and membership
// is the same at every depth: entries of every length, their prefixes, and
// strings one byte off.
TEST(VocabularySet, DepthFollowsTheAlphabet) {
    struct Case {
        int alphabet;  // entries use this many bytes from 'a' on, never 0xff
        unsigned depth;
    };
    const Case cases[] = {{26, 4}, {30, 4}, {60, 3}, {127, 3}, {200, 0}, {254, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alphabet);
        std::vector<std::string> entries;
        int next = 0;
        for (int k = 0; k < 300; ++k) {
            std::string e;
            for (int n = 0; n <= k % 9; ++n, ++next)
                e += static_cast<char>(1 + (96 + next * 37 % c.alphabet) % 254);
            entries.push_back(e);
        }
        const VocabularySet set(entries, "lake");
        EXPECT_EQ(set.front().depth, c.depth);
        for (const std::string& e : entries) {
            SCOPED_TRACE(e);
            ASSERT_TRUE(set.contains(e));
            std::string other = e;
            other.back() = static_cast<char>(0xff);  // a byte no entry holds
            ASSERT_EQ(set.kind_of(other), VocabularySet::kAbsent);
            if (e.size() > 1) {
                ASSERT_TRUE(set.kind_of(e.substr(0, e.size() - 1)) & VocabularySet::kPrefix);
            }
        }
    }
}

// The line filter needs one byte of every key, the sentinel's too, and is on
// only when none of those is a common letter.
TEST(VocabularySet, LineFilterNeedsARareByteOfEveryKey) {
    struct Case {
        std::vector<std::string> entries;
        const char* needed;  // null: no filter
    };
    const Case cases[] = {
        // O'Neil needs the apostrophe, which is rarer than its capitals.
        {{"Aaron", "abbot's", "O'Neil", "Zulu"}, "A'Zk"},
        {{"caf\xc3\xa9", "x-ray", "jazz"}, "\xa9-zk"},
        {{"cat", "dog"}, nullptr},  // 'c' or 't' would be needed
        {{}, "k"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries.empty() ? "" : c.entries[0]);
        const VocabularySet set(c.entries, "lake");
        if (c.needed == nullptr) {
            EXPECT_EQ(set.line_filter(), nullptr);
            continue;
        }
        ASSERT_NE(set.line_filter(), nullptr);
        const std::string needed = c.needed;
        for (int b = 0; b < 256; ++b) {
            SCOPED_TRACE(b);
            EXPECT_EQ(set.line_filter()->contains(static_cast<unsigned char>(b)),
                      needed.find(static_cast<char>(b)) != std::string::npos);
        }
    }
}

}  // namespace

}  // namespace morvane

#include "obr/vocabulary_set.h"

#include <gtest/gtest.h>

#include <string>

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
        EXPECT_EQ(set.lookup(c.bytes, set.hash_of(c.bytes)), c.kind);
    }
}

}  // namespace

}  // namespace morvane

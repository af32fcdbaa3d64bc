// Interned names: first-use numbering, text lookup, name lists and resource
// keys.
#include "engine/core/name_id.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kyr {
namespace {

TEST(NameRegistry, NumbersNamesFromOneInFirstUseOrder) {
    // A registry of its own makes the numbers predictable, whatever other tests have interned in
    // the process-wide one.
    NameRegistry registry;
    struct Case {
        const char* name;
        s32 expected;
    } cases[] = {
        {"Show", 1}, {"Hide", 2}, {"Show", 1}, {"", -1},
        {"show", 3},   // case-sensitive
        {"Show ", 4},  // not trimmed
        {"Hide", 2},
    };
    // The order of the cases matters. The repeated "Show" finds id 1 again and the empty name
    // takes no number, so "show" gets 3 rather than 4 or 5.
    for (const Case& c : cases) {
        EXPECT_EQ(registry.intern(stringc(c.name)), c.expected) << '"' << c.name << '"';
    }
    EXPECT_EQ(registry.lastId(), 4);
    EXPECT_EQ(registry.text(1), "Show");
    EXPECT_EQ(registry.text(4), "Show ");

    // Empty and never handed out ids give the shared empty string.
    EXPECT_EQ(&registry.text(-1), &stringc::emptyString());
    // Addresses are compared, not texts: an unknown id must lead to the one shared empty string.
    // The last id here is 4, so 10000 was never handed out.
    EXPECT_EQ(&registry.text(10000), &stringc::emptyString());
    EXPECT_EQ(&registry.text(0), &stringc::emptyString());
}

TEST(NameRegistry, WideNamesAreNumberedIndependently) {
    NameRegistry narrow;
    NameRegistryW wide;
    EXPECT_EQ(narrow.intern(stringc("A")), 1);
    EXPECT_EQ(narrow.intern(stringc("B")), 2);
    // "B" is 2 in the narrow registry but 1 here, so the two do not share a counter.
    EXPECT_EQ(wide.intern(stringw(u"B")), 1);
    EXPECT_EQ(wide.intern(stringw(u"\u00e9t\u00e9")), 2);
    EXPECT_EQ(wide.intern(stringw(u"")), -1);
    EXPECT_EQ(wide.text(2), stringw(u"\u00e9t\u00e9"));
}

// Past the table's first size: every name keeps its id and its text, and a
// text handed out before stays valid while the table grows.
TEST(NameRegistry, ManyNamesKeepTheirIdsAndTexts) {
    NameRegistry registry;
    // The condition interns "n0" before text(1) is read. Both branches are references, so first
    // refers to the registry's own string and not to a copy.
    const stringc& first = registry.intern(stringc("n0")) == 1 ? registry.text(1) : stringc::emptyString();
    // Holding the character pointer as well detects a string whose object stays put while its
    // buffer is reallocated.
    const c8* firstText = first.c_str();
    for (s32 i = 1; i < 5000; ++i) {
        // "n0" already has id 1, so the name with number i must get i + 1.
        ASSERT_EQ(registry.intern(stringc("n") + stringc(i)), i + 1);
    }
    EXPECT_EQ(registry.lastId(), 5000);
    // A second pass after all growth checks that both overloads of intern find the old id and add
    // nothing new.
    for (s32 i = 0; i < 5000; ++i) {
        const stringc name = stringc("n") + stringc(i);
        ASSERT_EQ(registry.intern(name), i + 1);
        ASSERT_EQ(registry.intern(name.c_str(), name.size()), i + 1);
        ASSERT_EQ(registry.text(i + 1), name);
    }
    EXPECT_EQ(&registry.text(1), &first);
    EXPECT_EQ(first.c_str(), firstText);
    EXPECT_STREQ(firstText, "n0");
    // A length shorter than the text interns that much of it.
    EXPECT_EQ(registry.intern("n12345", 2), 2);
    EXPECT_EQ(registry.intern("", 0), kEmptyNameId);
}

TEST(NameRegistry, ResetStartsNumberingAgain) {
    NameRegistry registry;
    registry.intern(stringc("One"));
    registry.intern(stringc("Two"));
    // A reset forgets texts as well as numbers: "Two" had id 2 and now becomes the first name.
    registry.reset();
    EXPECT_EQ(registry.text(2), "");
    EXPECT_EQ(registry.intern(stringc("Two")), 1);
    EXPECT_EQ(registry.intern(stringc("")), -1);
}

TEST(NameId, InternsThroughTheProcessRegistry) {
    // The braces are needed: with parentheses, this line would declare a function instead of a
    // variable.
    const NameId empty{stringc()};
    EXPECT_EQ(empty.getId(), -1);
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(&empty.str(), &stringc::emptyString());
    EXPECT_EQ(NameId().getId(), -1);

    const NameId first(stringc("NameIdTest.First"));
    const NameId second(stringc("NameIdTest.Second"));
    // Other tests may have used the process registry already, so no fixed id can be expected. Only
    // the distance between two names first interned one after the other is known.
    EXPECT_GE(first.getId(), 1);
    EXPECT_EQ(second.getId(), first.getId() + 1);
    EXPECT_EQ(NameId(stringc("NameIdTest.First")), first);
    EXPECT_EQ(first.str(), "NameIdTest.First");
    EXPECT_FALSE(NameId(stringc("nameidtest.first")) == first);
    // An id beyond the last one still gives a valid reference, to the shared empty string.
    EXPECT_EQ(&NameId::fromId(nameRegistry().lastId() + 10000).str(), &stringc::emptyString());

    // The wide registry keeps its own numbers and texts.
    const NameIdW wide(stringw(u"NameIdTest.First"));
    EXPECT_EQ(wide.str(), stringw(u"NameIdTest.First"));
    EXPECT_EQ(NameIdW(stringw(u"NameIdTest.First")), wide);
    EXPECT_EQ(NameIdW(stringw()).getId(), -1);
}

TEST(NameId, EmptyNameSortsLastInContainers) {
    // The empty name has id -1 but must sort as though it were the largest unsigned number, after
    // 2, 7 and even 0x7FFFFFFF.
    map<NameId, int> byName;
    byName[NameId::fromId(7)] = 1;
    byName[NameId()] = 0;
    byName[NameId::fromId(2)] = 2;
    std::vector<s32> order;
    for (auto it = byName.getIterator(); !it.atEnd(); ++it) {
        order.push_back(it.getKey().getId());
    }
    EXPECT_EQ(order, (std::vector<s32>{2, 7, -1}));
    EXPECT_TRUE(NameId::fromId(0x7FFFFFFF) < NameId());
}

TEST(SplitNames, TrimsAndInternsEachPiece) {
    // These ids depend on what ran before, so the cases refer to the variables and not to literal
    // numbers.
    const s32 a = NameId(stringc("A")).getId();
    const s32 b = NameId(stringc("B")).getId();
    const s32 c = NameId(stringc("C")).getId();
    // A separator always has a piece on both sides: ";" yields two empty names and "C;" yields one
    // after C. An entirely empty text yields no piece at all, even when empties are kept.
    struct Case {
        const char* text;
        bool skipEmpty;
        std::vector<s32> expected;
    } cases[] = {
        {"A; B;;C", false, {a, b, -1, c}},
        {"A; B;;C", true, {a, b, c}},
        {" A\t;\r\nB \n", false, {a, b}},
        {";", false, {-1, -1}},
        {";", true, {}},
        {"C;", false, {c, -1}},
        {"", false, {}},
        {"", true, {}},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(testing::Message() << '"' << tc.text << "\" skipEmpty=" << tc.skipEmpty);
        const array<NameId> names = splitNames(stringc(tc.text), tc.skipEmpty);
        std::vector<s32> ids;
        // Plain ids are compared so that a failure prints readable numbers.
        for (u32 i = 0; i < names.size(); ++i) ids.push_back(names[i].getId());
        EXPECT_EQ(ids, tc.expected);
    }
}

TEST(ResourceKey, PairsOwnerWithTheInternedName) {
    // The two integers serve only as distinct owner addresses; their values play no part.
    int managerA = 0;
    int managerB = 0;
    const ResourceKey key(&managerA, stringw(u"ui/button.png"));
    EXPECT_EQ(key.owner, &managerA);
    EXPECT_EQ(key.nameId, NameIdW(stringw(u"ui/button.png")));
    EXPECT_EQ(key.name(), stringw(u"ui/button.png"));
    EXPECT_EQ(key.id, 0u);

    EXPECT_TRUE(key == ResourceKey(&managerA, stringw(u"ui/button.png")));
    EXPECT_FALSE(key == ResourceKey(&managerB, stringw(u"ui/button.png")));
    // The numeric id is part of the key's identity. It defaults to 0, so the same owner and name
    // with id 3 make a different key.
    EXPECT_FALSE(key == ResourceKey(&managerA, stringw(u"ui/button.png"), 3));
    EXPECT_FALSE(key == ResourceKey(&managerA, stringw(u"ui/Button.png")));
    // A strict order: exactly one of two different keys is less.
    const ResourceKey other(&managerB, stringw(u"ui/button.png"));
    // Which variable has the lower address is not fixed, so the test asks only that the two
    // directions disagree.
    EXPECT_NE(key < other, other < key);
    EXPECT_FALSE(key < key);

    EXPECT_EQ(&ResourceKey().name(), &stringw::emptyString());
}

}  // namespace
}  // namespace kyr

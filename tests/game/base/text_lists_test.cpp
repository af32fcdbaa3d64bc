// Names narrowed from wide texts, and integer ranges and lists as
// configuration and profile texts hold them.
#include "game/base/text_lists.h"

#include <gtest/gtest.h>

namespace game {
namespace {

// Checks the small text helpers: narrowing wide text to bytes, making a NameId from it, and
// reading or joining integers held in text. Each test feeds literal text and compares the result,
// with no files or shared state. The number readers treat foreign characters as separators and
// hold values beyond 32 bits to the nearest end.
TEST(TextListsTest, NarrowingKeepsTheLowByteUpToTheFirstNul) {
    EXPECT_STREQ(narrowText(stringw(u"Worker_2;Builder")).c_str(), "Worker_2;Builder");
    // U+0141 and U+2041 both keep their low byte 0x41.
    EXPECT_STREQ(narrowText(stringw(u"\u0141x\u2041")).c_str(), "AxA");
    stringw withNul;
    // The explicit length of 5 puts the NUL inside the string; without it the literal would end at
    // "ab".
    withNul.assign(u"ab\0cd", 5);
    EXPECT_STREQ(narrowText(withNul).c_str(), "ab");
    EXPECT_EQ(narrowText(withNul).size(), 2u);

    EXPECT_EQ(nameOf(stringw(u"Idle")), NameId(stringc("Idle")));
    EXPECT_NE(nameOf(stringw(u"Idle")), nameOf(stringw(u"idle")));
    EXPECT_EQ(nameOf(stringw()), NameId());
    EXPECT_TRUE(nameOf(stringw()).empty());
}

TEST(TextListsTest, RangesReadAtMostTwoSignedNumbers) {
    struct Case {
        const char16_t* text;
        s32 min;
        s32 max;
    };
    // A missing number leaves its side at 0, so "5000" gives a maximum below its minimum, and a
    // third number is ignored. The lowest value is written as a subtraction because 2147483648
    // does not fit a 32-bit int.
    const Case cases[] = {
        {u"5000", 5000, 0},
        {u"", 0, 0},
        {u"1000;5000", 1000, 5000},
        {u"1000-5000", 1000, -5000},  // the '-' starts the second number
        {u" 7 ; 9 ; 11", 7, 9},
        {u"-3;x-4", -3, -4},
        {u"99999999999;-99999999999", 2147483647, -2147483647 - 1},
    };
    for (const Case& c : cases) {
        const IntRange range = parseIntRange(stringw(c.text));
        EXPECT_EQ(range.min, c.min) << "case " << (&c - cases);
        EXPECT_EQ(range.max, c.max) << "case " << (&c - cases);
    }
}

TEST(TextListsTest, ListsKeepEverySignedNumberAndJoinBack) {
    // In "7--8" the first minus has no digit after it and is dropped, and the second belongs to
    // the 8.
    const array<s32> values = parseIntListC(stringc("2;0;-1 x7--8;"));
    ASSERT_EQ(values.size(), 5u);
    EXPECT_EQ(values[0], 2);
    EXPECT_EQ(values[1], 0);
    EXPECT_EQ(values[2], -1);
    EXPECT_EQ(values[3], 7);
    EXPECT_EQ(values[4], -8);
    EXPECT_STREQ(joinIntList(values).c_str(), "2;0;-1;7;-8");
    EXPECT_STREQ(joinIntList(array<s32>()).c_str(), "");
    EXPECT_EQ(parseIntListC(stringc("-;--")).size(), 0u);
}

}  // namespace
}  // namespace game

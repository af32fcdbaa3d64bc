// Prefix comparison, counted appends and erasing on both string widths: the
// helpers game code builds numbered names and compares name prefixes with.
#include "engine/core/string_types.h"

#include <gtest/gtest.h>

#include <string>

namespace kyr {
namespace {

std::string text(const stringc& s) { return std::string(s.c_str(), s.size()); }

TEST(StringEqualsN, ComparesTheFirstNCharactersOrBothEndsBeforeThem) {
    struct Case {
        const c8* own;
        const c8* other;
        u32 n;
        bool equal;
    };
    const Case cases[] = {
        {"Element12", "Element7", 7, true},    // same prefix, different tails
        {"Element12", "Element7", 8, false},   // the eighth character differs
        {"Ele", "Ele", 10, true},              // both end at the same place
        {"Ele", "Element", 10, false},         // only this one ends before n
        {"Element", "Ele", 10, false},         // only the other ends before n
        {"Element", "Ele", 3, true},           // the shorter one reaches n
        {"", "", 4, true},
        {"", "x", 4, false},
        {"abc", "xyz", 0, true},               // nothing to compare
    };
    for (const Case& c : cases) {
        EXPECT_EQ(stringc(c.own).equalsN(c.other, c.n), c.equal) << c.own << " / " << c.other << " n=" << c.n;
    }
    EXPECT_FALSE(stringc("abc").equalsN(nullptr, 0));
    EXPECT_FALSE(stringc().equalsN(nullptr, 3));
    EXPECT_TRUE(stringw(u"Slot3").equalsN(u"Slot9", 4));
    EXPECT_FALSE(stringw(u"Slot3").equalsN(u"Slot9", 5));
}

TEST(StringAppendText, ReturnsTheCountAppendedAndIgnoresNull) {
    stringw s(u"Level ");
    EXPECT_EQ(s.appendText(u"twelve"), 6u);
    EXPECT_TRUE(s == u"Level twelve");
    EXPECT_EQ(s.appendText(nullptr), 0u);
    EXPECT_EQ(s.appendText(u""), 0u);
    EXPECT_TRUE(s == u"Level twelve");
    // Crossing from the inline buffer to the heap keeps the text whole.
    stringw grown;
    EXPECT_EQ(grown.appendText(u"0123456789abcdefghij"), 20u);
    EXPECT_EQ(grown.size(), 20u);
    EXPECT_TRUE(grown == u"0123456789abcdefghij");

    stringc narrow("Element");
    EXPECT_EQ(narrow.appendText("Slot"), 4u);
    EXPECT_EQ(text(narrow), "ElementSlot");
}

TEST(StringEraseNarrow, CutsTheCountAtTheEndAndKeepsTheTerminator) {
    struct Case {
        const c8* source;
        u32 index;
        u32 count;
        const c8* result;
    };
    const Case cases[] = {
        {"abcdef", 1, 2, "adef"},
        {"abcdef", 4, 100, "abcd"},                 // count cut to the end
        {"abcdef", 0, 6, ""},
        {"abcdef", 6, 1, "abcdef"},                 // index at the end: nothing
        {"abcdef", 9, 1, "abcdef"},                 // index beyond: nothing
        {"abcdef", 2, 0, "abcdef"},
        {"0123456789abcdefghijklm", 3, 15, "012ijklm"},  // heap-held text
    };
    for (const Case& c : cases) {
        stringc s(c.source);
        s.erase(c.index, c.count);
        EXPECT_EQ(text(s), c.result) << c.source << " erase(" << c.index << ", " << c.count << ")";
        EXPECT_EQ(s.c_str()[s.size()], '\0');
    }
}

}  // namespace
}  // namespace kyr

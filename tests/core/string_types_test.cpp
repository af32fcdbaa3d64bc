// Storage, width conversion, ordering, editing and number texts of stringc
// and stringw.
#include "engine/core/string_types.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace kyr {
namespace {

// Copies by size() rather than up to the terminator, so a wrong stored length shows up in the
// comparison.
std::string text(const stringc& s) { return std::string(s.c_str(), s.size()); }
std::u16string text(const stringw& s) { return std::u16string(s.c_str(), s.size()); }

// Tells whether the characters lie within the string object itself, by checking that c_str()
// points into its own bytes.
template <typename S>
bool storedInline(const S& s) {
    const auto* begin = reinterpret_cast<const char*>(&s);
    const auto* p = reinterpret_cast<const char*>(s.c_str());
    return p >= begin && p < begin + sizeof(S);
}

TEST(StringStorage, InlineBufferHoldsShortTextsAndLongerOnesGetExactHeapBlocks) {
    struct Case {
        u32 length;
        bool inlined;
        u32 capacity;
    };
    // Capacity counts the terminator: 15 characters need 16 units and just fit inline, while 16
    // need 17 and move to the heap.
    const Case narrowCases[] = {{0, true, 16}, {15, true, 16}, {16, false, 17}, {40, false, 41}};
    for (const Case& c : narrowCases) {
        const std::string source(c.length, 'x');
        const stringc s(source.c_str());
        EXPECT_EQ(storedInline(s), c.inlined) << c.length;
        EXPECT_EQ(s.capacity(), c.capacity) << c.length;
        EXPECT_EQ(s.size(), c.length);
        EXPECT_EQ(s.c_str()[c.length], '\0');
        // Copies are deep and sized the same way.
        const stringc copy(s);
        EXPECT_NE(copy.c_str(), s.c_str());
        EXPECT_EQ(copy.capacity(), c.capacity);
        EXPECT_EQ(text(copy), source);
    }
    // The wide inline buffer holds 8 units, so 7 characters are the longest text that stays
    // inside.
    const Case wideCases[] = {{0, true, 8}, {7, true, 8}, {8, false, 9}, {20, false, 21}};
    for (const Case& c : wideCases) {
        const std::u16string source(c.length, u'x');
        const stringw s(source.c_str());
        EXPECT_EQ(storedInline(s), c.inlined) << c.length;
        EXPECT_EQ(s.capacity(), c.capacity) << c.length;
        EXPECT_EQ(text(s), source);
    }
}

TEST(StringStorage, AssignmentReusesBlocksAndHandlesItsOwnText) {
    // 26 letters plus the terminator take a heap block of 27, large enough for the later
    // assignments to fit without a new one.
    stringc s("abcdefghijklmnopqrstuvwxyz");
    const c8* block = s.c_str();
    const u32 capacity = s.capacity();

    // A shorter text, and a tail of the string itself, reuse the block.
    s.assign("short");
    EXPECT_EQ(s.c_str(), block);
    EXPECT_EQ(s.capacity(), capacity);
    EXPECT_EQ(text(s), "short");
    s = stringc("abcdefghijklmnopqrstuvwxyz");
    // The source lies inside the block being written, so that block must not be released or
    // overwritten before it is read. Index 20 is 'u', which leaves six characters.
    s.assign(s.c_str() + 20);
    EXPECT_EQ(text(s), "uvwxyz");
    EXPECT_EQ(s.c_str(), block);

    // The own text changes nothing; a null text empties with used = 1.
    s.assign(s.c_str());
    EXPECT_EQ(text(s), "uvwxyz");
    // A count beyond the end stops at the text's own length, while the count of 2 below cuts the
    // text in place.
    s.assign(s.c_str(), 100);
    EXPECT_EQ(text(s), "uvwxyz");
    s.assign(s.c_str(), 2);
    EXPECT_EQ(text(s), "uv");
    s.assign(static_cast<const c8*>(nullptr));
    EXPECT_EQ(s.size(), 0u);
    EXPECT_EQ(s.c_str()[0], '\0');
    EXPECT_TRUE(s.empty());

    // Self-assignment and a length shorter than the text.
    stringw w(u"0123456789");
    // Ten characters exceed the inline buffer, so this covers heap-held text, where freeing the
    // target first would destroy the source.
    w = w;
    EXPECT_EQ(text(w), u"0123456789");
    w.assign(u"abcdef", 3);
    EXPECT_EQ(text(w), u"abc");
}

TEST(StringStorage, ReallocateKeepsTheTextThatFits) {
    stringc s("a text longer than sixteen");
    s.reallocate(40);
    EXPECT_EQ(s.capacity(), 40u);
    EXPECT_EQ(text(s), "a text longer than sixteen");

    stringc t("tiny");
    t.reallocate(30);
    // A request below the inline size still leaves 16 units, so "tiny" and its terminator survive
    // although only 3 were asked for.
    t.reallocate(3);  // back to the inline buffer, which still holds it all
    EXPECT_TRUE(storedInline(t));
    EXPECT_EQ(text(t), "tiny");

    stringc u("a text longer than sixteen");
    // The inline buffer has room for 15 characters and the terminator, so the 26-character text
    // loses its last 11.
    u.reallocate(5);  // shrinks to the inline buffer: cut, still terminated
    EXPECT_TRUE(storedInline(u));
    EXPECT_EQ(u.size(), 15u);
    EXPECT_EQ(text(u), "a text longer t");
}

TEST(StringWidth, WideningSignExtendsEveryByteAndNarrowingKeepsTheLowByte) {
    // The byte 0xE9 is -23 as a signed value and widens to 0xFFE9, not to U+00E9. ASCII bytes keep
    // their value.
    const stringw wide("A\xE9\x80\xFF");
    EXPECT_EQ(text(wide), (std::u16string{u'A', 0xFFE9, 0xFF80, 0xFFFF}));

    stringw appended(u"x");
    appended = appended + "\xE9";
    EXPECT_EQ(appended[1], 0xFFE9);

    // Narrowing loses information: U+0141 becomes 0x41, which is 'A', and both U+00E9 and U+FFE9
    // end up as 0xE9.
    const stringc narrow(u"A\u0141\u00E9\uFFE9");
    EXPECT_EQ(text(narrow), "A\x41\xE9\xE9");
    EXPECT_EQ(text(concatWide(stringc("n:"), u"\u0142")), "n:\x42");

    // Searching wide text for 8-bit text compares sign-extended bytes, so a
    // byte 0xE9 finds a widened 0xE9 but never the character U+00E9.
    EXPECT_EQ(stringw(u"caf\u00E9").find("\xE9"), -1);
    EXPECT_EQ(stringw("caf\xE9").find("\xE9"), 3);
}

TEST(StringOrder, NarrowComparesSignedBytesWideUnsignedUnitsThenLength) {
    struct Case {
        const c8* a;
        const c8* b;
        bool less;
    };
    // As a signed byte 0xC0 is -64 and sorts before 'A' at 65, and 0xFF is -1, which is above 0x80
    // at -128. On equal prefixes the shorter text comes first.
    const Case narrow[] = {
        {"B", "a", true},     {"a", "B", false}, {"a", "ab", true}, {"ab", "a", false},
        {"a", "a", false},    {"", "a", true},   {"", "", false},   {"\xC0", "A", true},
        {"A", "\xC0", false}, {"\xFF", "\x80", false},
    };
    for (const Case& c : narrow) {
        EXPECT_EQ(stringc(c.a) < stringc(c.b), c.less) << c.a << " < " << c.b;
    }
    struct WideCase {
        const c16* a;
        const c16* b;
        bool less;
    };
    // Wide units compare unsigned, so U+00C0 (192) sorts after 'z' (122), the opposite of what the
    // byte 0xC0 does in narrow text.
    const WideCase wide[] = {
        {u"\u00C0", u"z", false}, {u"z", u"\u00C0", true}, {u"ab", u"abc", true},
        {u"\uFFFF", u"\u00C0", false}, {u"abc", u"abc", false},
    };
    for (const WideCase& c : wide) {
        EXPECT_EQ(stringw(c.a) < stringw(c.b), c.less);
    }
}

TEST(StringEquality, UsedCountsAndNullTexts) {
    EXPECT_TRUE(stringc("abc") == stringc("abc"));
    EXPECT_FALSE(stringc("abc") == stringc("abcd"));
    EXPECT_TRUE(stringc("abc") == "abc");
    EXPECT_FALSE(stringc("abc") == "ab");
    // A null text equals nothing, not even the empty string, although assigning null produces an
    // empty string.
    EXPECT_FALSE(stringc("") == static_cast<const c8*>(nullptr));
    EXPECT_TRUE(stringw(u"x") == u"x");

    struct Case {
        const c16* a;
        const c16* b;
        bool equal;
    };
    // '@' and '`' differ by 0x20 just as a capital and its small letter do, so the fold has to
    // check for A to Z rather than compare with that bit masked out.
    const Case cases[] = {
        {u"Hello World", u"hELLO wORLD", true},
        {u"\u00C0b", u"\u00E0b", false},  // only ASCII capitals fold
        {u"abc", u"abcd", false},
        {u"[Z]", u"[z]", true},
        {u"@", u"`", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(stringw(c.a).equalsIgnoreCase(stringw(c.b)), c.equal);
    }
}

TEST(StringAppend, GrowthIsExactExceptInsertChar) {
    stringc s;
    std::string expected;
    for (int i = 0; i < 24; ++i) {
        s.append("x");
        expected += 'x';
        // The count includes the terminator: 15 characters use 16 units and stay inline, the 16th
        // needs 17, and from there capacity grows by one per append.
        const u32 used = static_cast<u32>(expected.size()) + 1;
        EXPECT_EQ(s.capacity(), used > 16 ? used : 16u);
    }
    EXPECT_EQ(text(s), expected);

    // Appending the string to itself reads its old block safely.
    stringc self("0123456789abcdef");
    // The result needs 33 units and the block has 17, so a new block is required while the source
    // still points into the old one. The old block may be freed only after copying.
    self.append(self);
    EXPECT_EQ(text(self), "0123456789abcdef0123456789abcdef");
    // Index 30 of 32 leaves the tail "ef", again read from the string's own storage.
    self.append(self.c_str() + 30);
    EXPECT_EQ(text(self), "0123456789abcdef0123456789abcdefef");
    self.append(static_cast<const c8*>(nullptr));
    EXPECT_EQ(self.size(), 34u);

    stringw w(u"1234567");  // used 8: full inline buffer
    w.insertChar(u'a', 0);
    // insertChar leaves spare room: 8 * 2 + 1 = 17. The two inserts that follow bring the use to
    // 11 units and need no new block.
    EXPECT_EQ(w.capacity(), 17u);  // used * 2 + 1
    EXPECT_EQ(text(w), u"a1234567");
    // An index equal to the size, here 8, appends.
    w.insertChar(u'z', 8);
    w.insertChar(u'm', 4);
    EXPECT_EQ(text(w), u"a123m4567z");
    EXPECT_EQ(w.capacity(), 17u);

    stringc n("n=");
    n.appendInt(-12);
    n.append(",");
    // 4000000000 does not fit a signed 32-bit integer, so it has to go through the unsigned form.
    n.appendUInt(4000000000u);
    n.append(",");
    n.append(0.5f);
    EXPECT_EQ(text(n), "n=-12,4000000000,0.5");
}

TEST(StringConcat, EveryFormJoinsInOrder) {
    EXPECT_EQ(text(concat(stringc("ab"), stringc("cd"))), "abcd");
    EXPECT_EQ(text(stringc("ab") + "cd"), "abcd");
    EXPECT_EQ(text("ab" + stringc("cd")), "abcd");
    EXPECT_EQ(text(stringw(u"ab") + stringw(u"cd")), u"abcd");
    EXPECT_EQ(text(stringw(u"ab") + u"cd"), u"abcd");
    EXPECT_EQ(text(prepend(u"ab", stringw(u"cd"))), u"abcd");
    EXPECT_EQ(text(u"ab" + stringw(u"cd")), u"abcd");
    // An 8-bit right operand is widened while joining, so the result stays wide.
    EXPECT_EQ(text(stringw(u"ab") + "cd"), u"abcd");
}

TEST(StringNumbers, NumberTexts) {
    struct FloatCase {
        f32 value;
        const c8* expected;
    };
    // Texts have six decimals, then lose trailing zeros and a bare point: 1.500000 gives "1.5" and
    // 0.0000001 gives "0". Zeros before the point must stay, as in "100", and negative zero keeps
    // its sign.
    const FloatCase floats[] = {
        {1.5f, "1.5"},
        {100.0f, "100"},
        {0.0000001f, "0"},
        {-0.25f, "-0.25"},
        {-0.0f, "-0"},
        {0.0f, "0"},
        {1.0f / 3.0f, "0.333333"},
        {2.5e-7f, "0"},
        {0.1f, "0.1"},
        {123456.789f, "123456.789062"},
        {16777216.0f, "16777216"},
        {std::numeric_limits<f32>::max(), "340282346638528859811704183484516925440"},
        {std::numeric_limits<f32>::infinity(), "inf"},
        {-std::numeric_limits<f32>::infinity(), "-inf"},
    };
    for (const FloatCase& c : floats) {
        EXPECT_EQ(text(stringc(c.value)), c.expected) << c.value;
        EXPECT_EQ(text(stringw(c.value)), text(stringw(c.expected))) << c.value;
    }

    struct IntCase {
        s32 value;
        const c8* expected;
    };
    // The lowest value has no positive counterpart in 32 bits, so a conversion that simply negates
    // its input would overflow on it.
    const IntCase ints[] = {
        {0, "0"}, {7, "7"}, {-7, "-7"}, {2147483647, "2147483647"}, {-2147483647 - 1, "-2147483648"},
    };
    for (const IntCase& c : ints) {
        EXPECT_EQ(text(stringc(c.value)), c.expected);
        EXPECT_EQ(text(stringw(c.value)), text(stringw(c.expected)));
    }

    EXPECT_EQ(text(stringc(0u)), "0");
    EXPECT_EQ(text(stringc(4294967295u)), "4294967295");
    EXPECT_EQ(text(stringw::fromUInt(0u)), u"0");
    EXPECT_EQ(text(stringw::fromUInt(4294967295u)), u"4294967295");
    EXPECT_EQ(text(stringc::fromHex32(0xFF00AA01u)), "ff00aa01");
    // Hex texts are padded to eight lowercase digits.
    EXPECT_EQ(text(stringc::fromHex32(0x1Bu)), "0000001b");
    EXPECT_EQ(text(stringw::fromHex32(0xDEADBEEFu)), u"deadbeef");
}

TEST(StringEditing, SubStringEraseAndTrim) {
    struct SubCase {
        u32 index;
        s32 length;
        const c8* expected;
    };
    // A length past the end is cut, so index 3 with length 10 gives "de". An index at or beyond
    // the end, or a length of zero or less, gives an empty text.
    const SubCase subs[] = {
        {3, 10, "de"}, {5, 1, ""}, {0, 0, ""}, {1, -1, ""}, {1, 3, "bcd"}, {0, 5, "abcde"}, {9, 2, ""},
    };
    for (const SubCase& c : subs) {
        EXPECT_EQ(text(stringc("abcde").subString(c.index, c.length)), c.expected) << c.index << "," << c.length;
        EXPECT_EQ(text(stringw("abcde").subString(c.index, c.length)), text(stringw(c.expected)));
    }
    // Without a length the rest of the text is taken.
    EXPECT_EQ(text(stringw(u"abcde").subString(2)), u"cde");
    EXPECT_EQ(text(stringw(u"abcde").subString(5)), u"");

    struct EraseCase {
        u32 index;
        u32 count;
        const c16* expected;
    };
    // Counts are cut at the end of the text, and index 4, which equals the size, erases nothing.
    const EraseCase erases[] = {{2, 10, u"ab"}, {0, 1, u"bcd"}, {1, 2, u"ad"}, {3, 1, u"abc"}, {4, 1, u"abcd"}};
    for (const EraseCase& c : erases) {
        stringw w(u"abcd");
        w.erase(c.index, c.count);
        EXPECT_EQ(text(w), c.expected);
        // The terminator has to move down with the tail, or c_str() would run on into the old
        // characters.
        EXPECT_EQ(w.c_str()[w.size()], 0);
    }

    struct TrimCase {
        const c8* input;
        const c8* expected;
    };
    // Spaces, tabs, carriage returns and newlines go from both ends, while inner blanks stay. The
    // byte 0xA0 does not count as a blank, and a text of blanks alone becomes empty.
    const TrimCase trims[] = {
        {" \t a b \r\n", "a b"}, {"   ", ""}, {"", ""}, {"x", "x"}, {"\nx\n", "x"}, {"\xA0x", "\xA0x"},
    };
    for (const TrimCase& c : trims) {
        stringc s(c.input);
        s.trim();
        EXPECT_EQ(text(s), c.expected);
        stringw w(c.input);
        w.trim();
        EXPECT_EQ(text(w), text(stringw(c.expected)));
    }
    // U+0120 has the low byte of a space but is no blank.
    stringw w(u"\u0120a\u0120");
    w.trim();
    EXPECT_EQ(text(w), u"\u0120a\u0120");
}

TEST(StringSearch, WideSearches) {
    const stringw path(u"data/ui/menu.kscn");
    struct FindCase {
        const c8* needle;
        s32 expected;
    };
    // The path has 17 characters. An empty needle is not found rather than matching at 0, and one
    // longer than the path gives -1.
    const FindCase finds[] = {
        {"ui", 5}, {"data", 0}, {"kscn", 13}, {"x", -1}, {"", -1}, {"data/ui/menu.kscn!", -1},
    };
    for (const FindCase& c : finds) {
        EXPECT_EQ(path.find(c.needle), c.expected) << c.needle;
    }
    EXPECT_EQ(path.find(nullptr), -1);

    struct LastCase {
        c16 c;
        s32 start;
        s32 expected;
    };
    // The slashes sit at 4 and 7. A negative start, be it -1 or -5, searches from the end, and one
    // past the end is cut to it. Searching for 0 finds the terminator at index 17, so the scan
    // begins there and not at the last character.
    const LastCase lasts[] = {
        {u'/', -1, 7}, {u'/', 6, 4}, {u'/', 3, -1}, {u'/', 1000, 7}, {u'd', -5, 0}, {0, -1, 17}, {u'q', -1, -1},
    };
    for (const LastCase& c : lasts) {
        EXPECT_EQ(path.findLast(c.c, c.start), c.expected) << c.start;
    }

    const c16 slashes[] = {u'/', u'\\'};
    // The result is the last position that matches either listed character: the backslash at 5
    // wins over the slash at 3.
    EXPECT_EQ(stringw(u"a\\b/c\\d").findLastChar(slashes, 2), 5);
    EXPECT_EQ(stringw(u"abc").findLastChar(slashes, 2), -1);
    EXPECT_EQ(stringw(u"abc").findLastChar(nullptr, 2), -1);

    EXPECT_EQ(stringw(u"  \tx y").findFirstCharNotInList(" \t", 2), 3);
    EXPECT_EQ(stringw(u" \t ").findFirstCharNotInList(" \t", 2), -1);
    // List bytes are sign-extended before comparing, so 0xE9 stands for 0xFFE9. U+00E9 is
    // therefore not in the list, while the widened byte in the next check is.
    EXPECT_EQ(stringw(u"\u00E9").findFirstCharNotInList("\xE9", 1), 0);
    EXPECT_EQ(stringw("\xE9").findFirstCharNotInList("\xE9", 1), -1);
}

TEST(StringEditing, MakeLowerFoldsCapitalsInPlace) {
    // The surrogate pair must come through unchanged, since only A to Z are folded.
    stringw w(u"Menu_OK-42 \xD83D\xDE00");
    w.makeLower();
    EXPECT_EQ(text(w), u"menu_ok-42 \xD83D\xDE00");
}

TEST(StringShared, EmptyStringIsOneSharedEmptyValue) {
    // Comparing addresses shows that both accessors return the same object for a given width, not
    // merely equal empty strings.
    EXPECT_EQ(&stringc::emptyString(), &emptyString<stringc>());
    EXPECT_EQ(&stringw::emptyString(), &emptyString<stringw>());
    EXPECT_TRUE(stringc::emptyString().empty());
    EXPECT_EQ(stringw::emptyString().c_str()[0], 0);
}

}  // namespace
}  // namespace kyr

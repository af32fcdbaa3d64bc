// Number parsing with end positions, grouped numbers, splitting and the
// UTF-8 boundary conversions.
#include "engine/core/text_convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace kyr {
namespace {

constexpr s32 kMinS32 = std::numeric_limits<s32>::min();
constexpr s32 kMaxS32 = std::numeric_limits<s32>::max();

// Passes the reported size rather than stopping at the terminator, so a string whose size
// disagrees with its characters fails the comparison.
std::u16string text(const stringw& s) { return std::u16string(s.c_str(), s.size()); }

// Widens an ASCII test text for the 16-bit twins of the parsers.
std::u16string wide(const char* s) {
    std::u16string out;
    for (; *s != 0; ++s) {
        // The step through u8 matters where char is signed: the byte 0xB5 in the ParseInt table
        // becomes the unit 0x00B5, while a direct cast would sign-extend it to 0xFFB5.
        out.push_back(static_cast<char16_t>(static_cast<u8>(*s)));
    }
    return out;
}

TEST(ParseInt, ValuesAndEndPositions) {
    struct Case {
        const char* input;
        s32 value;
        long end;
    };
    // The end offsets pin down when reading stops. A digit that overflows is still consumed, and
    // nothing after it: "99999999999" has eleven digits but ends at 10, as ten nines already pass
    // the limit. "21474836470" ends at 11, because its first ten digits are exactly kMaxS32 and
    // only the last one overflows. A lone sign is consumed with value 0, and leading blanks are
    // not skipped.
    const Case cases[] = {
        {"0", 0, 1},
        {"42", 42, 2},
        {"+7x", 7, 2},
        {"-15;", -15, 3},
        {"007", 7, 3},
        {"", 0, 0},
        {"abc", 0, 0},
        {"-", 0, 1},
        {" 5", 0, 0},
        {"2147483647", kMaxS32, 10},
        {"2147483648", kMaxS32, 10},
        {"99999999999", kMaxS32, 10},
        {"21474836470", kMaxS32, 11},
        {"-2147483648", kMinS32, 11},
        {"-2147483649", kMinS32, 11},
        {"-99999999999", kMinS32, 11},
        {"12\xB5", 12, 2},
    };
    for (const Case& c : cases) {
        const c8* end = nullptr;
        EXPECT_EQ(parseInt(c.input, &end), c.value) << c.input;
        EXPECT_EQ(end - c.input, c.end) << c.input;

        // Needs a name of its own: wend points into its storage and is compared after the parse.
        const std::u16string w = wide(c.input);
        const c16* wend = nullptr;
        EXPECT_EQ(parseIntW(w.c_str(), &wend), c.value) << c.input;
        EXPECT_EQ(wend - w.c_str(), c.end) << c.input;
    }
    // A 16-bit unit whose low byte is a digit is no digit.
    EXPECT_EQ(parseIntW(u"1\uFF10"), 1);
}

TEST(ParseHex, ValuesAndEndPositions) {
    struct Case {
        const char* input;
        u32 value;
        long end;
    };
    // Unlike parseInt, the hex parser stops in front of the digit that does not fit: "1FFFFFFFF"
    // has nine digits, saturates and ends at 8. Leading zeros use up no room, so all sixteen
    // digits of "0000000012345678" are read. A "0x" prefix is not understood; it reads as 0 and
    // stops at the x.
    const Case cases[] = {
        {"ff", 255u, 2},
        {"FF00aa01", 0xFF00AA01u, 8},
        {"FFFFFFFF", 0xFFFFFFFFu, 8},
        {"1FFFFFFFF", 0xFFFFFFFFu, 8},
        {"0000000012345678", 0x12345678u, 16},
        {"0x10", 0u, 1},
        {"g", 0u, 0},
        {"-1", 0u, 0},
        {"", 0u, 0},
    };
    for (const Case& c : cases) {
        const c8* end = nullptr;
        EXPECT_EQ(parseHex(c.input, &end), c.value) << c.input;
        EXPECT_EQ(end - c.input, c.end) << c.input;

        const std::u16string w = wide(c.input);
        const c16* wend = nullptr;
        EXPECT_EQ(parseHexW(w.c_str(), &wend), c.value) << c.input;
        EXPECT_EQ(wend - w.c_str(), c.end) << c.input;
    }
}

TEST(ParseIntPart, ValuesAndEndPositions) {
    // Has 46 digits. After 39 of them the value is 1e38, still a finite float; the 40th makes it
    // 1e39, which is infinity, hence the end offset of 40. The string is declared before the table
    // because the table keeps a pointer into it.
    const std::string huge = "1" + std::string(45, '0');
    struct Case {
        const char* input;
        f32 value;
        long end;
    };
    const Case cases[] = {
        {"123", 123.0f, 3},
        {"4294967295", 4294967295.0f, 10},
        {"12345678901234567890", 12345678901234567890.0f, 20},
        {"-5", 0.0f, 0},
        {"7.5", 7.0f, 1},
        {"", 0.0f, 0},
        // Reading stops once the value has passed the float range.
        {huge.c_str(), std::numeric_limits<f32>::infinity(), 40},
    };
    for (const Case& c : cases) {
        const c8* end = nullptr;
        EXPECT_FLOAT_EQ(parseIntPart(c.input, &end), c.value) << c.input;
        EXPECT_EQ(end - c.input, c.end) << c.input;

        const std::u16string w = wide(c.input);
        const c16* wend = nullptr;
        EXPECT_FLOAT_EQ(parseIntPartW(w.c_str(), &wend), c.value) << c.input;
        EXPECT_EQ(wend - w.c_str(), c.end) << c.input;
    }
}

TEST(ParseFloat, ValuesAndEndPositions) {
    // The 45 threes plus "0." give the end offset 47. In tinyFraction the 1 stands at the 22nd
    // decimal place, so the value is 1e-22 and the end is 24. Both must outlive the table, which
    // stores their c_str() pointers.
    const std::string longFraction = "0." + std::string(45, '3');
    const std::string tinyFraction = "0." + std::string(21, '0') + "1";
    struct Case {
        const char* input;
        f32 value;
        long end;
    };
    // A minus is accepted here but a plus is not, so "+5" reads nothing, although parseInt takes
    // "+7". An 'e' without digits is still consumed: "3e" gives 3 and ends at 2. A single "." also
    // counts as read, with value 0.
    const Case cases[] = {
        {"-0.5", -0.5f, 4},
        {"12abc", 12.0f, 2},
        {".", 0.0f, 1},
        {"5.", 5.0f, 2},
        {"-.5", -0.5f, 3},
        {"+5", 0.0f, 0},
        {"1.5e3", 1500.0f, 5},
        {"2e-1", 0.2f, 4},
        {"1E+2", 100.0f, 4},
        {"3e", 3.0f, 2},
        {"0.333333", 0.333333f, 8},
        {"255.75,", 255.75f, 6},
        {"0.1234567890123456", 0.12345679f, 18},
        // Fractions longer than the scale table: scaled by their own length.
        {"0.12345678901234567890", 0.12345679f, 22},
        {longFraction.c_str(), 0.33333334f, 47},
        {tinyFraction.c_str(), 1e-22f, 24},
        // Zero stays zero under any exponent.
        {"0e999", 0.0f, 5},
        {"1e-50", 0.0f, 5},
    };
    for (const Case& c : cases) {
        // Starts at -1, a value no case expects, so a parser that returns without writing its
        // result cannot pass the cases that expect 0, such as "+5".
        f32 value = -1.0f;
        const c8* end = parseFloat(c.input, &value);
        EXPECT_FLOAT_EQ(value, c.value) << c.input;
        EXPECT_EQ(end - c.input, c.end) << c.input;

        const std::u16string w = wide(c.input);
        f32 wvalue = -1.0f;
        const c16* wend = parseFloatW(w.c_str(), &wvalue);
        EXPECT_FLOAT_EQ(wvalue, c.value) << c.input;
        EXPECT_EQ(wend - w.c_str(), c.end) << c.input;
    }
}

TEST(ParseFloat, ReadsBackTheTextOfTheFloatConstructor) {
    const f32 values[] = {0.0f, 1.5f, -0.25f, 100.0f, 3.141592f, -123456.5f, 0.000125f, 1e9f};
    for (f32 v : values) {
        const stringc written(v);
        f32 back = 0.0f;
        const c8* end = parseFloat(written.c_str(), &back);
        // An end at the terminator shows that the whole written text was understood, not just a
        // leading part of it.
        EXPECT_EQ(end, written.c_str() + written.size()) << written.c_str();
        // The bound mixes a relative and an absolute part. For 1e9 it allows about 1000, for 0 it
        // still allows 1e-6, where a purely relative bound would demand an exact match.
        EXPECT_NEAR(back, v, std::fabs(v) * 1e-6f + 1e-6f) << written.c_str();
    }
}

TEST(Parsers, NullTextsGiveZeroAndLeaveEndUntouched) {
    // The end pointers begin at real addresses instead of null, so a parser that stored its null
    // input in them would be noticed.
    const c8 marker8 = 0;
    const c16 marker16 = 0;
    const c8* end8 = &marker8;
    const c16* end16 = &marker16;
    EXPECT_EQ(parseInt(nullptr, &end8), 0);
    EXPECT_EQ(parseHex(nullptr, &end8), 0u);
    EXPECT_EQ(parseIntPart(nullptr, &end8), 0.0f);
    EXPECT_EQ(end8, &marker8);
    EXPECT_EQ(parseIntW(nullptr, &end16), 0);
    EXPECT_EQ(parseHexW(nullptr, &end16), 0u);
    EXPECT_EQ(parseIntPartW(nullptr, &end16), 0.0f);
    EXPECT_EQ(end16, &marker16);

    // The float parsers treat null differently from the others: the result is overwritten with 0,
    // which the starting value 5 makes visible, and the returned end is null.
    f32 out = 5.0f;
    EXPECT_EQ(parseFloat(nullptr, &out), nullptr);
    EXPECT_EQ(out, 0.0f);
    out = 5.0f;
    EXPECT_EQ(parseFloatW(nullptr, &out), nullptr);
    EXPECT_EQ(out, 0.0f);
}

TEST(FormatGroupedNumber, GroupsOfThreeFromTheRight) {
    struct Case {
        s32 value;
        c16 separator;
        const char16_t* expected;
    };
    const Case cases[] = {
        {0, u',', u"0"},
        {999, u',', u"999"},
        {-999, u',', u"-999"},
        {1000, u',', u"1,000"},
        {-1000, u',', u"-1,000"},
        {-1000, u' ', u"-1 000"},
        {100000, u',', u"100,000"},
        {1234567, u',', u"1,234,567"},
        {kMaxS32, u'.', u"2.147.483.647"},
        {kMinS32, u',', u"-2,147,483,648"},
        {1234567, 0, u"1234567"},
        {kMinS32, 0, u"-2147483648"},
        {5000, 0x00A0, u"5\u00A0000"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text(formatGroupedNumber(c.value, c.separator)), c.expected) << c.value;
    }
}

TEST(SplitString, PiecesBetweenDelimiters) {
    struct Case {
        const char* input;
        std::vector<std::string> pieces;
    };
    // The number of pieces is the number of delimiters plus one: "a;;b;" has three and gives four
    // pieces, two of them empty. Thus even an empty text yields one empty piece, not an empty
    // array.
    const Case cases[] = {
        {"a;;b;", {"a", "", "b", ""}},
        {"", {""}},
        {"abc", {"abc"}},
        {";", {"", ""}},
        {"key;a longer piece than sixteen;x", {"key", "a longer piece than sixteen", "x"}},
    };
    for (const Case& c : cases) {
        const array<stringc> pieces = splitString(stringc(c.input), ';');
        // Must be an ASSERT: the loop below indexes the expected pieces with the actual count.
        ASSERT_EQ(pieces.size(), c.pieces.size()) << c.input;
        for (u32 i = 0; i < pieces.size(); ++i) {
            EXPECT_EQ(std::string(pieces[i].c_str()), c.pieces[i]) << c.input << " #" << i;
        }
    }
}

TEST(ParseIntList, IntegersStartAtSignsAndDigits) {
    struct Case {
        const char16_t* input;
        std::vector<s32> values;
    };
    // A sign begins a number even without digits, so "1 - 2" holds a 0 in the middle and "--5"
    // gives 0 and then -5. In the last row the first ten nines saturate and end the number, and
    // the eleventh nine starts a new one.
    const Case cases[] = {
        {u"3;5;-2", {3, 5, -2}},
        {u"1 - 2", {1, 0, 2}},
        {u"", {}},
        {u"x12y-3z", {12, -3}},
        {u"--5", {0, -5}},
        {u"+4", {4}},
        {u"99999999999,1", {kMaxS32, 9, 1}},
    };
    for (const Case& c : cases) {
        const array<s32> values = parseIntList(stringw(c.input));
        ASSERT_EQ(values.size(), c.values.size());
        for (u32 i = 0; i < values.size(); ++i) {
            EXPECT_EQ(values[i], c.values[i]) << " #" << i;
        }
    }
}

TEST(Utf8, ToUtf8EncodesPairsAndReplacesLoneSurrogates) {
    struct Case {
        std::u16string input;
        std::string expected;
    };
    const Case cases[] = {
        {u"Ab", "Ab"},
        {u"\u00E9", "\xC3\xA9"},
        {u"\u07FF\u0800", "\xDF\xBF\xE0\xA0\x80"},
        {u"\u20AC", "\xE2\x82\xAC"},
        {u"\U0001F600", "\xF0\x9F\x98\x80"},
        {u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
        {std::u16string{0xD83D, u'x'}, "\xEF\xBF\xBDx"},
        {std::u16string{0xDE00, 0xD83D}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {std::u16string{u'a', 0xD83D}, "a\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(toUtf8(stringw(c.input.c_str())), c.expected);
    }
}

TEST(Utf8, FromUtf8DecodesAndReplacesEveryMalformedSequence) {
    struct Case {
        std::string input;
        std::u16string expected;
    };
    // A cut-off but so far valid sequence gives one U+FFFD, as for E2 82. If the second byte
    // already rules the sequence out, as in E0 80 AF, each byte gets its own. Some literals are
    // split because a hex escape swallows following hex digits: "\xBFb" would be a single escape.
    const Case cases[] = {
        {"Ab", u"Ab"},
        {"\xC3\xA9", u"\u00E9"},
        {"\xE2\x82\xAC", u"\u20AC"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},
        {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
        {"\x80", u"\uFFFD"},
        {"a\xBF" "b", u"a\uFFFDb"},
        {"\xC0\xAF", u"\uFFFD\uFFFD"},
        {"\xC1\xBF", u"\uFFFD\uFFFD"},
        {"\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"\xF5\x80", u"\uFFFD\uFFFD"},
        {"\xFF", u"\uFFFD"},
        {"\xE2\x82", u"\uFFFD"},
        {"\xE2\x82" "A", u"\uFFFDA"},
        {"\xF0\x9F\x98", u"\uFFFD"},
        {"\xC3" "\xC3\xA9", u"\uFFFD\u00E9"},
    };
    for (const Case& c : cases) {
        // An exact-size copy without a NUL: any read past the length is
        // caught by the address sanitizer.
        const std::vector<char> bytes(c.input.begin(), c.input.end());
        EXPECT_EQ(text(fromUtf8(bytes.data(), bytes.size())), c.expected);
        // This overload gets no length and relies on the terminator of the string, so both ways in
        // are held to the same result.
        EXPECT_EQ(text(fromUtf8(c.input.c_str())), c.expected);
    }

    // The length cuts a sequence short; a NUL ends the text early.
    EXPECT_EQ(text(fromUtf8("\xE2\x82\xAC", 2)), u"\uFFFD");
    // The given length covers all five characters, yet reading ends at the zero after "ab".
    EXPECT_EQ(text(fromUtf8("ab\0cd", 5)), u"ab");
    EXPECT_EQ(text(fromUtf8("abc", 0)), u"");
    EXPECT_EQ(text(fromUtf8(nullptr)), u"");
}

TEST(Utf8, EveryCodePointSurvivesTheRoundTrip) {
    std::u16string all;
    // Starts at 1, because a zero unit would end the text when stringw is built from all.c_str()
    // below.
    for (u32 cp = 1; cp <= 0x10FFFF; ++cp) {
        // Surrogate values are no characters of their own; toUtf8 would replace each with U+FFFD
        // and the round trip could not match.
        if (cp >= 0xD800 && cp <= 0xDFFF) {
            continue;
        }
        if (cp < 0x10000) {
            all.push_back(static_cast<char16_t>(cp));
        } else {
            // Splits the 20 bits left after subtracting 0x10000. For U+1F600 that leaves 0xF600:
            // the upper ten bits are 0x3D, giving 0xD83D, and the lower ten are 0x200, giving
            // 0xDE00.
            all.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            all.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        }
    }
    const stringw original(all.c_str());
    const std::string utf8 = toUtf8(original);
    EXPECT_EQ(text(fromUtf8(utf8.data(), utf8.size())), all);
}

}  // namespace
}  // namespace kyr

// Integer ranges and lists in configuration and profile text.
#include "game/base/text_lists.h"

#include <limits>
#include <string>

namespace game {

// Turns configuration and profile text into names, integer ranges and lists, and writes lists and
// escaped text back. Both parsers skip to the next '-' or digit and let readSigned move their
// shared index past the number, so each call advances by at least one character. What joinIntList
// writes, parseIntListC reads back as the same values. The functions keep no state between calls.
stringc narrowText(const stringw& text) { return stringc(text.c_str()); }

namespace {

bool isDigit(u32 c) { return c >= '0' && c <= '9'; }

// Reads an optional '-' and the digits after it from text[i], saturating;
// i ends after the last digit read. found is false when no digit follows.
template <class C>
s32 readSigned(const C* text, u32 length, u32& i, bool& found) {
    bool negative = false;
    if (i < length && text[i] == '-') {
        negative = true;
        ++i;
    }
    s64 value = 0;
    found = false;
    // One above the s32 maximum, so that "-2147483648" can still be formed before the sign is
    // applied; clamping at every digit keeps the s64 from overflowing however long the number is.
    constexpr s64 kLimit = static_cast<s64>(std::numeric_limits<s32>::max()) + 1;
    while (i < length && isDigit(static_cast<u32>(text[i]))) {
        found = true;
        value = value * 10 + (static_cast<u32>(text[i]) - '0');
        if (value > kLimit) value = kLimit;
        ++i;
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<s32>::max()) value = std::numeric_limits<s32>::max();
    if (value < std::numeric_limits<s32>::min()) value = std::numeric_limits<s32>::min();
    return static_cast<s32>(value);
}

}  // namespace

IntRange parseIntRange(const stringw& text) {
    IntRange range;
    s32* slots[2] = {&range.min, &range.max};
    u32 filled = 0;
    const c16* chars = text.c_str();
    const u32 length = text.size();
    u32 i = 0;
    while (i < length && filled < 2) {
        const u32 c = chars[i];
        if (c != '-' && !isDigit(c)) {
            ++i;
            continue;
        }
        // The flag is not looked at here: a '-' without digits still uses up a slot with 0, so
        // "-;5" gives (0, 5).
        bool found = false;
        *slots[filled++] = readSigned(chars, length, i, found);
    }
    return range;
}

array<s32> parseIntListC(const stringc& text) {
    array<s32> values;
    const c8* chars = text.c_str();
    const u32 length = text.size();
    u32 i = 0;
    while (i < length) {
        const u32 c = static_cast<u8>(chars[i]);
        if (c != '-' && !isDigit(c)) {
            ++i;
            continue;
        }
        bool found = false;
        const s32 value = readSigned(chars, length, i, found);
        // A '-' without digits adds no value: "2;-;1" gives 2 and 1.
        if (found) values.push_back(value);
    }
    return values;
}

stringc joinIntList(const array<s32>& values) {
    stringc text;
    for (u32 i = 0; i < values.size(); ++i) {
        if (i > 0) text.append(";");
        text.append(stringc(values[i]));
    }
    return text;
}

stringw escapeDictionaryReferences(const stringw& text) {
    std::u16string out;
    out.reserve(text.size());
    for (u32 i = 0; i < text.size(); ++i) {
        if (text[i] == u'%') out.push_back(u'%');
        out.push_back(text[i]);
    }
    return stringw(out.c_str());
}

}  // namespace game

// Number parsing and formatting in the engine's text formats, and the
// UTF-8 <-> UTF-16 conversions at the process boundary.
#include "engine/core/text_convert.h"

#include <cmath>

namespace kyr {

namespace {

// Integer digits accumulate in a u32 while the value is below this, so the
// next step (value * 10 + 9) can never overflow; later digits go on in float.
constexpr u32 kIntPartU32Limit = 429496719u;
constexpr f32 kLargestFloat = 3.4028235e38f;

// Fraction digits beyond this many lie below the smallest normal float and
// are skipped; up to this many the digit value stays finite in a float.
constexpr std::size_t kMaxFractionDigits = 38;
constexpr std::size_t kNoDigitLimit = static_cast<std::size_t>(-1);

// Scale of a fraction by its digit count, for the counts the formats use.
constexpr f32 kFractionScale[17] = {
    0.0f,  0.1f,   0.01f,  0.001f, 1e-4f,  1e-5f,  1e-6f,  1e-7f,  1e-8f,
    1e-9f, 1e-10f, 1e-11f, 1e-12f, 1e-13f, 1e-14f, 1e-15f, 1e-16f,
};
constexpr std::size_t kFractionScaleCount = sizeof(kFractionScale) / sizeof(kFractionScale[0]);

constexpr s32 kPositiveIntLimit = 2147483647;
constexpr u32 kNegativeIntLimit = 2147483648u;
constexpr u32 kHexShiftLimit = 0x0FFFFFFFu;

// Characters compare as signed bytes or unsigned 16-bit units, so no byte at
// or above 0x80 is ever taken for a digit.
template <typename C>
constexpr bool isDigit(C c) {
    return c >= static_cast<C>('0') && c <= static_cast<C>('9');
}

template <typename C>
constexpr s32 hexValue(C c) {
    if (c >= static_cast<C>('0') && c <= static_cast<C>('9')) {
        return static_cast<s32>(c - static_cast<C>('0'));
    }
    if (c >= static_cast<C>('a') && c <= static_cast<C>('f')) {
        return static_cast<s32>(c - static_cast<C>('a')) + 10;
    }
    if (c >= static_cast<C>('A') && c <= static_cast<C>('F')) {
        return static_cast<s32>(c - static_cast<C>('A')) + 10;
    }
    return -1;
}

template <typename C>
f32 readIntPart(const C* p, const C** end, std::size_t maxDigits) {
    u32 whole = 0;
    while (maxDigits != 0 && isDigit(*p) && whole < kIntPartU32Limit) {
        whole = whole * 10 + static_cast<u32>(*p - static_cast<C>('0'));
        ++p;
        --maxDigits;
    }
    f32 value = static_cast<f32>(whole);
    while (maxDigits != 0 && isDigit(*p) && !(value > kLargestFloat)) {
        value = value * 10.0f + static_cast<f32>(*p - static_cast<C>('0'));
        ++p;
        --maxDigits;
    }
    *end = p;
    return value;
}

template <typename C>
f32 parseIntPartT(const C* text, const C** end) {
    if (text == nullptr) {
        return 0.0f;
    }
    const C* p = text;
    const f32 value = readIntPart(text, &p, kNoDigitLimit);
    if (end != nullptr) {
        *end = p;
    }
    return value;
}

template <typename C>
s32 parseIntT(const C* text, const C** end) {
    if (text == nullptr) {
        return 0;
    }
    const C* p = text;
    bool negative = false;
    if (*p == static_cast<C>('-')) {
        negative = true;
        ++p;
    } else if (*p == static_cast<C>('+')) {
        ++p;
    }
    // The negative range reaches one further, so that the most negative
    // value reads back as itself.
    const u32 limit = negative ? kNegativeIntLimit : static_cast<u32>(kPositiveIntLimit);
    u32 value = 0;
    while (isDigit(*p)) {
        const u32 digit = static_cast<u32>(*p - static_cast<C>('0'));
        ++p;
        if (value > (limit - digit) / 10) {
            value = limit;
            break;
        }
        value = value * 10 + digit;
    }
    if (end != nullptr) {
        *end = p;
    }
    return negative ? static_cast<s32>(0u - value) : static_cast<s32>(value);
}

template <typename C>
u32 parseHexT(const C* text, const C** end) {
    if (text == nullptr) {
        return 0;
    }
    const C* p = text;
    u32 value = 0;
    for (s32 digit = hexValue(*p); digit >= 0; digit = hexValue(*p)) {
        if (value > kHexShiftLimit) {
            value = 0xFFFFFFFFu;
            break;
        }
        value = value * 16 + static_cast<u32>(digit);
        ++p;
    }
    if (end != nullptr) {
        *end = p;
    }
    return value;
}

template <typename C>
const C* parseFloatT(const C* text, f32* out) {
    if (out != nullptr) {
        *out = 0.0f;
    }
    if (text == nullptr) {
        return nullptr;
    }
    const C* p = text;
    const bool negative = *p == static_cast<C>('-');
    if (negative) {
        ++p;
    }
    f32 value = readIntPart(p, &p, kNoDigitLimit);
    if (*p == static_cast<C>('.')) {
        ++p;
        const C* fractionStart = p;
        const f32 fraction = readIntPart(p, &p, kMaxFractionDigits);
        const std::size_t count = static_cast<std::size_t>(p - fractionStart);
        if (count < kFractionScaleCount) {
            value = value + fraction * kFractionScale[count];
        } else {
            // Longer fractions than the scale table covers: scale in double.
            const f64 scaled = static_cast<f64>(fraction) * std::pow(10.0, -static_cast<f64>(count));
            value = value + static_cast<f32>(scaled);
            while (isDigit(*p)) {
                ++p;
            }
        }
    }
    if (*p == static_cast<C>('e') || *p == static_cast<C>('E')) {
        ++p;
        const s32 exponent = parseIntT(p, &p);
        // Zero stays zero: a huge exponent would otherwise make 0 * inf.
        if (value != 0.0f) {
            value = static_cast<f32>(static_cast<f64>(value) * std::pow(10.0, static_cast<f64>(exponent)));
        }
    }
    if (negative) {
        value = -value;
    }
    if (out != nullptr) {
        *out = value;
    }
    return p;
}

// Output limit of fromUtf8, in 16-bit units, so the string's u32 counts
// cannot overflow however long the input is.
constexpr std::size_t kMaxUtf16Units = 0x7FFFFFFEu;
constexpr char16_t kReplacement = 0xFFFD;

void appendUtf8(std::string& out, u32 cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

}  // namespace

s32 parseInt(const c8* text, const c8** end) { return parseIntT(text, end); }
s32 parseIntW(const c16* text, const c16** end) { return parseIntT(text, end); }
f32 parseIntPart(const c8* text, const c8** end) { return parseIntPartT(text, end); }
f32 parseIntPartW(const c16* text, const c16** end) { return parseIntPartT(text, end); }
u32 parseHex(const c8* text, const c8** end) { return parseHexT(text, end); }
u32 parseHexW(const c16* text, const c16** end) { return parseHexT(text, end); }
const c8* parseFloat(const c8* text, f32* out) { return parseFloatT(text, out); }
const c16* parseFloatW(const c16* text, f32* out) { return parseFloatT(text, out); }

stringw formatGroupedNumber(s32 value, c16 separator) {
    if ((value > -1000 && value < 1000) || separator == 0) {
        return stringw(value);
    }
    // Longest result: "-2,147,483,648" and its NUL.
    constexpr u32 kBufferSize = 16;
    c16 buf[kBufferSize];
    u32 pos = kBufferSize;
    buf[--pos] = 0;
    // The magnitude in u32 so that the most negative value has one.
    u32 magnitude = value < 0 ? 0u - static_cast<u32>(value) : static_cast<u32>(value);
    u32 inGroup = 0;
    do {
        if (inGroup == 3) {
            buf[--pos] = separator;
            inGroup = 0;
        }
        buf[--pos] = static_cast<c16>(u'0' + magnitude % 10);
        magnitude /= 10;
        ++inGroup;
    } while (magnitude != 0);
    if (value < 0) {
        buf[--pos] = u'-';
    }
    return stringw(buf + pos);
}

array<stringc> splitString(const stringc& text, c8 delimiter) {
    array<stringc> pieces;
    const c8* data = text.c_str();
    const u32 length = text.size();
    u32 start = 0;
    for (u32 i = 0; i <= length; ++i) {
        if (i == length || data[i] == delimiter) {
            stringc piece;
            piece.assign(data + start, i - start);
            pieces.push_back(piece);
            start = i + 1;
        }
    }
    return pieces;
}

array<s32> parseIntList(const stringw& text) {
    array<s32> values;
    const c16* p = text.c_str();
    while (*p != 0) {
        if (*p == u'-' || isDigit(*p)) {
            const c16* next = p;
            values.push_back(parseIntW(p, &next));
            // A sign or a digit is always consumed, so this moves on.
            p = next;
        } else {
            ++p;
        }
    }
    return values;
}

std::string toUtf8(const stringw& text) {
    std::string out;
    const c16* s = text.c_str();
    const u32 length = text.size();
    out.reserve(length);
    for (u32 i = 0; i < length; ++i) {
        const u32 unit = s[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < length && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            const u32 low = s[i + 1];
            appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            appendUtf8(out, kReplacement);
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

stringw fromUtf8(const char* text, std::size_t length) {
    stringw result;
    if (text == nullptr) {
        return result;
    }
    std::u16string units;
    std::size_t i = 0;
    // The byte at index k, or -1 past the length or at the NUL; never reads
    // beyond either.
    auto byteAt = [&](std::size_t k) -> s32 {
        if (k >= length) {
            return -1;
        }
        const u8 b = static_cast<u8>(text[k]);
        return b == 0 ? -1 : b;
    };
    for (s32 b0 = byteAt(0); b0 >= 0 && units.size() < kMaxUtf16Units; b0 = byteAt(i)) {
        if (b0 < 0x80) {
            units.push_back(static_cast<char16_t>(b0));
            ++i;
            continue;
        }
        // Length of the sequence and the allowed range of its second byte;
        // the narrower ranges shut out overlong forms, encoded surrogates and
        // values past U+10FFFF.
        u32 need = 0;
        s32 lo = 0x80;
        s32 hi = 0xBF;
        u32 cp = 0;
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            need = 1;
            cp = static_cast<u32>(b0 & 0x1F);
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            need = 2;
            cp = static_cast<u32>(b0 & 0x0F);
            if (b0 == 0xE0) {
                lo = 0xA0;
            } else if (b0 == 0xED) {
                hi = 0x9F;
            }
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            need = 3;
            cp = static_cast<u32>(b0 & 0x07);
            if (b0 == 0xF0) {
                lo = 0x90;
            } else if (b0 == 0xF4) {
                hi = 0x8F;
            }
        } else {
            units.push_back(kReplacement);
            ++i;
            continue;
        }
        ++i;
        bool complete = true;
        for (u32 k = 0; k < need; ++k) {
            const s32 b = byteAt(i);
            if (b < lo || b > hi) {
                // The bytes read so far form one malformed sequence; the byte
                // that broke it starts afresh.
                complete = false;
                break;
            }
            cp = (cp << 6) | static_cast<u32>(b & 0x3F);
            ++i;
            lo = 0x80;
            hi = 0xBF;
        }
        if (!complete) {
            units.push_back(kReplacement);
        } else if (cp >= 0x10000) {
            cp -= 0x10000;
            units.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(cp));
        }
    }
    result.assign(units.data(), static_cast<u32>(units.size()));
    return result;
}

}  // namespace kyr

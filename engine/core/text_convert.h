// Conversions between numbers and text, text splitting, and the UTF-8
// boundary used wherever text leaves or enters the process (paths, console,
// window system). None of it depends on the C locale: '.' is always the
// decimal point.
#pragma once

#include <cstddef>
#include <string>

#include "engine/core/array.h"
#include "engine/core/string_types.h"
#include "engine/core/types.h"

namespace kyr {

// The parsers read NUL-terminated text and never fail: they return what the
// digits give and, when end is not null, store the position of the first
// character not consumed (compare it with the start to see whether a number
// was there). A null text gives 0 and leaves end untouched.

// Optional '-' or '+', then decimal digits; saturates at the s32 range.
s32 parseInt(const c8* text, const c8** end = nullptr);
s32 parseIntW(const c16* text, const c16** end = nullptr);

// Unsigned decimal digits read into a float.
f32 parseIntPart(const c8* text, const c8** end = nullptr);
f32 parseIntPartW(const c16* text, const c16** end = nullptr);

// Hexadecimal digits (either case, no sign, no prefix); saturates at 0xFFFFFFFF.
u32 parseHex(const c8* text, const c8** end = nullptr);
u32 parseHexW(const c16* text, const c16** end = nullptr);

// Optional '-', integer digits, optional '.' and fraction, optional exponent.
// Stores the value in out (0 for a null text) and returns the end position
// (null for a null text).
const c8* parseFloat(const c8* text, f32* out);
const c16* parseFloatW(const c16* text, f32* out);

// Decimal text of value with separator between groups of three digits;
// plain decimal text when |value| < 1000 or separator is 0.
stringw formatGroupedNumber(s32 value, c16 separator);

// The pieces between delimiters; an empty text gives one empty piece.
array<stringc> splitString(const stringc& text, c8 delimiter);

// Every integer in the text, each starting at a '-' or a digit.
array<s32> parseIntList(const stringw& text);

// Length argument of fromUtf8 meaning "up to the first NUL".
inline constexpr std::size_t kUtf8UntilNul = static_cast<std::size_t>(-1);

// UTF-16 to UTF-8. Surrogate pairs become one four-byte sequence; a lone
// surrogate becomes U+FFFD.
std::string toUtf8(const stringw& text);

// UTF-8 to UTF-16, reading at most length bytes and stopping at a NUL.
// Characters beyond U+FFFF become surrogate pairs; every malformed sequence
// (stray or missing continuation bytes, overlong forms, encoded surrogates,
// values past U+10FFFF, a sequence cut off at the end) becomes U+FFFD.
// A null text gives the empty string.
stringw fromUtf8(const char* text, std::size_t length = kUtf8UntilNul);

}  // namespace kyr

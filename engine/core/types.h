// Fixed-width number types and small compile-time helpers shared by every
// part of the engine and the game.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kyr {

using u8 = std::uint8_t;
using s8 = std::int8_t;
using u16 = std::uint16_t;
using s16 = std::int16_t;
using u32 = std::uint32_t;
using s32 = std::int32_t;
using u64 = std::uint64_t;
using s64 = std::int64_t;
using f32 = float;
using f64 = double;

// 8-bit and 16-bit text units. 16-bit text is UTF-16 code units, never wchar_t.
using c8 = char;
using c16 = char16_t;

// Four-character content codes: the first character sits in the lowest byte,
// so fourcc("snod") reads "snod" when the value is stored little-endian.
constexpr u32 fourcc(const char (&code)[5]) {
    return static_cast<u32>(static_cast<u8>(code[0])) |
           (static_cast<u32>(static_cast<u8>(code[1])) << 8) |
           (static_cast<u32>(static_cast<u8>(code[2])) << 16) |
           (static_cast<u32>(static_cast<u8>(code[3])) << 24);
}

static_assert(fourcc("abcd") == 0x64636261u);

}  // namespace kyr

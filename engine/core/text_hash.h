// Hashes of name texts, for the lookups that find a name by its hash and
// compare the text only when the hashes agree: interned names, property
// names, property type names.
#pragma once

#include "engine/core/types.h"

#include <type_traits>

namespace kyr {

// FNV-1a over the code units. A text of 8-bit units and the same text
// widened to 16 bits hash alike.
template <class T>
[[nodiscard]] constexpr u32 hashText(const T* text, u32 length) {
    using Unit = std::conditional_t<sizeof(T) == 1, u8, u16>;
    u32 hash = 2166136261u;
    for (u32 i = 0; i < length; ++i) {
        hash ^= static_cast<Unit>(text[i]);
        hash *= 16777619u;
    }
    return hash;
}

// The length of a NUL-terminated text (0 for null).
template <class T>
[[nodiscard]] constexpr u32 textUnitCount(const T* text) {
    u32 n = 0;
    if (text) {
        while (text[n] != 0) ++n;
    }
    return n;
}

}  // namespace kyr

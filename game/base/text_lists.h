// Text helpers shared by the game's configuration and profile readers:
// wide texts narrowed to names, integer ranges ("10000;20000") and integer
// lists ("2;0;1"); and the escape that lets outside text (a player's name)
// pass a dictionary expansion unchanged.
#pragma once

#include "engine/core/array.h"
#include "engine/core/name_id.h"
#include "engine/core/string_types.h"
#include "engine/core/types.h"

namespace game {

using namespace ::kyr;

// The 8-bit form of a wide text up to its first NUL: each character keeps
// its low byte. Names in content (states, kinds, cues, ';' name lists) are
// written in ASCII, so this is how every wide text becomes a name.
[[nodiscard]] stringc narrowText(const stringw& text);

// The name id of a wide text's 8-bit form.
[[nodiscard]] inline NameId nameOf(const stringw& text) { return NameId(narrowText(text)); }

// A pair of ints as read from a range attribute, in the order written.
struct IntRange {
    s32 min = 0;
    s32 max = 0;
    bool operator==(const IntRange& other) const { return min == other.min && max == other.max; }
};

// Scans for at most two integers, each starting at the next '-' or decimal
// digit (an optional '-', then digits, saturating at the s32 limits); other
// characters are skipped. A number not found stays 0: "5000" gives
// (5000, 0), "" gives (0, 0), and "1000-5000" gives (1000, -5000).
[[nodiscard]] IntRange parseIntRange(const stringw& text);

// Every signed decimal integer of the text in order (an optional '-' and
// digits; any other character separates), saturating at the s32 limits.
[[nodiscard]] array<s32> parseIntListC(const stringc& text);

// The values as decimal text joined by ';' ("2;0;1"); empty for no values.
[[nodiscard]] stringc joinIntList(const array<s32>& values);

// The text with every '%' doubled, which a dictionary expansion turns back
// into one '%': a name shown through a text node, or given as a parameter
// of a dictionary text, then shows as typed, "%Key%" and all.
[[nodiscard]] stringw escapeDictionaryReferences(const stringw& text);

}  // namespace game

// Reading numbers from game content through their named ranges
// (game/base/game_limits.h): a value outside its range is clamped to it and
// logged once, naming the file, the element, the attribute and the value
// the file gave, so that a hostile or mistyped number is visible in the log
// and never reaches a loop count, an allocation or an overflow.
#pragma once

#include "engine/core/string_types.h"
#include "engine/core/types.h"
#include "game/base/game_limits.h"

namespace kyr {
class XmlReader;
}

namespace game {

using namespace ::kyr;

// The attribute `name` of the reader's current element as a whole number;
// `fallback` when it is absent. An absent attribute is not warned about; a
// value outside `range` (the 64-bit reading, so that 2^31 and beyond are
// seen as too large rather than wrapped) is clamped with one warning.
[[nodiscard]] s32 readClampedInt(const XmlReader& reader, const c16* name, s32 fallback, const limits::IntRange& range);

// The same for a real number; NaN and infinities are replaced by
// `fallback` (which must lie in the range) with one warning.
[[nodiscard]] f32 readClampedFloat(const XmlReader& reader, const c16* name, f32 fallback,
                                   const limits::FloatRange& range);

// A value the game already holds (from a property, a profile, a sum) held to
// its range: one warning naming `where` (a file or node) and `what` when it
// was outside.
[[nodiscard]] s32 clampInt(s64 value, const limits::IntRange& range, const stringc& where, const char* what);
[[nodiscard]] f32 clampFloat(f32 value, f32 fallback, const limits::FloatRange& range, const stringc& where,
                             const char* what);

// The warning itself, for readers that refuse an element instead of
// clamping: "<where>: <what> <value> <action>".
void warnLimit(const stringc& where, const char* what, const stringc& value, const char* action);

// The name of the reader's file as 8-bit text, for the warnings.
[[nodiscard]] stringc readerFileName(const XmlReader& reader);

}  // namespace game

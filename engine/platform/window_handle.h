// The handle by which the platform layer names a window: a 32-bit id, 0 for
// none.
#pragma once

#include "engine/core/types.h"

namespace kyr {

using WindowHandle = u32;
inline constexpr WindowHandle kNoWindow = 0;

}  // namespace kyr

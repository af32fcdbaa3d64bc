// The null video driver as the device sees it: the driver a windowless
// device runs on and the one it falls back to. The video library defines
// these (engine/video/null), so the device names no driver's own header.
#pragma once

#include "engine/core/types.h"
#include "engine/video/image/image_geometry.h"

#include <functional>

namespace kyr {

class CFileSystem;
class IGraphicsDriver;

// The null driver with a do-nothing renderer under every built-in material
// type; one reference for the caller.
[[nodiscard]] IGraphicsDriver* createFallbackDriver(CFileSystem* fileSystem, const Dimension2D& screenSize,
                                                    u32 screenBits);
// Counts the driver's frames against the given clock instead of a clock of
// the driver's own; false (nothing done) for a driver not built on the null
// driver.
bool setDriverTimeSource(IGraphicsDriver* driver, std::function<u32()> now);

}  // namespace kyr

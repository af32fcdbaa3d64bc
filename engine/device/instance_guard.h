// Keeps a second copy of the program from starting: the first copy holds a
// named block with its main window's handle; a later copy finds it, brings
// that window forward and ends.
#pragma once

#include "engine/core/types.h"
#include "engine/platform/shared_block.h"
#include "engine/platform/window_handle.h"

namespace kyr {

class InstanceGuard {
public:
    // The block is per user; see the platform layer.
    explicit InstanceGuard(const c8* name);
    ~InstanceGuard();

    InstanceGuard(const InstanceGuard&) = delete;
    InstanceGuard& operator=(const InstanceGuard&) = delete;

    // True only when another copy holds the block. A block this copy could
    // not make is logged, and this copy runs as the only one.
    [[nodiscard]] bool isOtherInstanceRunning() const { return otherInstance_; }
    // Stores the handle in the block when this copy holds it.
    void setWindowHandle(WindowHandle window);

private:
    MappingHandle mapping_ = nullptr;
    WindowHandle* view_ = nullptr;
    bool otherInstance_ = false;
};

}  // namespace kyr

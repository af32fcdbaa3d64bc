// The single-instance block.
#include "engine/device/instance_guard.h"

#include "engine/core/logger.h"
#include "engine/platform/last_error.h"

namespace kyr {

// Creates or finds a named block of shared memory and uses it to tell whether this copy started
// first. The first copy keeps the block mapped until destruction and publishes its window handle
// there; a later copy reads that handle, asks for the window to be raised and releases the block
// at once.
InstanceGuard::InstanceGuard(const c8* name) {
    MappingHandle mapping =
        CreateFileMappingA(kPagingFile, nullptr, PAGE_READWRITE, 0, static_cast<u32>(sizeof(WindowHandle)), name);
    if (!mapping) {
        getLogger()->writeText("Unable to create the single-instance block; running as the only copy.", 3);
        return;
    }
    // Creating a name that exists still returns a valid handle, so only the last error tells the
    // cases apart; read it before MapViewOfFile can replace it.
    const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
    void* view = MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(WindowHandle));
    if (existed) {
        // Another copy runs, whether or not its block could be read.
        otherInstance_ = true;
        if (view) {
            const WindowHandle window = *static_cast<const WindowHandle*>(view);
            // The holder raises the window, and restores it when minimised.
            if (window != kNoWindow) (void)platform::raiseWindowOfBlockOwner(mapping, window);
            UnmapViewOfFile(view);
        }
        CloseHandle(mapping);
        return;
    }
    if (!view) {
        getLogger()->writeText("Unable to map the single-instance block; running as the only copy.", 3);
        CloseHandle(mapping);
        return;
    }
    mapping_ = mapping;
    view_ = static_cast<WindowHandle*>(view);
    *view_ = kNoWindow;
}

InstanceGuard::~InstanceGuard() {
    if (view_) UnmapViewOfFile(view_);
    if (mapping_) CloseHandle(mapping_);
}

void InstanceGuard::setWindowHandle(WindowHandle window) {
    if (view_) *view_ = window;
}

}  // namespace kyr

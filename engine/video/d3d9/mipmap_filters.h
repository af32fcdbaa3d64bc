// The box filters that make each mip-map level of a Direct3D texture from the
// level above it: every lower pixel is the channel-wise average of its 2 x 2
// block of upper pixels. Both Direct3D drivers use them, and the locking of
// the two levels a filter runs between.
#pragma once

#include "engine/core/logger.h"
#include "engine/core/types.h"
#include "engine/platform/d3d_common.h"

namespace kyr::d3d {

// One locked surface level: its pixels, bytes per row and size.
struct MipLevel {
    u8* pixels = nullptr;
    u32 pitch = 0;
    u32 width = 0;
    u32 height = 0;
};

// A8R8G8B8: each 8-bit channel the truncated average of the four.
void boxFilter32(const MipLevel& upper, const MipLevel& lower);

// 16-bit pixels widened to A8R8G8B8 (A1R5G5B5 when a1r5g5b5, else R5G6B5),
// averaged and narrowed back; an A1R5G5B5 pixel is opaque when the average
// alpha is 128 or more.
void boxFilter16(const MipLevel& upper, const MipLevel& lower, bool a1r5g5b5);

// A1R5G5B5 averaged on the 5-bit channels themselves; the alpha bit is set
// only when all four upper pixels have it.
void boxFilterA1R5G5B5Bits(const MipLevel& upper, const MipLevel& lower);

// How the filter chain goes on down: the newer driver from every level
// wider or higher than 3, the older one from every level at least 3 wide
// and 3 high.
enum class MipChain { Newer, Older };

// The levels a texture of the size has once its chain is filtered from the
// top: the top and every level a filter step fills (so no level is made that
// stays unfilled); 1 when none is filled.
[[nodiscard]] u32 filledLevelCount(u32 width, u32 height, MipChain chain);

// Makes level `level` (1 or more) of a texture from the level above it:
// gets and locks both surface levels and calls
// filter(upperFormat, lowerFormat, upper, lower) while they are locked.
// False (logged) when a level cannot be had, locked or unlocked; upperDesc
// is the upper level's, for the caller to decide whether to go on down.
template <class Surface, class Texture, class Filter>
[[nodiscard]] bool filterMipLevel(Texture* texture, u32 level, D3DSURFACE_DESC& upperDesc, Filter&& filter) {
    auto release = [](Surface*& object) {
        if (object) object->Release();
        object = nullptr;
    };
    Surface* upper = nullptr;
    Surface* lower = nullptr;
    if (FAILED(texture->GetSurfaceLevel(level - 1, &upper)) || !upper) {
        getLogger()->writeText("Could not get upper surface level for mip map generation", 2);
        return false;
    }
    if (FAILED(texture->GetSurfaceLevel(level, &lower)) || !lower) {
        getLogger()->writeText("Could not get lower surface level for mip map generation", 2);
        release(upper);
        return false;
    }
    D3DSURFACE_DESC lowerDesc;
    (void)upper->GetDesc(&upperDesc);
    (void)lower->GetDesc(&lowerDesc);
    D3DLOCKED_RECT upperLocked;
    D3DLOCKED_RECT lowerLocked;
    if (FAILED(upper->LockRect(&upperLocked, nullptr, 0))) {
        release(upper);
        release(lower);
        getLogger()->writeText("Could not lock upper texture for mip map generation", 2);
        return false;
    }
    if (FAILED(lower->LockRect(&lowerLocked, nullptr, 0))) {
        (void)upper->UnlockRect();
        release(upper);
        release(lower);
        getLogger()->writeText("Could not lock lower texture for mip map generation", 2);
        return false;
    }
    const MipLevel from{static_cast<u8*>(upperLocked.pBits), static_cast<u32>(upperLocked.Pitch),
                        upperDesc.Width, upperDesc.Height};
    const MipLevel to{static_cast<u8*>(lowerLocked.pBits), static_cast<u32>(lowerLocked.Pitch),
                      lowerDesc.Width, lowerDesc.Height};
    filter(upperDesc.Format, lowerDesc.Format, from, to);
    const bool upperUnlocked = SUCCEEDED(upper->UnlockRect());
    const bool lowerUnlocked = SUCCEEDED(lower->UnlockRect());
    release(upper);
    release(lower);
    return upperUnlocked && lowerUnlocked;
}

}  // namespace kyr::d3d

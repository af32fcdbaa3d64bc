// How the Direct3D 9 driver names formats: engine colour formats against
// Direct3D formats, bytes per pixel, and the adapter vendor table.
#pragma once

#include "engine/core/string_types.h"
#include "engine/core/types.h"
#include "engine/platform/d3d_common.h"
#include "engine/video/image/color_format.h"

namespace kyr::d3d9 {

// Engine colour formats beyond the five image formats that only render
// targets take: the float formats, and the frame buffer's own.
inline constexpr s32 kFirstFloatFormat = 5;
inline constexpr s32 kLastFloatFormat = 10;
inline constexpr s32 kFrameBufferFormat = 12;

// Render-target format of an engine colour format (D3DFMT_UNKNOWN when it
// has none, A4R4G4B4 included).
[[nodiscard]] D3DFORMAT renderTargetFormatOf(s32 engineFormat);
// Engine colour format of a Direct3D format (0 for any other).
[[nodiscard]] s32 engineFormatOf(D3DFORMAT format);
// Texture format of an engine colour format (A1R5G5B5 for any other).
[[nodiscard]] D3DFORMAT textureFormatOf(ColorFormat format);
// Bytes per pixel of a Direct3D colour format; 0 for any other.
[[nodiscard]] u32 bytesPerPixelOf(D3DFORMAT format);
// The vendor name of a PCI vendor id.
[[nodiscard]] stringc vendorNameOf(u32 vendorId);

}  // namespace kyr::d3d9

// Format and vendor tables of the Direct3D 9 driver.
#include "engine/video/d3d9/d3d9_formats.h"

#include "engine/core/text_convert.h"

namespace kyr::d3d9 {

// Maps between engine colour format numbers, Direct3D formats, pixel sizes and vendor names
// through plain switches that keep no state. The directions are not exact inverses: engineFormatOf
// sends A4R4G4B4 to 1, but renderTargetFormatOf has no entry for 1, and three Direct3D formats
// share the number 4. The fallbacks differ too, so a caller has to know which result stands for an
// unknown value.
D3DFORMAT renderTargetFormatOf(s32 engineFormat) {
    switch (engineFormat) {
        case 0: return D3DFMT_A1R5G5B5;
        case 2: return D3DFMT_R5G6B5;
        case 3: return D3DFMT_R8G8B8;
        case 4: return D3DFMT_A8R8G8B8;
        case 5: return D3DFMT_R16F;
        case 6: return D3DFMT_G16R16F;
        case 7: return D3DFMT_A16B16G16R16F;
        case 8: return D3DFMT_R32F;
        case 9: return D3DFMT_G32R32F;
        case 10: return D3DFMT_A32B32G32R32F;
        default: return D3DFMT_UNKNOWN;
    }
}

// A result of 0 is ambiguous: it is the number of A1R5G5B5, which falls to the default, and also
// the answer for an unknown format.
s32 engineFormatOf(D3DFORMAT format) {
    switch (format) {
        case D3DFMT_R8G8B8: return 3;
        case D3DFMT_A8R8G8B8:
        case D3DFMT_X8R8G8B8:
        case D3DFMT_A8B8G8R8: return 4;
        case D3DFMT_R5G6B5: return 2;
        case D3DFMT_A4R4G4B4: return 1;
        case D3DFMT_R16F: return 5;
        case D3DFMT_G16R16F: return 6;
        case D3DFMT_A16B16G16R16F: return 7;
        case D3DFMT_R32F: return 8;
        case D3DFMT_G32R32F: return 9;
        case D3DFMT_A32B32G32R32F: return 10;
        default: return 0;
    }
}

D3DFORMAT textureFormatOf(ColorFormat format) {
    switch (format) {
        case ColorFormat::A1R5G5B5: return D3DFMT_A1R5G5B5;
        case ColorFormat::A4R4G4B4: return D3DFMT_A4R4G4B4;
        case ColorFormat::R5G6B5: return D3DFMT_R5G6B5;
        case ColorFormat::R8G8B8: return D3DFMT_R8G8B8;
        case ColorFormat::A8R8G8B8: return D3DFMT_A8R8G8B8;
    }
    // Reached by values outside the five cases, such as the float formats.
    return D3DFMT_A1R5G5B5;
}

// Float formats give 0 as well, so test for 0 before deriving a pitch from it.
u32 bytesPerPixelOf(D3DFORMAT format) {
    switch (format) {
        case D3DFMT_R8G8B8: return 3;
        case D3DFMT_A8R8G8B8:
        case D3DFMT_X8R8G8B8:
        case D3DFMT_A8B8G8R8: return 4;
        case D3DFMT_R5G6B5:
        case D3DFMT_X1R5G5B5:
        case D3DFMT_A1R5G5B5:
        case D3DFMT_A4R4G4B4: return 2;
        default: return 0;
    }
}

stringc vendorNameOf(u32 vendorId) {
    switch (vendorId) {
        case 0x1002: return stringc("ATI Technologies Inc.");
        case 0x10DE: return stringc("NVIDIA Corporation");
        case 0x102B: return stringc("Matrox Electronic Systems Ltd.");
        case 0x121A: return stringc("3dfx Interactive Inc");
        case 0x5333: return stringc("S3 Graphics Co., Ltd.");
        case 0x8086: return stringc("Intel Corporation");
        // The id is printed in decimal: 0x1234 ends up as 4660.
        default: return stringc("Unknown VendorId: ") + stringc(static_cast<s32>(vendorId));
    }
}

}  // namespace kyr::d3d9

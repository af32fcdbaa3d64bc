// The vocabulary shared by the layer's Direct3D 9 and 8 devices: result
// codes, formats, pools, render, texture-stage and sampler states with their
// values, vertex-format bits, transforms, and the plain structures the calls
// take. Declared here, by this layer; the numbers are the ones the drivers
// were written against, so a driver written for the older and newer device
// reads the same values.
#pragma once

#include "engine/core/types.h"
#include "engine/platform/cursor_services.h"
#include "engine/platform/win_messages.h"
#include "engine/platform/window_handle.h"

namespace kyr {

using DWORD = u32;
using UINT = u32;
using BOOL = s32;
using HRESULT = s32;
using D3DCOLOR = u32;

// ---- Result codes ----

[[nodiscard]] constexpr HRESULT makeD3DResult(u32 code) { return static_cast<HRESULT>(0x88760000u | code); }

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT D3D_OK = 0;
// Positive, so SUCCEEDED accepts it; a caller that must tell it from plain success has to compare
// with S_OK.
inline constexpr HRESULT S_FALSE = 1;
// The general codes have the top bit set, which the cast to a signed HRESULT turns into a negative
// number.
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
// The decimal number fills the low half of the code: 2072 is 0x818, which gives 0x88760818. It has
// to stay below 65536 or it would disturb the high half.
inline constexpr HRESULT D3DERR_WRONGTEXTUREFORMAT = makeD3DResult(2072);
inline constexpr HRESULT D3DERR_UNSUPPORTEDCOLOROPERATION = makeD3DResult(2073);
inline constexpr HRESULT D3DERR_UNSUPPORTEDALPHAOPERATION = makeD3DResult(2075);
inline constexpr HRESULT D3DERR_TOOMANYOPERATIONS = makeD3DResult(2077);
inline constexpr HRESULT D3DERR_DRIVERINTERNALERROR = makeD3DResult(2087);
inline constexpr HRESULT D3DERR_OUTOFVIDEOMEMORY = makeD3DResult(380);
inline constexpr HRESULT D3DERR_NOTFOUND = makeD3DResult(2150);
inline constexpr HRESULT D3DERR_MOREDATA = makeD3DResult(2151);
inline constexpr HRESULT D3DERR_DEVICELOST = makeD3DResult(2152);
inline constexpr HRESULT D3DERR_DEVICENOTRESET = makeD3DResult(2153);
inline constexpr HRESULT D3DERR_NOTAVAILABLE = makeD3DResult(2154);
inline constexpr HRESULT D3DERR_INVALIDDEVICE = makeD3DResult(2155);
inline constexpr HRESULT D3DERR_INVALIDCALL = makeD3DResult(2156);
inline constexpr HRESULT D3DERR_WASSTILLDRAWING = makeD3DResult(540);
inline constexpr HRESULT D3DERR_DEVICEREMOVED = makeD3DResult(2160);

// The sign alone decides, so S_FALSE (1) is not a failure and 0x8876086C is. The Windows SDK has
// macros with this and other names used here, so its headers cannot be included ahead of this one.
[[nodiscard]] constexpr bool FAILED(HRESULT result) { return result < 0; }
[[nodiscard]] constexpr bool SUCCEEDED(HRESULT result) { return result >= 0; }

// The first character lands in the lowest byte: 'D', 'X', 'T', '1' gives 0x31545844. Going through
// u8 first keeps a character above 127 from spreading its sign into the other bytes.
[[nodiscard]] constexpr u32 makeD3DFourCC(c8 a, c8 b, c8 c, c8 d) {
    return static_cast<u32>(static_cast<u8>(a)) | (static_cast<u32>(static_cast<u8>(b)) << 8) |
           (static_cast<u32>(static_cast<u8>(c)) << 16) | (static_cast<u32>(static_cast<u8>(d)) << 24);
}

// Codes the drivers write into states to switch vendor features.
inline constexpr u32 kFourCCAlphaToCoverage = makeD3DFourCC('A', 'T', 'O', 'C');
// The on and off codes differ in the last character, which is the top byte: 0x314D3241 against
// 0x304D3241. A test has to compare the whole value.
inline constexpr u32 kFourCCAlphaToMaskOn = makeD3DFourCC('A', '2', 'M', '1');
inline constexpr u32 kFourCCAlphaToMaskOff = makeD3DFourCC('A', '2', 'M', '0');

// ---- Formats, pools, usages, resource types ----

enum D3DFORMAT : u32 {
    D3DFMT_UNKNOWN = 0,
    D3DFMT_R8G8B8 = 20,
    // Colour names run from the highest bits to the lowest, so opaque red is 0xFFFF0000 here. An X
    // in a name marks bits that carry no value.
    D3DFMT_A8R8G8B8 = 21,
    D3DFMT_X8R8G8B8 = 22,
    D3DFMT_R5G6B5 = 23,
    D3DFMT_X1R5G5B5 = 24,
    D3DFMT_A1R5G5B5 = 25,
    D3DFMT_A4R4G4B4 = 26,
    // Red and blue change places compared with D3DFMT_A8R8G8B8: opaque red is 0xFF0000FF, so
    // pixels cannot be copied between the two without swapping.
    D3DFMT_A8B8G8R8 = 32,
    D3DFMT_D16_LOCKABLE = 70,
    D3DFMT_D32 = 71,
    D3DFMT_D15S1 = 73,
    D3DFMT_D24S8 = 75,
    D3DFMT_D24X8 = 77,
    D3DFMT_D24X4S4 = 79,
    D3DFMT_D16 = 80,
    D3DFMT_INDEX16 = 101,
    D3DFMT_INDEX32 = 102,
    D3DFMT_R16F = 111,
    D3DFMT_G16R16F = 112,
    D3DFMT_A16B16G16R16F = 113,
    D3DFMT_R32F = 114,
    D3DFMT_G32R32F = 115,
    D3DFMT_A32B32G32R32F = 116,
    // Four-character codes, far above the small numbers before them, so a table cannot be indexed
    // by format. Data is in 4x4 blocks of 8 bytes for DXT1 and 16 for DXT3 and DXT5: a 64x64 DXT1
    // level has 16 by 16 blocks, or 2048 bytes.
    D3DFMT_DXT1 = makeD3DFourCC('D', 'X', 'T', '1'),
    D3DFMT_DXT3 = makeD3DFourCC('D', 'X', 'T', '3'),
    D3DFMT_DXT5 = makeD3DFourCC('D', 'X', 'T', '5'),
    D3DFMT_FORCE_DWORD = 0x7fffffffu,
};

enum D3DPOOL : u32 {
    // The pool decides which copies a surface can take part in: the newer device's StretchRect
    // wants both ends in this one, while GetRenderTargetData wants its destination in
    // D3DPOOL_SYSTEMMEM.
    D3DPOOL_DEFAULT = 0,
    D3DPOOL_MANAGED = 1,
    D3DPOOL_SYSTEMMEM = 2,
    D3DPOOL_SCRATCH = 3,
};

// Usages are bits that may be combined, so test them with a mask, as SetRenderTarget does, and not
// with equality.
inline constexpr DWORD D3DUSAGE_RENDERTARGET = 0x00000001u;
inline constexpr DWORD D3DUSAGE_DEPTHSTENCIL = 0x00000002u;
inline constexpr DWORD D3DUSAGE_DYNAMIC = 0x00000200u;
inline constexpr DWORD D3DUSAGE_AUTOGENMIPMAP = 0x00000400u;

enum D3DRESOURCETYPE : u32 {
    D3DRTYPE_SURFACE = 1,
    D3DRTYPE_VOLUME = 2,
    D3DRTYPE_TEXTURE = 3,
    D3DRTYPE_VOLUMETEXTURE = 4,
    D3DRTYPE_CUBETEXTURE = 5,
    D3DRTYPE_VERTEXBUFFER = 6,
    D3DRTYPE_INDEXBUFFER = 7,
};

enum D3DMULTISAMPLE_TYPE : u32 {
    D3DMULTISAMPLE_NONE = 0,
    D3DMULTISAMPLE_NONMASKABLE = 1,
    // From here on the value is the sample count itself, so four samples is 4 cast to this type.
    // The fixed u32 base makes such unnamed values valid.
    D3DMULTISAMPLE_2_SAMPLES = 2,
    D3DMULTISAMPLE_16_SAMPLES = 16,
};

enum D3DDEVTYPE : u32 {
    D3DDEVTYPE_HAL = 1,
    D3DDEVTYPE_REF = 2,
    D3DDEVTYPE_SW = 3,
};

enum D3DBACKBUFFER_TYPE : u32 {
    D3DBACKBUFFER_TYPE_MONO = 0,
    D3DBACKBUFFER_TYPE_LEFT = 1,
    D3DBACKBUFFER_TYPE_RIGHT = 2,
};

enum D3DSWAPEFFECT : u32 {
    D3DSWAPEFFECT_DISCARD = 1,
    D3DSWAPEFFECT_FLIP = 2,
    D3DSWAPEFFECT_COPY = 3,
};

inline constexpr UINT D3DPRESENT_INTERVAL_DEFAULT = 0x00000000u;
inline constexpr UINT D3DPRESENT_INTERVAL_ONE = 0x00000001u;
inline constexpr UINT D3DPRESENT_INTERVAL_IMMEDIATE = 0x80000000u;

inline constexpr DWORD D3DCREATE_FPU_PRESERVE = 0x00000002u;
inline constexpr DWORD D3DCREATE_MULTITHREADED = 0x00000004u;
inline constexpr DWORD D3DCREATE_PUREDEVICE = 0x00000010u;
// Direct3D wants one of the three vertex processing bits at device creation; the other creation
// bits are added to it.
inline constexpr DWORD D3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x00000020u;
inline constexpr DWORD D3DCREATE_HARDWARE_VERTEXPROCESSING = 0x00000040u;
inline constexpr DWORD D3DCREATE_MIXED_VERTEXPROCESSING = 0x00000080u;

inline constexpr DWORD D3DENUM_NO_WHQL_LEVEL = 0x00000002u;

inline constexpr DWORD D3DCLEAR_TARGET = 0x00000001u;
inline constexpr DWORD D3DCLEAR_ZBUFFER = 0x00000002u;
inline constexpr DWORD D3DCLEAR_STENCIL = 0x00000004u;

inline constexpr DWORD D3DLOCK_READONLY = 0x00000010u;
// Discard gives up the old contents, so what is still needed must be written again.
// D3DLOCK_NOOVERWRITE is the opposite promise: data already handed to a draw stays as it is.
inline constexpr DWORD D3DLOCK_DISCARD = 0x00002000u;
inline constexpr DWORD D3DLOCK_NOOVERWRITE = 0x00001000u;
inline constexpr DWORD D3DLOCK_NOSYSLOCK = 0x00000800u;

// ---- Primitives ----

enum D3DPRIMITIVETYPE : u32 {
    D3DPT_POINTLIST = 1,
    D3DPT_LINELIST = 2,
    D3DPT_LINESTRIP = 3,
    // Draw calls count primitives, not vertices. Ten triangles take 30 vertices as a list, but 12
    // as a strip or a fan, where each triangle after the first adds one.
    D3DPT_TRIANGLELIST = 4,
    D3DPT_TRIANGLESTRIP = 5,
    D3DPT_TRIANGLEFAN = 6,
};

// ---- Transforms ----

enum D3DTRANSFORMSTATETYPE : u32 {
    D3DTS_VIEW = 2,
    D3DTS_PROJECTION = 3,
    // Texture transforms follow the stage number: stage 3 is 16 + 3 = 19, D3DTS_TEXTURE3. Keep the
    // run unbroken so that the sum stays valid.
    D3DTS_TEXTURE0 = 16,
    D3DTS_TEXTURE1 = 17,
    D3DTS_TEXTURE2 = 18,
    D3DTS_TEXTURE3 = 19,
    D3DTS_TEXTURE4 = 20,
    D3DTS_TEXTURE5 = 21,
    D3DTS_TEXTURE6 = 22,
    D3DTS_TEXTURE7 = 23,
    D3DTS_WORLD = 256,
};
// Index 0 gives D3DTS_WORLD itself and index 3 gives 259, a value with no name that the fixed u32
// base still allows. The index is not range checked.
[[nodiscard]] constexpr D3DTRANSFORMSTATETYPE D3DTS_WORLDMATRIX(u32 index) {
    return static_cast<D3DTRANSFORMSTATETYPE>(index + 256);
}

// ---- Render states ----

enum D3DRENDERSTATETYPE : u32 {
    D3DRS_ZENABLE = 7,
    D3DRS_FILLMODE = 8,
    D3DRS_SHADEMODE = 9,
    D3DRS_ZWRITEENABLE = 14,
    D3DRS_ALPHATESTENABLE = 15,
    D3DRS_LASTPIXEL = 16,
    D3DRS_SRCBLEND = 19,
    D3DRS_DESTBLEND = 20,
    D3DRS_CULLMODE = 22,
    D3DRS_ZFUNC = 23,
    D3DRS_ALPHAREF = 24,
    D3DRS_ALPHAFUNC = 25,
    D3DRS_DITHERENABLE = 26,
    D3DRS_ALPHABLENDENABLE = 27,
    D3DRS_FOGENABLE = 28,
    D3DRS_SPECULARENABLE = 29,
    D3DRS_FOGCOLOR = 34,
    D3DRS_FOGTABLEMODE = 35,
    // Fog distances and density, like point sizes and depth biases, are floats carried in a DWORD
    // by their bit pattern: 1.0 is passed as 0x3F800000. A numeric conversion would pass 1, which
    // reads back as almost zero.
    D3DRS_FOGSTART = 36,
    D3DRS_FOGEND = 37,
    D3DRS_FOGDENSITY = 38,
    D3DRS_RANGEFOGENABLE = 48,
    D3DRS_STENCILENABLE = 52,
    D3DRS_STENCILFAIL = 53,
    D3DRS_STENCILZFAIL = 54,
    D3DRS_STENCILPASS = 55,
    D3DRS_STENCILFUNC = 56,
    D3DRS_STENCILREF = 57,
    D3DRS_STENCILMASK = 58,
    // The mask is applied to both the reference and the stored value before they are compared:
    // with mask 0x0F, a reference of 0x81 counts as 1.
    D3DRS_STENCILWRITEMASK = 59,
    D3DRS_TEXTUREFACTOR = 60,
    D3DRS_WRAP0 = 128,
    D3DRS_CLIPPING = 136,
    D3DRS_LIGHTING = 137,
    D3DRS_AMBIENT = 139,
    D3DRS_FOGVERTEXMODE = 140,
    D3DRS_COLORVERTEX = 141,
    D3DRS_LOCALVIEWER = 142,
    D3DRS_NORMALIZENORMALS = 143,
    D3DRS_DIFFUSEMATERIALSOURCE = 145,
    D3DRS_SPECULARMATERIALSOURCE = 146,
    D3DRS_AMBIENTMATERIALSOURCE = 147,
    D3DRS_EMISSIVEMATERIALSOURCE = 148,
    D3DRS_VERTEXBLEND = 151,
    D3DRS_CLIPPLANEENABLE = 152,
    D3DRS_POINTSIZE = 154,
    D3DRS_POINTSIZE_MIN = 155,
    D3DRS_POINTSPRITEENABLE = 156,
    D3DRS_POINTSCALEENABLE = 157,
    D3DRS_POINTSCALE_A = 158,
    D3DRS_POINTSCALE_B = 159,
    D3DRS_POINTSCALE_C = 160,
    D3DRS_MULTISAMPLEANTIALIAS = 161,
    D3DRS_MULTISAMPLEMASK = 162,
    D3DRS_POINTSIZE_MAX = 166,
    D3DRS_COLORWRITEENABLE = 168,
    D3DRS_BLENDOP = 171,
    D3DRS_SCISSORTESTENABLE = 174,
    D3DRS_SLOPESCALEDEPTHBIAS = 175,
    D3DRS_ANTIALIASEDLINEENABLE = 176,
    D3DRS_ADAPTIVETESS_X = 180,
    D3DRS_ADAPTIVETESS_Y = 181,
    D3DRS_ADAPTIVETESS_Z = 182,
    D3DRS_ADAPTIVETESS_W = 183,
    D3DRS_TWOSIDEDSTENCILMODE = 185,
    D3DRS_SRGBWRITEENABLE = 194,
    D3DRS_DEPTHBIAS = 195,
    // The three alpha blend states after this one take effect while it is on; otherwise alpha uses
    // the same factors and operation as colour.
    D3DRS_SEPARATEALPHABLENDENABLE = 206,
    D3DRS_SRCBLENDALPHA = 207,
    D3DRS_DESTBLENDALPHA = 208,
    D3DRS_BLENDOPALPHA = 209,
};
// Render states are kept in a table of this many entries; larger numbers
// are refused.
inline constexpr u32 kD3DRenderStateCount = 256;

// Three values, not a switch: comparing with D3DZB_TRUE would treat D3DZB_USEW as off.
enum D3DZBUFFERTYPE : u32 { D3DZB_FALSE = 0, D3DZB_TRUE = 1, D3DZB_USEW = 2 };
enum D3DFILLMODE : u32 { D3DFILL_POINT = 1, D3DFILL_WIREFRAME = 2, D3DFILL_SOLID = 3 };
enum D3DSHADEMODE : u32 { D3DSHADE_FLAT = 1, D3DSHADE_GOURAUD = 2, D3DSHADE_PHONG = 3 };
// The name tells which winding is removed, not which is kept: D3DCULL_CCW drops triangles that run
// counter-clockwise on screen.
enum D3DCULL : u32 { D3DCULL_NONE = 1, D3DCULL_CW = 2, D3DCULL_CCW = 3 };

enum D3DCMPFUNC : u32 {
    // The new value stands on the left: with D3DCMP_LESS a depth of 0.4 passes against a stored
    // 0.5. Less one, the values are bits for less (1), equal (2) and greater (4): D3DCMP_LESSEQUAL
    // is 4, and 3 is less plus equal.
    D3DCMP_NEVER = 1,
    D3DCMP_LESS = 2,
    D3DCMP_EQUAL = 3,
    D3DCMP_LESSEQUAL = 4,
    D3DCMP_GREATER = 5,
    D3DCMP_NOTEQUAL = 6,
    D3DCMP_GREATEREQUAL = 7,
    D3DCMP_ALWAYS = 8,
};

enum D3DBLEND : u32 {
    D3DBLEND_ZERO = 1,
    D3DBLEND_ONE = 2,
    D3DBLEND_SRCCOLOR = 3,
    D3DBLEND_INVSRCCOLOR = 4,
    // Paired with D3DBLEND_INVSRCALPHA this is ordinary transparency: colour 200 at alpha 0.25
    // over 100 gives 50 + 75 = 125.
    D3DBLEND_SRCALPHA = 5,
    D3DBLEND_INVSRCALPHA = 6,
    D3DBLEND_DESTALPHA = 7,
    D3DBLEND_INVDESTALPHA = 8,
    D3DBLEND_DESTCOLOR = 9,
    D3DBLEND_INVDESTCOLOR = 10,
    // For colour the factor is the smaller of source alpha and one minus destination alpha: 0.8
    // over 0.5 gives 0.5. For alpha it is 1.
    D3DBLEND_SRCALPHASAT = 11,
    D3DBLEND_BOTHSRCALPHA = 12,
    D3DBLEND_BOTHINVSRCALPHA = 13,
    D3DBLEND_BLENDFACTOR = 14,
    D3DBLEND_INVBLENDFACTOR = 15,
};

enum D3DBLENDOP : u32 {
    D3DBLENDOP_ADD = 1,
    // Source minus destination; D3DBLENDOP_REVSUBTRACT takes the source away from the destination,
    // so swapping the two changes the picture.
    D3DBLENDOP_SUBTRACT = 2,
    D3DBLENDOP_REVSUBTRACT = 3,
    D3DBLENDOP_MIN = 4,
    D3DBLENDOP_MAX = 5,
};

enum D3DSTENCILOP : u32 {
    D3DSTENCILOP_KEEP = 1,
    D3DSTENCILOP_ZERO = 2,
    D3DSTENCILOP_REPLACE = 3,
    // The saturating steps stop at the ends, while D3DSTENCILOP_INCR and D3DSTENCILOP_DECR wrap:
    // in eight bits, 255 plus one stays 255 here and becomes 0 there.
    D3DSTENCILOP_INCRSAT = 4,
    D3DSTENCILOP_DECRSAT = 5,
    D3DSTENCILOP_INVERT = 6,
    D3DSTENCILOP_INCR = 7,
    D3DSTENCILOP_DECR = 8,
};

// Linear fog uses the start and end states, the exponential modes the density. With start 10 and
// end 110, a distance of 60 gives (110 - 60) / 100 = 0.5, where 1 means no fog.
enum D3DFOGMODE : u32 { D3DFOG_NONE = 0, D3DFOG_EXP = 1, D3DFOG_EXP2 = 2, D3DFOG_LINEAR = 3 };

enum D3DMATERIALCOLORSOURCE : u32 { D3DMCS_MATERIAL = 0, D3DMCS_COLOR1 = 1, D3DMCS_COLOR2 = 2 };

// Bits for D3DRS_COLORWRITEENABLE: 15 writes the full pixel, 7 leaves alpha as it was and 0 writes
// no colour.
inline constexpr DWORD D3DCOLORWRITEENABLE_RED = 1u;
inline constexpr DWORD D3DCOLORWRITEENABLE_GREEN = 2u;
inline constexpr DWORD D3DCOLORWRITEENABLE_BLUE = 4u;
inline constexpr DWORD D3DCOLORWRITEENABLE_ALPHA = 8u;

// Bits for D3DRS_CLIPPLANEENABLE, one per plane and not plane numbers: planes 0 and 2 together are
// 5.
inline constexpr DWORD D3DCLIPPLANE0 = 1u;
inline constexpr DWORD D3DCLIPPLANE1 = 2u;
inline constexpr DWORD D3DCLIPPLANE2 = 4u;
inline constexpr DWORD D3DCLIPPLANE3 = 8u;
inline constexpr DWORD D3DCLIPPLANE4 = 16u;
inline constexpr DWORD D3DCLIPPLANE5 = 32u;
// User clip planes the layer's devices report and honour.
inline constexpr u32 kD3DMaxUserClipPlanes = 6;

// ---- Texture stages and samplers ----

// The older device keeps the addressing, filter and level-of-detail entries
// (13 to 21) among the texture-stage states; the newer one has them as
// sampler states.
enum D3DTEXTURESTAGESTATETYPE : u32 {
    D3DTSS_COLOROP = 1,
    D3DTSS_COLORARG1 = 2,
    D3DTSS_COLORARG2 = 3,
    D3DTSS_ALPHAOP = 4,
    D3DTSS_ALPHAARG1 = 5,
    D3DTSS_ALPHAARG2 = 6,
    D3DTSS_BUMPENVMAT00 = 7,
    D3DTSS_BUMPENVMAT01 = 8,
    D3DTSS_BUMPENVMAT10 = 9,
    D3DTSS_BUMPENVMAT11 = 10,
    D3DTSS_TEXCOORDINDEX = 11,
    D3DTSS_ADDRESSU = 13,
    D3DTSS_ADDRESSV = 14,
    D3DTSS_BORDERCOLOR = 15,
    D3DTSS_MAGFILTER = 16,
    D3DTSS_MINFILTER = 17,
    D3DTSS_MIPFILTER = 18,
    D3DTSS_MIPMAPLODBIAS = 19,
    D3DTSS_MAXMIPLEVEL = 20,
    D3DTSS_MAXANISOTROPY = 21,
    D3DTSS_BUMPENVLSCALE = 22,
    D3DTSS_BUMPENVLOFFSET = 23,
    D3DTSS_TEXTURETRANSFORMFLAGS = 24,
    D3DTSS_ADDRESSW = 25,
    D3DTSS_COLORARG0 = 26,
    D3DTSS_ALPHAARG0 = 27,
    D3DTSS_RESULTARG = 28,
    D3DTSS_CONSTANT = 32,
};
// One more than the highest state, D3DTSS_CONSTANT at 32, so that a state can index a table
// directly; a higher state needs a larger count. Numbers with no state, such as 12, leave empty
// slots.
inline constexpr u32 kD3DTextureStageStateCount = 33;
// Texture stages (and samplers) the layer's devices have.
inline constexpr u32 kD3DMaxTextureStages = 8;

enum D3DSAMPLERSTATETYPE : u32 {
    // Stage states do not map to these by one offset: D3DTSS_ADDRESSU and D3DTSS_ADDRESSV lie 12
    // higher, D3DTSS_BORDERCOLOR to D3DTSS_MAXANISOTROPY lie 11 higher, and D3DTSS_ADDRESSW is 25
    // against 3.
    D3DSAMP_ADDRESSU = 1,
    D3DSAMP_ADDRESSV = 2,
    D3DSAMP_ADDRESSW = 3,
    D3DSAMP_BORDERCOLOR = 4,
    D3DSAMP_MAGFILTER = 5,
    D3DSAMP_MINFILTER = 6,
    D3DSAMP_MIPFILTER = 7,
    D3DSAMP_MIPMAPLODBIAS = 8,
    D3DSAMP_MAXMIPLEVEL = 9,
    D3DSAMP_MAXANISOTROPY = 10,
    D3DSAMP_SRGBTEXTURE = 11,
    D3DSAMP_ELEMENTINDEX = 12,
    D3DSAMP_DMAPOFFSET = 13,
};
// The highest state is 13, and numbering starts at 1, so slot 0 of a table this size belongs to no
// state.
inline constexpr u32 kD3DSamplerStateCount = 14;

enum D3DTEXTUREOP : u32 {
    D3DTOP_DISABLE = 1,
    D3DTOP_SELECTARG1 = 2,
    D3DTOP_SELECTARG2 = 3,
    D3DTOP_MODULATE = 4,
    D3DTOP_MODULATE2X = 5,
    D3DTOP_MODULATE4X = 6,
    D3DTOP_ADD = 7,
    // Adds the arguments and takes away one half, so a texture can darken as well as brighten:
    // 0.75 with 0.25 gives 0.5.
    D3DTOP_ADDSIGNED = 8,
    D3DTOP_ADDSIGNED2X = 9,
    D3DTOP_SUBTRACT = 10,
    D3DTOP_ADDSMOOTH = 11,
    D3DTOP_BLENDDIFFUSEALPHA = 12,
    D3DTOP_BLENDTEXTUREALPHA = 13,
    D3DTOP_BLENDFACTORALPHA = 14,
    D3DTOP_BLENDTEXTUREALPHAPM = 15,
    D3DTOP_BLENDCURRENTALPHA = 16,
    D3DTOP_MODULATEALPHA_ADDCOLOR = 18,
    D3DTOP_MODULATECOLOR_ADDALPHA = 19,
    D3DTOP_DOTPRODUCT3 = 24,
    D3DTOP_LERP = 26,
};

// The low four bits choose the source and the higher ones modify it, so mask before comparing:
// 0x12 is the complement of the texture, and 0x12 & 0x0F is D3DTA_TEXTURE.
inline constexpr DWORD D3DTA_SELECTMASK = 0x0000000Fu;
inline constexpr DWORD D3DTA_DIFFUSE = 0x00000000u;
inline constexpr DWORD D3DTA_CURRENT = 0x00000001u;
inline constexpr DWORD D3DTA_TEXTURE = 0x00000002u;
inline constexpr DWORD D3DTA_TFACTOR = 0x00000003u;
inline constexpr DWORD D3DTA_SPECULAR = 0x00000004u;
inline constexpr DWORD D3DTA_TEMP = 0x00000005u;
inline constexpr DWORD D3DTA_CONSTANT = 0x00000006u;
inline constexpr DWORD D3DTA_COMPLEMENT = 0x00000010u;
inline constexpr DWORD D3DTA_ALPHAREPLICATE = 0x00000020u;

enum D3DTEXTUREADDRESS : u32 {
    // For a coordinate of 1.25, wrap reads at 0.25, mirror at 0.75 and clamp at the edge.
    D3DTADDRESS_WRAP = 1,
    D3DTADDRESS_MIRROR = 2,
    D3DTADDRESS_CLAMP = 3,
    D3DTADDRESS_BORDER = 4,
    D3DTADDRESS_MIRRORONCE = 5,
};

enum D3DTEXTUREFILTERTYPE : u32 {
    D3DTEXF_NONE = 0,
    D3DTEXF_POINT = 1,
    D3DTEXF_LINEAR = 2,
    D3DTEXF_ANISOTROPIC = 3,
};

enum D3DTEXTURETRANSFORMFLAGS : u32 {
    D3DTTFF_DISABLE = 0,
    D3DTTFF_COUNT1 = 1,
    D3DTTFF_COUNT2 = 2,
    D3DTTFF_COUNT3 = 3,
    D3DTTFF_COUNT4 = 4,
    // A bit added to a count, not a further count: D3DTTFF_COUNT3 with it is 259 and divides the
    // first two coordinates by the third.
    D3DTTFF_PROJECTED = 256,
};

inline constexpr DWORD D3DTSS_TCI_PASSTHRU = 0x00000000u;
// These sit in the high half of the D3DTSS_TEXCOORDINDEX value, above the set number, so
// 0x00020001 has to be split before either part is used.
inline constexpr DWORD D3DTSS_TCI_CAMERASPACENORMAL = 0x00010000u;
inline constexpr DWORD D3DTSS_TCI_CAMERASPACEPOSITION = 0x00020000u;
inline constexpr DWORD D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR = 0x00030000u;

// ---- Vertex formats ----

inline constexpr DWORD D3DFVF_XYZ = 0x002u;
inline constexpr DWORD D3DFVF_XYZRHW = 0x004u;
// Position kinds are values of one field, not separate flags, so mask first and then compare with
// D3DFVF_XYZ or D3DFVF_XYZRHW.
inline constexpr DWORD D3DFVF_POSITION_MASK = 0x00Eu;
inline constexpr DWORD D3DFVF_NORMAL = 0x010u;
inline constexpr DWORD D3DFVF_PSIZE = 0x020u;
inline constexpr DWORD D3DFVF_DIFFUSE = 0x040u;
inline constexpr DWORD D3DFVF_SPECULAR = 0x080u;
// The number of coordinate sets, not a bit per set. Position, diffuse and two sets make 0x242;
// shifted down the field gives 2, and the vertex is 12 + 4 + 16 = 32 bytes.
inline constexpr DWORD D3DFVF_TEXCOUNT_MASK = 0xF00u;
inline constexpr DWORD D3DFVF_TEXCOUNT_SHIFT = 8u;
inline constexpr DWORD D3DFVF_TEX0 = 0x000u;
inline constexpr DWORD D3DFVF_TEX1 = 0x100u;
inline constexpr DWORD D3DFVF_TEX2 = 0x200u;
inline constexpr DWORD D3DFVF_TEX3 = 0x300u;
inline constexpr DWORD D3DFVF_TEX4 = 0x400u;
// Components of texture coordinate set `set`: the default is two.
[[nodiscard]] constexpr DWORD D3DFVF_TEXCOORDSIZE1(u32 set) { return 3u << (set * 2 + 16); }
// Two components have code zero, so the set does not matter; the parameter keeps the call in the
// same form as its neighbours.
[[nodiscard]] constexpr DWORD D3DFVF_TEXCOORDSIZE2(u32 set) { (void)set; return 0u; }
// Each set has two bits from bit 16 up: three components for set 1 is 1 << 18, or 0x40000. Sets
// run from 0 to 7, as set 8 would shift past the 32 bits.
[[nodiscard]] constexpr DWORD D3DFVF_TEXCOORDSIZE3(u32 set) { return 1u << (set * 2 + 16); }
[[nodiscard]] constexpr DWORD D3DFVF_TEXCOORDSIZE4(u32 set) { return 2u << (set * 2 + 16); }

// ---- Capabilities bits ----

inline constexpr DWORD D3DCAPS_READ_SCANLINE = 0x00020000u;
inline constexpr DWORD D3DDEVCAPS_HWTRANSFORMANDLIGHT = 0x00010000u;
inline constexpr DWORD D3DPTEXTURECAPS_PERSPECTIVE = 0x00000001u;
inline constexpr DWORD D3DPTEXTURECAPS_POW2 = 0x00000002u;
inline constexpr DWORD D3DPTEXTURECAPS_ALPHA = 0x00000004u;
inline constexpr DWORD D3DPTEXTURECAPS_SQUAREONLY = 0x00000020u;
inline constexpr DWORD D3DPTEXTURECAPS_NONPOW2CONDITIONAL = 0x00000100u;
inline constexpr DWORD D3DPTEXTURECAPS_MIPMAP = 0x00004000u;
// The three cull bits follow D3DCULL: 0x10 shifted left by the mode less one, so D3DCULL_CCW (3)
// gives 0x40.
inline constexpr DWORD D3DPMISCCAPS_CULLNONE = 0x00000010u;
inline constexpr DWORD D3DPMISCCAPS_CULLCW = 0x00000020u;
inline constexpr DWORD D3DPMISCCAPS_CULLCCW = 0x00000040u;
inline constexpr DWORD D3DPMISCCAPS_COLORWRITEENABLE = 0x00000080u;
// Filter bits follow D3DTEXTUREFILTERTYPE: 0x100 shifted by the filter less one, so linear (2)
// gives 0x200. Mip filters start 8 bits higher and magnification filters 16.
inline constexpr DWORD D3DPTFILTERCAPS_MINFPOINT = 0x00000100u;
inline constexpr DWORD D3DPTFILTERCAPS_MINFLINEAR = 0x00000200u;
inline constexpr DWORD D3DPTFILTERCAPS_MINFANISOTROPIC = 0x00000400u;
inline constexpr DWORD D3DPTFILTERCAPS_MIPFPOINT = 0x00010000u;
inline constexpr DWORD D3DPTFILTERCAPS_MIPFLINEAR = 0x00020000u;
inline constexpr DWORD D3DPTFILTERCAPS_MAGFPOINT = 0x01000000u;
inline constexpr DWORD D3DPTFILTERCAPS_MAGFLINEAR = 0x02000000u;
inline constexpr DWORD D3DPTFILTERCAPS_MAGFANISOTROPIC = 0x04000000u;
// The bit for a stencil operation is 1 shifted by the operation less one: D3DSTENCILOP_DECR is 8,
// which gives 0x80.
inline constexpr DWORD D3DSTENCILCAPS_KEEP = 0x00000001u;
inline constexpr DWORD D3DSTENCILCAPS_ZERO = 0x00000002u;
inline constexpr DWORD D3DSTENCILCAPS_REPLACE = 0x00000004u;
inline constexpr DWORD D3DSTENCILCAPS_INCRSAT = 0x00000008u;
inline constexpr DWORD D3DSTENCILCAPS_DECRSAT = 0x00000010u;
inline constexpr DWORD D3DSTENCILCAPS_INVERT = 0x00000020u;
inline constexpr DWORD D3DSTENCILCAPS_INCR = 0x00000040u;
inline constexpr DWORD D3DSTENCILCAPS_DECR = 0x00000080u;

// Version 1.1 gives 0xFFFE0101. The high half tells vertex from pixel code, so versions can be
// compared for order within one kind but not across the two. The minor number must fit in eight
// bits.
[[nodiscard]] constexpr DWORD D3DVS_VERSION(u32 major, u32 minor) { return 0xFFFE0000u | (major << 8) | minor; }
[[nodiscard]] constexpr DWORD D3DPS_VERSION(u32 major, u32 minor) { return 0xFFFF0000u | (major << 8) | minor; }

// ---- Plain structures ----

struct D3DMATRIX {
    // Starts as the identity, so an unset transform changes nothing. Direct3D multiplies row
    // vectors, which puts a move in the last row: five units along x is m[3][0] = 5.
    f32 m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
};

struct D3DVECTOR {
    f32 x = 0, y = 0, z = 0;
};

struct D3DCOLORVALUE {
    f32 r = 0, g = 0, b = 0, a = 0;
};

struct D3DRECT {
    s32 x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

struct D3DLOCKED_RECT {
    // Bytes from one row to the next, which can exceed the width times the pixel size; row y
    // starts at pBits + y * Pitch. For the DXT formats a row is a row of blocks.
    s32 Pitch = 0;
    void* pBits = nullptr;
};

struct D3DVIEWPORT {
    DWORD X = 0;
    DWORD Y = 0;
    DWORD Width = 0;
    DWORD Height = 0;
    f32 MinZ = 0;
    f32 MaxZ = 1;
};
using D3DVIEWPORT9 = D3DVIEWPORT;
using D3DVIEWPORT8 = D3DVIEWPORT;

struct D3DMATERIAL {
    D3DCOLORVALUE Diffuse;
    D3DCOLORVALUE Ambient;
    D3DCOLORVALUE Specular;
    D3DCOLORVALUE Emissive;
    f32 Power = 0;
};
using D3DMATERIAL9 = D3DMATERIAL;
using D3DMATERIAL8 = D3DMATERIAL;

enum D3DLIGHTTYPE : u32 {
    D3DLIGHT_POINT = 1,
    D3DLIGHT_SPOT = 2,
    D3DLIGHT_DIRECTIONAL = 3,
};

struct D3DLIGHT {
    D3DLIGHTTYPE Type = D3DLIGHT_DIRECTIONAL;
    D3DCOLORVALUE Diffuse;
    D3DCOLORVALUE Specular;
    D3DCOLORVALUE Ambient;
    D3DVECTOR Position;
    D3DVECTOR Direction;
    f32 Range = 0;
    f32 Falloff = 0;
    // In Direct3D light fades as 1 / (a0 + a1 * d + a2 * d * d): with 1, 0 and 0.01, distance 10
    // gives 0.5. The zero defaults leave nothing to divide by, so point and spot lights must set
    // one.
    f32 Attenuation0 = 0;
    f32 Attenuation1 = 0;
    f32 Attenuation2 = 0;
    // Inner and outer cone of a spot light, as full angles in radians; Phi must not be smaller
    // than Theta.
    f32 Theta = 0;
    f32 Phi = 0;
};
using D3DLIGHT9 = D3DLIGHT;
using D3DLIGHT8 = D3DLIGHT;
// Lights a device keeps (indices at or above are refused) and lights it
// applies at once.
inline constexpr u32 kD3DMaxLights = 256;
inline constexpr u32 kD3DMaxActiveLights = 8;

struct D3DDISPLAYMODE {
    UINT Width = 0;
    UINT Height = 0;
    UINT RefreshRate = 0;
    D3DFORMAT Format = D3DFMT_UNKNOWN;
};

struct D3DSURFACE_DESC {
    D3DFORMAT Format = D3DFMT_UNKNOWN;
    D3DRESOURCETYPE Type = D3DRTYPE_SURFACE;
    DWORD Usage = 0;
    D3DPOOL Pool = D3DPOOL_DEFAULT;
    UINT Size = 0;  // bytes; filled by the older device only
    D3DMULTISAMPLE_TYPE MultiSampleType = D3DMULTISAMPLE_NONE;
    DWORD MultiSampleQuality = 0;
    UINT Width = 0;
    UINT Height = 0;
};

struct D3DRASTER_STATUS {
    BOOL InVBlank = 0;
    UINT ScanLine = 0;
};

// 64-bit driver version: the four 16-bit parts are read from the high word
// of the high half down to the low word of the low half.
struct D3DADAPTER_IDENTIFIER {
    c8 Driver[512] = {};
    c8 Description[512] = {};
    c8 DeviceName[32] = {};
    // The low half comes first, as in a little-endian 64-bit number. A high half of 0x00060002 and
    // a low half of 0x000A0005 read as 6.2.10.5.
    u32 DriverVersionLowPart = 0;
    s32 DriverVersionHighPart = 0;
    DWORD VendorId = 0;
    DWORD DeviceId = 0;
    DWORD SubSysId = 0;
    DWORD Revision = 0;
    DWORD WHQLLevel = 0;
};
using D3DADAPTER_IDENTIFIER9 = D3DADAPTER_IDENTIFIER;
using D3DADAPTER_IDENTIFIER8 = D3DADAPTER_IDENTIFIER;

// Capabilities; the older device reports the same fields (D3DCAPS8 below),
// without the ones it lacks (NumSimultaneousRTs is then 1).
struct D3DCAPS {
    // The capability fields start at zero, so what is not filled in reads as unsupported.
    D3DDEVTYPE DeviceType = D3DDEVTYPE_HAL;
    UINT AdapterOrdinal = 0;
    DWORD Caps = 0;
    DWORD Caps2 = 0;
    DWORD Caps3 = 0;
    DWORD PresentationIntervals = 0;
    DWORD DevCaps = 0;
    DWORD PrimitiveMiscCaps = 0;
    DWORD RasterCaps = 0;
    DWORD ZCmpCaps = 0;
    DWORD SrcBlendCaps = 0;
    DWORD DestBlendCaps = 0;
    DWORD AlphaCmpCaps = 0;
    DWORD ShadeCaps = 0;
    DWORD TextureCaps = 0;
    DWORD TextureFilterCaps = 0;
    DWORD TextureAddressCaps = 0;
    DWORD MaxTextureWidth = 0;
    DWORD MaxTextureHeight = 0;
    DWORD MaxAnisotropy = 0;
    DWORD StencilCaps = 0;
    DWORD FVFCaps = 0;
    DWORD TextureOpCaps = 0;
    DWORD MaxTextureBlendStages = 0;
    DWORD MaxSimultaneousTextures = 0;
    DWORD VertexProcessingCaps = 0;
    DWORD MaxActiveLights = 0;
    DWORD MaxUserClipPlanes = 0;
    DWORD MaxPrimitiveCount = 0;
    DWORD MaxVertexIndex = 0;
    DWORD MaxStreams = 0;
    f32 MaxPointSize = 0;
    DWORD VertexShaderVersion = 0;
    DWORD MaxVertexShaderConst = 0;
    DWORD PixelShaderVersion = 0;
    DWORD NumSimultaneousRTs = 0;
};
using D3DCAPS9 = D3DCAPS;
using D3DCAPS8 = D3DCAPS;

}  // namespace kyr

// The vocabulary of the video driver interface: vertex layouts, primitive
// and index kinds, texture flags, features, lights and native handles.
#pragma once

#include "engine/core/color.h"
#include "engine/core/types.h"
#include "engine/core/vector.h"

namespace kyr {

// Which back end a driver (or a texture it made) belongs to.
enum class VideoDriverType : s32 {
    Null = 0,
    Direct3D8 = 1,
    Direct3D9 = 2,
    OpenGL = 3,
};

// Transform slots: view, world, projection and the texture matrices of
// layers 0 to 3.
enum class TransformState : s32 {
    View = 0,
    World = 1,
    Projection = 2,
    Texture0 = 3,
    Texture1 = 4,
    Texture2 = 5,
    Texture3 = 6,
};
constexpr u32 kTransformCount = 7;

// Every vertex starts with its position, its ARGB colour at byte 12 and its
// first texture coordinates at byte 16.
enum class VertexType : s32 {
    Standard = 0,
    TwoTCoords = 1,
    Normal = 2,
    NormalTwoTCoords = 3,
    Tangents = 4,
};

// The 2D vertex: position (x, y, depth), colour, texture coordinates.
struct DriverVertex {
    vector3d pos;
    color colour;
    vector2d tcoords;
};
// The batch and the nodes hand 2D vertices around under this name as well.
using QuadVertex = DriverVertex;

struct DriverVertex2TCoords {
    vector3d pos;
    color colour;
    vector2d tcoords;
    vector2d tcoords2;
};

struct DriverVertexNormal {
    vector3d pos;
    color colour;
    vector2d tcoords;
    vector3d normal;
};

struct DriverVertexNormal2TCoords {
    vector3d pos;
    color colour;
    vector2d tcoords;
    vector3d normal;
    vector2d tcoords2;
};

struct DriverVertexTangents {
    vector3d pos;
    color colour;
    vector2d tcoords;
    vector3d normal;
    vector3d tangent;
    vector3d binormal;
};

static_assert(sizeof(DriverVertex) == 24);
static_assert(sizeof(DriverVertex2TCoords) == 32);
static_assert(sizeof(DriverVertexNormal) == 36);
static_assert(sizeof(DriverVertexNormal2TCoords) == 44);
static_assert(sizeof(DriverVertexTangents) == 60);

// Bytes of one vertex of a type (0 for an unknown type).
constexpr u32 getVertexSize(VertexType type) {
    switch (type) {
        case VertexType::Standard: return 24;
        case VertexType::TwoTCoords: return 32;
        case VertexType::Normal: return 36;
        case VertexType::NormalTwoTCoords: return 44;
        case VertexType::Tangents: return 60;
    }
    return 0;
}

enum class PrimitiveType : s32 {
    Points = 0,
    LineStrip = 1,
    LineLoop = 2,
    Lines = 3,
    TriangleStrip = 4,
    TriangleFan = 5,
    Triangles = 6,
    QuadStrip = 7,
    Quads = 8,
    Polygon = 9,
    PointSprites = 10,
};

// Vertices that n primitives of a kind use.
constexpr u32 getPrimitiveVertexCount(PrimitiveType type, u32 n) {
    switch (type) {
        case PrimitiveType::Points: return n;
        case PrimitiveType::LineStrip: return n + 1;
        case PrimitiveType::LineLoop: return n;
        case PrimitiveType::Lines: return 2 * n;
        case PrimitiveType::TriangleStrip: return n + 2;
        case PrimitiveType::TriangleFan: return n + 2;
        case PrimitiveType::Triangles: return 3 * n;
        case PrimitiveType::QuadStrip: return 2 * n + 2;
        case PrimitiveType::Quads: return 4 * n;
        case PrimitiveType::Polygon: return n;
        case PrimitiveType::PointSprites: return n;
    }
    return 0;
}

enum class IndexType : s32 {
    Bits16 = 0,
    Bits32 = 1,
};

// Texture creation flags (a bit set).
enum TextureFlag : u32 {
    kTextureAlways16Bit = 1,
    kTextureAlways32Bit = 2,
    kTextureMipMaps = 4,
    kTextureNoAlpha = 8,
    kTextureDiscardImage = 16,
};

enum class DriverFeature : s32 {
    RenderToTexture = 0,
    HardwareTransformAndLighting = 1,
    MultiTexture = 2,
    BilinearFilter = 3,
    MipMap = 4,
    MipMapAutoUpdate = 5,
    StencilBuffer = 6,
    VertexShader11 = 7,
    VertexShader20 = 8,
    VertexShader30 = 9,
    PixelShader11 = 10,
    PixelShader12 = 11,
    PixelShader13 = 12,
    PixelShader14 = 13,
    PixelShader20 = 14,
    PixelShader30 = 15,
    AssemblyVertexProgram = 16,
    AssemblyFragmentProgram = 17,
    OpenGLShadingLanguage = 18,
    Direct3D9ShadingLanguage = 19,
    NonSquareTextures = 20,
    NonPowerOfTwoTextures = 21,
    FrameBufferObject = 22,
    VertexBufferObject = 23,
    AlphaToCoverage = 24,
    ColorMask = 25,
};
constexpr u32 kDriverFeatureCount = 26;

enum class LightType : s32 {
    Point = 0,
    Spot = 1,
    Directional = 2,
};

struct DriverLight {
    colorf ambientColor;
    colorf diffuseColor;
    colorf specularColor;
    // Constant, linear, quadratic.
    vector3d attenuation;
    f32 radius = 0.0f;
    f32 outerCone = 0.0f;
    f32 innerCone = 0.0f;
    f32 falloff = 0.0f;
    bool castShadows = false;
    LightType type = LightType::Point;
    vector3d position;
    vector3d direction;
};

// The window-system handles a driver exposes; the null driver fills none.
struct NativeHandles {
    void* words[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
};

// The fog settings last given to setFog.
struct FogSettings {
    color colour{0x00FFFFFFu};
    bool linear = true;
    f32 start = 50.0f;
    f32 end = 100.0f;
    f32 density = 0.01f;
    bool pixelFog = false;
    bool rangeFog = false;
};

}  // namespace kyr

// The render-state record every draw carries to the video driver: the
// material renderer that draws it, up to four texture layers, lighting
// colours and the one-byte switches. Plain values; copies are deep.
#pragma once

#include "engine/core/color.h"
#include "engine/core/matrix4.h"
#include "engine/core/types.h"

namespace kyr {

class ImageTexture;

// A material never has more texture layers than this.
constexpr u32 kMaxMaterialLayers = 4;

enum class TextureWrapMode : u8 {
    Repeat = 0,
    Clamp = 1,
    ClampToEdge = 2,
    ClampToBorder = 3,
    MirroredRepeat = 4,
};

class MaterialLayer {
public:
    MaterialLayer() = default;
    MaterialLayer(const MaterialLayer& other) { *this = other; }
    ~MaterialLayer();

    // Copies the texture pointer, the matrix (into storage of the target's
    // own, created or freed to match the source) and the five bytes.
    MaterialLayer& operator=(const MaterialLayer& other);

    // The layer's texture matrix; identity when the layer has none.
    [[nodiscard]] const matrix4& getTextureMatrix() const;
    // Gives the layer a matrix of its own holding m.
    void setTextureMatrix(const matrix4& m);
    [[nodiscard]] bool hasTextureMatrix() const { return textureMatrix != nullptr; }

    // Not referenced by the layer; the drivers draw with its driver texture.
    ImageTexture* texture = nullptr;
    // Owned; null means identity.
    matrix4* textureMatrix = nullptr;
    u8 wrapMode = 0;
    bool bilinearFilter = true;
    bool trilinearFilter = false;
    // 0 off; else the wanted maximum anisotropy.
    u8 anisotropy = 0;
    // Mip-map level-of-detail bias in eighths.
    s8 lodBias = 0;
};

class Material {
public:
    Material() = default;
    Material(const Material& other) { *this = other; }

    // The scalars, the source's used layers (layers beyond them keep what
    // the target had), the layer count and every byte field.
    Material& operator=(const Material& other);

    // Field by field in a fixed order; then the left operand's used layers:
    // texture, the five bytes and the identity (not the contents) of the
    // texture matrix.
    bool operator!=(const Material& other) const;
    bool operator==(const Material& other) const { return !(*this != other); }

    // layerCount limited to the layers a material has.
    [[nodiscard]] u32 getUsedLayerCount() const {
        return layerCount < kMaxMaterialLayers ? layerCount : kMaxMaterialLayers;
    }

    // Index into the driver's material renderer registry; 0 "solid".
    s32 materialType = 0;
    color ambientColor{0xFFFFFFFFu};
    color diffuseColor{0xFFFFFFFFu};
    color emissiveColor{0u};
    color specularColor{0xFFFFFFFFu};
    f32 shininess = 0.0f;
    // For "trans_alphach" the alpha reference (0 means 0.5); for
    // "onetexture_blend" the packed blend description.
    f32 typeParam = 0.0f;
    f32 typeParam2 = 0.0f;
    // Line width and point size.
    f32 thickness = 1.0f;
    MaterialLayer layers[kMaxMaterialLayers];
    // Layers in use: copy and compare look at this many (at most
    // kMaxMaterialLayers).
    u32 layerCount = kMaxMaterialLayers;
    // Bit 0 alpha, 1 red, 2 green, 3 blue.
    u8 colorMask = 15;
    // The lighting colour that follows the vertex colour: 0 none, 1 diffuse,
    // 2 ambient, 3 emissive, 4 specular, 5 ambient and diffuse.
    u8 colorMaterial = 1;
    bool wireframe = false;
    bool pointCloud = false;
    bool gouraudShading = true;
    bool lighting = true;
    bool depthWrite = true;
    bool cullBack = true;
    bool cullFront = false;
    bool fogEnabled = false;
    bool normalizeNormals = false;
    // The sprite renderers blend additively when set.
    bool additiveBlend = false;
    // 0 off; 1 less or equal, 2 equal, 3 less, 4 not equal, 5 greater or
    // equal, 6 greater, 7 always.
    u8 depthTest = 1;
    // Bits 1 and 2 multisampling, 4 line smoothing, 8 point smoothing, 16
    // alpha to coverage.
    u8 antiAliasing = 5;
};

}  // namespace kyr

// Deep copies and comparisons of materials and their texture layers.
#include "engine/video/material.h"

namespace kyr {

// Gives materials value semantics although a layer may own a heap matrix. Assigning a material
// assigns its used layers one by one, and each layer copies the matrix into storage of its own,
// which its destructor frees. The texture pointer is merely copied, with no reference taken or
// dropped. Comparison checks the scalar fields first and the layers afterwards.
MaterialLayer::~MaterialLayer() { delete textureMatrix; }

MaterialLayer& MaterialLayer::operator=(const MaterialLayer& other) {
    if (this == &other) return *this;
    texture = other.texture;
    // Copying the pointer instead would make two destructors free one matrix. The copy constructor
    // also runs this operator, with the member defaults already in place, so the target's pointer
    // is null or owned here, never uninitialised.
    if (other.textureMatrix) {
        setTextureMatrix(*other.textureMatrix);
    } else {
        delete textureMatrix;
        textureMatrix = nullptr;
    }
    wrapMode = other.wrapMode;
    bilinearFilter = other.bilinearFilter;
    trilinearFilter = other.trilinearFilter;
    anisotropy = other.anisotropy;
    lodBias = other.lodBias;
    return *this;
}

const matrix4& MaterialLayer::getTextureMatrix() const {
    return textureMatrix ? *textureMatrix : identityMatrix();
}

// An existing matrix is overwritten in place, so a reference from getTextureMatrix to it stays
// valid and shows the new values. Only the first call allocates.
void MaterialLayer::setTextureMatrix(const matrix4& m) {
    if (textureMatrix)
        *textureMatrix = m;
    else
        textureMatrix = new matrix4(m);
}

Material& Material::operator=(const Material& other) {
    if (this == &other) return *this;
    materialType = other.materialType;
    ambientColor = other.ambientColor;
    diffuseColor = other.diffuseColor;
    emissiveColor = other.emissiveColor;
    specularColor = other.specularColor;
    shininess = other.shininess;
    typeParam = other.typeParam;
    typeParam2 = other.typeParam2;
    thickness = other.thickness;
    // The stored count is the limited one: a source count of 6 copies four layers and leaves 4
    // here. With a count of 2, layers 2 and 3 of the target are untouched.
    const u32 used = other.getUsedLayerCount();
    for (u32 i = 0; i < used; ++i) layers[i] = other.layers[i];
    layerCount = used;
    colorMask = other.colorMask;
    colorMaterial = other.colorMaterial;
    wireframe = other.wireframe;
    pointCloud = other.pointCloud;
    gouraudShading = other.gouraudShading;
    lighting = other.lighting;
    depthWrite = other.depthWrite;
    cullBack = other.cullBack;
    cullFront = other.cullFront;
    fogEnabled = other.fogEnabled;
    normalizeNormals = other.normalizeNormals;
    additiveBlend = other.additiveBlend;
    depthTest = other.depthTest;
    antiAliasing = other.antiAliasing;
    return *this;
}

bool Material::operator!=(const Material& o) const {
    if (materialType != o.materialType || ambientColor != o.ambientColor ||
        diffuseColor != o.diffuseColor || emissiveColor != o.emissiveColor ||
        specularColor != o.specularColor || shininess != o.shininess ||
        typeParam != o.typeParam || typeParam2 != o.typeParam2 || thickness != o.thickness ||
        wireframe != o.wireframe || pointCloud != o.pointCloud ||
        gouraudShading != o.gouraudShading || lighting != o.lighting ||
        depthTest != o.depthTest || depthWrite != o.depthWrite || cullBack != o.cullBack ||
        cullFront != o.cullFront || fogEnabled != o.fogEnabled ||
        normalizeNormals != o.normalizeNormals || additiveBlend != o.additiveBlend ||
        antiAliasing != o.antiAliasing || colorMask != o.colorMask ||
        layerCount != o.layerCount || colorMaterial != o.colorMaterial)
        return true;
    // The counts were found equal above, so the left operand's limit fits both sides.
    const u32 used = getUsedLayerCount();
    for (u32 i = 0; i < used; ++i) {
        const MaterialLayer& a = layers[i];
        const MaterialLayer& b = o.layers[i];
        // Textures and matrices are compared by address. Two layers without a matrix match, while
        // a layer with one differs from its own copy, whose matrix lives elsewhere.
        if (a.texture != b.texture || a.wrapMode != b.wrapMode ||
            a.bilinearFilter != b.bilinearFilter || a.trilinearFilter != b.trilinearFilter ||
            a.anisotropy != b.anisotropy || a.lodBias != b.lodBias ||
            a.textureMatrix != b.textureMatrix)
            return true;
    }
    return false;
}

}  // namespace kyr

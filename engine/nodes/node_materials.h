// The material types the drawing nodes hand to the driver, and the sprite
// material they all start from.
#pragma once

#include "engine/core/types.h"
#include "engine/video/material.h"

namespace kyr {

// Indices into the driver's material renderer registry.
inline constexpr s32 kMaterialTransVertexAlpha = 15;
inline constexpr s32 kMaterialSpriteColorModulate = 24;
inline constexpr s32 kMaterialSpriteColorAdd = 25;

// One texture layer with the given wrap mode, modulated by the vertex
// colour, no additive blending, unlit: the drivers' 2D mode applies the
// material's lighting switch as it stands, and lit 2D geometry with no
// lights comes out black.
[[nodiscard]] inline Material makeSpriteMaterial(TextureWrapMode wrap) {
    Material material;
    material.materialType = kMaterialSpriteColorModulate;
    material.layerCount = 1;
    material.layers[0].wrapMode = static_cast<u8>(wrap);
    material.additiveBlend = false;
    material.lighting = false;
    return material;
}

}  // namespace kyr

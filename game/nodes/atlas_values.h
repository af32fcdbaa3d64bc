// Atlas textures in and out of property values, for the game's node classes
// whose properties hold them (a value of another type is no texture).
#pragma once

#include "engine/core/property_data.h"
#include "engine/core/ref_counted.h"
#include "engine/scene/image_texture.h"

namespace game {

using namespace ::kyr;

[[nodiscard]] inline AtlasTexture* atlasFromValue(const RefHandle<CPropertyData>& value) {
    if (!value || value->typeId() != kPropertyTypeAtlasTexture) return nullptr;
    return dynamic_cast<AtlasTexture*>(static_cast<const CPropertyDataAtlasTexture*>(value.get())->getTexture());
}

[[nodiscard]] inline RefHandle<CPropertyData> atlasValue(AtlasTexture* texture) {
    return RefHandle<CPropertyData>::adopt(new CPropertyDataAtlasTexture(RefHandle<FramedTexture>::share(texture)));
}

// The atlas texture has an image texture with a driver texture behind it.
[[nodiscard]] inline bool isAtlasLoaded(const AtlasTexture* texture) {
    return texture && texture->getImageTexture() && texture->getImageTexture()->getDriverTexture();
}

}  // namespace game

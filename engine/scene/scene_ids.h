// Ids of the scene graph: node type ids, animator type ids, the content code
// of node trees and the default event categories of nodes and states. The
// numbers are fixed: kind tests in the engine and the game name them.
#pragma once

#include "engine/core/core_ids.h"
#include "engine/core/types.h"

namespace kyr {

// Type ids of the node classes; the game's own classes start at GameFirst.
namespace NodeTypeId {
enum : u32 {
    Base = 0,
    Text = 2,
    Sprite = 3,
    NineGridSprite = 4,
    Polygon = 5,
    Control = 6,
    Scene = 7,
    MessageBox = 8,
    TabScene = 9,
    Button = 10,
    BackButton = 11,
    CheckBox = 12,
    Edit = 13,
    BaseList = 14,
    List = 15,
    BaseProgressBar = 16,
    ProgressBar = 17,
    Slider = 18,
    ParticleSystem = 19,
    Sound = 20,
    Spawner = 21,
    TemplateCollection = 22,
    SceneManager = 24,

    GameFirst = 2000,
};
}  // namespace NodeTypeId

// Type ids of the animator classes.
namespace AnimatorTypeId {
enum : u32 {
    Base = 0,
    KeyFrame = 1,
    SetProps = 2,
    SetStates = 3,
};
}  // namespace AnimatorTypeId

// Every node class is content of this type.
inline constexpr u32 kContentSceneNode = fourcc("snod");

// The other content codes the content manager serves (the image, atlas
// texture, font, sound and file-path codes are in engine/core/core_ids.h).
inline constexpr u32 kContentImageTexture = fourcc("itex");
inline constexpr u32 kContentAtlasTextureCollection = fourcc("atxc");
inline constexpr u32 kContentParticleCollection = fourcc("prtc");
inline constexpr u32 kContentParticleEmitter = fourcc("pemt");
inline constexpr u32 kContentSoundPack = fourcc("sndp");

// The categories a new node is offered: device, system, scene, 0x80 and
// 0x1000 (game).
inline constexpr u32 kNodeCategoryMask = 0x10A3;
// Node states hear scene and game events.
inline constexpr u32 kNodeStateCategoryMask = EventCategory::Scene | EventCategory::Game;

}  // namespace kyr

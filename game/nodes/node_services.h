// What the game's node classes reach through the node itself: the timer
// manager of the scene it belongs to, and the video driver it draws with.
#pragma once

#include "engine/device/timer_manager.h"
#include "engine/scene/base_node.h"

namespace kyr {
class IGraphicsDriver;
}

namespace game {

using namespace ::kyr;

// The timer manager of the scene (SceneNode) the node hangs under; null
// when it belongs to no scene or the scene has none.
[[nodiscard]] CTimerManager* sceneTimerManager(const BaseNode* node);

// The video driver of the content manager that loaded the node, else the
// device's (null when neither has one).
[[nodiscard]] IGraphicsDriver* nodeVideoDriver(const BaseNode* node);

}  // namespace game

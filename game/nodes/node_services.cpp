// The scene timer manager and video driver lookups of the game's nodes.
#include "game/nodes/node_services.h"

#include "engine/device/engine_device.h"
#include "engine/scene/content_manager.h"
#include "engine/scene/scene_node.h"

namespace game {

CTimerManager* sceneTimerManager(const BaseNode* node) {
    if (!node) return nullptr;
    // The cast gives null both for a missing scene and for a scene that is not a SceneNode.
    const auto* scene = dynamic_cast<const SceneNode*>(node->getScene());
    return scene ? scene->getTimerManager() : nullptr;
}

IGraphicsDriver* nodeVideoDriver(const BaseNode* node) {
    if (node) {
        // An owner of another type, or one without a driver, falls through to the device, which
        // must exist by then.
        if (auto* content = dynamic_cast<CContentManager*>(contentOwner(node->getResourceKey()))) {
            if (IGraphicsDriver* driver = content->getVideoDriver()) return driver;
        }
    }
    return getDevice()->getVideoDriver();
}

}  // namespace game

// The base of every object that stands or moves on the level map: a control
// that knows its level, holds resource amounts, keeps a render rectangle in
// world coordinates for hit areas and markers, and has a timer client for
// the periodic work of its subclasses.
#pragma once

#include "engine/core/map.h"
#include "engine/core/rect.h"
#include "engine/device/timer_manager.h"
#include "engine/scene/control_node.h"
#include "engine/scene/node_class.h"
#include "engine/scene/typed_node_ref.h"
#include "game/base/game_ids.h"
#include "game/nodes/level_scene_view.h"

namespace game {

using namespace ::kyr;

class GGameLevelScene;
class LevelDescription;
class ObjectsConfiguration;

class GObjectNode : public ControlNode, public TimerClient, public GWorldRectangleSource {
    KYR_NODE_CLASS(GObjectNode, ControlNode, GameTypeId::ObjectNode, "GObjectNode")

public:
    // The periodic work of map objects runs at this interval.
    static constexpr u32 kTimerIntervalMs = 30;

    GObjectNode(const ResourceKey& key, BaseNode* parent = nullptr, BaseNode* sceneManager = nullptr);

    void updateWorldTransform() override;
    bool onTimer(u32 elapsedMs) override;

    // Joins a level: the level's description and objects configuration come
    // with it. Null keeps the previous links.
    virtual void setLevelScene(GGameLevelScene* scene);
    // The level is going while the object is held elsewhere (a tutorial's
    // place, a hint's target): it stops ticking and forgets the level.
    void leaveLevel(const GGameLevelScene* scene);
    [[nodiscard]] virtual map<NameId, s32>& resources() { return resources_; }
    [[nodiscard]] const map<NameId, s32>& resources() const { return resources_; }
    // The child "RenderRect", else "Bg", else "bg" (two levels down) gives
    // the render rectangle; the argument plays no part.
    virtual void bindRenderRect(bool ignored);
    [[nodiscard]] virtual const rect& renderRect() const { return renderRect_; }
    [[nodiscard]] rect getWorldRectangle() const override { return renderRect_; }

    [[nodiscard]] GGameLevelScene* levelScene() const { return levelScene_; }
    [[nodiscard]] LevelDescription* levelDescription() const { return levelDescription_; }
    [[nodiscard]] ObjectsConfiguration* objectsConfiguration() const { return objectsConfiguration_; }

    // True when the object holds at least the amount of some wanted entry.
    [[nodiscard]] bool hasAnyResourceAtLeast(const map<NameId, s32>& wanted) const;
    [[nodiscard]] bool hasNoResources() const;
    [[nodiscard]] s32 positiveResourceCount() const;
    [[nodiscard]] s32 resourceTotal() const;
    // Adds every amount to target and sets the own entries to 0.
    bool moveResourcesTo(map<NameId, s32>& target);
    // Adds the amounts (only in a level), leaving out the level's character
    // kinds.
    void addResources(const map<NameId, s32>& amounts);
    // Points ref at the child name, made from the template collection's
    // template of that name when the object lacks it.
    void bindTemplateChild(BaseNodeRef& ref, NameId name);

protected:
    ~GObjectNode() override;

    void copyOwnFields(const GObjectNode& source);
    // The render rectangle from the bound node (or the object) and its
    // world transform.
    void updateRenderRect();

    GGameLevelScene* levelScene_ = nullptr;
    LevelDescription* levelDescription_ = nullptr;
    ObjectsConfiguration* objectsConfiguration_ = nullptr;
    map<NameId, s32> resources_;
    BaseNodeRef renderRectNode_;
    rect renderRect_;
};

}  // namespace game

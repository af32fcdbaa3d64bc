// The spawner: makes copies of named templates as its own children at a
// random rate after a random start delay, each with a random offset,
// rotation and "LifeTime", and optionally further fixed property values.
#pragma once

#include "engine/core/array.h"
#include "engine/core/name_id.h"
#include "engine/core/property_set.h"
#include "engine/core/ref_counted.h"
#include "engine/core/vector.h"
#include "engine/device/timer_manager.h"
#include "engine/scene/base_node.h"
#include "engine/scene/node_class.h"

namespace kyr {

class TemplateCollectionNode;

class SpawnerNode : public BaseNode, public TimerClient {
    KYR_NODE_CLASS(SpawnerNode, BaseNode, NodeTypeId::Spawner, "SpawnerNode")

public:
    static constexpr u32 kTimerInterval = 30;
    // Copies made in one tick at most; the time of the rest is used up.
    static constexpr u32 kMaxSpawnsPerTick = 100;

    SpawnerNode(const ResourceKey& key, BaseNode* parent = nullptr, BaseNode* sceneManager = nullptr);

    void writeProperties(PropertySet& set) const override;
    void readProperties(const PropertySet& set) override;

    void collectRenderItems(array<RenderItem>& list) override;
    bool onSceneAttached(CEventSceneAttached* event) override;
    bool onTemplatesChanged(CEventSceneTemplatesChanged* event) override;
    // Counts the time, takes out the copies whose lifetime ran out (of
    // the classes that do not keep it themselves) and spawns what is due;
    // always stays attached.
    bool onTimer(u32 elapsedMs) override;

    // ';'-separated template names, blanks around them trimmed.
    void setObjTemplate(const stringc& names);
    [[nodiscard]] stringc getObjTemplate() const;
    [[nodiscard]] const array<NameId>& getTemplateNames() const { return templateNames_; }
    [[nodiscard]] const array<RefHandle<BaseNode>>& getTemplates() const { return templates_; }
    // Holds the named templates the collection has; nothing without one.
    void resolveTemplates(const TemplateCollectionNode* collection);

    // On draws a fresh start delay and joins the scene manager's timer
    // manager; off clears the time and leaves it.
    void setEnabled(bool enabled);
    [[nodiscard]] bool isEnabled() const { return enabled_; }
    void setGhost(bool ghost) { ghost_ = ghost; }
    [[nodiscard]] bool isGhost() const { return ghost_; }
    void setObjectProperties(PropertySet* properties) { objectProperties_.reset(properties); }
    [[nodiscard]] PropertySet* getObjectProperties() const { return objectProperties_.get(); }
    [[nodiscard]] f32 getAccumulator() const { return accumulator_; }

    // Makes n copies of randomly chosen templates (nothing without any).
    void spawn(u32 count);

    vector2d startDelayRange;  // ms
    vector2d rateRange{1.0f, 1.0f};  // objects per second
    vector2d lifetimeRange{1000.0f, 1000.0f};  // ms
    vector2d xOffsetRange;
    vector2d yOffsetRange;
    vector2d rotationRange;  // degrees

protected:
    ~SpawnerNode() override;

    static void declareProperties(PropertyTable& table);
    static const SceneKeyList& sceneKeys();
    static constexpr u32 kSceneKeyStartDelay = 1;
    // Any source: the templates are resolved in the scene manager the copy
    // is made for.
    void copyOwnFields(const BaseNode& source, BaseNode* sceneManager);

private:
    [[nodiscard]] CTimerManager* sceneTimers() const;
    void drawStartDelay();

    array<NameId> templateNames_;
    array<RefHandle<BaseNode>> templates_;
    // Copies of classes that read no "LifeTime" would stay for good, and an
    // ambient spawner would grow the tree without end: the spawner takes
    // each of them out once the lifetime drawn for it has run out.
    struct Expiring {
        RefHandle<BaseNode> copy;
        s32 remainingMs;
    };
    array<Expiring> expiring_;
    f32 accumulator_ = 0.0f;
    bool enabled_ = true;
    bool ghost_ = true;
    RefHandle<PropertySet> objectProperties_;
};

}  // namespace kyr

// Map objects: the level link, the resource amounts, the render rectangle
// and the template children bound on demand.
#include "game/level/objects/object_node.h"

#include "engine/scene/template_collection_node.h"
#include "game/config/level_description.h"
#include "game/level/game_level_scene.h"

namespace game {

namespace {

NameId renderRectName() {
    static const NameId id("RenderRect");
    return id;
}
NameId bgName() {
    static const NameId id("Bg");
    return id;
}
NameId bgLowerName() {
    static const NameId id("bg");
    return id;
}

// Depth of the render-rectangle lookup.
constexpr s32 kRenderRectDepth = 2;

}  // namespace

GObjectNode::GObjectNode(const ResourceKey& key, BaseNode* parent, BaseNode* sceneManager)
    : ControlNode(key, parent, sceneManager) {
    interval = kTimerIntervalMs;
}

GObjectNode::~GObjectNode() {
    resources_.clear();
    setTimerManager(nullptr);
}

// Takes over the amounts alone. The level links, the bound render node and the rectangle are not
// copied here, so a copy gets them through setLevelScene and bindRenderRect.
void GObjectNode::copyOwnFields(const GObjectNode& source) { resources_ = source.resources_; }

bool GObjectNode::onTimer(u32) { return true; }

void GObjectNode::leaveLevel(const GGameLevelScene* scene) {
    // A call from a level the object no longer belongs to is ignored, so its present links and
    // timer survive.
    if (!scene || levelScene_ != scene) return;
    levelScene_ = nullptr;
    levelDescription_ = nullptr;
    objectsConfiguration_ = nullptr;
    TimerClient::setTimerManager(nullptr);
}

void GObjectNode::setLevelScene(GGameLevelScene* scene) {
    if (!scene) return;
    levelScene_ = scene;
    levelDescription_ = scene->levelDescription();
    objectsConfiguration_ = scene->objectsConfiguration();
}

void GObjectNode::updateWorldTransform() {
    ControlNode::updateWorldTransform();
    updateRenderRect();
}

void GObjectNode::updateRenderRect() {
    const BaseNode* source = renderRectNode_ ? renderRectNode_.get() : this;
    const f32* m = source->getWorldMatrix().M;
    const f32 w = source->getBounds().X;
    const f32 h = source->getBounds().Y;
    // The corners are the node's origin and its far corner, both in world space. With scale 2,
    // translation (100, 50) and bounds 30 by 20 they are (100, 50) and (160, 90). Under a negative
    // X scale the second corner lies left of the first.
    renderRect_ = rect(m[12], m[13], m[0] * w + m[4] * h + m[12], m[1] * w + m[5] * h + m[13]);
}

void GObjectNode::bindRenderRect(bool) {
    BaseNode* node = findChild(renderRectName(), kRenderRectDepth);
    if (!node) node = findChild(bgName(), kRenderRectDepth);
    if (!node) node = findChild(bgLowerName(), kRenderRectDepth);
    // This may store null. updateRenderRect then measures the object itself, and the call below
    // refreshes the rectangle at once.
    renderRectNode_ = node;
    updateWorldTransform();
}

bool GObjectNode::hasAnyResourceAtLeast(const map<NameId, s32>& wanted) const {
    for (auto it = wanted.begin(); it != wanted.end(); ++it) {
        auto held = resources_.find(it->key);
        // A missing entry counts as 0, so a wanted amount of 0 is met even by an object that holds
        // nothing. An empty wanted map gives false.
        const s32 amount = held.atEnd() ? 0 : held->value;
        if (amount >= it->value) return true;
    }
    return false;
}

bool GObjectNode::hasNoResources() const {
    for (auto it = resources_.begin(); it != resources_.end(); ++it) {
        // Entries left at 0 by moveResourcesTo count as nothing held.
        if (it->value > 0) return false;
    }
    return true;
}

s32 GObjectNode::positiveResourceCount() const {
    s32 n = 0;
    for (auto it = resources_.begin(); it != resources_.end(); ++it) n += it->value > 0 ? 1 : 0;
    return n;
}

s32 GObjectNode::resourceTotal() const {
    s32 total = 0;
    for (auto it = resources_.begin(); it != resources_.end(); ++it) total += it->value;
    return total;
}

bool GObjectNode::moveResourcesTo(map<NameId, s32>& target) {
    for (auto it = resources_.begin(); it != resources_.end(); ++it) {
        // Target must not be this object's own map, since the line below would then wipe the sum
        // just written.
        target[it->key] += it->value;
        it->value = 0;
    }
    return true;
}

void GObjectNode::addResources(const map<NameId, s32>& amounts) {
    if (!levelScene_) return;
    for (auto it = amounts.begin(); it != amounts.end(); ++it) {
        if (levelScene_->stock().isCharacterResource(it->key)) continue;
        resources_[it->key] += it->value;
    }
}

void GObjectNode::bindTemplateChild(BaseNodeRef& ref, NameId name) {
    BaseNode* manager = getSceneManager();
    ControlNode* root = getTemplateRoot();
    if (!manager || !root) return;
    // A node bound earlier that now hangs under another parent stays bound. The search below looks
    // at the root's direct children, would miss it and would lead to a second copy.
    if (ref.get() && ref.get()->getParent() != root) return;
    ref = root->findChild(name, 1);
    if (ref) return;
    TemplateCollectionNode* collection = templateCollection();
    BaseNode* source = collection ? collection->findTemplate(name) : nullptr;
    if (!source) return;
    RefHandle<BaseNode> copy = source->clone(this);
    ref = copy.get();
    copy->setWrittenToFiles(false);
    RefHandle<CEvent> changed = makeRef<CEventSceneTemplatesChanged>(collection);
    // The copy gets the event first. If it does not handle it, the event is routed through the
    // copy and its children.
    if (!copy->handleEvent(changed.get())) (void)copy->routeToChildren(RouteMode::SelfThenChildren, changed.get());
}

}  // namespace game

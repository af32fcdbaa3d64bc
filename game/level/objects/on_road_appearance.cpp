// How an on-road location looks and answers outside the work itself: its
// bars and unwalkable points bound from the template, coming into play (in
// place or flying in as a dropped pile) with a short lock, its hover and
// press looks, the click rule, the fade-out once done, the respawn of an
// infinite location, the removal of a finished pile, its tutorials and its
// quest hint.
#include "engine/audio/sound_manager.h"
#include "engine/core/property_set.h"
#include "engine/core/random.h"
#include "engine/device/engine_services.h"
#include "engine/nodes/progress_bar_node.h"
#include "engine/scene/key_frame.h"
#include "engine/scene/node_state.h"
#include "engine/scene/template_collection_node.h"
#include "game/base/game_names.h"
#include "game/base/node_binding.h"
#include "game/config/building_config.h"
#include "game/nodes/progress_bar_with_sign_node.h"
#include "game/level/game_level_scene.h"
#include "game/level/level_globals.h"
#include "game/level/objects/on_road_location_node.h"

namespace game {

namespace {

void playSharedCue(NameId cue) {
    EngineDevice* device = levelDevice();
    if (SoundManager* sounds = device ? device->getSoundManager() : nullptr) (void)sounds->playCue(cue, false, 0);
}

}  // namespace

// ---- Template ----

void GOnRoadLocationNode::bindBar(TypedNodeRef<BaseProgressBarNode, NodeTypeId::BaseProgressBar>& bar, NameId name,
                                  bool mirror) {
    // Only a bar with a sign is taken.
    BaseNode* found = templatePart(this, name, nodeKind<GProgressBarWithSignNode>());
    if (!found) return;
    bar = found;
    BaseProgressBarNode* node = bar.get();
    if (mirror) {
        node->setScale(vector3d(-1.0f, 1.0f, 1.0f));
        const ControlNode* barRoot = node->getTemplateRoot();
        const BaseNode* bg = barRoot ? barRoot->findChild(names::level::Bg(), 1) : nullptr;
        const f32 width = bg ? bg->getBounds().X : node->getBounds().X;
        const vector3d& at = node->getPosition();
        node->setPosition(vector3d(at.X + width, at.Y, at.Z));
    }
    node->setMinValue(0.0f);
    node->setMaxValue(1.0f);
    node->setVisible(false);
}

void GOnRoadLocationNode::applyTemplate() {
    progressBar_ = nullptr;
    respawnBar_ = nullptr;
    craftBar_ = nullptr;
    // A finished location keeps its last look. Without a scene manager no
    // template is copied in and the location's own children are bound, as
    // the building binds its markers.
    if (onRoadState_ == OnRoadState::Built) return;
    GBuildingNode::applyTemplate();
    BaseNode* root = visualRoot();
    const bool mirrored = scale_.X == -1.0f;
    if (mirrored) {
        // Markers stay readable on a mirrored location.
        if (BaseNode* markers = root->findChild(names::office::MarkerContainer(), 1)) {
            const vector3d& at = markers->getPosition();
            markers->setPosition(vector3d(root->getBounds().X - at.X, at.Y, at.Z));
            markers->setScale(vector3d(-1.0f, 1.0f, 1.0f));
        }
    }
    bindBar(progressBar_, names::office::ProgressBar(), mirrored);
    bindBar(respawnBar_, names::office::RewindProgressBar(), false);
    bindBar(craftBar_, names::office::CraftProgressBar(), false);

    templateBlockPoints_.clear();
    for (BaseNode* child : getChildren()) {
        if (child->getName() == names::office::UnwalkableRect()) {
            templateBlockPoints_.push_back(vector2d(child->getPosition().X, child->getPosition().Y));
        }
    }
    blockPoints_ = templateBlockPoints_;

    if (!firstTutorialFileName_.empty()) {
        showQuestHint();
    } else if (ControlNode* templateRoot = getTemplateRoot()) {
        if (BaseNode* hint = templateRoot->findChild(names::office::GameQuestHint(), 1)) {
            hint->setChildrenState(names::level::Hide(), nullptr, 1);
        }
    }
    shownReachable_ = false;
    setChildrenState(names::level::FirstOnRoadOff(), nullptr, 1);
}

void GOnRoadLocationNode::moveMarkers(BaseNode* grid, BaseNode* target) {
    if (!grid || !target) return;
    GBuildingNode::moveMarkers(grid, target);
    // Always from the template's own points, so that a second conversion
    // does not move them twice.
    blockPoints_ = templateBlockPoints_;
    for (vector2d& point : blockPoints_) toNodeSpace2(point, grid);
}

// ---- Appearance ----

NameId GOnRoadLocationNode::variantState() const {
    stringc name = (templateName_.empty() ? name_ : templateName_).str();
    RandomGenerator* random = getServices().getRandomGenerator();
    name.appendInt(random ? static_cast<s32>(random->randRange(1, 3)) : 1);
    return NameId(name);
}

void GOnRoadLocationNode::appear() {
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    setChildrenState(variantState(), nullptr, 2);
    if (onRoadState_ == OnRoadState::Available) {
        onRoadState_ = OnRoadState::Locked;
        appearLockTimer_ = 0;
    }
    setChildrenState(names::level::Appear(), nullptr, 1);
    playSharedCue(names::office::ShowObject());
    setChildrenState(names::level::Activate(), nullptr, 2);
}

void GOnRoadLocationNode::playDropState(const TimedState& state) {
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    setChildrenState(variantState(), nullptr, 2);
    setState(names::level::AppearMove(), nullptr, NameId());
    setChildrenState(state.state, nullptr, 3);
    if (onRoadState_ == OnRoadState::Available) {
        onRoadState_ = OnRoadState::Locked;
        appearLockTimer_ = 0;
    }
}

void GOnRoadLocationNode::startDropFlight(const vector3d& from, const vector3d& to, s32 durationMs) {
    activatePending_ = true;
    activateDelay_ = durationMs;
    RefHandle<KeyFrame> flight = makeRef<KeyFrame>();
    RefHandle<PropertySet> animated = makeRef<PropertySet>();
    animated->set("Position", CPropertyDataVector3d::create(from));
    flight->setProperties(animated);
    AnimationKey start;
    start.values.push_back(CPropertyDataVector3d::create(from));
    start.time = 0;
    flight->addKey(start);
    AnimationKey end;
    end.values.push_back(CPropertyDataVector3d::create(to));
    end.time = durationMs > 0 ? static_cast<u32>(durationMs) : 0u;
    end.interpolation = KeyInterpolation::Linear;
    flight->addKey(end);
    if (NodeState* existing = getState(names::level::AppearMove())) {
        // A pile dropped again flies anew.
        existing->clear();
        existing->addAnimator(flight.get());
        return;
    }
    RefHandle<NodeState> state = makeRef<NodeState>(names::level::AppearMove());
    state->addAnimator(flight.get());
    addState(state.get());
}

void GOnRoadLocationNode::showReachable(bool reachable) {
    if (reachable == shownReachable_) return;
    shownReachable_ = reachable;
    setChildrenState(reachable ? names::level::FirstOnRoad() : names::level::FirstOnRoadOff(), nullptr, 1);
}

void GOnRoadLocationNode::fadeStep(s32 e) {
    if (!config_ || !config_->hideAfterBuilt() || hidden_) return;
    if (hideDelay_ > 0) {
        hideDelay_ -= e;
        return;
    }
    const color tint = getTintColor();
    auto withAlpha = [&tint](u32 alpha) { return color(alpha, tint.getRed(), tint.getGreen(), tint.getBlue()); };
    const s32 fadeTime = levelGlobals().hidingAfterBuiltTime;
    if (fadeTimeLeft_ > 0 && fadeTime > 0) {
        const f32 alpha = static_cast<f32>(fadeTimeLeft_) / static_cast<f32>(fadeTime) * 255.0f;
        setTintColor(withAlpha(alpha >= 255.0f ? 255u : static_cast<u32>(alpha)));
        fadeTimeLeft_ -= e;
        return;
    }
    hidden_ = true;
    setTintColor(withAlpha(0));
}

// ---- Respawn ----

void GOnRoadLocationNode::reset() {
    GBuildingNode::reset();
    appendBuildingStates();
    workProgress_ = 0;
    respawnTimer_ = 0;
    onRoadState_ = OnRoadState::Available;
}

void GOnRoadLocationNode::respawn() {
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    reset();
    setEnabled(true);
    setCanBeHit(true);
    setVisible(true);
    setChildrenState(names::office::Respawn(), nullptr, 1);
    resources_ = savedResources_;
    if (levelScene_) levelScene_->postAvailabilityChanged();
}

// ---- Piles going ----

bool GOnRoadLocationNode::onChildStateFinished(CEventSceneNodeStateFinished* event) {
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    if (event && levelScene_ && isResourcePile() && event->name == names::office::RemoveDelay()) {
        RefHandle<GGameLevelScene> level = RefHandle<GGameLevelScene>::share(levelScene_);
        if (BaseNode* parent = getParent()) (void)parent->removeChild(this);
        level->layout().removePile(this);
    }
    return GBuildingNode::onChildStateFinished(event);
}

// ---- Looks under the pointer ----

void GOnRoadLocationNode::showHoverState() {
    if (onRoadState_ == OnRoadState::Respawning) {
        if (BaseProgressBarNode* bar = respawnBar()) bar->setVisible(hovered_);
    }
    if (levelScene_ && levelScene_->isPaused()) return;
    const bool open = onRoadState_ == OnRoadState::Available || (onRoadState_ == OnRoadState::Built && !hideUnreachableAfterBuild_);
    if (!open || !enabled_) return;
    if (!hovered_) {
        setChildrenState(names::level::NormalKillHover(), nullptr, 1);
        if (pressed_ && reachable_) setChildrenState(names::level::KillPressed(), nullptr, 1);
        startPlateTimer();
        return;
    }
    NameId look;
    if (pickUp_) {
        look = names::level::NormalHover();
    } else if (reachable_) {
        const bool workable = isCraftGnome() ? !craftableItems_.empty() : levelScene_ && levelScene_->stock().canStartWork(this);
        look = workable ? names::level::NormalHover() : names::level::DeficitHover();
    } else {
        look = names::level::DisableHover();
    }
    setChildrenState(look, nullptr, 1);
    if (pressed_ && reachable_) setChildrenState(names::level::Pressed(), nullptr, 1);
    if (!pickUp_) showProducePlate(true, false);
}

void GOnRoadLocationNode::showPressState() {
    setChildrenState(names::level::Press(), nullptr, 1);
    if (!reachable_ && !(pickUp_ && !spawnResource_) && levelScene_ && !isCraftGnome()) {
        setChildrenState(names::office::Lock(), nullptr, 1);
    }
}

void GOnRoadLocationNode::showPressedState() {
    const bool open = onRoadState_ == OnRoadState::Available || (onRoadState_ == OnRoadState::Built && !hideUnreachableAfterBuild_);
    if (open && reachable_ && pressed_) setChildrenState(names::level::Pressed(), nullptr, 1);
}

bool GOnRoadLocationNode::onMouseUp(CEventInputMouseLeftUp* event) {
    if (levelScene_ && levelScene_->isPaused()) return true;
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    if (!enabled_ || !event || !hitsPoint(event->x, event->y)) {
        setPressed(false);
        return false;
    }
    if (!pressed_) return false;
    if (onRoadState_ == OnRoadState::Available || (onRoadState_ == OnRoadState::Built && !hideUnreachableAfterBuild_)) {
        (void)click();
        return false;
    }
    // Busy, locked or done: the release is swallowed without a click.
    return true;
}

// ---- Tutorials ----

bool GOnRoadLocationNode::onTutorialFinished(CEvent*) {
    if (onRoadState_ == OnRoadState::BuildStarting || onRoadState_ == OnRoadState::Building) {
        if (!buildWorkerKind_.empty() && !previousWorkerKind_.empty()) {
            const NameId kind = buildWorkerKind_;
            buildWorkerKind_ = previousWorkerKind_;
            previousWorkerKind_ = kind;
        }
        onRoadState_ = OnRoadState::BuildDone;
    }
    return false;
}

// ---- Quest hint ----

void GOnRoadLocationNode::showQuestHint() {
    ControlNode* root = getTemplateRoot();
    if (!getSceneManager() || !root) return;
    BaseNode* hint = questHint_.get();
    if (!hint || hint->getParent() == root) {
        hint = root->findChild(names::office::GameQuestHint(), 1);
        if (!hint) {
            TemplateCollectionNode* collection = templateCollection();
            BaseNode* source = collection ? collection->findTemplate(names::office::GameQuestHint()) : nullptr;
            if (source) {
                RefHandle<BaseNode> copy = source->clone(this);
                if (copy) copy->setWrittenToFiles(false);
                hint = copy.get();
            }
        }
        questHint_ = hint;
    }
    if (!hint || !levelScene_) return;
    refreshQuestHint();
    if (hint->getParent() == root || !levelScene_->worldRoot()) return;
    hint->setPosition(vector3d(0.0f, 0.0f, 0.0f));
    updateWorldTransform();
    hint->updateWorldTransform();
    const vector3d& rootSize = root->getBounds();
    const BaseNode* bg = hint->findChild(names::level::Bg(), 1);
    const vector3d& hintSize = bg ? bg->getBounds() : hint->getBounds();
    f32 x = 0.0f;
    if (scale_.X < 0.0f) {
        x = hintSize.X * 0.5f + rootSize.X * 0.5f;
        const vector3d& s = hint->getScale();
        hint->setScale(vector3d(-s.X, s.Y, s.Z));
    } else {
        x = (rootSize.X - hintSize.X) * 0.5f;
    }
    hint->setPosition(vector3d(x, -hintSize.Y, rootSize.Y + hintSize.Y));
}

void GOnRoadLocationNode::refreshQuestHint() {
    if (BaseNode* hint = questHint_.get()) {
        hint->setChildrenState(onRoadState_ == OnRoadState::Available ? names::office::Show() : names::level::Hide(), nullptr, 1);
    }
}

}  // namespace game

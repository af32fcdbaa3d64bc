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
    // Without a device or a sound manager the cue is skipped.
    if (SoundManager* sounds = device ? device->getSoundManager() : nullptr) (void)sounds->playCue(cue, false, 0);
}

// The template name (or node name) followed by a random 1, 2 or 3.
NameId variantState(const ControlNode& location) {
    const NameId templateName = location.getTemplateName();
    stringc name = (templateName.empty() ? location.getName() : templateName).str();
    RandomGenerator* random = getServices().getRandomGenerator();
    // A template named Pile gives Pile1, Pile2 or Pile3. Without a random generator the suffix is
    // 1.
    name.appendInt(random ? static_cast<s32>(random->randRange(1, 3)) : 1);
    return NameId(name);
}

}  // namespace

// ---- Template ----

namespace {

void bindBar(const ControlNode* location, TypedNodeRef<BaseProgressBarNode, NodeTypeId::BaseProgressBar>& bar, NameId name, bool mirror) {
    // Only a bar with a sign is taken.
    BaseNode* found = templatePart(location, name, nodeKind<GProgressBarWithSignNode>());
    // The reference keeps its value here. applyTemplate sets all three to null beforehand, so a
    // template without the bar leaves them unbound and users must test for null.
    if (!found) return;
    bar = found;
    BaseProgressBarNode* node = bar.get();
    if (mirror) {
        // The location is mirrored itself, so flipping the bar once more makes it read the right
        // way round. The flip turns about the bar's own origin and would leave it on the wrong
        // side, hence the shift by its width. A bar at x 10 with width 40 would cover -30 to 10;
        // moved to x 50 it covers 10 to 50.
        node->setScale(vector3d(-1.0f, 1.0f, 1.0f));
        const ControlNode* barRoot = node->getTemplateRoot();
        const BaseNode* bg = barRoot ? barRoot->findChild(names::level::Bg(), 1) : nullptr;
        const f32 width = bg ? bg->getBounds().X : node->getBounds().X;
        const vector3d& at = node->getPosition();
        node->setPosition(vector3d(at.X + width, at.Y, at.Z));
    }
    // Progress is given as a fraction from 0 to 1, and the bar stays hidden until something shows
    // it.
    node->setMinValue(0.0f);
    node->setMaxValue(1.0f);
    node->setVisible(false);
}

}  // namespace

void GOnRoadLocationNode::applyTemplate() {
    // The bars are dropped before the Built check, so a finished location ends up with none bound,
    // and code that uses them must allow for null.
    work_.bar = nullptr;
    appearance_.respawnBarRef = nullptr;
    craft_.barRef = nullptr;
    // A finished location keeps its last look. Without a scene manager no
    // template is copied in and the location's own children are bound, as
    // the building binds its markers.
    if (onRoadState_ == OnRoadState::Built) return;
    GBuildingNode::applyTemplate();
    BaseNode* root = visualRoot();
    // Mirrored means a scale of exactly -1; another negative scale is not treated as mirrored
    // here.
    const bool mirrored = scale_.X == -1.0f;
    if (mirrored) {
        // Markers stay readable on a mirrored location.
        if (BaseNode* markers = root->findChild(names::office::MarkerContainer(), 1)) {
            const vector3d& at = markers->getPosition();
            // Reflects the container within the root's width: with a root 200 wide, x 30 becomes
            // 170. The negative scale then turns the markers back so they read normally.
            markers->setPosition(vector3d(root->getBounds().X - at.X, at.Y, at.Z));
            markers->setScale(vector3d(-1.0f, 1.0f, 1.0f));
        }
    }
    bindBar(this, work_.bar, names::office::ProgressBar(), mirrored);
    bindBar(this, appearance_.respawnBarRef, names::office::RewindProgressBar(), false);
    bindBar(this, craft_.barRef, names::office::CraftProgressBar(), false);

    // Emptied first, because applying the template again would otherwise add the same points
    // twice.
    appearance_.templateBlockPoints.clear();
    for (BaseNode* child : getChildren()) {
        if (child->getName() == names::office::UnwalkableRect()) {
            appearance_.templateBlockPoints.push_back(vector2d(child->getPosition().X, child->getPosition().Y));
        }
    }
    // templateBlockPoints stays in the template's coordinates as the source for moveMarkers;
    // blockPoints is the working copy that gets converted.
    appearance_.blockPoints = appearance_.templateBlockPoints;

    if (!appearance_.firstTutorialFileName.empty()) {
        showQuestHint();
    } else if (ControlNode* templateRoot = getTemplateRoot()) {
        if (BaseNode* hint = templateRoot->findChild(names::office::GameQuestHint(), 1)) {
            hint->setChildrenState(names::level::Hide(), nullptr, 1);
        }
    }
    // Set together with the matching look, because showReachable compares against this flag and
    // would otherwise skip the first change to reachable.
    appearance_.shownReachable = false;
    setChildrenState(names::level::FirstOnRoadOff(), nullptr, 1);
}

void GOnRoadLocationNode::moveMarkers(BaseNode* grid, BaseNode* target) {
    if (!grid || !target) return;
    GBuildingNode::moveMarkers(grid, target);
    // Always from the template's own points, so that a second conversion
    // does not move them twice.
    appearance_.blockPoints = appearance_.templateBlockPoints;
    for (vector2d& point : appearance_.blockPoints) toNodeSpace(*this, point, grid);
}

// ---- Appearance ----

void GOnRoadLocationNode::appear() {
    // Holds a reference so that the location outlives whatever the state changes below set off.
    // The other methods that take keepSelf do so for the same reason.
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    setChildrenState(variantState(*this), nullptr, 2);
    // A location in some other state, such as one already being worked on, keeps that state and is
    // not locked.
    if (onRoadState_ == OnRoadState::Available) {
        onRoadState_ = OnRoadState::Locked;
        appearance_.lock();
    }
    setChildrenState(names::level::Appear(), nullptr, 1);
    playSharedCue(names::office::ShowObject());
    setChildrenState(names::level::Activate(), nullptr, 2);
}

void GOnRoadLocationNode::playDropState(const TimedState& state) {
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    setChildrenState(variantState(*this), nullptr, 2);
    // This plays on the location itself and moves it, whereas the calls around it address its
    // children. The flight must have been put into the state by startDropFlight beforehand.
    setState(names::level::AppearMove(), nullptr, NameId());
    setChildrenState(state.state, nullptr, 3);
    if (onRoadState_ == OnRoadState::Available) {
        onRoadState_ = OnRoadState::Locked;
        appearance_.lock();
    }
}

void GOnRoadLocationNode::startDropFlight(const vector3d& from, const vector3d& to, s32 durationMs) {
    // Prepares the flight without starting it; playDropState plays the state filled here. The
    // activation delay equals the flight time, so a flight of 600 ms has keys at 0 and 600 and a
    // delay of 600.
    appearance_.activatePending = true;
    appearance_.activateDelay = durationMs;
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
    // A negative duration becomes 0. A plain cast would turn -1 into 4294967295 ms.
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
    // Repeated calls with the same value stop here, so the look is not started again each time.
    if (reachable == appearance_.shownReachable) return;
    appearance_.shownReachable = reachable;
    setChildrenState(reachable ? names::level::FirstOnRoad() : names::level::FirstOnRoadOff(), nullptr, 1);
}

// ---- Respawn ----

void GOnRoadLocationNode::reset() {
    // The base is reset first, then the on-road parts on top of it. This override does not refill
    // the resources; respawn does that afterwards.
    GBuildingNode::reset();
    work_.appendBuildingStates();
    work_.progress = 0;
    appearance_.respawnTimer = 0;
    onRoadState_ = OnRoadState::Available;
}

void GOnRoadLocationNode::respawn() {
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    reset();
    setEnabled(true);
    setCanBeHit(true);
    setVisible(true);
    setChildrenState(names::office::Respawn(), nullptr, 1);
    // Refilled after the reset, and copied rather than moved, so savedResources can serve later
    // respawns too.
    resources_ = yield_.savedResources;
    // Posted last, when the location is already Available, visible and refilled.
    if (levelScene_) levelScene_->postAvailabilityChanged();
}

// ---- Piles going ----

bool GOnRoadLocationNode::onChildStateFinished(CEventSceneNodeStateFinished* event) {
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    if (event && levelScene_ && isResourcePile() && event->name == names::office::RemoveDelay()) {
        RefHandle<GGameLevelScene> level = RefHandle<GGameLevelScene>::share(levelScene_);
        // Detaching may release the parent's reference, and the layout call and the base call
        // below still use this object; keepSelf carries it through. The level is held as well, so
        // the layout call does not depend on levelScene_ remaining set.
        if (BaseNode* parent = getParent()) (void)parent->removeChild(this);
        level->layout().removePile(this);
    }
    return GBuildingNode::onChildStateFinished(event);
}

// ---- Looks under the pointer ----

void GOnRoadLocationNode::showHoverState() {
    // Handled before the pause check, so the respawn bar still follows the pointer while the level
    // is paused.
    if (onRoadState_ == OnRoadState::Respawning) {
        if (BaseProgressBarNode* bar = appearance_.respawnBar()) bar->setVisible(hovered_);
    }
    if (levelScene_ && levelScene_->isPaused()) return;
    // A Built location still reacts unless it is set to hide once built. The same test decides
    // about the pressed look and the click.
    const bool open = onRoadState_ == OnRoadState::Available || (onRoadState_ == OnRoadState::Built && !appearance_.hideUnreachableAfterBuild);
    if (!open || !enabled_) return;
    if (!hovered_) {
        setChildrenState(names::level::NormalKillHover(), nullptr, 1);
        // The pressed look is taken away while the pointer is outside, but pressed_ stays set, so
        // coming back with the button held shows it again below.
        if (pressed_ && reachable_) setChildrenState(names::level::KillPressed(), nullptr, 1);
        look_.startPlateTimer();
        return;
    }
    NameId look;
    // A pick-up shows the normal look whether or not it can be reached. Otherwise an unreachable
    // location looks disabled, and a reachable one looks normal or short of something depending on
    // whether work could start.
    if (yield_.pickUp) {
        look = names::level::NormalHover();
    } else if (reachable_) {
        // A craft gnome is judged by having something to craft, other locations by the level's
        // stock. Without a level those others count as not workable.
        const bool workable = isCraftGnome() ? !craft_.craftableItems.empty() : levelScene_ && levelScene_->stock().canStartWork(this);
        look = workable ? names::level::NormalHover() : names::level::DeficitHover();
    } else {
        look = names::level::DisableHover();
    }
    setChildrenState(look, nullptr, 1);
    if (pressed_ && reachable_) setChildrenState(names::level::Pressed(), nullptr, 1);
    if (!yield_.pickUp) showProducePlate(true, false);
}

void GOnRoadLocationNode::showPressState() {
    setChildrenState(names::level::Press(), nullptr, 1);
    // The lock look is for an unreachable location in a level. Craft gnomes are left out, and so
    // is a pick-up that spawns no resource; a pick-up that does spawn one still shows it.
    if (!reachable_ && !(yield_.pickUp && !yield_.spawnResource) && levelScene_ && !isCraftGnome()) {
        setChildrenState(names::office::Lock(), nullptr, 1);
    }
}

void GOnRoadLocationNode::showPressedState() {
    const bool open = onRoadState_ == OnRoadState::Available || (onRoadState_ == OnRoadState::Built && !appearance_.hideUnreachableAfterBuild);
    if (open && reachable_ && pressed_) setChildrenState(names::level::Pressed(), nullptr, 1);
}

bool GOnRoadLocationNode::onMouseUp(CEventInputMouseLeftUp* event) {
    if (levelScene_ && levelScene_->isPaused()) return true;
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    if (!enabled_ || !event || !hitsPoint(event->x, event->y)) {
        // Releasing elsewhere cancels the press, so a press here followed by a release outside
        // does not click.
        setPressed(false);
        return false;
    }
    // A release over the location without a press that began on it is not a click.
    if (!pressed_) return false;
    if (onRoadState_ == OnRoadState::Available || (onRoadState_ == OnRoadState::Built && !appearance_.hideUnreachableAfterBuild)) {
        (void)click();
        return false;
    }
    // Busy, locked or done: the release is swallowed without a click.
    return true;
}

// ---- Tutorials ----

bool GOnRoadLocationNode::onTutorialFinished(CEvent*) {
    // Work that is starting or running jumps straight to BuildDone when the tutorial ends; in
    // other states the event changes nothing. Returning false leaves the event open to others.
    if (onRoadState_ == OnRoadState::BuildStarting || onRoadState_ == OnRoadState::Building) {
        work_.swapWorkerKinds();
        onRoadState_ = OnRoadState::BuildDone;
    }
    return false;
}

// ---- Quest hint ----

void GOnRoadLocationNode::showQuestHint() {
    ControlNode* root = getTemplateRoot();
    if (!getSceneManager() || !root) return;
    BaseNode* hint = appearance_.questHint.get();
    // A hint that already hangs outside the template root is used again as it is. Otherwise the
    // root's own child is preferred, and a copy from the template collection is made when there is
    // none.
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
        appearance_.questHint = hint;
    }
    if (!hint || !levelScene_) return;
    refreshQuestHint();
    // A hint belonging to the template keeps the place the template gives it. What follows
    // positions a hint from outside the root.
    if (hint->getParent() == root || !levelScene_->worldRoot()) return;
    // Moved to the origin and its transforms brought up to date before the sizes are read and the
    // final place is set.
    hint->setPosition(vector3d(0.0f, 0.0f, 0.0f));
    updateWorldTransform();
    hint->updateWorldTransform();
    const vector3d& rootSize = root->getBounds();
    const BaseNode* bg = hint->findChild(names::level::Bg(), 1);
    const vector3d& hintSize = bg ? bg->getBounds() : hint->getBounds();
    f32 x = 0.0f;
    if (scale_.X < 0.0f) {
        // Both branches centre the hint over the root. With a root 100 wide and a hint 60 wide, x
        // is 20 unmirrored and the hint covers 20 to 80. Mirrored, x is 80, and a hint with a
        // negative X scale extends left from there over the same 20 to 80.
        x = hintSize.X * 0.5f + rootSize.X * 0.5f;
        const vector3d& s = hint->getScale();
        hint->setScale(vector3d(-s.X, s.Y, s.Z));
    } else {
        x = (rootSize.X - hintSize.X) * 0.5f;
    }
    // The hint sits one full height before the root's origin, so a hint 40 high starts at y -40
    // and ends where the root begins.
    hint->setPosition(vector3d(x, -hintSize.Y, rootSize.Y + hintSize.Y));
}

void GOnRoadLocationNode::refreshQuestHint() {
    if (BaseNode* hint = appearance_.questHint.get()) {
        // Shown while the location is Available and hidden in every other state, so this has to be
        // called again after the state changes. Without a bound hint it does nothing.
        hint->setChildrenState(onRoadState_ == OnRoadState::Available ? names::office::Show() : names::level::Hide(), nullptr, 1);
    }
}

}  // namespace game

// The state icon, the star plate, the produce plate and the hover state of a
// building.
#include "game/level/objects/building_look.h"

#include "engine/nodes/text_node.h"
#include "engine/scene/node_state.h"
#include "engine/scene/template_collection_node.h"
#include "game/base/game_events.h"
#include "game/base/game_names.h"
#include "game/base/node_binding.h"
#include "game/config/building_config.h"
#include "game/config/objects_configuration.h"
#include "game/level/game_level_scene.h"
#include "game/level/level_globals.h"
#include "game/level/objects/building_node.h"
#include "game/level/objects/major_office_node.h"

#include <cmath>

namespace game {

namespace {

// A copy of the collection's template under parent, not written to files and
// told of the templates it may use.
BaseNode* copyTemplate(TemplateCollectionNode* collection, NameId name, BaseNode* parent) {
    // Null when there is no collection or it has no template of that name, so callers must be
    // ready to go without the part.
    BaseNode* source = collection ? collection->findTemplate(name) : nullptr;
    if (!source) return nullptr;
    RefHandle<BaseNode> copy = source->clone(parent);
    copy->setWrittenToFiles(false);
    RefHandle<CEvent> changed = makeRef<CEventSceneTemplatesChanged>(collection);
    // The copy gets the event itself first; only when it does not handle it does the event go down
    // through the copy and its children.
    if (!copy->handleEvent(changed.get())) (void)copy->routeToChildren(RouteMode::SelfThenChildren, changed.get());
    // The local handle ends here, so the returned pointer relies on parent to keep the copy alive.
    return copy.get();
}

}  // namespace

BuildingLook::BuildingLook(GBuildingNode& building) : building_(building) {}

BuildingLook::~BuildingLook() {
    stateIcon_ = nullptr;
    starPlate_ = nullptr;
    producePlate_ = nullptr;
    markerNode_ = nullptr;
}

// The state icon is left out on purpose: bindStateIcon looks at the one already held and reuses it
// when its parent still fits.
void BuildingLook::unbindPlates() {
    starPlate_ = nullptr;
    producePlate_ = nullptr;
}

void BuildingLook::bindStarPlate(ControlNode* root) {
    // Buildings of several kinds share the parts; a kind may go without any.
    (void)bindNodes(root, {{starPlate_, {names::level::StarIcons()}, NodeNeed::Optional}});
}

void BuildingLook::bindProducePlate(ControlNode* root) {
    BaseNode* plate = templatePart(&building_, names::level::ProducePlate());
    if (plate) {
        if (plate->isKindOf(NodeTypeId::Control)) {
            // showResourcePlate looks up Container, Bg, Icon and Text starting from the node
            // stored here, so a control that wraps a template is replaced by that template's root.
            if (ControlNode* plateRoot = static_cast<ControlNode*>(plate)->getTemplateRoot()) plate = plateRoot;
        }
    } else if (root) {
        plate = copyTemplate(building_.templateCollection(), names::level::ProducePlate(), root);
    }
    // May store null, when neither the template nor the collection has a plate or root is null;
    // the show and hide methods check for that and return early.
    producePlate_ = plate;
    if (plate) plate->setVisible(false);
}

// ---- State icon and star plate ----

void BuildingLook::bindStateIcon() {
    ControlNode* root = building_.getTemplateRoot();
    // Without a scene manager or a template root nothing is bound and the icon held so far stays
    // as it is.
    if (!building_.getSceneManager() || !root) return;
    BaseNode* icon = stateIcon_.get();
    // The copy made from the collection lives under the building itself and
    // outlasts a new template: it is kept rather than copied again.
    if (!icon || (icon->getParent() != root && icon->getParent() != &building_)) {
        icon = root->findChild(names::level::BuildStateIcon(), 1);
        if (!icon) icon = building_.findChild(names::level::BuildStateIcon(), 1);
        if (!icon) icon = copyTemplate(building_.templateCollection(), names::level::BuildStateIcon(), &building_);
    }
    stateIcon_ = icon;
    if (!icon) return;
    // Forgetting the last state makes the next refreshStateIcon set it again, which a newly found
    // or copied icon needs even if the building's state has not changed.
    stateIconState_ = NameId();
    if (icon->getParent() != root) icon->setWrittenToFiles(false);
    // Stays hidden until refreshStateIcon has a state to show.
    icon->setVisible(false);
}

void BuildingLook::refreshStateIcon() {
    BaseNode* icon = stateIcon_.get();
    const GBuildingConfig* config = building_.config();
    if (!icon || !config) return;
    if (!building_.isReachable()) {
        icon->setVisible(false);
        return;
    }
    // Shown before the state is known; a building state without an icon, such as Busy, leaves the
    // name empty and hides it again below.
    icon->setVisible(true);
    NameId state;
    map<NameId, s32> cost;
    s32 workers = 0;
    switch (building_.state()) {
        case BuildingState::Idle: {
            GBuildingConfig* next = building_.nextLevelConfig();
            // An idle building that can be upgraded shows the next level's cost and workers.
            // Otherwise the icon is Build with an empty cost and 0 workers.
            if (building_.canUpgrade() && next) {
                state = names::level::Upgrade();
                cost = next->buildWork().cost;
                workers = next->buildWork().workers;
            } else {
                state = names::level::Build();
            }
            break;
        }
        case BuildingState::Broken:
            state = names::level::Broken();
            cost = config->repairWork().cost;
            workers = config->repairWork().workers;
            break;
        case BuildingState::Burning:
            state = names::level::Fire();
            cost = config->putOutFireWork().cost;
            workers = config->putOutFireWork().workers;
            break;
        case BuildingState::Foreign:
            state = names::level::Foreign();
            cost = config->captureWork().cost;
            workers = config->captureWork().workers;
            break;
        default:
            break;
    }
    if (GGameLevelScene* level = building_.levelScene()) {
        // Both the resources and enough workers of the building's kind are needed. This runs on
        // every refresh, outside the check for a changed state below, because the stock can change
        // while the building's state stays the same.
        const bool enabled = level->stock().hasResources(cost) && level->stock().hasWorkers(building_.workerKind(), workers);
        icon->setChildrenState(enabled ? names::level::Enabled() : names::level::Disabled(), nullptr, 1);
    }
    if (state.empty()) {
        icon->setVisible(false);
        return;
    }
    // The state is set only when it differs from the last one, so repeated refreshes do not start
    // it again on the icon's children.
    if (state != stateIconState_) {
        stateIconState_ = state;
        icon->setChildrenState(state, nullptr, 1);
    }
}

void BuildingLook::refreshStarPlate(s32 level, bool bought) {
    BaseNode* plate = starPlate_.get();
    const GBuildingConfig* config = building_.config();
    if (!plate || !config) return;
    // Set before the early return for an unchanged name, so the plate still follows the building
    // in and out of Idle when its level stays the same.
    plate->setVisible(building_.state() == BuildingState::Idle);
    const s32 shown = level == -1 ? config->level() : level;
    const GBuildingConfig* previous = building_.previousConfig();
    // Without a previous configuration both numbers are equal, which rules out BuyStar.
    const s32 before = previous ? previous->level() : shown;
    // With bought set, a previous level of 1 and a shown level of 2, the name is BuyStar2. With
    // bought unset, or with both levels at 2, it is Star2.
    stringc text(bought && before != shown ? "BuyStar" : "Star");
    text.appendInt(shown);
    const NameId name(text);
    if (name == starPlateState_) return;
    starPlateState_ = name;
    plate->setChildrenState(name, nullptr, 1);
}

// ---- Produce plate ----

void BuildingLook::showResourcePlate(NameId resource, s32 amount, bool keep, bool bright) {
    BaseNode* plate = producePlate_.get();
    GGameLevelScene* level = building_.levelScene();
    if (!plate || !level || resource.empty()) return;
    // Material resources use the small plate, and their amount is hidden only when it is 1. Other
    // resources use the big one and may also have a building record that hides the amount.
    const bool basic = GLevelStock::isMaterialResource(resource);
    plate->setState(basic ? names::level::Small() : names::level::Big(), nullptr, NameId());
    BaseNode* container = plate->findChild(names::level::Container(), 1);
    BaseNode* bg = plate->findChild(names::level::Bg(), 2);
    BaseNode* icon = plate->findChild(names::level::Icon(), 3);
    BaseNode* text = plate->findChild(names::level::Text(), 3);
    ControlNode* iconRoot = icon && icon->isKindOf(NodeTypeId::Control) ? static_cast<ControlNode*>(icon)->getTemplateRoot() : nullptr;
    if (container && bg && iconRoot && text && text->isKindOf(NodeTypeId::Text)) {
        // A building mirrored by an X scale of exactly -1 would mirror the plate too; a second -1
        // on the plate cancels that, and the position makes up for the side it flips to. With a Bg
        // 80 wide at X 5, its pivot at 40 and the container at 10, the plate goes to 80 + 10 - (40
        // - 5) = 55.
        if (building_.getScale().X == -1.0f) {
            container->setState(names::level::Flip(), nullptr, NameId());
            plate->setScale(vector3d(-1.0f, 1.0f, 1.0f));
            plate->setPosition(vector3d(bg->getBounds().X + container->getPosition().X - (bg->getPivotPoint().X - bg->getPosition().X),
                                        0.0f, 0.0f));
        }
        icon->setChildrenState(resource, nullptr, 2);
        bool hideAmount = amount == 1;
        if (!basic) {
            if (ObjectsConfiguration* objects = building_.objectsConfiguration()) {
                // The resource name is also used as a building name here; without such a record
                // only the amount of 1 is hidden.
                if (GBuildingConfig* record = objects->findBuilding(resource)) hideAmount = hideAmount || !record->amountVisible();
            }
        }
        stringw value;
        if (!hideAmount) value.appendInt(amount);
        // Set even when the value is empty, which clears the number left by an earlier resource.
        static_cast<TextNode*>(text)->setText(value);
        // The "Bg" of the icon's frame, when it has one.
        BaseNode* frameBg = iconRoot->findChild(names::level::Bg(), 1);
        const f32 bgWidth = frameBg ? frameBg->getBounds().X : 0.0f;
        const f32 bgHeight = frameBg ? frameBg->getBounds().Y : 0.0f;
        // Rounds to the nearest whole number with halves going up: 7.5 gives 8 and -7.5 gives -7.
        auto n = [](f32 x) { return std::floor(x + 0.5f); };
        // Centres the icon on its frame by whole pixels: an icon 60 wide with a frame 40 wide gets
        // a pivot X of -(30 - 20) = -10. Without a frame the width counts as 0 and the pivot is
        // -30.
        icon->setPivotPoint(vector2d(-n(icon->getBounds().X / 2.0f - bgWidth / 2.0f), -n(icon->getBounds().Y / 2.0f - bgHeight / 2.0f)));
    }
    plate->setVisible(true);
    // A kept plate is listed in the stock until hideProducePlate takes it off.
    if (keep) level->stock().addShownProducePlate(&building_);
    const NameId current = container && container->getCurrentState() ? container->getCurrentState()->getNameId() : NameId();
    // A repeated call with keep does not replay the appearing of a container already in Appear or
    // BrightAppear. A call without keep replays it and starts the timer afresh.
    if (!container || (current != names::level::Appear() && current != names::level::BrightAppear()) || !keep) {
        if (container) container->setState(bright ? names::level::BrightAppear() : names::level::Appear(), nullptr, NameId());
        // A kept plate gets -1, which tickPlateTimer takes as no timer, so it stays until
        // something hides it.
        plateTimer_ = keep ? -1 : levelGlobals().timeToDisappearProducePlate;
    }
}

void BuildingLook::showProducePlate(bool keep, bool bright) {
    const GBuildingConfig* config = building_.config();
    if (!config) return;
    const RandomResourceInfo& info = config->randomResource();
    // The two arrays are read by the same index, so their order must match. It is also the
    // priority: only the first kind with a minimum above 0 is shown, so gold from 5 and stone from
    // 3 give a plate of 5 gold.
    const IntRange* ranges[] = {&info.foodRange, &info.goldRange, &info.stoneRange, &info.materialsRange};
    const NameId kinds[] = {names::Food(), names::Gold(), names::Stone(), names::Materials()};
    for (u32 i = 0; i < 4; ++i) {
        if (ranges[i]->min > 0) {
            // Calls the building's method of this name, not the one of this class, and passes the
            // low end of the range as the amount.
            building_.showResourcePlate(kinds[i], ranges[i]->min, keep, bright);
            return;
        }
    }
}

void BuildingLook::hideProducePlate(bool atOnce) {
    BaseNode* plate = producePlate_.get();
    GGameLevelScene* level = building_.levelScene();
    if (!plate || !level) {
        // Even with no plate to hide, the building must leave the stock's list of shown plates.
        if (level) level->stock().removeShownProducePlate(&building_);
        return;
    }
    // Stops the countdown, so a plate hidden early is not made to disappear a second time by
    // tickPlateTimer.
    plateTimer_ = -1;
    plate->setChildrenState(atOnce ? names::level::Hide() : names::level::Disappear(), nullptr, 1);
    level->stock().removeShownProducePlate(&building_);
}

void BuildingLook::startPlateTimer() { plateTimer_ = levelGlobals().timeToDisappearProducePlate; }

void BuildingLook::tickPlateTimer(s32 dt) {
    if (plateTimer_ < 0) return;
    plateTimer_ -= dt;
    // Zero still counts as running: a timer of 100 after a step of 100 is at 0 and the plate
    // stays, and the next step above 0 hides it.
    if (plateTimer_ < 0) hideProducePlate(false);
}

// ---- Hover ----

NameId BuildingLook::hoverStateName() const {
    GGameLevelScene* level = building_.levelScene();
    // An empty name means no hover state. These checks come first, so a paused level or a disabled
    // building gives none even when the place cannot be reached.
    if (!level || level->isPaused() || !building_.isEnabled() || !building_.isHovered()) return NameId();
    if (!building_.isReachable()) return names::level::DisableHover();
    map<NameId, s32> cost;
    const NameId kind = building_.workerKind();
    const GBuildingConfig* config = building_.config();
    GMajorOfficeNode* office = level->currentMajorOffice();
    switch (building_.state()) {
        case BuildingState::Idle: {
            // The next configuration is asked for only when the current one names a next level; a
            // building at its last level ends in DeficitHover.
            GBuildingConfig* next = config && !config->nextLevelName().empty() ? building_.nextLevelConfig() : nullptr;
            // The office can refuse an upgrade whatever the stock holds; without an office nothing
            // is refused here.
            if (!next || (office && !office->isUpgradeAllowed(&building_, next))) return names::level::DeficitHover();
            cost = building_.buildCost(next);
            // Workers are entered in the cost under their kind, so the single hasResources call at
            // the end covers them too: a cost of 10 food and 2 workers becomes a map of two
            // entries. An empty kind is skipped to keep a nameless entry out.
            if (!kind.empty()) cost[kind] = building_.buildWorkers(next);
            break;
        }
        case BuildingState::Busy:
            // A busy building has no cost to check, so it returns before the stock is asked.
            return names::level::NormalKillHover();
        case BuildingState::Broken:
            cost = building_.repairCost();
            if (!kind.empty()) cost[kind] = building_.repairWorkers();
            break;
        case BuildingState::Burning:
            cost = building_.putOutFireCost();
            if (!kind.empty()) cost[kind] = building_.putOutFireWorkers();
            break;
        case BuildingState::Foreign:
            cost = building_.captureCost();
            break;
        default:
            break;
    }
    return level->stock().hasResources(cost) ? names::level::NormalHover() : names::level::DeficitHover();
}

}  // namespace game

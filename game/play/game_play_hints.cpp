// What the cursor over a place means during a level: the hint windows
// (shown by the hints part), the blocking on-road location with the path to
// it, and the piles collected by hovering.
#include "engine/nodes/polygon_node.h"
#include "engine/scene/control_node.h"
#include "game/base/game_events.h"
#include "game/base/game_names.h"
#include "game/level/game_level_scene.h"
#include "game/level/objects/building_node.h"
#include "game/level/objects/major_office_node.h"
#include "game/level/objects/on_road_location_node.h"
#include "game/nodes/craft_window_node.h"
#include "game/play/game_play_scene.h"

namespace game {

// ---- Hover ----

bool GGamePlayScene::onControlHovered(CEventSceneControlHoverGained* event) {
    if (GBaseSceneNode::onControlHovered(event)) return true;
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    // The old hint goes before any of the early returns, so moving onto empty space, or hovering
    // while the level is paused, leaves no stale hint behind.
    hints_.hideGameHint();
    RefHandle<GGameLevelScene> level = levelScene_;
    if (level) {
        GMajorOfficeNode* office = level->currentMajorOffice();
        // While the level is paused with its office expanded, and likewise before the stage has
        // started, the hover is consumed here and no place reacts to it.
        if (level->isPaused() && office && office->isExpanded()) return true;
        if (!level->clock().isStageStarted()) return true;
    }
    ControlNode* control = event->newControl;
    if (!control) return false;
    BaseNode* parent = control->getParent();
    if (parent && parent->getName() == names::play::PersonageHint()) playCue(names::ButtonOver());
    if (control->getName() == names::play::SkipTutorialButton()) return true;

    // An on-road location is also a GBuildingNode, as the call to showImpendingPath shows, so it
    // has to be tested before the general building branch or it would never get its own treatment.
    if (GOnRoadLocationNode* location = asOnRoadLocation(control)) {
        // Collecting a pile changes both the level and the location, so the location is held until
        // the branch is done.
        RefHandle<BaseNode> keepLocation = RefHandle<BaseNode>::share(location);
        hoveredPlace_ = location;
        if (location->yield().pickUp) {
            if (location->isResourcePile() && !location->resources().empty() && level) {
                // Piles are collected by passing over them.
                const map<NameId, s32> load = location->resources();
                // The load is a copy made before either call, so stock and pile are handed the
                // same amounts: a pile holding 5 of a resource passes 5 to the stock and is then
                // asked to give up 5.
                level->addResources(load);
                playCue(names::play::ResourcesAppear());
                // Without this step the empty() test above would let the next hover add the same
                // load again.
                location->takeResources(load);
            }
        } else if (location->onRoadState() == OnRoadState::Available && !location->isCraftGnome()) {
            // The ordinary hint stays away in two cases: the personage hint already stands at this
            // very location, or the location's first tutorial is still pending.
            const bool personageShown = hints_.personageHintPlace() == location;
            const bool firstPending = location->appearance().firstTutorialPending();
            if (!personageShown && !firstPending) hints_.showLocationHint(location, false, nullptr);
            if (!location->isReachable()) {
                showImpendingPath(location, false);
                // Among available locations only an unreachable one is recorded here, while the
                // building branch below records its building in either case. onControlUnhovered
                // compares against this record.
                if (level) level->paths().setHoveredBuilding(location);
            }
        }
    } else if (GMajorOfficeNode* office = asMajorOffice(control)) {
        hints_.showBuildingHint(office, false);
    } else if (GBuildingNode* building = asBuilding(control)) {
        if (level) level->paths().setHoveredBuilding(building);
        // The place is remembered for onHoleDarkeningEntered, which takes the hover state off it.
        // The office branch above leaves this link as it was.
        hoveredPlace_ = building;
        hints_.showBuildingHint(building, false);
        if (!building->isReachable()) showImpendingPath(building, false);
    }
    return false;
}

bool GGamePlayScene::onControlUnhovered(CEventSceneControlHoverLost* event) {
    if (GBaseSceneNode::onControlUnhovered(event)) return true;
    ControlNode* control = event->oldControl;
    GGameLevelScene* level = levelScene_.get();
    // The record is cleared only if it still names the control being left. If the hover of a new
    // place has already been recorded, that newer record stays.
    if (level && control && level->paths().hoveredBuilding() == control) level->paths().setHoveredBuilding(nullptr);
    hints_.hideGameHint();
    // Points are removed only when showImpendingPath marked them for hiding; path points shown
    // without that mark survive the end of the hover.
    if (level && level->paths().isHidePending()) {
        level->paths().hidePoints();
        level->paths().setHidePending(false);
    }
    if (control && !asOnRoadLocation(control) && control == craftWindow_.get()) {
        craftWindow()->setOpenTime(0);
    }
    return false;
}

bool GGamePlayScene::onHoleDarkeningEntered(CEvent*) {
    // The link may be empty if the place is gone. The cast relies on what onControlHovered stores
    // there: on-road locations and buildings, both found from a hovered control.
    if (BaseNode* place = hoveredPlace_.get()) static_cast<ControlNode*>(place)->setHover(false);
    return true;
}

// ---- The way to an unreachable place ----

void GGamePlayScene::showImpendingPath(GBuildingNode* place, bool clicked) {
    GGameLevelScene* level = levelScene_.get();
    if (!level || !place) return;
    RefHandle<GGameLevelScene> keepLevel = levelScene_;
    // The search has to come before getImpendingPathPoints, which is not told the place and so
    // depends on the search already made. A null blocker is allowed and only skips its state and
    // its border.
    GOnRoadLocationNode* blocker = level->paths().findImpendingLocation(place);
    if (blocker) {
        // The blocker shows whether the stock can pay for work on it: Impending if it can,
        // DeficitHover if not.
        blocker->setChildrenState(level->stock().canStartWork(blocker) ? names::play::Impending() : names::play::DeficitHover(),
                                  nullptr, 1);
    }
    array<vector2d> before;
    array<vector2d> after;
    // With no path to draw, the blocker keeps the state just given, but no points are shown and no
    // hiding is requested.
    if (!level->paths().getImpendingPathPoints(before, after)) return;
    array<BaseNode*> borders;
    if (blocker) {
        if (PolygonNode* border = level->paths().findHoverGlowBorder(blocker)) borders.push_back(border);
    }
    if (PolygonNode* border = level->paths().findHoverGlowBorder(place)) borders.push_back(border);
    // This request is what lets onControlUnhovered take the points away again.
    level->paths().setHidePending(true);
    // A hover draws just the first part of the way, in the Neutral state. A click draws that part
    // as Disable and, if the level has a current office, adds the part after it as Active.
    level->showPathPoints(before, clicked ? names::play::Disable() : names::play::Neutral(), borders, true);
    if (clicked && level->currentMajorOffice()) level->showPathPoints(after, names::play::Active(), borders, false);
}

// ---- The inventory hint ----

bool GGamePlayScene::onInventoryItemHovered(GEventInventoryItemHovered* event) { return hints_.showInventoryHint(event); }

bool GGamePlayScene::onInventoryHintHidden(CEvent*) {
    hints_.hideInventoryHint();
    return true;
}

}  // namespace game

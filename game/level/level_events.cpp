// The level scene's event map and the handlers of the stage, objective,
// place and request events.
#include "game/level/game_level_scene.h"

#include "game/app/game_events.h"
#include "game/level/config/objects_configuration.h"
#include "game/level/objects/building_node.h"
#include "game/play/objectives/level_objective.h"

namespace game {

const EventMap& GGameLevelScene::getEventMap() {
    static const EventMap eventMap = extendEventMap(
        ControlNode::getEventMap(),
        {
            {EventId::SceneNavigationFinished, &eventHandler<&GGameLevelScene::onNavigationFinished>},
            {EventId::SceneNavigationStarted, &eventHandler<&GGameLevelScene::onNavigationStarted>},
            {EventId::SceneControlClickStarted, &eventHandler<&GGameLevelScene::onClickStarted>},
            {EventId::SceneControlHoverGained, &eventHandler<&GGameLevelScene::onHoverGained>},
            {EventId::SceneControlHoverLost, &eventHandler<&GGameLevelScene::onHoverLost>},
            {EventId::SceneControlFocusGained, &eventHandler<&GGameLevelScene::onFocusGained>},
            {EventId::SceneControlFocusLost, &eventHandler<&GGameLevelScene::onFocusLost>},
            {EventId::SceneControlClicked, &eventHandler<&GGameLevelScene::onClicked>},
            {GameEventId::ObjectivesChecked, &eventHandler<&GGameLevelScene::onObjectivesChecked>},
            {GameEventId::StageActivated, &eventHandler<&GGameLevelScene::onStageActivated>},
            {GameEventId::StageGroupStarted, &eventHandler<&GGameLevelScene::onStageGroupStarted>},
            {GameEventId::StageComplete, &eventHandler<&GGameLevelScene::onStageComplete>},
            {GameEventId::GroupActivated, &eventHandler<&GGameLevelScene::onGroupActivated>},
            {GameEventId::GroupComplete, &eventHandler<&GGameLevelScene::onGroupComplete>},
            {GameEventId::ObjectiveActivated, &eventHandler<&GGameLevelScene::onIgnoredGameEvent>},
            {GameEventId::TutorialFinished, &eventHandler<&GGameLevelScene::onIgnoredGameEvent>},
            {GameEventId::ObjectiveComplete, &eventHandler<&GGameLevelScene::onObjectiveComplete>},
            {GameEventId::PressClickClosed, &eventHandler<&GGameLevelScene::onProductionStart>},
            {GameEventId::BuildingCompleted, &eventHandler<&GGameLevelScene::onBuildingCompleted>},
            {GameEventId::OnRoadLocationCompleted, &eventHandler<&GGameLevelScene::onLocationCompleted>},
            {GameEventId::BuildingRepaired, &eventHandler<&GGameLevelScene::onBuildingRepaired>},
            {GameEventId::FirePutOut, &eventHandler<&GGameLevelScene::onFirePutOut>},
            {GameEventId::DilizhansArrived, &eventHandler<&GGameLevelScene::onStagecoachArrived>},
            {GameEventId::MajorOfficeCompressed, &eventHandler<&GGameLevelScene::onOfficeCompressed>},
            {GameEventId::BrokenBuildingRequest, &eventHandler<&GGameLevelScene::onBrokenBuildingRequest>},
            {GameEventId::ResourcesRequest, &eventHandler<&GGameLevelScene::onResourcesRequest>},
            {GameEventId::PauseRequest, &eventHandler<&GGameLevelScene::onPauseRequest>},
            {GameEventId::TimeStopRequest, &eventHandler<&GGameLevelScene::onTimeStopRequest>},
            {GameEventId::LevelModifierRequest, &eventHandler<&GGameLevelScene::onLevelModifierRequest>},
            {GameEventId::BuildingsQuery, &eventHandler<&GGameLevelScene::onBuildingsQuery>},
            {GameEventId::FireBuildingRequest, &eventHandler<&GGameLevelScene::onFireBuildingRequest>},
        });
    return eventMap;
}

bool GGameLevelScene::handleEvent(CEvent* event) { return handleThroughMap(getEventMap(), event); }

// The stage, objective and place events take effect with the level's flow.
bool GGameLevelScene::onObjectivesChecked(CEvent*) { return false; }
bool GGameLevelScene::onStageActivated(GEventStageActivated*) { return false; }
bool GGameLevelScene::onStageGroupStarted(GEventStageGroupStarted*) { return false; }
bool GGameLevelScene::onStageComplete(GEventStageComplete*) { return false; }
bool GGameLevelScene::onGroupActivated(GEventGroupActivated*) { return false; }
bool GGameLevelScene::onGroupComplete(CEvent*) { return false; }
bool GGameLevelScene::onObjectiveComplete(GEventObjectiveComplete*) { return false; }
bool GGameLevelScene::onProductionStart(CEvent*) { return true; }
bool GGameLevelScene::onBuildingCompleted(GEventBuildingCompleted*) { return false; }
bool GGameLevelScene::onLocationCompleted(GEventOnRoadLocationCompleted*) { return false; }
bool GGameLevelScene::onBuildingRepaired(GEventBuildingRepaired*) { return false; }
bool GGameLevelScene::onFirePutOut(GEventFirePutOut*) { return false; }
bool GGameLevelScene::onStagecoachArrived(CEvent*) {
    inputEnabled_ = true;
    (void)updateLevelObjective(0);
    return false;
}
bool GGameLevelScene::onOfficeCompressed(CEvent*) { return true; }
bool GGameLevelScene::onBrokenBuildingRequest(GEventBrokenBuildingRequest*) { return true; }
bool GGameLevelScene::onResourcesRequest(GEventResourcesRequest*) { return onRoadLocationsRoot_ != nullptr; }
bool GGameLevelScene::onPauseRequest(GEventPauseRequest*) { return false; }
bool GGameLevelScene::onTimeStopRequest(GEventTimeStopRequest*) { return false; }
bool GGameLevelScene::onLevelModifierRequest(GEventLevelModifierRequest*) { return true; }
bool GGameLevelScene::onBuildingsQuery(GEventBuildingsQuery*) { return true; }
bool GGameLevelScene::onFireBuildingRequest(GEventFireBuildingRequest*) { return true; }

void GGameLevelScene::endStage(bool ended) { stageEnded_ = ended; }
void GGameLevelScene::applyLevelModifiers() {}
void GGameLevelScene::updateHoverGlows() {}
PolygonNode* GGameLevelScene::findHoverGlowBorder(GBuildingNode*) const { return nullptr; }
bool GGameLevelScene::isBrokenOrBurning(GBuildingNode* building) const { return building && building->isBrokenOrBurning(); }
GBuildingNode* GGameLevelScene::findPlaceByName(NameId) const { return nullptr; }
void GGameLevelScene::setObjectsConfiguration(ObjectsConfiguration* configuration) {
    objectsConfiguration_ = RefHandle<ObjectsConfiguration>::share(configuration);
}
void GGameLevelScene::validateBuildingPlaces(LevelDescription* description) {
    levelDescription_ = RefHandle<LevelDescription>::share(description);
}
void GGameLevelScene::setLevelObjective(GLevelObjective* objective) {
    levelObjective_ = RefHandle<GLevelObjective>::share(objective);
}
void GGameLevelScene::activateBuildingGroups() {}
void GGameLevelScene::startLevelObjective() {}
void GGameLevelScene::spawnStagecoach(NameId) {}

}  // namespace game

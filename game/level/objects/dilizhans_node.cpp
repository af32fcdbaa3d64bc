// The stagecoach.
#include "game/level/objects/dilizhans_node.h"

#include "engine/audio/sound_cue.h"
#include "game/app/game_events.h"

namespace game {

GDilizhansNode::GDilizhansNode(const ResourceKey& key, BaseNode* parent, BaseNode* sceneManager,
                               GGameLevelScene* levelScene)
    : BaseNode(key, parent, sceneManager), levelScene_(levelScene) {}

GDilizhansNode::~GDilizhansNode() = default;

const EventMap& GDilizhansNode::getEventMap() {
    static const EventMap eventMap = extendEventMap(
        BaseNode::getEventMap(), {{GameEventId::PlayerArrived, &eventHandler<&GDilizhansNode::onPlayerArrived>}});
    return eventMap;
}

bool GDilizhansNode::handleEvent(CEvent* event) { return handleThroughMap(getEventMap(), event); }

SoundCue* GDilizhansNode::cue() const { return cue_.get(); }
void GDilizhansNode::start(GBuildingNode* office, const vector3d& position) {
    target_ = office;
    startPosition_ = position;
}
void GDilizhansNode::startTransfer(GBuildingNode* toOffice, GMajorOfficeNode* fromOffice) {
    target_ = toOffice;
    sourceOffice_ = fromOffice;
}
bool GDilizhansNode::step(s32) { return true; }
bool GDilizhansNode::onPlayerArrived(CEvent*) { return true; }
void GDilizhansNode::spawnPassenger(NameId) {}
void GDilizhansNode::playTravelCue() {}

}  // namespace game

// Objective groups: their objectives run side by side, and they reveal and
// enable siblings as objectives complete.
#include "game/rules/group_objective.h"

#include "engine/core/logger.h"
#include "engine/core/xml_reader.h"
#include "game/base/clamped_read.h"
#include "game/base/config_xml.h"
#include "game/base/game_names.h"
#include "game/rules/objective_kinds.h"
#include "game/rules/objective_owner.h"

namespace game {


GGroupObjective::GGroupObjective(bool stageCompleteGroup)
    : GObjective(names::GGroupObjectiveName()),
      EventReceiver(EventCategory::Scene),
      randomEvents(makeRef<RandomEvents>()),
      isStageCompleteGroup(stageCompleteGroup) {
    if (stageCompleteGroup) tutorialFile = u"StageCompleteTutorial.xml";
}

// Leaving the scene node's pre-handler list is the receiver base's work: it
// leaves every list it was added to.
GGroupObjective::~GGroupObjective() = default;

void GGroupObjective::setOwner(GObjectiveOwner* newOwner) {
    GObjective::setOwner(newOwner);
    joinSceneNode(newOwner, this);
}

bool GGroupObjective::check(bool force) {
    if (!active) return false;
    bool allDone = true;
    // The count is read at every step, and each child is held while it is
    // checked: the events posted meanwhile reach handlers that may check or
    // rebuild the tree.
    for (u32 i = 0; i < children.size(); ++i) {
        RefHandle<GObjective> child = children[i];
        if (child->complete) continue;
        child->check(force);
        allDone = allDone && (child->complete || child->canBeSkipped);
        if (!child->complete) continue;
        playCompleteCue();
        if (force) continue;
        const array<NameId> shows = child->showList;
        for (NameId shown : shows) {
            for (u32 j = 0; j < children.size(); ++j) {
                RefHandle<GObjective> sibling = children[j];
                if (sibling->name != shown) continue;
                sibling->hidden = false;
                sibling->show();
            }
        }
        const array<NameId> activations = child->activateList;
        for (NameId activated : activations) {
            for (u32 j = 0; j < children.size(); ++j) {
                RefHandle<GObjective> sibling = children[j];
                if (sibling->name != activated) continue;
                sibling->enabled = true;
                sibling->activate();
            }
        }
    }
    post<GEventObjectivesChecked>();
    if (allDone || force) setComplete(true);
    return true;
}

void GGroupObjective::activate() {
    if (active) return;
    if (children.empty()) {
        // A group whose objectives all had unknown types would otherwise
        // hold its stage for good: it takes its turn and completes at once.
        if (complete) return;
        post<GEventGroupActivated>(name, groupIndex, objectsToHide, appearGroup, tutorialFile, randomEvents.get(),
                                   collectedItems, lockHideCraftOnTimer, isStageCompleteGroup);
        active = true;
        check(false);
        return;
    }
    post<GEventGroupActivated>(name, groupIndex, objectsToHide, appearGroup, tutorialFile, randomEvents.get(),
                               collectedItems, lockHideCraftOnTimer, isStageCompleteGroup);
    for (u32 i = 0; i < children.size(); ++i) {
        RefHandle<GObjective> child = children[i];
        if (child->enabled) child->activate();
    }
    active = true;
}

void GGroupObjective::onComplete() {
    // The group's requests belong to its goals: a breakdown that went on
    // would break places in later groups and stages with events of their
    // own or none.
    if (randomEvents) randomEvents->stop();
    post<GEventGroupComplete>(name, isStageCompleteGroup);
    active = false;
}

bool GGroupObjective::readXml(XmlReader* reader) {
    reset();
    tutorialFile = stringw();
    objectsToHide = stringw();
    appearGroup = stringw();
    if (!reader) return false;
    GObjective::readXml(reader);
    if (isElement(*reader, u"ObjectivesGroup")) {
        tutorialFile = reader->getAttributeValue(u"Tutorial");
        objectsToHide = reader->getAttributeValue(u"ObjectsToHide");
        appearGroup = reader->getAttributeValue(u"AppearGroup");
        // No end tag follows "<ObjectivesGroup .../>": reading on would
        // take the rest of the stage into this group.
        if (reader->isEmptyElement()) return true;
    }
    bool objectivesWarned = false;
    while (reader->read()) {
        if (isElementEnd(*reader, u"ObjectivesGroup")) return true;
        if (reader->getNodeType() != XmlNodeType::Element) continue;
        const stringw& element = reader->getNodeName();
        if (element == u"Objective") {
            const stringw& type = reader->getAttributeValue(u"Type");
            RefHandle<GObjective> objective = createObjective(type);
            if (!objective) {
                stringw line(u"Objective of unknown type skipped: ");
                line.append(type);
                getLogger()->write(line, 2);
                continue;
            }
            objective->readXml(reader);
            // Read all the same, so that the reader leaves the element behind.
            if (children.size() >= static_cast<u32>(limits::kMaxObjectives)) {
                if (!objectivesWarned) {
                    objectivesWarned = true;
                    warnLimit(readerFileName(*reader), "objectives in a group", stringc(limits::kMaxObjectives),
                              "reached: the rest are refused");
                }
                continue;
            }
            objective->setOwner(owner);
            children.push_back(objective);
        } else if (element == u"RandomEvents") {
            randomEvents->readXml(reader);
        }
    }
    return false;
}

bool GGroupObjective::handleEvent(CEvent* event) {
    if (!active || !event) return false;
    if (event->isKindOf(EventId::SceneControlClicked)) {
        randomEvents->setSuspended(false);
    } else if (event->isKindOf(GameEventId::PauseRequest)) {
        randomEvents->setSuspended(static_cast<GEventPauseRequest*>(event)->pause);
    }
    return false;
}

void GGroupObjective::addHiddenObjective(const stringc& typeName) {
    RefHandle<GObjective> objective = createObjective(typeName);
    if (!objective) return;
    objective->setOwner(owner);
    objective->hidden = true;
    children.push_back(objective);
}

}  // namespace game

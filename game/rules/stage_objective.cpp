// Stages: their objective groups run one after another, framed by the
// opening group that waits for the stagecoach and the stage-complete group
// that waits for the player to end the stage.
#include "game/rules/stage_objective.h"

#include "engine/core/xml_reader.h"
#include "game/base/clamped_read.h"
#include "game/base/config_xml.h"
#include "game/base/game_globals.h"
#include "game/base/game_names.h"
#include "game/rules/group_objective.h"
#include "game/rules/objective_owner.h"

#include <limits>

namespace game {


namespace {

// Seconds of a stage attribute in milliseconds; a limit beyond the s32
// range is cut to the largest one.
s32 secondsToMs(s32 seconds) {
    // 2147483 seconds give 2147483000 ms, which still fits; one second more would overflow.
    // Negative seconds are not bounded here, and readXml passes positive ones only.
    constexpr s32 kMaxSeconds = std::numeric_limits<s32>::max() / 1000;
    return (seconds > kMaxSeconds ? kMaxSeconds : seconds) * 1000;
}

}  // namespace

GStageObjective::GStageObjective() : GObjective(names::GStageObjectiveName()), EventReceiver(EventCategory::Scene) {}

// The receiver base leaves the scene node's pre-handler list by itself.
GStageObjective::~GStageObjective() = default;

// Joining the scene node is what brings node-state ends to handleEvent. Without it an activated
// stage would never start its first group.
void GStageObjective::setOwner(GObjectiveOwner* newOwner) {
    GObjective::setOwner(newOwner);
    joinSceneNode(newOwner, this);
}

// The cast relies on readXml putting nothing but groups into children. An index outside the list,
// such as -1 for a stage without groups, gives null.
GGroupObjective* GStageObjective::groupAt(s32 index) const {
    if (index < 0 || index >= groupCount()) return nullptr;
    return static_cast<GGroupObjective*>(children[static_cast<u32>(index)].get());
}

// Checks the current group only and moves on when it is complete. True means that a group was
// checked, not that it or the stage is complete.
bool GStageObjective::check(bool force) {
    if (!active) return false;
    const s32 index = currentGroup;
    if (index < 0 || index >= groupCount()) return false;
    // The handle keeps the group alive through its check, whose events may reach handlers that
    // change the tree.
    RefHandle<GObjective> group = children[static_cast<u32>(index)];
    group->check(force);
    if (!group->complete) return true;
    // A check run by a handler of the events posted meanwhile may have moved
    // the stage on already; it must not be moved twice.
    if (currentGroup != index) return true;
    // After the last group the index equals the group count, and startCurrentGroup takes that as
    // the end: with three groups, completing index 2 gives 3 and completes the stage.
    currentGroup = index + 1;
    startCurrentGroup();
    return true;
}

// Activates the current group and stops at the first one that still has to wait for its checks. It
// also stops when a nested call has moved currentGroup, since that call has then done the rest.
void GStageObjective::startCurrentGroup() {
    while (active) {
        const s32 index = currentGroup;
        if (index < 0 || index >= groupCount()) {
            setComplete(true);
            return;
        }
        RefHandle<GObjective> group = children[static_cast<u32>(index)];
        group->activate();
        // Only a group that completed within its activation (one without
        // objectives) passes the turn on at once.
        if (!group->complete || currentGroup != index) return;
        currentGroup = index + 1;
    }
}

// Announces the stage but starts no group; the first one is activated by handleEvent at the next
// node-state end. The index and the flag are set before the post, so handlers already see a
// running stage. A second call while active does nothing.
void GStageObjective::activate() {
    if (active || children.empty()) return;
    currentGroup = 0;
    active = true;
    post<GEventStageActivated>(name, buildingsGroup, stageIndex == 0, expandingMajorOffice, compressMajorOffice,
                               preStartOnRoadLocations, preStartState);
}

void GStageObjective::onComplete() {
    post<GEventStageComplete>(name, stageIndex, timeMs);
    playCompleteCue();
    // Cleared last, so handlers of the completion event still find the stage active; from here on
    // check and handleEvent return at once.
    active = false;
}

// Answers false even after acting on the event, so that it is not taken from the receivers behind
// this one.
bool GStageObjective::handleEvent(CEvent* event) {
    if (!active || !event || !event->isKindOf(EventId::SceneNodeStateEnded)) return false;
    if (!children.empty()) {
        const s32 index = currentGroup;
        if (index >= 0 && index < groupCount()) {
            RefHandle<GObjective> group = children[static_cast<u32>(index)];
            group->activate();
            // The same guard as in check: a group without objectives completes inside its own
            // activation, and the turn must pass on once only.
            if (group->complete && currentGroup == index) {
                currentGroup = index + 1;
                startCurrentGroup();
            }
        }
    } else {
        setComplete(true);
    }
    // Posted after the group's activation, so it follows the events of that activation. It carries
    // the address of initResources, which is valid only as long as this stage lives.
    post<GEventStageGroupStarted>(name, &initResources, stageIndex, timeMs, withoutTime, craftGnome,
                                  notUpgradePlaces);
    return false;
}

// The last group is the closing one, which readXml appends at the end, so this has to be called
// after readXml; before it there is no group and nothing happens.
void GStageObjective::addLeaveDilizhansObjective() {
    if (GGroupObjective* last = groupAt(groupCount() - 1)) last->addHiddenObjective(names::LeaveDilizhansObjectiveName().str());
}

bool GStageObjective::readXml(XmlReader* reader) {
    reset();
    if (!reader) return false;
    GObjective::readXml(reader);
    const bool atStage = isElement(*reader, u"Stage");
    if (atStage) {
        const bool heroic = isHeroicMode();
        s32 seconds = readClampedInt(*reader, u"Time", kDefaultTimeSeconds, limits::kStageSeconds);
        if (seconds <= 0) seconds = kDefaultTimeSeconds;
        timeMs = secondsToMs(seconds);
        if (heroic) {
            // The lower limit of -1 lets the default through the clamping, so a missing
            // "TimeHeroic" keeps the normal time. Within the limits, "Time" 300 and "TimeHeroic"
            // 200 give 200000 ms in heroic mode and 300000 ms otherwise.
            const s32 heroicSeconds = readClampedInt(*reader, u"TimeHeroic", -1, limits::IntRange{-1, limits::kStageSeconds.max});
            if (heroicSeconds > 0) timeMs = secondsToMs(heroicSeconds);
        }
        // Heroic mode ignores the attribute, so its stages are always timed.
        withoutTime = heroic ? false : attributeIsTrue(*reader, u"WithoutTime");
        name = attributeName(*reader, u"Name");
        buildingsGroup = attributeName(*reader, u"BuildingsGroup");
        notUpgradePlaces = attributeNames(*reader, u"NotUpgradePlaces");
        expandingMajorOffice = attributeIsNotFalse(*reader, u"ExpandingMajorOffice");
        compressMajorOffice = attributeIsNotFalse(*reader, u"CompressMajorOffice");
    }

    // Made before the child elements are read, because a "FirstPhantomObjectivesGroup" element
    // among them sets the tutorial on it.
    RefHandle<GGroupObjective> opening = makeRef<GGroupObjective>(false);
    opening->setOwner(owner);
    opening->addHiddenObjective(names::FirstPhantomObjective().str());
    opening->groupIndex = 0;
    children.push_back(opening);

    // "<Stage .../>" has no end tag to read up to: the stage ends here.
    bool reachedEnd = atStage && reader->isEmptyElement();
    while (!reachedEnd && reader->read()) {
        if (isElementEnd(*reader, u"Stage")) {
            reachedEnd = true;
            break;
        }
        if (reader->getNodeType() != XmlNodeType::Element) continue;
        const stringw& element = reader->getNodeName();
        if (element == u"InitResources") {
            readInitResources(reader);
        } else if (element == u"ObjectivesGroup") {
            RefHandle<GGroupObjective> group = makeRef<GGroupObjective>(false);
            group->setOwner(owner);
            group->readXml(reader);
            // Taken before the push, so it equals the group's position in children; the opening
            // group holds 0 and the first group read gets 1.
            group->groupIndex = groupCount();
            children.push_back(group);
        } else if (element == u"FirstPhantomObjectivesGroup") {
            opening->tutorialFile = reader->getAttributeValue(u"Tutorial");
        } else if (element == u"CraftGnome") {
            craftGnome = attributeName(*reader, u"Name");
        } else if (element == u"PreStartSetState") {
            preStartOnRoadLocations = attributeNames(*reader, u"OnRoadLocations");
            preStartState = attributeName(*reader, u"State");
        }
    }

    // Added after the loop even when the document ends before the stage's end tag, so the closing
    // group is always the last. It waits for the ended stage, with workers home and no build
    // running, and for the compressed office.
    RefHandle<GGroupObjective> closing = makeRef<GGroupObjective>(true);
    closing->setOwner(owner);
    closing->addHiddenObjective(names::UserStageCompleteObjective().str());
    closing->addHiddenObjective(names::MajorCompressedObjectiveName().str());
    closing->groupIndex = groupCount();
    children.push_back(closing);
    return reachedEnd;
}

void GStageObjective::readInitResources(XmlReader* reader) {
    // An empty element has no end tag, and the loop would take the stage's following elements for
    // resources.
    if (reader->isEmptyElement()) return;
    while (reader->read()) {
        if (isElementEnd(*reader, u"InitResources")) return;
        if (reader->getNodeType() != XmlNodeType::Element) continue;
        // The element's own name is the resource: a "Gold" element with "Value" 50 sets 50 for
        // Gold, if the limits allow it.
        const NameId resource(narrowText(reader->getNodeName()));
        const s32 amount = readClampedInt(*reader, u"Value", 0, limits::kAmount);
        // A later entry of the same resource replaces the earlier amount.
        initResources[resource] = amount;
    }
}

}  // namespace game

// The shared behaviour of every objective: activation, showing, completion
// and the attributes every objective element has.
#include "game/rules/objective.h"

#include "engine/audio/sound_manager.h"
#include "engine/core/xml_reader.h"
#include "engine/device/engine_device.h"
#include "game/base/config_xml.h"
#include "game/base/game_names.h"
#include "game/rules/objective_owner.h"

namespace game {


// Holds the life cycle that the nodes of the objective tree share. activate marks a node active
// and announces it, setComplete turns a change to true into onComplete, and onComplete sends out
// the texts and flags that readXml stored. Events leave through eventSink, so a node without an
// owner still changes its flags but posts nothing. The value and text getters are neutral defaults
// for the kinds to override.
GObjective::GObjective(NameId defaultName) : name(defaultName) {}

GObjective::~GObjective() = default;

void GObjective::setOwner(GObjectiveOwner* newOwner) { owner = newOwner; }

void GObjective::activate() {
    if (active || !enabled) return;
    // Set before posting, so a handler that calls activate again stops at the guard above and no
    // second activation event goes out.
    active = true;
    post<GEventObjectiveActivated>(this, name);
    if (!hidden) show();
}

void GObjective::show() { post<GEventObjectiveShown>(this, name); }

void GObjective::onComplete() {
    // Cleared before the event, so handlers already see the objective as inactive. GLevelObjective
    // does it the other way round and posts first.
    active = false;
    post<GEventObjectiveComplete>(this, name, objectsToHide, appearGroup, completeTutorial, collectedItems,
                                  lockHideCraftOnTimer, onRoadsForBuiltState, builtToHistory);
}

stringw GObjective::infoText() const { return stringw(); }

s32 GObjective::currentValue() const { return 0; }

s32 GObjective::targetValue() const { return 0; }

stringw GObjective::progressText() const { return stringw(); }

void GObjective::reset() {
    // Taken out first: a child's reset must not find itself in a list that
    // is being emptied.
    array<RefHandle<GObjective>> released = children;
    children.clear();
    // Each child resets its own children in turn, so the whole subtree is taken apart. The local
    // array holds the references until the function returns.
    for (const RefHandle<GObjective>& child : released) child->reset();
}

const array<NameId>* GObjective::placeNameFilter() const { return nullptr; }

bool GObjective::isCraftItem() const { return false; }

bool GObjective::readXml(XmlReader* reader) {
    if (!reader) return false;
    const NameId xmlName = attributeName(*reader, u"Name");
    // Without a name in the XML, the default given to the constructor stays as the identity.
    if (!xmlName.empty()) name = xmlName;
    hidden = attributeIsTrue(*reader, u"Hidden");
    // Tested the opposite way to Hidden: an objective is enabled unless the attribute says
    // otherwise.
    enabled = attributeIsNotFalse(*reader, u"Enabled");
    showList = attributeNames(*reader, u"Show");
    activateList = attributeNames(*reader, u"Activate");
    objectsToHide = reader->getAttributeValue(u"ObjectsToHide");
    appearGroup = reader->getAttributeValue(u"AppearGroup");
    completeTutorial = reader->getAttributeValue(u"CompleteTutorial");
    onRoadsForBuiltState = narrowText(reader->getAttributeValue(u"OnRoadsForBuiltState"));
    builtToHistory = attributeIsTrue(*reader, u"BuiltToHistory");
    collectedItems = reader->getAttributeValue(u"CollectedItems");
    lockHideCraftOnTimer = attributeIsTrue(*reader, u"LockHideCraftOnTimer");
    canBeSkipped = attributeIsTrue(*reader, u"CanBeSkipped");
    return true;
}

void GObjective::setComplete(bool value) {
    if (value == complete) return;
    // Stored before onComplete runs, so a nested call with true finds no change and the completion
    // is not announced twice. A change to false is stored silently.
    complete = value;
    if (value) onComplete();
}

EventReceiver* GObjective::eventSink() const { return owner ? owner->objectiveEventSink() : nullptr; }

void GObjective::playCompleteCue() {
    if (SoundManager* sounds = getDevice()->getSoundManager()) sounds->playCue(names::ObjectiveComplete(), false, 0);
}

void GObjective::joinSceneNode(GObjectiveOwner* owner, EventReceiver* receiver) {
    if (!owner) return;
    EventReceiver* node = owner->objectiveSceneNode();
    if (!node) return;
    // A second setOwner must not make the receiver see each event twice.
    for (EventReceiver* handler : node->getPreHandlers()) {
        // Receivers are compared by address, so two objectives of the same kind can both join the
        // node.
        if (handler == receiver) return;
    }
    node->addPreHandler(receiver);
}

}  // namespace game

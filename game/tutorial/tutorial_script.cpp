// Reading a tutorial script, the hints' completion test and the markers.
#include "game/tutorial/tutorial_script.h"

#include "engine/core/xml_reader.h"
#include "engine/scene/base_node.h"
#include "game/base/clamped_read.h"
#include "game/base/config_xml.h"
#include "game/level/game_level_scene.h"

#include <cmath>
#include <iterator>

namespace game {

namespace {


// Turns the "Tutorial" XML into a list of hints and answers what is asked while they run: whether
// a hint is done, whether it waits for the player, and where a marker lies. One reader is handed
// down from script to hint to arrows, and each of these levels reads up to its own end tag, so the
// loop above it resumes at the next sibling. A hint holds its actions by reference: attachActions
// gives them their sink, updateActions advances them and isCompleted polls them. Markers are set
// apart from reading and stay in place when a script is read again.
const stringw& valueOf(const XmlReader& reader) { return reader.getAttributeValue(u"Value"); }

}  // namespace

f32 normalizeArrowAngle(f32 degrees) {
    // NaN fails both comparisons below and would be returned as it is, and fmod of an infinity
    // gives NaN.
    if (!std::isfinite(degrees)) return 0.0f;
    // As adding or taking away whole turns until the angle lies in 0..360
    // would, without a loop that a huge value could keep going.
    if (degrees < 0.0f) {
        // fmod keeps the sign of its first argument: -450 leaves -90, which becomes 270, while
        // -720 leaves no rest and gives 0.
        const f32 rest = std::fmod(degrees, 360.0f);
        return rest < 0.0f ? rest + 360.0f : 0.0f;
    }
    if (degrees > 360.0f) {
        // A whole number of turns ends at 360 from above, not at 0: 720 leaves 0 and gives 360,
        // 450 gives 90.
        const f32 rest = std::fmod(degrees, 360.0f);
        return rest == 0.0f ? 360.0f : rest;
    }
    return degrees;
}

// ---- TutorialHint ----

TutorialHint::~TutorialHint() = default;

namespace {

// A hint's attributes, and its child elements, in the order of the
// enumerations below.
constexpr const c16* kHintAttributeNames[] = {u"Tip",        u"MessageBox",        u"Ulvenika",
                                              u"Quest",      u"Darkening",         u"SmallWindow",
                                              u"ObjectiveComplete", u"ObjectiveName", u"HidePressMsg"};
namespace hint_attribute {
// These values index kHintAttributeNames, so a new attribute has to go in at the same place in
// both lists.
enum : u32 { Tip, MessageBox, Ulvenika, Quest, Darkening, SmallWindow, ObjectiveComplete, ObjectiveName, HidePressMsg };
}  // namespace hint_attribute

constexpr const c16* kHintChildNames[] = {
    u"Hole",         u"TextBgType",    u"Text",           u"TextQuest",     u"ImageFilename",
    u"UlvenikaState", u"UlvenikaAlign", u"WindowAlign",   u"CharacterLeft", u"CharacterRight",
    u"ShowMapButton", u"Actions",       u"Arrows"};
// Each enumerator equals the index of its name in kHintChildNames; Count stays last, as it stands
// for the table's length.
enum class HintChild : s32 {
    Hole, TextBgType, Text, TextQuest, ImageFilename, UlvenikaState, UlvenikaAlign, WindowAlign,
    CharacterLeft, CharacterRight, ShowMapButton, Actions, Arrows, Count
};
// Compares the lengths only: two names swapped in a table would still compile and send values to
// the wrong fields.
static_assert(std::size(kHintChildNames) == static_cast<size_t>(HintChild::Count));
static_assert(std::size(kHintAttributeNames) == hint_attribute::HidePressMsg + 1);

}  // namespace

NameTable hintAttributeNames() { return NameTable(kHintAttributeNames); }

NameTable hintChildNames() { return NameTable(kHintChildNames); }

void TutorialHint::read(XmlReader& reader) {
    namespace a = hint_attribute;
    const c16* const* attribute = kHintAttributeNames;
    tip = attributeIsTrue(reader, attribute[a::Tip]);
    messageBox = attributeIsTrue(reader, attribute[a::MessageBox]);
    advisor = attributeIsTrue(reader, attribute[a::Ulvenika]);
    quest = attributeIsTrue(reader, attribute[a::Quest]);
    darkening = attributeIsTrue(reader, attribute[a::Darkening]);
    smallWindow = attributeIsTrue(reader, attribute[a::SmallWindow]);
    objectiveComplete = attributeIsTrue(reader, attribute[a::ObjectiveComplete]);
    objectiveName = attributeName(reader, attribute[a::ObjectiveName]);
    hidePressMsg = attributeIsTrue(reader, attribute[a::HidePressMsg]);
    // An empty element has no end tag of its own. Without this return the loop would run on into
    // the following hints and take their children as this hint's.
    if (reader.isEmptyElement()) return;

    while (reader.read()) {
        if (isElementEnd(reader, u"Hint")) return;
        if (reader.getNodeType() != XmlNodeType::Element) continue;
        // Depth is not tracked. The children of an element that matches no case are looked up here
        // too, as if they stood directly under the hint.
        switch (static_cast<HintChild>(hintChildNames().indexOf(reader.getNodeName()))) {
            case HintChild::Hole: readHole(reader); break;
            case HintChild::TextBgType: textBgType = readClampedInt(reader, u"Value", 0, limits::kSetting); break;
            // Repeated Text and TextQuest elements add up in document order; for the single-valued
            // fields a later element replaces an earlier one.
            case HintChild::Text: texts.push_back(valueOf(reader)); break;
            case HintChild::TextQuest: questTexts.push_back(valueOf(reader)); break;
            case HintChild::ImageFilename: imageFilename = narrowText(valueOf(reader)); break;
            case HintChild::UlvenikaState: advisorState = valueOf(reader); break;
            case HintChild::UlvenikaAlign: advisorAlign = valueOf(reader); break;
            case HintChild::WindowAlign: windowAlign = valueOf(reader); break;
            case HintChild::CharacterLeft: characterLeft = valueOf(reader); break;
            case HintChild::CharacterRight: characterRight = valueOf(reader); break;
            // The element's presence is enough; its value is not looked at.
            case HintChild::ShowMapButton: showMapButton = true; break;
            case HintChild::Actions: readActions(reader, *this); break;
            case HintChild::Arrows: readArrows(reader); break;
            default: break;
        }
    }
}

// Takes attributes alone and leaves the reader where it is, so read's loop carries on from the
// same element.
void TutorialHint::readHole(const XmlReader& reader) {
    holeMarker = attributeName(reader, u"MarkerNodeName");
    holePosition = vector2d::fromStringw(reader.getAttributeValue(u"Position"));
    holeSize = vector2d::fromStringw(reader.getAttributeValue(u"Size"));
    guidelineText = reader.getAttributeValue(u"GuidelineText");
    guidelinePosition = vector2d::fromStringw(reader.getAttributeValue(u"GuidelinePosition"));
    isBorder = attributeIsTrue(reader, u"IsBorder");
}

void TutorialHint::readArrows(XmlReader& reader) {
    // As in read: with no end tag to stop at, the loop would swallow the rest of the hint.
    if (reader.isEmptyElement()) return;
    while (reader.read()) {
        if (isElementEnd(reader, u"Arrows")) return;
        if (!isElement(reader, u"Arrow")) continue;
        ArrowSpec arrow;
        arrow.marker = attributeName(reader, u"MarkerNodeName");
        arrow.position = vector3d::fromStringw(reader.getAttributeValue(u"Position"));
        // Clamped first, then brought into one turn; the angle goes into z, with x and y left at
        // 0.
        arrow.rotation = vector3d(0.0f, 0.0f, normalizeArrowAngle(readClampedFloat(reader, u"Rotation", 0.0f, limits::kFactor)));
        arrow.shift = readClampedFloat(reader, u"Shift", 0.0f, limits::kCoordinate);
        if (!std::isfinite(arrow.shift)) arrow.shift = 0.0f;
        arrows.push_back(arrow);
    }
}

void TutorialHint::attachActions(EventReceiver* sink) {
    // A request action may post to a sink that ends the tutorial meanwhile.
    const array<RefHandle<TutorialAction>> running = actions;
    for (const RefHandle<TutorialAction>& action : running) action->setEventSink(sink);
}

void TutorialHint::updateActions(s32 elapsedMs) {
    // The copy holds a reference to each action, so the loop stays valid even if an update leads
    // to the hint's own list being changed.
    const array<RefHandle<TutorialAction>> running = actions;
    for (const RefHandle<TutorialAction>& action : running) action->update(elapsedMs);
}

bool TutorialHint::isCompleted(const GGameLevelScene* levelScene) const {
    // Without a level or an objective name there is no condition to test, and the actions alone
    // decide.
    if (levelScene && !objectiveName.empty()) {
        bool reached = false;
        for (NameId done : levelScene->stock().completedObjectives()) reached = reached || done == objectiveName;
        // objectiveComplete is the state in which the hint stays up. With false, the hint
        // completes once the objective is in the list; with true, it completes as long as the
        // objective is missing from it. When the two agree, the actions still get their say.
        if (reached != objectiveComplete) return true;
    }
    // One completed action is enough; a hint without actions does not complete this way.
    for (const RefHandle<TutorialAction>& action : actions) {
        if (action->isCompleted()) return true;
    }
    return false;
}

bool TutorialHint::hasWaitingAction() const {
    for (const RefHandle<TutorialAction>& action : actions) {
        switch (action->typeId()) {
            // A hint that asks for a click on a building waits for that
            // click: read to its end, it would give way to the next hint
            // (the mill "being rebuilt") before the player did anything.
            case TutorialActionId::BuildingPress:
            case TutorialActionId::ControlPress:
            case TutorialActionId::ControlHover:
            case TutorialActionId::BuildingCompleted:
            case TutorialActionId::ListItemPress:
            case TutorialActionId::Timed:
                return true;
            default:
                break;
        }
    }
    return false;
}

// ---- TutorialScript ----

TutorialScript::~TutorialScript() = default;

void TutorialScript::read(XmlReader& reader) {
    hints_.clear();
    // Reset along with the hints, so that a lock from an earlier document does not carry over.
    lockSkip = false;
    while (reader.read()) {
        if (isElementEnd(reader, u"Tutorial")) return;
        if (isElement(reader, u"Hint")) {
            RefHandle<TutorialHint> hint = makeRef<TutorialHint>();
            hint->read(reader);
            hints_.push_back(hint);
        } else if (isElement(reader, u"LockSkip")) {
            // The bare element sets the lock, wherever it stands among the hints.
            lockSkip = true;
        }
    }
}

// The hint is built with no actions and no objective name, so isCompleted stays false for it
// unless some are added later. Its other fields keep their defaults, among them advisor, which is
// true.
void TutorialScript::addCodedHint(const stringw& text, const stringw& characterRight) {
    RefHandle<TutorialHint> hint = makeRef<TutorialHint>();
    hint->texts.push_back(text);
    hint->tip = true;
    hint->smallWindow = true;
    hint->characterRight = characterRight;
    hints_.push_back(hint);
}

void TutorialScript::setMarkers(const map<NameId, BaseNode*>& markers) {
    markers_.clear();
    for (auto it = markers.getIterator(); !it.atEnd(); ++it) {
        // The given map holds plain pointers; share takes a reference of the script's own, which
        // keeps the node alive until the next setMarkers or the script's end.
        if (it->value) markers_.insert(it->key, RefHandle<BaseNode>::share(it->value));
    }
}

vector3d TutorialScript::markerPosition(NameId name) const {
    auto it = markers_.find(name);
    if (it.atEnd() || !it->value) return vector3d(0.0f, 0.0f, 0.0f);
    const BaseNode* node = it->value.get();
    const f32* m = node->getWorldMatrix().M;
    const vector2d& pivot = node->getPivotPoint();
    // Elements 12 to 14 of the matrix are its translation. The pivot is added as it is, without
    // the node's scale or rotation: a translation of (100, 50, 2) and a pivot of (8, -4) give
    // (108, 46, 2).
    return vector3d(m[12] + pivot.X, m[13] + pivot.Y, m[14]);
}

}  // namespace game

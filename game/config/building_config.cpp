// The building record's reader and its work-name lookup.
#include "game/config/building_config.h"

#include "engine/core/xml_reader.h"
#include "game/base/clamped_read.h"
#include "game/base/config_xml.h"
#include "game/config/game_services.h"
#include "game/config/level_description.h"
#include "game/config/objects_configuration.h"

#include <iterator>

namespace game {

namespace {

// The smallest time and worker count a work can have.
constexpr s32 kMinWorkTimeMs = 100;
constexpr s32 kMinWorkWorkers = 1;

// Returns the index of the first word the text starts with, so the order of kWords must match the
// BuildingKinds values. "OnRoadBridge" gives 1; the comparison is exact, so "onroad" gives None.
BuildingKind kindOf(const stringw& text) {
    static const c16* const kWords[] = {u"Produce", u"OnRoad", u"MajorOffice"};
    for (s32 i = 0; i < 3; ++i) {
        const stringw word(kWords[i]);
        if (text.size() >= word.size() && text.subString(0, static_cast<s32>(word.size())) == word) return i;
    }
    return BuildingKinds::None;
}

s32 intValue(const XmlReader& reader) { return readClampedInt(reader, u"Value", 0, limits::kAmount); }
const stringw& textValue(const XmlReader& reader) { return reader.getAttributeValue(u"Value"); }
NameId nameValue(const XmlReader& reader) { return nameOf(textValue(reader)); }

// The children of a work's element: "Time", "Workers", and every other
// element a cost entry.
void readWork(XmlReader& reader, BuildingWork& work) {
    // A copy, not a reference: the reader moves on to the children while this name is still needed
    // to recognise the work's end tag.
    const stringw element = reader.getNodeName();
    readChildrenUntilEnd(reader, element.c_str(), [&work](XmlReader& r) {
        const stringw& name = r.getNodeName();
        if (name == u"Time") {
            work.time = intValue(r);
            // Raises short times to the minimum: a "Time" of 40 becomes 100. A work without a
            // "Time" element keeps the value it had, 5000 by default.
            if (work.time < kMinWorkTimeMs) work.time = kMinWorkTimeMs;
        } else if (name == u"Workers") {
            work.workers = intValue(r);
            if (work.workers <= 0) work.workers = kMinWorkWorkers;
        } else {
            // The element's own name becomes the key, so any name other than "Time" and "Workers"
            // counts as a resource, even a misspelt one. A name given twice keeps its last value.
            work.cost[nameOf(name)] = intValue(r);
        }
    });
}

// The elements of a "Building" record, in the order of BuildingElement.
constexpr const c16* kBuildingElementNames[] = {
    u"Type",
    u"HideAfterBuilt",
    u"Level",
    u"AllowedFromLevel",
    u"Workers",
    u"Name",
    u"ButtonTemplate",
    u"OnClickSoundCueName",
    u"BuildingSoundCueName",
    u"BuildWorkerName",
    u"DisplayName",
    u"Description",
    u"FullDescription",
    u"WorkerWorkStates",
    u"AmountVisible",
    u"FightCloud",
    u"Upgrades",
    u"Build",
    u"Repair",
    u"PutOutFire",
    u"CaptureWork",
    u"Produce",
    u"PersonagesBuild",
    u"RandomResource",
    u"LevelModifiers",
    u"CustomSounds",
};
// Each enumerator stands at the position of its text in kBuildingElementNames, because readXml
// casts the index found there straight to this type. A new element goes into both lists at the
// same place.
enum class BuildingElement : s32 {
    Type, HideAfterBuilt, Level, AllowedFromLevel, Workers, Name, ButtonTemplate, OnClickSoundCueName, BuildingSoundCueName, BuildWorkerName, DisplayName, Description, FullDescription, WorkerWorkStates, AmountVisible, FightCloud, Upgrades, Build, Repair, PutOutFire, CaptureWork, Produce, PersonagesBuild, RandomResource, LevelModifiers, CustomSounds, Count
};
// Compares only the number of entries; two names swapped in one list would still compile and send
// values to the wrong fields.
static_assert(std::size(kBuildingElementNames) == static_cast<size_t>(BuildingElement::Count));

}  // namespace

// These names are what actionName compares with and looks texts up by. They are not always the
// element names: the "CaptureWork" element fills the work named "Capture". The produce work is
// left without a name.
GBuildingConfig::GBuildingConfig() {
    buildWork_.name = u"Build";
    repairWork_.name = u"Repair";
    putOutFireWork_.name = u"PutOutFire";
    captureWork_.name = u"Capture";
}

GBuildingConfig::~GBuildingConfig() = default;

NameTable buildingRecordElementNames() { return NameTable(kBuildingElementNames); }

// Walks the nodes after the start tag and sends each element to its case by its position in the
// name table. Simple elements carry their data in "Value"; those with children consume them up to
// their own end tag inside the case, so the loop goes on with the next element of the record.
bool GBuildingConfig::readXml(XmlReader& reader) {
    // "PersonagesBuild" appends, so entries of an earlier read must go first. Most other fields
    // are only assigned when their element turns up and otherwise keep the value they had.
    levelModifiers_ = nullptr;
    personagesBuild_.clear();
    // An empty element has no end tag of its own; without this return the loop would run on into
    // the next record and take its values.
    if (isElement(reader, u"Building") && reader.isEmptyElement()) return true;
    while (reader.read()) {
        // Must come before the node type test, which skips everything that is not an element
        // start, end tags included.
        if (isElementEnd(reader, u"Building")) return true;
        if (reader.getNodeType() != XmlNodeType::Element) continue;
        const stringw& name = reader.getNodeName();
        switch (static_cast<BuildingElement>(buildingRecordElementNames().indexOf(name))) {
            // One text gives both values: "ProduceFarm" yields the kind Produce and the type name
            // "ProduceFarm".
            case BuildingElement::Type: {
                kind_ = kindOf(textValue(reader));
                typeName_ = nameValue(reader);
                break;
            }
            case BuildingElement::HideAfterBuilt: {
                // True for anything but exactly "false", whereas AmountVisible below is true only
                // for exactly "true".
                hideAfterBuilt_ = !(textValue(reader) == u"false");
                break;
            }
            case BuildingElement::Level: {
                level_ = intValue(reader);
                break;
            }
            case BuildingElement::AllowedFromLevel: {
                allowedFromLevel_ = intValue(reader);
                break;
            }
            case BuildingElement::Workers: {
                workers_ = intValue(reader);
                break;
            }
            case BuildingElement::Name: {
                name_ = nameValue(reader);
                break;
            }
            case BuildingElement::ButtonTemplate: {
                buttonTemplate_ = nameValue(reader);
                break;
            }
            case BuildingElement::OnClickSoundCueName: {
                onClickSoundCue_ = nameValue(reader);
                break;
            }
            case BuildingElement::BuildingSoundCueName: {
                buildingSoundCue_ = nameValue(reader);
                break;
            }
            case BuildingElement::BuildWorkerName: {
                buildWorkerName_ = nameValue(reader);
                break;
            }
            case BuildingElement::DisplayName: {
                displayName_ = textValue(reader);
                break;
            }
            case BuildingElement::Description: {
                description_ = textValue(reader);
                break;
            }
            case BuildingElement::FullDescription: {
                fullDescription_ = textValue(reader);
                break;
            }
            case BuildingElement::WorkerWorkStates: {
                workerWorkStates_ = stringc(textValue(reader).c_str());
                break;
            }
            case BuildingElement::AmountVisible: {
                amountVisible_ = textValue(reader) == u"true";
                break;
            }
            case BuildingElement::FightCloud: {
                fightCloud_ = !(textValue(reader) == u"false");
                break;
            }
            case BuildingElement::Upgrades: {
                // Cleared first, so an "Upgrades" element without "NextLevelName" leaves no next
                // level.
                nextLevelName_ = NameId();
                readChildrenUntilEnd(reader, u"Upgrades", [this](XmlReader& r) {
                    if (r.getNodeName() == u"NextLevelName") nextLevelName_ = nameValue(r);
                });
                break;
            }
            case BuildingElement::Build: {
                readWork(reader, buildWork_);
                break;
            }
            case BuildingElement::Repair: {
                readWork(reader, repairWork_);
                break;
            }
            case BuildingElement::PutOutFire: {
                readWork(reader, putOutFireWork_);
                break;
            }
            case BuildingElement::CaptureWork: {
                readWork(reader, captureWork_);
                break;
            }
            case BuildingElement::Produce: {
                // The attributes belong to the "Produce" start tag and have to be read before
                // readWork moves the reader to the children. A missing or empty count leaves the
                // field as it was, 1 by default.
                if (!reader.getAttributeValue(u"ContainerCount").empty()) {
                    containerCount_ = readClampedInt(reader, u"ContainerCount", 0, limits::IntRange{0, limits::kMaxPiles});
                }
                if (!reader.getAttributeValue(u"DropCount").empty()) {
                    dropCount_ = readClampedInt(reader, u"DropCount", 0, limits::IntRange{0, limits::kMaxPiles});
                }
                rewindTime_ = readClampedInt(reader, u"RewindTime", 0, limits::kTimeMs);
                readWork(reader, produceWork_);
                break;
            }
            case BuildingElement::PersonagesBuild: {
                // Each "PersonagesBuild" element adds one entry, with the defaults for whatever
                // its children leave out. The reference stays good during the read because nothing
                // else is added to the array meanwhile.
                personagesBuild_.push_back(PersonageBuildEntry());
                PersonageBuildEntry& entry = personagesBuild_[personagesBuild_.size() - 1];
                readChildrenUntilEnd(reader, u"PersonagesBuild", [&entry](XmlReader& r) {
                    const stringw& child = r.getNodeName();
                    if (child == u"DropCount") {
                        entry.dropCount = intValue(r);
                        // The alternative count and animation sit in an "AltValue" attribute on
                        // the same child as the main value.
                        entry.altDropCount = readClampedInt(r, u"AltValue", 0, limits::IntRange{0, limits::kMaxPiles});
                    } else if (child == u"PersonageName") {
                        entry.personageName = nameValue(r);
                    } else if (child == u"AnimationName") {
                        entry.animationName = stringc(textValue(r).c_str());
                        entry.altAnimationName = stringc(r.getAttributeValue(u"AltValue").c_str());
                    }
                });
                break;
            }
            case BuildingElement::RandomResource: {
                readChildrenUntilEnd(reader, u"RandomResource", [this](XmlReader& r) {
                    const stringw& child = r.getNodeName();
                    // Filled in place: a range whose child is absent keeps its value.
                    // parseIntRange keeps the order written, so "10;20" gives min 10 and max 20.
                    RandomResourceInfo& info = randomResource_;
                    if (child == u"TimeRange") {
                        info.timeRange = parseIntRange(textValue(r));
                    } else if (child == u"MaterialsRange") {
                        info.materialsRange = parseIntRange(textValue(r));
                    } else if (child == u"GoldRange") {
                        info.goldRange = parseIntRange(textValue(r));
                    } else if (child == u"StoneRange") {
                        info.stoneRange = parseIntRange(textValue(r));
                    } else if (child == u"FoodRange") {
                        info.foodRange = parseIntRange(textValue(r));
                    } else if (child == u"Template") {
                        info.templateName = nameValue(r);
                    }
                });
                break;
            }
            case BuildingElement::LevelModifiers: {
                // A fresh list for each element, so a second "LevelModifiers" replaces the first.
                // The list reads its own content from the same reader.
                levelModifiers_ = makeRef<LevelModifierList>();
                levelModifiers_->readLevelModifiers(reader);
                break;
            }
            case BuildingElement::CustomSounds: {
                // A later "CustomSounds" element replaces the earlier sounds instead of adding to
                // them.
                customSounds_.clear();
                readChildrenUntilEnd(reader, u"CustomSounds", [this](XmlReader& r) {
                    if (r.getNodeName() != u"Sound") return;
                    const NameId state = attributeName(r, u"State");
                    const NameId sound = attributeName(r, u"SoundName");
                    // A sound is kept only when both its state and its cue are named; half-filled
                    // entries are dropped.
                    if (!state.empty() && !sound.empty()) customSounds_.insert(state, sound);
                });
                break;
            }
            default: break;
        }
    }
    // The document ended before the record's end tag; the fields read up to then stay set.
    return false;
}

// From level 2 on, building means upgrading: at level 2 "Build" gives the text of "Upgrade", while
// "Repair" gives its own text at every level.
stringw GBuildingConfig::actionName(const stringw& name) const {
    GameServices* app = theApp();
    ObjectsConfiguration* objects = app ? app->objectsConfig() : nullptr;
    // Covers both a missing application and one without an objects configuration.
    if (!objects) return stringw();
    if (level_ > 1 && name == buildWork_.name) return objects->workDescriptionText(stringw(u"Upgrade"));
    return objects->workDescriptionText(name);
}

}  // namespace game

// The building record's reader and its work-name lookup.
#include "game/config/building_config.h"

#include "engine/core/xml_reader.h"
#include "game/base/clamped_read.h"
#include "game/base/config_xml.h"
#include "game/config/game_services.h"
#include "game/config/level_description.h"
#include "game/config/objects_configuration.h"

namespace game {

namespace {

// The smallest time and worker count a work can have.
constexpr s32 kMinWorkTimeMs = 100;
constexpr s32 kMinWorkWorkers = 1;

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
    const stringw element = reader.getNodeName();
    readChildrenUntilEnd(reader, element.c_str(), [&work](XmlReader& r) {
        const stringw& name = r.getNodeName();
        if (name == u"Time") {
            work.time = intValue(r);
            if (work.time < kMinWorkTimeMs) work.time = kMinWorkTimeMs;
        } else if (name == u"Workers") {
            work.workers = intValue(r);
            if (work.workers <= 0) work.workers = kMinWorkWorkers;
        } else {
            work.cost[nameOf(name)] = intValue(r);
        }
    });
}

}  // namespace

GBuildingConfig::GBuildingConfig() {
    buildWork_.name = u"Build";
    repairWork_.name = u"Repair";
    putOutFireWork_.name = u"PutOutFire";
    captureWork_.name = u"Capture";
}

GBuildingConfig::~GBuildingConfig() = default;

bool GBuildingConfig::readXml(XmlReader& reader) {
    levelModifiers_ = nullptr;
    personagesBuild_.clear();
    if (isElement(reader, u"Building") && reader.isEmptyElement()) return true;
    while (reader.read()) {
        if (isElementEnd(reader, u"Building")) return true;
        if (reader.getNodeType() != XmlNodeType::Element) continue;
        const stringw& name = reader.getNodeName();
        if (name == u"Type") {
            kind_ = kindOf(textValue(reader));
            typeName_ = nameValue(reader);
        } else if (name == u"HideAfterBuilt") {
            hideAfterBuilt_ = !(textValue(reader) == u"false");
        } else if (name == u"Level") {
            level_ = intValue(reader);
        } else if (name == u"AllowedFromLevel") {
            allowedFromLevel_ = intValue(reader);
        } else if (name == u"Workers") {
            workers_ = intValue(reader);
        } else if (name == u"Name") {
            name_ = nameValue(reader);
        } else if (name == u"ButtonTemplate") {
            buttonTemplate_ = nameValue(reader);
        } else if (name == u"OnClickSoundCueName") {
            onClickSoundCue_ = nameValue(reader);
        } else if (name == u"BuildingSoundCueName") {
            buildingSoundCue_ = nameValue(reader);
        } else if (name == u"BuildWorkerName") {
            buildWorkerName_ = nameValue(reader);
        } else if (name == u"DisplayName") {
            displayName_ = textValue(reader);
        } else if (name == u"Description") {
            description_ = textValue(reader);
        } else if (name == u"FullDescription") {
            fullDescription_ = textValue(reader);
        } else if (name == u"WorkerWorkStates") {
            workerWorkStates_ = stringc(textValue(reader).c_str());
        } else if (name == u"AmountVisible") {
            amountVisible_ = textValue(reader) == u"true";
        } else if (name == u"FightCloud") {
            fightCloud_ = !(textValue(reader) == u"false");
        } else if (name == u"Upgrades") {
            nextLevelName_ = NameId();
            readChildrenUntilEnd(reader, u"Upgrades", [this](XmlReader& r) {
                if (r.getNodeName() == u"NextLevelName") nextLevelName_ = nameValue(r);
            });
        } else if (name == u"Build") {
            readWork(reader, buildWork_);
        } else if (name == u"Repair") {
            readWork(reader, repairWork_);
        } else if (name == u"PutOutFire") {
            readWork(reader, putOutFireWork_);
        } else if (name == u"CaptureWork") {
            readWork(reader, captureWork_);
        } else if (name == u"Produce") {
            if (!reader.getAttributeValue(u"ContainerCount").empty()) {
                containerCount_ = readClampedInt(reader, u"ContainerCount", 0, limits::IntRange{0, limits::kMaxPiles});
            }
            if (!reader.getAttributeValue(u"DropCount").empty()) {
                dropCount_ = readClampedInt(reader, u"DropCount", 0, limits::IntRange{0, limits::kMaxPiles});
            }
            rewindTime_ = readClampedInt(reader, u"RewindTime", 0, limits::kTimeMs);
            readWork(reader, produceWork_);
        } else if (name == u"PersonagesBuild") {
            personagesBuild_.push_back(PersonageBuildEntry());
            PersonageBuildEntry& entry = personagesBuild_[personagesBuild_.size() - 1];
            readChildrenUntilEnd(reader, u"PersonagesBuild", [&entry](XmlReader& r) {
                const stringw& child = r.getNodeName();
                if (child == u"DropCount") {
                    entry.dropCount = intValue(r);
                    entry.altDropCount = readClampedInt(r, u"AltValue", 0, limits::IntRange{0, limits::kMaxPiles});
                } else if (child == u"PersonageName") {
                    entry.personageName = nameValue(r);
                } else if (child == u"AnimationName") {
                    entry.animationName = stringc(textValue(r).c_str());
                    entry.altAnimationName = stringc(r.getAttributeValue(u"AltValue").c_str());
                }
            });
        } else if (name == u"RandomResource") {
            readChildrenUntilEnd(reader, u"RandomResource", [this](XmlReader& r) {
                const stringw& child = r.getNodeName();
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
        } else if (name == u"LevelModifiers") {
            levelModifiers_ = makeRef<LevelModifierList>();
            levelModifiers_->readLevelModifiers(reader);
        } else if (name == u"CustomSounds") {
            customSounds_.clear();
            readChildrenUntilEnd(reader, u"CustomSounds", [this](XmlReader& r) {
                if (r.getNodeName() != u"Sound") return;
                const NameId state = attributeName(r, u"State");
                const NameId sound = attributeName(r, u"SoundName");
                if (!state.empty() && !sound.empty()) customSounds_.insert(state, sound);
            });
        }
    }
    return false;
}

stringw GBuildingConfig::actionName(const stringw& name) const {
    GameServices* app = theApp();
    ObjectsConfiguration* objects = app ? app->objectsConfig() : nullptr;
    if (!objects) return stringw();
    if (level_ > 1 && name == buildWork_.name) return objects->workDescriptionText(stringw(u"Upgrade"));
    return objects->workDescriptionText(name);
}

}  // namespace game

// Reading the objects configuration documents and the worker records.
#include "game/config/objects_configuration.h"

#include "engine/core/file_system.h"
#include "engine/core/text_convert.h"
#include "engine/core/xml_reader.h"
#include "game/base/clamped_read.h"
#include "game/base/config_xml.h"

namespace game {

namespace {

// Turns the configuration documents into lookup tables of building records, worker records, worker
// action times and work descriptions. reload() empties the first three and runs load() over the
// files in turn. load() loops over the reader's elements and hands a "Building" or "Worker" to its
// record's readXml() and a "WorkerAction" to readWorkerAction(); these have to consume their
// element up to its end, so that the loop goes on with the next sibling. The find methods then
// answer from the tables. A name's position in the array below is the direction index that the
// flag lists use.
constexpr const c16* kDirectionNames[Direction::Count] = {u"Right",    u"RightUp", u"Up",   u"LeftUp",
                                                          u"Left",     u"LeftDown", u"Down", u"RightDown"};

// The phase time of an action state when its file gives none.
constexpr s32 kDefaultAnimTimeMs = 300;

array<bool> allDirections() {
    array<bool> flags;
    for (u32 i = 0; i < Direction::Count; ++i) flags.push_back(true);
    return flags;
}

}  // namespace

const c16* directionName(u32 direction) { return direction < Direction::Count ? kDirectionNames[direction] : u""; }

bool WorkerConfig::readXml(XmlReader& reader) {
    availableDirections_.clear();
    // An empty element delivers no end tag of its own; without this return the loop would read on
    // through the records that follow, up to the next "Worker" end tag.
    if (isElement(reader, u"Worker") && reader.isEmptyElement()) return true;
    while (reader.read()) {
        if (isElementEnd(reader, u"Worker")) return true;
        if (reader.getNodeType() != XmlNodeType::Element) continue;
        const stringw& name = reader.getNodeName();
        if (name == u"Name") {
            name_ = attributeName(reader, u"Value");
        } else if (name == u"TemplateID") {
            templateId_ = attributeName(reader, u"Value");
        } else if (name == u"Velocity") {
            velocity_ = readClampedInt(reader, u"Value", 0, limits::kSetting);
        } else if (name == u"MinimumVelocity") {
            minimumVelocity_ = readClampedInt(reader, u"Value", 0, limits::kSetting);
        } else if (name == u"MaximumVelocity") {
            maximumVelocity_ = readClampedInt(reader, u"Value", 0, limits::kSetting);
        } else if (name == u"AvailableDirections") {
            const NameId animation = attributeName(reader, u"AnimationName");
            array<bool>& flags = availableDirections_[animation];
            // The flags start as true, so the children need to name just the exceptions: with a
            // lone "Left" child whose Value is not true, flags[4] becomes false and
            // hasDirection(animation, 4) answers false, while the other seven stay true.
            flags = allDirections();
            soundCues_[animation] = attributeName(reader, u"SoundCueName");
            readChildrenUntilEnd(reader, u"AvailableDirections", [&flags](XmlReader& r) {
                for (u32 i = 0; i < Direction::Count; ++i) {
                    if (r.getNodeName() == kDirectionNames[i]) {
                        flags[i] = attributeIsTrue(r, u"Value");
                        return;
                    }
                }
            });
        }
    }
    return false;
}

// An index of 8 or more is false for a listed animation but true for an unlisted one, since the
// early return comes before the range check.
bool WorkerConfig::hasDirection(NameId animation, u32 direction) const {
    auto found = availableDirections_.find(animation);
    if (found.atEnd()) return true;
    const array<bool>& flags = found->value;
    return direction < flags.size() && flags[direction];
}

void ObjectsConfiguration::clear() {
    buildings_.clear();
    workers_.clear();
    workerActions_.clear();
}

bool ObjectsConfiguration::load(XmlReader& reader) {
    while (reader.read()) {
        if (isElementEnd(reader, u"ObjectsConfiguration")) return true;
        if (reader.getNodeType() != XmlNodeType::Element) continue;
        const stringw& name = reader.getNodeName();
        if (name == u"Building") {
            RefHandle<GBuildingConfig> record = makeRef<GBuildingConfig>();
            record->readXml(reader);
            // A second record of a name leaves the first in place.
            buildings_.insert(record->name(), record);
        } else if (name == u"WorkDescriptions") {
            readChildrenUntilEnd(reader, u"WorkDescriptions", [this](XmlReader& r) {
                // Assignment through the returned reference lets a later description replace an
                // earlier one, unlike the insert() used for buildings and workers.
                workDescription(nameOf(r.getNodeName())) = r.getAttributeValue(u"Value");
            });
        } else if (name == u"Worker") {
            RefHandle<WorkerConfig> record = makeRef<WorkerConfig>();
            record->readXml(reader);
            workers_.insert(record->name(), record);
        } else if (name == u"WorkerAction") {
            readWorkerAction(reader);
        }
    }
    return false;
}

void ObjectsConfiguration::reload(CFileSystem& files) {
    clear();
    for (const c16* path : {u"levels/common/BuildingsConfiguration.xml", u"levels/common/WorkersConfiguration.xml",
                            u"levels/common/WorkersStateTimes.xml"}) {
        if (RefHandle<XmlReader> reader = files.createXmlReader(stringw(path))) (void)load(*reader);
    }
}

void ObjectsConfiguration::readWorkerAction(XmlReader& reader) {
    // A second "WorkerAction" of the same name adds to the same state table instead of starting a
    // new one.
    map<stringc, WorkerStateTimes>& states = workerActions_[attributeName(reader, u"Name")];
    readChildrenUntilEnd(reader, u"WorkerAction", [&states](XmlReader& r) {
        if (r.getNodeName() != u"State") return;
        WorkerStateTimes times;
        times.animTime = parseIntList(r.getAttributeValue(u"AnimTime"));
        if (times.animTime.empty()) times.animTime.push_back(kDefaultAnimTimeMs);
        times.actionTime = parseIntList(r.getAttributeValue(u"ActionTime"));
        // Must follow the default for animTime, which it copies: when both lists are read as
        // empty, animTime becomes {300} first and actionTime then {300} as well, so neither is
        // left empty.
        if (times.actionTime.empty()) times.actionTime = times.animTime;
        states.insert(stringc(r.getAttributeValue(u"Postfix").c_str()), times);
    });
}

GBuildingConfig* ObjectsConfiguration::findBuilding(NameId name) const {
    auto found = buildings_.find(name);
    return found.atEnd() ? nullptr : found->value.get();
}

WorkerConfig* ObjectsConfiguration::findWorker(NameId name) const {
    auto found = workers_.find(name);
    return found.atEnd() ? nullptr : found->value.get();
}

// The pointer leads into the nested tables, so it must not be kept across clear() or reload().
const WorkerStateTimes* ObjectsConfiguration::workerStateTimes(NameId action, const stringc& postfix) const {
    auto actionEntry = workerActions_.find(action);
    if (actionEntry.atEnd()) return nullptr;
    auto state = actionEntry->value.find(postfix);
    return state.atEnd() ? nullptr : &state->value;
}

stringw& ObjectsConfiguration::workDescription(NameId name) { return workDescriptions_[name]; }

const stringw& ObjectsConfiguration::workDescriptionText(const stringw& name) const {
    auto found = workDescriptions_.find(nameOf(name));
    return found.atEnd() ? emptyString<stringw>() : found->value;
}

}  // namespace game

// The micro-tutorial hole: its objects by group, its place and history
// actions, and their scene-file form.
#include "game/nodes/hole_node.h"

#include "engine/core/property_data.h"
#include "engine/core/property_set.h"
#include "engine/core/text_convert.h"
#include "game/rules/objective_kinds.h"

namespace game {

// Turns two ';'-separated texts into lookups: object entries become a group map as soon as they
// are set, while action names become codes only in rebuildActions, which readProperties runs last.
// The source texts stay beside the parsed forms, so writing needs only the texts and a copy takes
// both without parsing again.
GHoleNode::GHoleNode(const ResourceKey& key, BaseNode* parent, BaseNode* sceneManager)
    : SpriteNode(key, parent, sceneManager) {}

GHoleNode::~GHoleNode() = default;

void GHoleNode::declareProperties(PropertyTable& table) {
    addProperty<"BuildingName", &GHoleNode::setBuildingName, &GHoleNode::getBuildingName>(table);
    addProperty<"BuildingActions", &GHoleNode::setBuildingActions, &GHoleNode::getBuildingActions>(table);
}

void GHoleNode::setObjectsList(const stringc& text) {
    objectsList_ = splitString(text, ';');
    // Cleared first, so a new list replaces the old groups. "A:x;A:y;z" gives group A the objects
    // x and y, while z stays only in the entry list.
    objectsByGroup_.clear();
    for (const stringc& entry : objectsList_) {
        const array<stringc> parts = splitString(entry, ':');
        if (parts.size() != 2) continue;
        objectsByGroup_[NameId(parts[0])].push_back(NameId(parts[1]));
    }
}

stringc GHoleNode::getObjectsList() const {
    stringc text;
    for (u32 i = 0; i < objectsList_.size(); ++i) {
        if (i > 0) text.append(";");
        text.append(objectsList_[i]);
    }
    return text;
}

void GHoleNode::rebuildActions() {
    actions_.clear();
    for (const stringc& piece : splitString(buildingActions_, ';')) {
        if (!piece.empty()) actions_.push_back(historyActionFromName(stringw(piece.c_str())));
    }
}

void GHoleNode::writeProperties(PropertySet& set) const {
    SpriteNode::writeProperties(set);
    const stringc objects = getObjectsList();
    // Empty values are left out of the set, and readProperties skips absent names, so the reader
    // keeps what it already had.
    if (!objects.empty()) set.add("ObjectsList", CPropertyDataString::create(objects));
    if (!buildingName_.empty()) set.add("BuildingName", CPropertyDataString::create(buildingName_));
    if (!buildingActions_.empty()) set.add("BuildingActions", CPropertyDataString::create(buildingActions_));
}

void GHoleNode::readProperties(const PropertySet& set) {
    SpriteNode::readProperties(set);
    if (set.indexOf("ObjectsList") >= 0) setObjectsList(propertyValueToStringc(set.get("ObjectsList")));
    if (set.indexOf("BuildingName") >= 0) buildingName_ = propertyValueToStringc(set.get("BuildingName"));
    if (set.indexOf("BuildingActions") >= 0) buildingActions_ = propertyValueToStringc(set.get("BuildingActions"));
    // Runs even when "BuildingActions" is absent, so the codes also catch up with a text stored
    // earlier through setBuildingActions.
    rebuildActions();
}

void GHoleNode::copyOwnFields(const GHoleNode& source) {
    objectsList_ = source.objectsList_;
    objectsByGroup_ = source.objectsByGroup_;
    buildingName_ = source.buildingName_;
    buildingActions_ = source.buildingActions_;
    actions_ = source.actions_;
}

}  // namespace game

// The micro-tutorial hole: its objects by group, its place and history
// actions, and their scene-file form.
#include "game/nodes/hole_node.h"

#include "engine/core/property_data.h"
#include "engine/core/property_set.h"
#include "engine/core/text_convert.h"
#include "engine/scene/scene_keys.h"
#include "game/rules/objective_kinds.h"

namespace game {

GHoleNode::GHoleNode(const ResourceKey& key, BaseNode* parent, BaseNode* sceneManager)
    : SpriteNode(key, parent, sceneManager) {}

GHoleNode::~GHoleNode() = default;

// The objects list stays by hand: it is parsed into groups when set.
const SceneKeyList& GHoleNode::sceneKeys() {
    // Reading, writing, copying and property declaration share this one list, so a key added here
    // takes part in all four.
    static const SceneKeyList keys = {
        sceneKey<"BuildingName", &GHoleNode::buildingName_, &GHoleNode::setBuildingName>(),
        sceneKey<"BuildingActions", &GHoleNode::buildingActions_, &GHoleNode::setBuildingActions>(),
    };
    return keys;
}

void GHoleNode::declareProperties(PropertyTable& table) { addSceneKeyProperties(table, sceneKeys()); }

// With "A:x;A:y;b" the group A receives x and y, while "b" has no colon and joins no group. It
// still stays in objectsList_, so getObjectsList gives it back and saving does not lose it.
// Setting a new text replaces the earlier groups.
void GHoleNode::setObjectsList(const stringc& text) {
    objectsList_ = splitString(text, ';');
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
        // Skipping empty pieces, such as one left by a trailing ';', keeps them from adding the -1
        // of an unknown name.
        if (!piece.empty()) actions_.push_back(historyActionFromName(stringw(piece.c_str())));
    }
}

void GHoleNode::writeProperties(PropertySet& set) const {
    SpriteNode::writeProperties(set);
    const stringc objects = getObjectsList();
    if (!objects.empty()) set.add("ObjectsList", CPropertyDataString::create(objects));
    writeSceneKeys(*this, sceneKeys(), set);
}

void GHoleNode::readProperties(const PropertySet& set) {
    SpriteNode::readProperties(set);
    // Without the key the present list and its groups stay as they are.
    if (set.indexOf("ObjectsList") >= 0) setObjectsList(propertyValueToStringc(set.get("ObjectsList")));
    readSceneKeys(*this, sceneKeys(), set);
    // Must follow readSceneKeys, which fills buildingActions_; the setter itself leaves actions_
    // alone.
    rebuildActions();
}

void GHoleNode::copyOwnFields(const GHoleNode& source) {
    objectsList_ = source.objectsList_;
    objectsByGroup_ = source.objectsByGroup_;
    copySceneKeys(*this, sceneKeys(), source);
    // Copied rather than parsed again, so the copy matches the source even where its text was set
    // after the last read.
    actions_ = source.actions_;
}

}  // namespace game

// One spotlight of the level's micro-tutorial: a rectangle of the level (its
// Position, PivotPoint and Bounds) over a place, with the objects and history
// actions that keep it needed. It draws as a plain sprite; the overlay that
// holds it (GMultipleHolesNode) cuts it out of the darkening while it is
// needed.
#pragma once

#include "engine/core/array.h"
#include "engine/core/map.h"
#include "engine/core/name_id.h"
#include "engine/core/string_types.h"
#include "engine/nodes/sprite_node.h"
#include "game/base/game_ids.h"

namespace game {

using namespace ::kyr;

class GHoleNode : public SpriteNode {
    KYR_NODE_CLASS(GHoleNode, SpriteNode, GameTypeId::HoleNode, "GHoleNode")

public:
    GHoleNode(const ResourceKey& key, BaseNode* parent = nullptr, BaseNode* sceneManager = nullptr);

    void writeProperties(PropertySet& set) const override;
    void readProperties(const PropertySet& set) override;

    // "ObjectsList": ';'-separated "Group:Object" entries. Each entry that
    // splits at ':' into exactly two parts adds the object to its group (an
    // empty group stands for any group); the text is kept as written.
    void setObjectsList(const stringc& text);
    [[nodiscard]] stringc getObjectsList() const;
    [[nodiscard]] const array<stringc>& getObjectsEntries() const { return objectsList_; }
    // Group name -> object names, in list order; the empty name is any group.
    [[nodiscard]] const map<NameId, array<NameId>>& getObjectsByGroup() const { return objectsByGroup_; }

    // The place (node name) whose history the hole watches.
    void setBuildingName(const stringc& name) { buildingName_ = name; }
    [[nodiscard]] const stringc& getBuildingName() const { return buildingName_; }
    // ';'-separated history action names. Set here it is only stored; the
    // actions follow it when properties are read from a scene file.
    void setBuildingActions(const stringc& text) { buildingActions_ = text; }
    [[nodiscard]] const stringc& getBuildingActions() const { return buildingActions_; }

    // The history action codes the hole waits for, from the non-empty
    // pieces of "BuildingActions" as they were read (-1 for an unknown
    // name).
    [[nodiscard]] const array<s32>& getActions() const { return actions_; }

protected:
    ~GHoleNode() override;

    static void declareProperties(PropertyTable& table);
    static const SceneKeyList& sceneKeys();
    void copyOwnFields(const GHoleNode& source);

private:
    void rebuildActions();

    array<stringc> objectsList_;
    map<NameId, array<NameId>> objectsByGroup_;
    stringc buildingName_;
    stringc buildingActions_;
    array<s32> actions_;
};

}  // namespace game

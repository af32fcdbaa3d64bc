// The on-road location's fields, its scene-file attributes and reflected
// properties, its copy, its event map and its costs and queries. The orders
// and the tick are in on_road_work.cpp, the looks in on_road_appearance.cpp,
// crafting in on_road_crafting.cpp, the yield and completion in
// on_road_yield.cpp.
#include "game/level/objects/on_road_location_node.h"

#include "engine/core/property_set.h"
#include "engine/scene/scene_keys.h"
#include "engine/nodes/progress_bar_node.h"
#include "game/base/game_events.h"
#include "game/base/game_names.h"
#include "game/base/text_lists.h"
#include "game/config/building_config.h"
#include "game/level/game_level_scene.h"
#include "game/level/level_globals.h"

namespace game {

namespace {

// Where the runs of declared keys start in sceneKeys(): the text keys, the
// flags the file writes after ManagedOnRoad, and the table's split of those
// flags around WorkStatePostfix and DifferentBuildTime.
constexpr u32 kFlagKeys = 7;
// A position in sceneKeys(), not a count of flags: entries 0 to 9 end with "IsPickUp". A key
// inserted before that point shifts the split, so this number must move with it.
constexpr u32 kTableSplitKeys = 10;
// Entries 10 and 11, "LockRoadForManaged" and "DifferentWorkStates", lie between the two splits;
// the third run starts at "OnlyShowTutorial".
constexpr u32 kTableLastKeys = 12;

// A reflected entry on a field of one of the location's parts: Part points
// at the part, Field at the field in it.
template <class T>
struct PartField;
// Matches a pointer to a member of any part class and takes the member's type from it, so
// addPartProperty needs no separate type argument that could disagree with the field.
template <class P, class V>
struct PartField<V P::*> {
    using Value = V;
};

// Name, part and field are template arguments rather than captured values, so the two accessors
// capture nothing and each property gets its own pair.
template <FixedName Name, auto Part, auto Field>
void addPartProperty(PropertyTable& table) {
    using Value = typename PartField<decltype(Field)>::Value;
    table.add(
        Name.text,
        [](Reflected& object, const RefHandle<CPropertyData>& value) {
            // The cast is unchecked: the entry must only be applied to a GOnRoadLocationNode or a
            // class derived from it.
            auto& self = static_cast<GOnRoadLocationNode&>(object);
            (self.*Part).*Field = node_class_detail::fromPropertyValue<Value>(value, self.classNameA().c_str(), Name.text);
        },
        [](const Reflected& object) -> RefHandle<CPropertyData> {
            const auto& self = static_cast<const GOnRoadLocationNode&>(object);
            return node_class_detail::toPropertyValue<Value>((self.*Part).*Field);
        });
}

}  // namespace

// The two fade-out timers come from the level's globals, not from the scene file, and
// copyOwnFields leaves them alone. A location made by copying therefore relies on its constructor
// for them.
GOnRoadLocationNode::GOnRoadLocationNode(const ResourceKey& key, BaseNode* parent, BaseNode* sceneManager)
    : GBuildingNode(key, parent, sceneManager) {
    const GGlobalConfig& globals = levelGlobals();
    appearance_.hideDelay = globals.timeToHideAfterBuilt;
    appearance_.fadeTimeLeft = globals.hidingAfterBuiltTime;
}

// The body runs before the parts and the base class are destroyed, so the references are let go
// while the whole location still exists.
GOnRoadLocationNode::~GOnRoadLocationNode() {
    appearance_.questHint = nullptr;
    work_.bar = nullptr;
    appearance_.respawnBarRef = nullptr;
    craft_.barRef = nullptr;
}

// The const_cast lets a const query hand out a node that can be changed; the location's own
// constness does not carry over to the result.
BaseNode* GOnRoadLocationNode::visualRoot() const {
    BaseNode* root = getTemplateRoot();
    return root ? root : const_cast<GOnRoadLocationNode*>(this);
}

// ---- Events ----

const EventMap& GOnRoadLocationNode::getEventMap() {
    // Built on the first call and then shared by all locations. It starts from the base's map, so
    // the building's own handlers are part of it.
    static const EventMap eventMap = extendEventMap(
        GBuildingNode::getEventMap(),
        {
            {EventId::SceneControlHoverGained, &eventHandler<&GOnRoadLocationNode::onHoverGained>},
            {EventId::SceneControlHoverLost, &eventHandler<&GOnRoadLocationNode::onHoverLost>},
            {GameEventId::AvailabilityChanged, &eventHandler<&GOnRoadLocationNode::onAvailabilityChanged>},
            {GameEventId::TutorialFinished, &eventHandler<&GOnRoadLocationNode::onTutorialFinished>},
        });
    return eventMap;
}

// ---- Reflected properties ----

// The keys that only move a value, in file order; the reflected table and the
// file interleave hand-written keys between three runs of them.
const SceneKeyList& GOnRoadLocationNode::sceneKeys() {
    using L = GOnRoadLocationNode;
    using Y = GOnRoadYield;
    using W = GOnRoadWorkCycle;
    using A = GOnRoadAppearance;
    // The order is a contract: kFlagKeys, kTableSplitKeys and kTableLastKeys index into this list,
    // and reading, writing, copying and the property table all walk it. A key added at the end
    // falls into the last run of each of them without a change to the constants; one added further
    // up needs them adjusted. The true given to "HideUnreachableAfterBuild" matches the initial
    // value of its field.
    static const SceneKeyList keys = {
        sceneKey<"FirstTutorialFileName", inPart<&L::appearance_, &A::firstTutorialFileName>>(),
        sceneKey<"TutorialFileName", inPart<&L::appearance_, &A::tutorialFileName>>(),
        sceneKey<"CommonTutorialFileName", inPart<&L::appearance_, &A::commonTutorialFileName>>(),
        sceneKey<"HintReplica", inPart<&L::appearance_, &A::hintReplica>>(),
        sceneKey<"DisplayName", inPart<&L::appearance_, &A::displayName>>(),
        sceneKey<"AppearGroupName", inPart<&L::appearance_, &A::appearGroupName>>(),
        sceneKey<"ObjectsToHide", inPart<&L::appearance_, &A::objectsToHide>>(),
        sceneKey<"HideUnreachableAfterBuild", inPart<&L::appearance_, &A::hideUnreachableAfterBuild>>(true),
        sceneKey<"SpawnResource", inPart<&L::yield_, &Y::spawnResource>>(),
        sceneKey<"IsPickUp", inPart<&L::yield_, &Y::pickUp>>().alias("PickUp"),
        sceneKey<"LockRoadForManaged", inPart<&L::appearance_, &A::lockRoadForManaged>>(),
        sceneKey<"DifferentWorkStates", inPart<&L::work_, &W::differentWorkStates>>(),
        sceneKey<"OnlyShowTutorial", inPart<&L::appearance_, &A::onlyShowTutorial>>(),
        sceneKey<"InfiniteMode", inPart<&L::yield_, &Y::infiniteMode>>(),
        sceneKey<"IsSendBuildStateOnLevel", inPart<&L::appearance_, &A::sendBuildStateOnLevel>>(),
        sceneKey<"IsAltAnimAndDropValue", inPart<&L::work_, &W::altAnimAndDropValue>>().alias("AltAnimAndDropValue"),
    };
    return keys;
}

// The order of the entries differs from the one writeProperties uses: here the build costs come
// before the yields. The three runs of sceneKeys() cover 0 to 9, 10 to 11 and 12 to the end, so
// each declared key is added once, with the hand-written entries between them.
void GOnRoadLocationNode::declareProperties(PropertyTable& table) {
    using L = GOnRoadLocationNode;
    using Y = GOnRoadYield;
    using W = GOnRoadWorkCycle;
    using A = GOnRoadAppearance;
    // These entries move the plain field only. Values derived from a text, such as the name lists
    // or buildWorkerKind, are made in readProperties.
    addPartProperty<"BuildMaterials", &L::yield_, &Y::buildMaterials>(table);
    addPartProperty<"BuildGold", &L::yield_, &Y::buildGold>(table);
    addPartProperty<"BuildStone", &L::yield_, &Y::buildStone>(table);
    addPartProperty<"BuildFood", &L::yield_, &Y::buildFood>(table);
    addPartProperty<"BuildWorkers", &L::yield_, &Y::buildWorkers>(table);
    addPartProperty<"BuildWorkerName", &L::work_, &W::buildWorkerName>(table);
    addPartProperty<"BuildQuest", &L::yield_, &Y::buildQuestText>(table);
    addPartProperty<"Materials", &L::yield_, &Y::materials>(table);
    addPartProperty<"Gold", &L::yield_, &Y::gold>(table);
    addPartProperty<"Stone", &L::yield_, &Y::stone>(table);
    addPartProperty<"Food", &L::yield_, &Y::food>(table);
    addPartProperty<"Workers", &L::yield_, &Y::workersText>(table);
    addPartProperty<"Quest", &L::yield_, &Y::questText>(table);
    addPartProperty<"QuestCharacterTime", &L::appearance_, &A::questCharacterTime>(table);
    addPartProperty<"BuildingStateName", &L::work_, &W::buildingStateName>(table);
    addPartProperty<"BuiltStateName", &L::work_, &W::builtStateName>(table);
    addPartProperty<"LockTimeOnAppear", &L::appearance_, &A::lockTimeOnAppear>(table);
    addSceneKeyProperties(table, {sceneKeys(), 0, kTableSplitKeys});
    addPartProperty<"ContainerCount", &L::yield_, &Y::containerCount>(table);
    addPartProperty<"DropCount", &L::yield_, &Y::dropCount>(table);
    addPartProperty<"ManagedOnRoad", &L::appearance_, &A::managedOnRoad>(table);
    addSceneKeyProperties(table, {sceneKeys(), kTableSplitKeys, kTableLastKeys});
    addPartProperty<"WorkStatePostfix", &L::work_, &W::workStatePostfix>(table);
    addPartProperty<"DifferentBuildTime", &L::work_, &W::differentBuildTime>(table);
    addSceneKeyProperties(table, {sceneKeys(), kTableLastKeys, sceneKeys().size()});
}

// ---- Scene files ----

void GOnRoadLocationNode::writeProperties(PropertySet& set) const {
    GBuildingNode::writeProperties(set);
    // A negative amount is left out, while 0 is written, so an explicit 0 survives saving and
    // loading instead of turning into a missing key.
    auto writeAtLeastZero = [&set](const c8* key, s32 value) {
        if (value >= 0) set.setInt(key, value);
    };
    // An empty text leaves no key behind, and readProperties keeps a field's present value when
    // its key is missing.
    auto writeText = [&set](const c8* key, const stringw& value) {
        if (!value.empty()) set.setStringW(key, value);
    };
    writeAtLeastZero("Materials", yield_.materials);
    writeAtLeastZero("Gold", yield_.gold);
    writeAtLeastZero("Stone", yield_.stone);
    writeAtLeastZero("Food", yield_.food);
    writeText("Workers", yield_.workersText);
    writeText("Quest", yield_.questText);
    writeAtLeastZero("BuildMaterials", yield_.buildMaterials);
    writeAtLeastZero("BuildGold", yield_.buildGold);
    writeAtLeastZero("BuildStone", yield_.buildStone);
    writeAtLeastZero("BuildFood", yield_.buildFood);
    // The limit is above 0 here, unlike the amounts: buildWorkers() passes a count of 0 or less on
    // to the base class, so such a count carries nothing worth saving.
    if (yield_.buildWorkers > 0) set.setInt("BuildWorkers", yield_.buildWorkers);
    writeText("BuildWorkerName", work_.buildWorkerName);
    writeText("BuildQuest", yield_.buildQuestText);
    // The usual 3000 is left out because a new location already starts with it; 5000, for example,
    // is written.
    if (appearance_.questCharacterTime > 0 && appearance_.questCharacterTime != kDefaultQuestCharacterTime) {
        set.setInt("QuestCharacterTime", appearance_.questCharacterTime);
    }
    // "Building" can be left out because readProperties puts it back when the name is empty.
    if (!work_.buildingStateName.empty() && !(work_.buildingStateName == "Building")) set.setText("BuildingStateName", work_.buildingStateName);
    if (!work_.builtStateName.empty() && !(work_.builtStateName == "Built")) set.setText("BuiltStateName", work_.builtStateName);
    // Written at 500 too: left out there, it would read back as no lock.
    if (appearance_.lockTimeOnAppear >= 0) set.setInt("LockTimeOnAppear", appearance_.lockTimeOnAppear);
    // The seven text keys go first, then "ManagedOnRoad", then the remaining declared keys.
    // readProperties uses the same split.
    writeSceneKeys(*this, {sceneKeys(), 0, kFlagKeys}, set);
    writeText("ManagedOnRoad", appearance_.managedOnRoad);
    writeSceneKeys(*this, {sceneKeys(), kFlagKeys, sceneKeys().size()}, set);
    // Only counts above 0 are written; containerCount() and dropCount() take anything lower as not
    // set by the location.
    if (yield_.containerCount > 0) set.setInt("ContainerCount", yield_.containerCount);
    if (yield_.dropCount > 0) set.setInt("DropCount", yield_.dropCount);
    if (!work_.workStatePostfix.empty()) set.setText("WorkStatePostfix", work_.workStatePostfix);
    if (work_.differentBuildTime >= 0) set.setInt("DifferentBuildTime", work_.differentBuildTime);
}

// Each key is looked up before its field is changed, so a set with few keys changes just those
// fields and the others keep what they held. The base class reads first, before this class adds to
// resources_.
void GOnRoadLocationNode::readProperties(const PropertySet& set) {
    GBuildingNode::readProperties(set);
    // Presence is tested apart from the value, since a stored 0 or an empty text must still
    // replace what the field holds.
    auto has = [&set](const c8* key) { return static_cast<bool>(set.get(key)); };
    auto readInt = [&](const c8* key, s32& field) {
        if (has(key)) field = set.getInt(key);
    };
    auto readText = [&](const c8* key, stringw& field) {
        if (has(key)) field = set.getTextW(key);
    };
    readInt("Materials", yield_.materials);
    readInt("Gold", yield_.gold);
    readInt("Stone", yield_.stone);
    readInt("Food", yield_.food);
    // The text is kept as written, so that it can be saved again, while the split names are kept
    // for queries. Each name also adds one to resources_: a list with the same kind twice raises
    // it by 2. The amounts are added to what is there, not set.
    if (has("Workers")) {
        yield_.workersText = set.getTextW("Workers");
        yield_.workerNames = splitNames(narrowText(yield_.workersText), true);
        for (NameId name : yield_.workerNames) resources_[name] += 1;
    }
    // Quest items go into resources_ in the same way, one for each mention, but no list of them is
    // kept in the yield; only the text stays for saving.
    if (has("Quest")) {
        yield_.questText = set.getTextW("Quest");
        for (NameId name : splitNames(narrowText(yield_.questText), true)) resources_[name] += 1;
    }
    readInt("BuildMaterials", yield_.buildMaterials);
    readInt("BuildGold", yield_.buildGold);
    readInt("BuildStone", yield_.buildStone);
    readInt("BuildFood", yield_.buildFood);
    readInt("BuildWorkers", yield_.buildWorkers);
    // Name and kind are set together. An empty name gives an empty kind, which lets workerKind()
    // fall through to the building's and keeps buildCost() from adding an entry for it.
    if (has("BuildWorkerName")) {
        work_.buildWorkerName = set.getTextW("BuildWorkerName");
        work_.buildWorkerKind = work_.buildWorkerName.empty() ? NameId() : nameOf(work_.buildWorkerName);
    }
    // Unlike "Quest", these items are wanted, not given: they stay out of resources_ and are kept
    // as a list, repeats included, which buildCost() counts.
    if (has("BuildQuest")) {
        yield_.buildQuestText = set.getTextW("BuildQuest");
        yield_.buildQuestItems = splitNames(narrowText(yield_.buildQuestText), true);
    }
    readInt("QuestCharacterTime", appearance_.questCharacterTime);
    // The list is emptied before the states of the new name are appended, otherwise those of an
    // earlier name would stay in front of them.
    if (has("BuildingStateName")) {
        work_.buildingStates.clear();
        work_.buildingStateName = set.getText("BuildingStateName");
        work_.appendBuildingStates();
    }
    // Covers both a missing key on a location without a name and a key with an empty text. Name
    // and list are set together, so the list then holds exactly one state.
    if (work_.buildingStateName.empty()) {
        work_.buildingStates.clear();
        work_.buildingStateName = "Building";
        work_.buildingStates.push_back(names::office::Building());
    }
    // An empty text in the file falls back to "Built"; a missing key leaves the name untouched.
    if (has("BuiltStateName")) {
        work_.builtStateName = set.getText("BuiltStateName");
        if (work_.builtStateName.empty()) work_.builtStateName = "Built";
    }
    readInt("LockTimeOnAppear", appearance_.lockTimeOnAppear);
    readSceneKeys(*this, {sceneKeys(), 0, kFlagKeys}, set);
    readText("ManagedOnRoad", appearance_.managedOnRoad);
    readSceneKeys(*this, {sceneKeys(), kFlagKeys, sceneKeys().size()}, set);
    readInt("ContainerCount", yield_.containerCount);
    readInt("DropCount", yield_.dropCount);
    if (has("WorkStatePostfix")) work_.workStatePostfix = set.getText("WorkStatePostfix");
    readInt("DifferentBuildTime", work_.differentBuildTime);
}

// A copy builds its building-state list from the names it copies: levels
// come from cached scene files as copies, and a copy that kept only
// "Building" would run a single work cycle.
void GOnRoadLocationNode::copyOwnFields(const GOnRoadLocationNode& source) {
    // Only values that come from the scene file, and what is derived from them, are copied.
    // Running state such as the lock timer, the hidden flag or onRoadState_ is not touched here. A
    // new field outside sceneKeys() needs a line here as well as in writeProperties,
    // readProperties and declareProperties.
    yield_.materials = source.yield_.materials;
    yield_.gold = source.yield_.gold;
    yield_.stone = source.yield_.stone;
    yield_.food = source.yield_.food;
    yield_.workersText = source.yield_.workersText;
    yield_.workerNames = source.yield_.workerNames;
    yield_.questText = source.yield_.questText;
    yield_.buildMaterials = source.yield_.buildMaterials;
    yield_.buildGold = source.yield_.buildGold;
    yield_.buildStone = source.yield_.buildStone;
    yield_.buildFood = source.yield_.buildFood;
    yield_.buildWorkers = source.yield_.buildWorkers;
    work_.buildWorkerName = source.work_.buildWorkerName;
    work_.buildWorkerKind = source.work_.buildWorkerKind;
    yield_.buildQuestText = source.yield_.buildQuestText;
    yield_.buildQuestItems = source.yield_.buildQuestItems;
    appearance_.questCharacterTime = source.appearance_.questCharacterTime;
    work_.buildingStateName = source.work_.buildingStateName;
    // Must follow the line that copies the name, as the list is built from it.
    work_.rebuildBuildingStates();
    work_.builtStateName = source.work_.builtStateName;
    appearance_.lockTimeOnAppear = source.appearance_.lockTimeOnAppear;
    appearance_.managedOnRoad = source.appearance_.managedOnRoad;
    yield_.containerCount = source.yield_.containerCount;
    yield_.dropCount = source.yield_.dropCount;
    work_.workStatePostfix = source.work_.workStatePostfix;
    work_.differentBuildTime = source.work_.differentBuildTime;
    // Brings over the fields behind the declared keys, which is why none of them is listed above.
    copySceneKeys(*this, sceneKeys(), source);
}

// ---- Costs ----

NameId GOnRoadLocationNode::workerKind() const {
    // The first kind that is set wins. buildWorkers() also looks at the personage first, so kind
    // and count agree when fullCost() puts them together.
    if (!work_.personageKind.empty()) return work_.personageKind;
    if (!work_.buildWorkerKind.empty()) return work_.buildWorkerKind;
    return GBuildingNode::workerKind();
}

s32 GOnRoadLocationNode::buildWorkers(const GBuildingConfig* config) const {
    // A personage works alone: the count is 1 even where the scene file asks for 3.
    if (!work_.personageKind.empty()) return 1;
    if (yield_.buildWorkers > 0) return yield_.buildWorkers;
    return GBuildingNode::buildWorkers(config);
}

// The cost is built in layers, each set over the one before: the base's cost, the location's own
// amounts, its worker kind and last its quest items. Changing the order changes which value wins
// for a name that occurs in more than one layer.
map<NameId, s32> GOnRoadLocationNode::buildCost(const GBuildingConfig* config) const {
    map<NameId, s32> cost = GBuildingNode::buildCost(config);
    yield_.overBuildCost(cost);
    // Assigned, not added, so a count the base has already put under this kind is replaced. The
    // config is passed on so that a fallback to the base's worker count uses the same
    // configuration as the rest of the cost.
    if (!work_.buildWorkerKind.empty()) cost[work_.buildWorkerKind] = buildWorkers(config);
    if (!yield_.buildQuestItems.empty()) {
        // Repeats are summed in a map of their own before they replace entries in the cost. With 1
        // of an item in the base's cost and two mentions in the list, the result is 2, not 3;
        // adding straight into cost would mix both sources.
        map<NameId, s32> counts;
        for (NameId item : yield_.buildQuestItems) counts[item] += 1;
        for (auto it = counts.begin(); it != counts.end(); ++it) cost[it->key] = it->value;
    }
    return cost;
}

// Replaces the whole content of out, so amounts a caller has gathered there before are lost. The
// flag has no effect here.
void GOnRoadLocationNode::workCost(map<NameId, s32>& out, bool) const { out = buildCost(); }

// The worker entry is set rather than added. When buildCost() already holds this kind from
// buildWorkerKind, it is written again with the same count and not doubled.
void GOnRoadLocationNode::fullCost(map<NameId, s32>& out) const {
    out = buildCost();
    const NameId kind = workerKind();
    if (!kind.empty()) out[kind] = buildWorkers();
}

// An entry in the map is not enough, since a cost can be listed with 0; at least one amount must
// be above 0.
bool GOnRoadLocationNode::hasBuildCost() const {
    const map<NameId, s32> cost = buildCost();
    for (auto it = cost.begin(); it != cost.end(); ++it) {
        if (it->value > 0) return true;
    }
    return false;
}

// Counts below 1 (the drop steps divide by them) count as 1.
s32 GOnRoadLocationNode::containerCount() const {
    // The location's own count wins over the configuration's. An own count of 0 with a
    // configuration count of 4 gives 4, and a configuration count of 0 gives 1.
    if (yield_.containerCount > 0) return yield_.containerCount;
    if (config_) return config_->containerCount() > 1 ? config_->containerCount() : 1;
    return 1;
}

s32 GOnRoadLocationNode::dropCount() const {
    // A matching personage entry wins even over the location's own "DropCount". Its value is
    // raised to at least 1 as well, so an entry with 0 drops still yields a usable divisor.
    if (const PersonageBuildEntry* entry = work_.personageEntry(config_.get())) {
        const s32 value = work_.altAnimAndDropValue ? entry->altDropCount : entry->dropCount;
        return value > 1 ? value : 1;
    }
    if (yield_.dropCount > 0) return yield_.dropCount;
    if (config_) return config_->dropCount() > 1 ? config_->dropCount() : 1;
    return 1;
}

stringc GOnRoadLocationNode::workStatePostfix() const {
    // The same entry and the same flag as in dropCount() are used, so the animation and the number
    // of drops belong together. A change to the choice in one must be made in the other.
    if (const PersonageBuildEntry* entry = work_.personageEntry(config_.get())) return work_.altAnimAndDropValue ? entry->altAnimationName : entry->animationName;
    // The flag decides, not the text: with differentWorkStates set, an empty postfix is returned
    // as it is and the base class is not asked.
    if (work_.differentWorkStates) return work_.workStatePostfix;
    return GBuildingNode::workStatePostfix();
}

stringw GOnRoadLocationNode::displayName() const {
    // A name from the scene file hides the configuration's; with neither, the result is an empty
    // text.
    if (!appearance_.displayName.empty()) return appearance_.displayName;
    return config_ ? config_->displayName() : stringw();
}

// ---- Queries ----

bool GOnRoadLocationNode::isResourcePile() const {
    // The name alone does not make a pile: a location called like one but without the pick-up flag
    // is refused here.
    if (!yield_.pickUp) return false;
    // The template's name is preferred, so a pile whose node has a name of its own is still
    // recognised; the node's name counts only when no template name is set.
    const NameId name = templateName_.empty() ? name_ : templateName_;
    return name == names::level::OnRoadMaterials() || name == names::level::OnRoadFood() || name == names::level::OnRoadGold() ||
           name == names::level::OnRoadStone();
}

// Tests the build worker kind from the scene file, not workerKind(), so the answer does not depend
// on personageKind.
bool GOnRoadLocationNode::isPersonageWork() const {
    const bool personage = work_.buildWorkerKind == names::Player1() || work_.buildWorkerKind == names::level::CharacterTroll1() ||
                           work_.buildWorkerKind == names::level::CharacterWizard1();
    // Both halves are needed: one of the three kinds above and a configuration that lists
    // personage entries. Without a configuration the answer is false, and the check on config_
    // must stay ahead of its use.
    return personage && config_ && !config_->personagesBuild().empty();
}

}  // namespace game

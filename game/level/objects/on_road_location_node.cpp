// The on-road location's fields, its scene-file attributes and reflected
// properties, its copy, its event map and its costs and queries. The orders
// and the tick are in on_road_work.cpp, the looks in on_road_appearance.cpp,
// crafting in on_road_crafting.cpp, the yield and completion in
// on_road_yield.cpp.
#include "game/level/objects/on_road_location_node.h"

#include "engine/core/property_set.h"
#include "engine/nodes/progress_bar_node.h"
#include "game/base/game_events.h"
#include "game/base/game_names.h"
#include "game/base/text_lists.h"
#include "game/config/building_config.h"
#include "game/level/game_level_scene.h"
#include "game/level/level_globals.h"

namespace game {

namespace {

// A linear search by equality; an empty list gives false.
bool contains(const array<NameId>& list, NameId name) {
    for (NameId n : list) {
        if (n == name) return true;
    }
    return false;
}

}  // namespace

// The two names set here are the defaults that writeProperties leaves out of a scene file, so a
// location loaded without those keys still has "Building" and "Built". The delay and the fade time
// are read from the level globals when the node is constructed.
GOnRoadLocationNode::GOnRoadLocationNode(const ResourceKey& key, BaseNode* parent, BaseNode* sceneManager)
    : GBuildingNode(key, parent, sceneManager), buildingStateName_("Building"), builtStateName_("Built") {
    const GGlobalConfig& globals = levelGlobals();
    hideDelay_ = globals.timeToHideAfterBuilt;
    fadeTimeLeft_ = globals.hidingAfterBuiltTime;
    // The list starts with the state that matches buildingStateName_, so it is not empty even when
    // no scene file is read. Code that sets other names has to clear this entry first.
    buildingStates_.push_back(names::office::Building());
}

// The hint and the bars are let go in the body, which runs before the members and the base class
// are destroyed.
GOnRoadLocationNode::~GOnRoadLocationNode() {
    questHint_ = nullptr;
    progressBar_ = nullptr;
    respawnBar_ = nullptr;
    craftBar_ = nullptr;
}

// The bar getters are defined here because the header only forward-declares BaseProgressBarNode.
// Each may return null, so callers test the result, as startCraft and craftStep do with
// craftBar().
BaseProgressBarNode* GOnRoadLocationNode::progressBar() const { return progressBar_.get(); }
BaseProgressBarNode* GOnRoadLocationNode::respawnBar() const { return respawnBar_.get(); }
BaseProgressBarNode* GOnRoadLocationNode::craftBar() const { return craftBar_.get(); }

BaseNode* GOnRoadLocationNode::visualRoot() const {
    BaseNode* root = getTemplateRoot();
    // The cast is needed because the method is const but hands out a node that callers may change.
    // Falling back to the location itself means the result is not null.
    return root ? root : const_cast<GOnRoadLocationNode*>(this);
}

// ---- Events ----

const EventMap& GOnRoadLocationNode::getEventMap() {
    // Built once, on the first call, and shared by all locations. It extends the base's map, so
    // the building's own entries stay in force beside these four.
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

void GOnRoadLocationNode::declareProperties(PropertyTable& table) {
    using L = GOnRoadLocationNode;
    // The setters in this table only store the value. The parsed forms, such as buildWorkerKind_,
    // buildQuestItems_, workerNames_ and buildingStates_, are worked out from the texts in
    // readProperties. A new scene-file attribute needs an entry here and a line in
    // writeProperties, readProperties and copyOwnFields.
    addProperty<"BuildMaterials", &L::setBuildMaterials, &L::getBuildMaterials>(table);
    addProperty<"BuildGold", &L::setBuildGold, &L::getBuildGold>(table);
    addProperty<"BuildStone", &L::setBuildStone, &L::getBuildStone>(table);
    addProperty<"BuildFood", &L::setBuildFood, &L::getBuildFood>(table);
    addProperty<"BuildWorkers", &L::setBuildWorkers, &L::getBuildWorkers>(table);
    addProperty<"BuildWorkerName", &L::setBuildWorkerName, &L::getBuildWorkerName>(table);
    addProperty<"BuildQuest", &L::setBuildQuest, &L::getBuildQuest>(table);
    addProperty<"Materials", &L::setMaterials, &L::getMaterials>(table);
    addProperty<"Gold", &L::setGold, &L::getGold>(table);
    addProperty<"Stone", &L::setStone, &L::getStone>(table);
    addProperty<"Food", &L::setFood, &L::getFood>(table);
    addProperty<"Workers", &L::setWorkers, &L::getWorkers>(table);
    addProperty<"Quest", &L::setQuest, &L::getQuest>(table);
    addProperty<"QuestCharacterTime", &L::setQuestCharacterTime, &L::getQuestCharacterTime>(table);
    addProperty<"BuildingStateName", &L::setBuildingStateName, &L::getBuildingStateName>(table);
    addProperty<"BuiltStateName", &L::setBuiltStateName, &L::getBuiltStateName>(table);
    addProperty<"LockTimeOnAppear", &L::setLockTimeOnAppear, &L::getLockTimeOnAppear>(table);
    addProperty<"FirstTutorialFileName", &L::setFirstTutorialFileName, &L::firstTutorialFileName>(table);
    addProperty<"TutorialFileName", &L::setTutorialFileName, &L::getTutorialFileName>(table);
    addProperty<"CommonTutorialFileName", &L::setCommonTutorialFileName, &L::getCommonTutorialFileName>(table);
    addProperty<"HintReplica", &L::setHintReplica, &L::getHintReplica>(table);
    addProperty<"DisplayName", &L::setDisplayName, &L::getDisplayName>(table);
    addProperty<"AppearGroupName", &L::setAppearGroupName, &L::appearGroupName>(table);
    addProperty<"ObjectsToHide", &L::setObjectsToHide, &L::objectsToHide>(table);
    addProperty<"HideUnreachableAfterBuild", &L::setHideUnreachableAfterBuild, &L::hideUnreachableAfterBuild>(table);
    addProperty<"SpawnResource", &L::setSpawnResource, &L::getSpawnResource>(table);
    // The property is called "PickUp", but the scene-file key for the same field is "IsPickUp".
    // "AltAnimAndDropValue" differs from its key in the same way.
    addProperty<"PickUp", &L::setPickUp, &L::getPickUp>(table);
    addProperty<"ContainerCount", &L::setContainerCount, &L::getContainerCount>(table);
    addProperty<"DropCount", &L::setDropCount, &L::getDropCount>(table);
    addProperty<"ManagedOnRoad", &L::setManagedOnRoad, &L::managedOnRoad>(table);
    addProperty<"LockRoadForManaged", &L::setLockRoadForManaged, &L::lockRoadForManaged>(table);
    addProperty<"DifferentWorkStates", &L::setDifferentWorkStates, &L::getDifferentWorkStates>(table);
    addProperty<"WorkStatePostfix", &L::setWorkStatePostfix, &L::getWorkStatePostfix>(table);
    addProperty<"DifferentBuildTime", &L::setDifferentBuildTime, &L::getDifferentBuildTime>(table);
    addProperty<"OnlyShowTutorial", &L::setOnlyShowTutorial, &L::onlyShowTutorial>(table);
    addProperty<"InfiniteMode", &L::setInfiniteMode, &L::getInfiniteMode>(table);
    addProperty<"IsSendBuildStateOnLevel", &L::setSendBuildStateOnLevel, &L::getSendBuildStateOnLevel>(table);
    addProperty<"AltAnimAndDropValue", &L::setAltAnimAndDropValue, &L::getAltAnimAndDropValue>(table);
}

// ---- Scene files ----

void GOnRoadLocationNode::writeProperties(PropertySet& set) const {
    GBuildingNode::writeProperties(set);
    // A negative amount means the location names none, and the fields start at -1. Zero has to be
    // written because it is a real setting: a "BuildGold" of 0 makes buildCost set gold to 0,
    // while a missing key leaves the configuration's amount.
    auto writeAtLeastZero = [&set](const c8* key, s32 value) {
        if (value >= 0) set.setInt(key, value);
    };
    auto writeText = [&set](const c8* key, const stringw& value) {
        if (!value.empty()) set.setStringW(key, value);
    };
    // False is left out because these fields start as false and readProperties leaves a field
    // alone when its key is missing.
    auto writeTrue = [&set](const c8* key, bool value) {
        if (value) set.setBool(key, true);
    };
    writeAtLeastZero("Materials", yieldMaterials_);
    writeAtLeastZero("Gold", yieldGold_);
    writeAtLeastZero("Stone", yieldStone_);
    writeAtLeastZero("Food", yieldFood_);
    writeText("Workers", workersText_);
    writeText("Quest", questText_);
    writeAtLeastZero("BuildMaterials", buildMaterials_);
    writeAtLeastZero("BuildGold", buildGold_);
    writeAtLeastZero("BuildStone", buildStone_);
    writeAtLeastZero("BuildFood", buildFood_);
    // Unlike the amounts above, 0 is not written: buildWorkers() takes anything below 1 as "no own
    // count" and asks the base.
    if (buildWorkers_ > 0) set.setInt("BuildWorkers", buildWorkers_);
    writeText("BuildWorkerName", buildWorkerName_);
    writeText("BuildQuest", buildQuestText_);
    // The default of 3000 is left out, and so is a time of 0 or less; a newly constructed location
    // that reads the file then keeps 3000.
    if (questCharacterTime_ > 0 && questCharacterTime_ != kDefaultQuestCharacterTime) {
        set.setInt("QuestCharacterTime", questCharacterTime_);
    }
    // The default name is left out, since the constructor supplies it. The same holds for the
    // built state below.
    if (!buildingStateName_.empty() && !(buildingStateName_ == "Building")) set.setText("BuildingStateName", buildingStateName_);
    if (!builtStateName_.empty() && !(builtStateName_ == "Built")) set.setText("BuiltStateName", builtStateName_);
    // Written at 500 too: left out there, it would read back as no lock.
    if (lockTimeOnAppear_ >= 0) set.setInt("LockTimeOnAppear", lockTimeOnAppear_);
    writeText("FirstTutorialFileName", firstTutorialFileName_);
    writeText("TutorialFileName", tutorialFileName_);
    writeText("CommonTutorialFileName", commonTutorialFileName_);
    writeText("HintReplica", hintReplica_);
    writeText("DisplayName", ownDisplayName_);
    writeText("AppearGroupName", appearGroupName_);
    writeText("ObjectsToHide", objectsToHide_);
    writeText("ManagedOnRoad", managedOnRoad_);
    // This flag starts as true, so here it is false that must be written; writeTrue would lose it.
    if (!hideUnreachableAfterBuild_) set.setBool("HideUnreachableAfterBuild", false);
    writeTrue("SpawnResource", spawnResource_);
    writeTrue("IsPickUp", pickUp_);
    writeTrue("LockRoadForManaged", lockRoadForManaged_);
    writeTrue("DifferentWorkStates", differentWorkStates_);
    writeTrue("OnlyShowTutorial", onlyShowTutorial_);
    writeTrue("InfiniteMode", infiniteMode_);
    writeTrue("IsSendBuildStateOnLevel", sendBuildStateOnLevel_);
    writeTrue("IsAltAnimAndDropValue", altAnimAndDropValue_);
    if (containerCount_ > 0) set.setInt("ContainerCount", containerCount_);
    if (dropCount_ > 0) set.setInt("DropCount", dropCount_);
    if (!workStatePostfix_.empty()) set.setText("WorkStatePostfix", workStatePostfix_);
    // Zero counts as a set time and is written; only a negative value, such as the initial -1,
    // means none.
    if (differentBuildTime_ >= 0) set.setInt("DifferentBuildTime", differentBuildTime_);
}

void GOnRoadLocationNode::readProperties(const PropertySet& set) {
    GBuildingNode::readProperties(set);
    // The helpers below change a field only when its key is present. A missing key therefore keeps
    // what the field held before, which on a new node is its default.
    auto has = [&set](const c8* key) { return static_cast<bool>(set.get(key)); };
    auto readInt = [&](const c8* key, s32& field) {
        if (has(key)) field = set.getInt(key);
    };
    auto readBool = [&](const c8* key, bool& field) {
        if (has(key)) field = set.getBool(key);
    };
    auto readText = [&](const c8* key, stringw& field) {
        if (has(key)) field = set.getTextW(key);
    };
    readInt("Materials", yieldMaterials_);
    readInt("Gold", yieldGold_);
    readInt("Stone", yieldStone_);
    readInt("Food", yieldFood_);
    if (has("Workers")) {
        workersText_ = set.getTextW("Workers");
        workerNames_ = splitNames(narrowText(workersText_), true);
        // Each name adds one, so a kind that stands twice in the list raises its entry by 2. The
        // counts are added to what the map already holds, not set, so reading the same set into
        // the same node again would count the names again.
        for (NameId name : workerNames_) resources_[name] += 1;
    }
    if (has("Quest")) {
        questText_ = set.getTextW("Quest");
        // Quest items go into the same map as the workers. Unlike the workers, their names are not
        // kept as a list: only the text and the counts remain.
        for (NameId name : splitNames(narrowText(questText_), true)) resources_[name] += 1;
    }
    readInt("BuildMaterials", buildMaterials_);
    readInt("BuildGold", buildGold_);
    readInt("BuildStone", buildStone_);
    readInt("BuildFood", buildFood_);
    readInt("BuildWorkers", buildWorkers_);
    if (has("BuildWorkerName")) {
        buildWorkerName_ = set.getTextW("BuildWorkerName");
        // An empty text clears the kind, which makes workerKind() fall back to the base and keeps
        // buildCost from adding a worker entry.
        buildWorkerKind_ = buildWorkerName_.empty() ? NameId() : nameOf(buildWorkerName_);
    }
    if (has("BuildQuest")) {
        buildQuestText_ = set.getTextW("BuildQuest");
        // Repeated names matter here: buildCost turns the number of times an item occurs into the
        // amount wanted.
        buildQuestItems_ = splitNames(narrowText(buildQuestText_), true);
    }
    readInt("QuestCharacterTime", questCharacterTime_);
    if (has("BuildingStateName")) {
        // The constructor already put "Building" in the list. Without this clear it would stay in
        // front of the names read from the file and count as one more state.
        buildingStates_.clear();
        buildingStateName_ = set.getText("BuildingStateName");
        appendBuildingStates();
    }
    // Catches a key that is present but empty. The name and the list are reset together so that
    // they keep describing the same states.
    if (buildingStateName_.empty()) {
        buildingStates_.clear();
        buildingStateName_ = "Building";
        buildingStates_.push_back(names::office::Building());
    }
    if (has("BuiltStateName")) {
        builtStateName_ = set.getText("BuiltStateName");
        if (builtStateName_.empty()) builtStateName_ = "Built";
    }
    readInt("LockTimeOnAppear", lockTimeOnAppear_);
    readText("FirstTutorialFileName", firstTutorialFileName_);
    readText("TutorialFileName", tutorialFileName_);
    readText("CommonTutorialFileName", commonTutorialFileName_);
    readText("HintReplica", hintReplica_);
    readText("DisplayName", ownDisplayName_);
    readText("AppearGroupName", appearGroupName_);
    readText("ObjectsToHide", objectsToHide_);
    readText("ManagedOnRoad", managedOnRoad_);
    readBool("HideUnreachableAfterBuild", hideUnreachableAfterBuild_);
    readBool("SpawnResource", spawnResource_);
    readBool("IsPickUp", pickUp_);
    readBool("LockRoadForManaged", lockRoadForManaged_);
    readBool("DifferentWorkStates", differentWorkStates_);
    readBool("OnlyShowTutorial", onlyShowTutorial_);
    readBool("InfiniteMode", infiniteMode_);
    readBool("IsSendBuildStateOnLevel", sendBuildStateOnLevel_);
    readBool("IsAltAnimAndDropValue", altAnimAndDropValue_);
    readInt("ContainerCount", containerCount_);
    readInt("DropCount", dropCount_);
    if (has("WorkStatePostfix")) workStatePostfix_ = set.getText("WorkStatePostfix");
    readInt("DifferentBuildTime", differentBuildTime_);
}

void GOnRoadLocationNode::appendBuildingStates() {
    const array<NameId> names = splitNames(buildingStateName_, true);
    // Walks from the last name to the first, so three names A, B, C are appended as C, B, A and
    // the first name ends up at the back of the list. The index is unsigned, so the test comes
    // before the decrement takes effect in the body: with no names, 0 > 0 fails at once and
    // nothing is read.
    for (u32 i = names.size(); i-- > 0;) buildingStates_.push_back(names[i]);
}

// A copy builds its building-state list from the names it copies: levels
// come from cached scene files as copies, and a copy that kept only
// "Building" would run a single work cycle.
void GOnRoadLocationNode::copyOwnFields(const GOnRoadLocationNode& source) {
    // Only scene-file attributes and what is parsed from them are copied here. The running state,
    // such as onRoadState_, the work and respawn timers, crafting_ and the tutorial-shown flags,
    // is not touched, so it must not be expected in a copy on account of this method.
    yieldMaterials_ = source.yieldMaterials_;
    yieldGold_ = source.yieldGold_;
    yieldStone_ = source.yieldStone_;
    yieldFood_ = source.yieldFood_;
    workersText_ = source.workersText_;
    workerNames_ = source.workerNames_;
    questText_ = source.questText_;
    buildMaterials_ = source.buildMaterials_;
    buildGold_ = source.buildGold_;
    buildStone_ = source.buildStone_;
    buildFood_ = source.buildFood_;
    buildWorkers_ = source.buildWorkers_;
    buildWorkerName_ = source.buildWorkerName_;
    buildWorkerKind_ = source.buildWorkerKind_;
    buildQuestText_ = source.buildQuestText_;
    buildQuestItems_ = source.buildQuestItems_;
    questCharacterTime_ = source.questCharacterTime_;
    buildingStateName_ = source.buildingStateName_;
    // The copy's list may hold the constructor's default, and appendBuildingStates only adds, so
    // it has to be emptied first.
    buildingStates_.clear();
    appendBuildingStates();
    // Keeps the list from being empty when the copied text gives no names.
    if (buildingStates_.empty()) buildingStates_.push_back(names::office::Building());
    builtStateName_ = source.builtStateName_;
    lockTimeOnAppear_ = source.lockTimeOnAppear_;
    firstTutorialFileName_ = source.firstTutorialFileName_;
    tutorialFileName_ = source.tutorialFileName_;
    commonTutorialFileName_ = source.commonTutorialFileName_;
    hintReplica_ = source.hintReplica_;
    ownDisplayName_ = source.ownDisplayName_;
    appearGroupName_ = source.appearGroupName_;
    objectsToHide_ = source.objectsToHide_;
    managedOnRoad_ = source.managedOnRoad_;
    hideUnreachableAfterBuild_ = source.hideUnreachableAfterBuild_;
    spawnResource_ = source.spawnResource_;
    pickUp_ = source.pickUp_;
    lockRoadForManaged_ = source.lockRoadForManaged_;
    differentWorkStates_ = source.differentWorkStates_;
    onlyShowTutorial_ = source.onlyShowTutorial_;
    infiniteMode_ = source.infiniteMode_;
    sendBuildStateOnLevel_ = source.sendBuildStateOnLevel_;
    altAnimAndDropValue_ = source.altAnimAndDropValue_;
    containerCount_ = source.containerCount_;
    dropCount_ = source.dropCount_;
    workStatePostfix_ = source.workStatePostfix_;
    differentBuildTime_ = source.differentBuildTime_;
}

// ---- Costs ----

NameId GOnRoadLocationNode::workerKind() const {
    // The order matters: a chosen personage wins over the worker named in the scene file, and that
    // one over the building's. buildWorkers() tests the personage first too, so kind and count
    // agree.
    if (!personageKind_.empty()) return personageKind_;
    if (!buildWorkerKind_.empty()) return buildWorkerKind_;
    return GBuildingNode::workerKind();
}

s32 GOnRoadLocationNode::buildWorkers(const GBuildingConfig* config) const {
    // A personage works alone, whatever the other counts say: with buildWorkers_ at 3 and a
    // personage set, the result is 1.
    if (!personageKind_.empty()) return 1;
    if (buildWorkers_ > 0) return buildWorkers_;
    return GBuildingNode::buildWorkers(config);
}

map<NameId, s32> GOnRoadLocationNode::buildCost(const GBuildingConfig* config) const {
    // The cost is built in layers, and a later layer replaces an entry of the same name: the
    // base's cost, the four own amounts, the own build worker, then the quest items.
    map<NameId, s32> cost = GBuildingNode::buildCost(config);
    const struct {
        s32 amount;
        NameId name;
    } own[] = {{buildMaterials_, names::Materials()},
               {buildGold_, names::Gold()},
               {buildStone_, names::Stone()},
               {buildFood_, names::Food()}};
    for (const auto& entry : own) {
        // With 50 gold from the base, an own amount of 20 gives 20, 0 gives 0, and -1 leaves the
        // 50.
        if (entry.amount >= 0) cost[entry.name] = entry.amount;
    }
    // This uses the worker kind from the scene file, not workerKind(); a chosen personage changes
    // the count to 1 but gets no entry of its own here. fullCost adds the entry for workerKind().
    if (!buildWorkerKind_.empty()) cost[buildWorkerKind_] = buildWorkers(config);
    if (!buildQuestItems_.empty()) {
        // The items are counted apart and then assigned, so the count replaces a base amount and
        // is not added to it. An item listed twice costs 2, even if the base already asked for 1.
        map<NameId, s32> counts;
        for (NameId item : buildQuestItems_) counts[item] += 1;
        for (auto it = counts.begin(); it != counts.end(); ++it) cost[it->key] = it->value;
    }
    return cost;
}

// Replaces whatever the caller's map held. The flag has no effect in this implementation.
void GOnRoadLocationNode::workCost(map<NameId, s32>& out, bool) const { out = buildCost(); }

void GOnRoadLocationNode::fullCost(map<NameId, s32>& out) const {
    out = buildCost();
    const NameId kind = workerKind();
    // Assigned, not added: when the kind is already in the cost as the own build worker, the entry
    // gets the same count again and the workers are not counted twice.
    if (!kind.empty()) out[kind] = buildWorkers();
}

bool GOnRoadLocationNode::hasBuildCost() const {
    const map<NameId, s32> cost = buildCost();
    for (auto it = cost.begin(); it != cost.end(); ++it) {
        // Entries of 0 have to be skipped, because an own amount of 0 still puts its name into the
        // map. The build worker's entry counts as a cost as well.
        if (it->value > 0) return true;
    }
    return false;
}

const PersonageBuildEntry* GOnRoadLocationNode::personageEntry() const {
    // Null means no personage is chosen, there is no configuration, or it has no entry for that
    // personage. dropCount() and workStatePostfix() then go on to their other sources.
    if (personageKind_.empty() || !config_) return nullptr;
    for (const PersonageBuildEntry& entry : config_->personagesBuild()) {
        if (entry.personageName == personageKind_) return &entry;
    }
    return nullptr;
}

// Counts below 1 (the drop steps divide by them) count as 1.
s32 GOnRoadLocationNode::containerCount() const {
    // The location's own count wins when it is above 0; 0 and the initial -1 both pass the
    // question on to the configuration.
    if (containerCount_ > 0) return containerCount_;
    if (config_) return config_->containerCount() > 1 ? config_->containerCount() : 1;
    return 1;
}

s32 GOnRoadLocationNode::dropCount() const {
    // The personage's entry comes before the location's own drop count. An entry with a count of 0
    // gives 1, even if dropCount_ is 5.
    if (const PersonageBuildEntry* entry = personageEntry()) {
        const s32 value = altAnimAndDropValue_ ? entry->altDropCount : entry->dropCount;
        return value > 1 ? value : 1;
    }
    if (dropCount_ > 0) return dropCount_;
    if (config_) return config_->dropCount() > 1 ? config_->dropCount() : 1;
    return 1;
}

stringc GOnRoadLocationNode::workStatePostfix() const {
    // The same flag picks the alternative animation here and the alternative drop count in
    // dropCount(), so look and drops change together.
    if (const PersonageBuildEntry* entry = personageEntry()) return altAnimAndDropValue_ ? entry->altAnimationName : entry->animationName;
    // With the flag set, the own postfix is returned even when it is empty; the base's is used
    // only with the flag off.
    if (differentWorkStates_) return workStatePostfix_;
    return GBuildingNode::workStatePostfix();
}

stringw GOnRoadLocationNode::displayName() const {
    // An own name hides the configuration's; with neither, the result is an empty text.
    if (!ownDisplayName_.empty()) return ownDisplayName_;
    return config_ ? config_->displayName() : stringw();
}

// ---- Queries ----

bool GOnRoadLocationNode::isResourcePile() const {
    if (!pickUp_) return false;
    // The template's name is preferred because it tells the kind of pile whatever the placed node
    // is called. The node's own name decides only when there is no template name.
    const NameId name = templateName_.empty() ? name_ : templateName_;
    return name == names::level::OnRoadMaterials() || name == names::level::OnRoadFood() || name == names::level::OnRoadGold() ||
           name == names::level::OnRoadStone();
}

bool GOnRoadLocationNode::isPersonageWork() const {
    // The test is on the worker kind from the scene file, not on personageKind_, so it can be true
    // before a personage has been chosen.
    const bool personage = buildWorkerKind_ == names::Player1() || buildWorkerKind_ == names::level::CharacterTroll1() ||
                           buildWorkerKind_ == names::level::CharacterWizard1();
    return personage && config_ && !config_->personagesBuild().empty();
}

bool GOnRoadLocationNode::hasTutorialToShow(bool includeCommon) const {
    // The first two tutorials stop counting once their shown flags are set. The common one has no
    // such flag, so it counts whenever the caller includes it.
    return (!firstTutorialFileName_.empty() && !firstTutorialShown_) || (!tutorialFileName_.empty() && !tutorialShown_) ||
           (includeCommon && !commonTutorialFileName_.empty());
}

bool GOnRoadLocationNode::hasResource(NameId name) const {
    auto it = resources_.find(name);
    // An entry that has fallen to 0 counts as absent. The lookup uses find so that asking does not
    // add an entry.
    return !it.atEnd() && it->value > 0;
}

bool GOnRoadLocationNode::hasWorkerName(NameId name) const { return contains(workerNames_, name); }

// An empty target means nothing is wanted, so it is ruled out before the list is searched.
bool GOnRoadLocationNode::craftTargetValid() const { return !craftTarget_.empty() && contains(craftableItems_, craftTarget_); }

}  // namespace game

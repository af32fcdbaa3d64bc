// What an on-road location gives: its yield from the scene file or its
// configuration, the yield of a work cycle, the drops and resource piles of
// spawn mode and of the end, what the first arriving worker carries home,
// the new workers it hands out, its completion with 4121, the automatic
// pick-up of a pile and the payment of quest items.
#include "engine/nodes/text_node.h"
#include "game/base/game_events.h"
#include "game/base/game_names.h"
#include "game/config/building_config.h"
#include "game/config/objects_configuration.h"
#include "game/level/game_level_scene.h"
#include "game/level/objects/major_office_node.h"
#include "game/level/objects/on_road_location_node.h"
#include "game/level/objects/worker_node.h"

namespace game {

// ---- Yield ----

void GOnRoadLocationNode::setConfig(GBuildingConfig* config) {
    GBuildingNode::setConfig(config);
    // A scene-file yield of 0 or more wins over the configuration, and one left at -1 takes the
    // configured cost. With 30 materials configured, a scene value of 0 gives 0 and a value of -1
    // gives 30. Without a configuration the -1 yields come to 0.
    yield_.applyYields(config_ ? &config_->produceWork().cost : nullptr, resources_);
    yield_.savedResources = resources_;
}

void GOnRoadLocationNode::cycleYield(map<NameId, s32>& out) const {
    GOnRoadYield::cycleYield(resources_, static_cast<s32>(work_.buildingStates.size()), out);
}

// ---- Piles ----

void GOnRoadLocationNode::dropContainers() {
    // nextDrop moves the counters in yield_ on, so it may run only once per drop. It stands before
    // the check below, so the counters advance even when no pile is made.
    const GOnRoadYield::Drop drop = yield_.nextDrop(work_.dropsDone, dropCount());
    if (resources_.empty() || yield_.spawnKind.empty()) return;
    (void)spawnPiles(yield_.spawnKind, drop.piles, drop.amount, yield_.pilesSpawned);
    showResourcePlate(yield_.spawnKind, yield_.cycleAmount, false, false);
}

// counter is the caller's running number: each pile is dropped with its current value, and it goes
// up even when dropPileNow gives nothing back. The result holds only the piles that were made.
array<GOnRoadLocationNode*> GOnRoadLocationNode::spawnPiles(NameId kind, s32 count, s32 total, s32& counter) {
    array<GOnRoadLocationNode*> spawned;
    if (count <= 0 || total <= 0 || kind.empty()) return spawned;
    u32 left = static_cast<u32>(total);
    for (s32 i = 0; i < count && left > 0; ++i) {
        // Dividing what is left by the piles still to make loses no remainder: 10 over 4 piles
        // gives 10/4 = 2, 8/3 = 2, 6/2 = 3 and 3/1 = 3. With 2 over 3 piles the first share is 0
        // and is passed over, then come 1 and 1.
        const u32 share = left / static_cast<u32>(count - i);
        if (share == 0) continue;
        if (GOnRoadLocationNode* pile = production_.dropPileNow(kind, static_cast<s32>(share), counter)) spawned.push_back(pile);
        ++counter;
        left -= share;
    }
    return spawned;
}

// Puts resources_ down as piles, one cycle's share of each amount with perCycle and all of it
// without. What is put down comes off resources_, so a later call shares out only the rest.
void GOnRoadLocationNode::spawnRemaining(bool perCycle) {
    if (!levelScene_ || !levelScene_->layout().onRoadLocationsRoot() || !objectsConfiguration_) return;
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    production_.computeDropPositions();
    const s32 cycles = static_cast<s32>(work_.buildingStates.size());
    s32 counter = 0;
    // A copy: the piles made meanwhile may change nothing here, but the map
    // is reduced while it is walked.
    const map<NameId, s32> amounts = resources_;
    if (amounts.size() == 1) {
        const NameId kind = amounts.begin()->key;
        const s32 amount = amounts.begin()->value;
        // Both ways give 0 for an amount of 0 or less, so the subtraction below can't raise it.
        // With 10 units and 3 cycles a cycle puts down 3, and 7 stay.
        const s32 share = perCycle ? GOnRoadYield::cycleShare(amount, cycles) : (amount > 0 ? amount : 0);
        (void)spawnPiles(kind, containerCount(), share, counter);
        resources_[kind] -= share;
        return;
    }
    for (auto it = amounts.begin(); it != amounts.end(); ++it) {
        if (it->value <= 0) continue;
        const s32 share = perCycle ? GOnRoadYield::cycleShare(it->value, cycles) : it->value;
        (void)spawnPiles(it->key, 1, share, counter);
        resources_[it->key] -= share;
    }
}

// ---- Workers ----

void GOnRoadLocationNode::workerArrived(GWorkerNode* worker) {
    if (!worker) return;
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    RefHandle<BaseNode> keepWorker = RefHandle<BaseNode>::share(worker);
    GBuildingNode::workerArrived(worker);
    worker->setEmptyHanded(false);
    worker->resources().clear();
    // While a build with a cost is ordered and the first tutorial is pending, the yield stays in
    // resources_ instead of going to the worker.
    const bool demonstration = onRoadState_ == OnRoadState::BuildOrdered && appearance_.firstTutorialPending() && hasBuildCost();
    if (!yield_.spawnResource && !demonstration) {
        // The first worker to arrive carries the whole yield home.
        for (auto it = resources_.begin(); it != resources_.end(); ++it) {
            if (levelScene_ && levelScene_->stock().isCharacterResource(it->key)) continue;
            worker->resources()[it->key] += it->value;
        }
        // Emptying the map is what sends later workers home with nothing: for the second one the
        // loop above finds no entries.
        resources_.clear();
    }
    refreshQuestHint();
}

// Remembers the first positive amount for the label that complete() puts on a pile. Amounts of 0
// and 5 make it "+5"; with nothing positive the earlier value stands.
void GOnRoadLocationNode::removeResources(const map<NameId, s32>& amounts) {
    for (auto it = amounts.begin(); it != amounts.end(); ++it) {
        if (it->value > 0) {
            yield_.shownAmount = it->value;
            break;
        }
    }
    GBuildingNode::removeResources(amounts);
    if (yield_.pickUp && !GOnRoadYield::anyPositive(resources_)) onRoadState_ = OnRoadState::Finishing;
}

void GOnRoadLocationNode::removeResource(NameId name, s32 amount) {
    GBuildingNode::removeResource(name, amount);
    if (yield_.pickUp && !GOnRoadYield::anyPositive(resources_)) onRoadState_ = OnRoadState::Finishing;
}

void GOnRoadLocationNode::showProducePlate(bool keep, bool bright) {
    if (resources_.empty() || isCraftGnome()) return;
    auto first = resources_.begin();
    showResourcePlate(first->key, first->value, keep, bright);
}

// ---- Completion ----

void GOnRoadLocationNode::complete(bool post) {
    // A pile is removed from the level further down while its members are still needed, so this
    // handle keeps the node alive to the end.
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    ControlNode* root = getTemplateRoot();
    if (isResourcePile() && root && yield_.shownAmount > 0) {
        for (BaseNode* child : root->getChildren()) {
            if (!child->isKindOf(NodeTypeId::Control)) continue;
            ControlNode* control = static_cast<ControlNode*>(child);
            if (control->getTemplateName() != names::office::Resource() || !control->getTemplateRoot()) continue;
            BaseNode* text = control->getTemplateRoot()->findChild(names::level::Text(), 1);
            if (text && text->isKindOf(NodeTypeId::Text)) {
                stringw value(u"+");
                value.appendInt(yield_.shownAmount);
                static_cast<TextNode*>(text)->setText(value);
            }
            break;
        }
    }
    stopCue();
    setEnabled(false);
    setCanBeHit(false);
    if (levelScene_) levelScene_->stock().removeShownProducePlate(this);
    const NameId built = work_.builtStateName.empty() ? names::level::Built() : NameId(work_.builtStateName);
    setChildrenState(built, nullptr, 1);
    visualRoot()->setState(built, nullptr, NameId());
    setState(BuildingState::Idle, nullptr);
    onRoadState_ = OnRoadState::Built;
    // A collected pile is done with: the level lets it go now rather than
    // at the next stage (its fade-out still ends on the road).
    if (levelScene_ && isResourcePile()) levelScene_->layout().removePile(this);
    if (BaseNode* marker = look_.markerNode(); marker && levelScene_) {
        marker->setChildrenState(names::level::Hide(), nullptr, 1);
        levelScene_->layout().forgetMarker(this);
    }

    GMajorOfficeNode* office = levelScene_ ? levelScene_->currentMajorOffice() : nullptr;
    if (office && !yield_.workerNames.empty()) {
        // The first worker found present serves as the model. source is a copied pointer, so
        // adding to present() below does not disturb it.
        GWorkerNode* source = nullptr;
        for (auto it = crew_.present().begin(); it != crew_.present().end() && !source; ++it) {
            if (!it->value.empty()) source = it->value[0];
        }
        for (NameId kind : yield_.workerNames) {
            if (!source) {
                // Nobody to copy: the office makes the worker itself.
                office->addWorkers(kind, 1);
                continue;
            }
            RefHandle<BaseNode> copy = source->clone(source->getParent());
            if (!copy || !copy->isKindOf(GameTypeId::WorkerNode)) continue;
            GWorkerNode* worker = static_cast<GWorkerNode*>(copy.get());
            // setWorkerConfig ignores null, so a kind without a configuration entry leaves the
            // clone with the config it already has.
            if (objectsConfiguration_) worker->setWorkerConfig(objectsConfiguration_->findWorker(kind));
            worker->setKind(kind);
            worker->setTemplateName(kind);
            worker->setLevelScene(levelScene_);
            // The source may be carrying the yield; without this the copy could bring it home a
            // second time.
            worker->resources().clear();
            crew_.present()[kind].push_back(worker);
            office->adoptWorker(worker);
        }
    }
    releaseWorkers(false);
    if (BaseNode* hint = appearance_.questHint.get()) hint->setChildrenState(names::level::Hide(), nullptr, 1);
    // In spawn mode the drops put the yield on the road during the work, so only a location
    // outside it does so here.
    if (yield_.spawnResource && !yield_.spawnMode) spawnRemaining(false);
    if (post && levelScene_) {
        RefHandle<GGameLevelScene> level = RefHandle<GGameLevelScene>::share(levelScene_);
        (void)postNewGameEvent<GEventOnRoadLocationCompleted>(level.get(), this, config(), yield_.atWorkStart);
    }
}

void GOnRoadLocationNode::collect() {
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    if (levelScene_) levelScene_->addResources(resources_);
    // removeResources walks the map it is given while resources_ is being reduced, so it gets a
    // copy. It must also run before complete(), which reads the shownAmount it sets.
    const map<NameId, s32> taken = resources_;
    removeResources(taken);
    complete(false);
    if (levelScene_) (void)postNewGameEvent<GEventAvailabilityChanged>(levelScene_);
}

// Strikes off the quest items called item that the stock covers, then tries the build amounts.
// True means no quest item is left and says nothing about those amounts. A list that is empty at
// the start gives false before anything is paid.
bool GOnRoadLocationNode::payQuestItems(NameId item) {
    if (yield_.buildQuestItems.empty()) return false;
    if (!levelScene_) return false;
    RefHandle<GGameLevelScene> level = RefHandle<GGameLevelScene>::share(levelScene_);
    const bool character = level->stock().isCharacterResource(item);
    // i moves on only past an item that stays, because erase shifts the next one into its place. A
    // character resource is not used up, so a stock of 1 pays every matching entry.
    for (u32 i = 0; i < yield_.buildQuestItems.size();) {
        if (yield_.buildQuestItems[i] != item || level->getStock(item) <= 0) {
            ++i;
            continue;
        }
        yield_.buildQuestItems.erase(i);
        if (!character) level->addResource(item, -1);
    }
    // These point into yield_, so setting a cost to 0 marks it paid and a later call does not
    // charge it again.
    struct {
        s32* cost;
        NameId name;
    } costs[] = {{&yield_.buildMaterials, names::Materials()},
                 {&yield_.buildGold, names::Gold()},
                 {&yield_.buildStone, names::Stone()},
                 {&yield_.buildFood, names::Food()}};
    for (auto& entry : costs) {
        // Content rule: the stock must exceed the cost, not merely meet it.
        if (*entry.cost > 0 && level->getStock(entry.name) > *entry.cost) {
            level->addResource(entry.name, -*entry.cost);
            *entry.cost = 0;
        }
    }
    return yield_.buildQuestItems.empty();
}

}  // namespace game

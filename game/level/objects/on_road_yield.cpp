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

namespace {

// The share of a cycle when n cycles are left: amount / n, at least 1 of a
// positive amount (n of 0 or less counts as 1).
s32 cycleShare(s32 amount, s32 cycles) {
    if (amount <= 0) return 0;
    const u32 n = cycles > 0 ? static_cast<u32>(cycles) : 1u;
    return static_cast<u32>(amount) > n ? static_cast<s32>(static_cast<u32>(amount) / n) : 1;
}

}  // namespace

// ---- Yield ----

void GOnRoadLocationNode::setConfig(GBuildingConfig* config) {
    GBuildingNode::setConfig(config);
    const struct {
        s32 own;
        NameId name;
    } yields[] = {{yieldMaterials_, names::Materials()},
                  {yieldGold_, names::Gold()},
                  {yieldStone_, names::Stone()},
                  {yieldFood_, names::Food()}};
    for (const auto& entry : yields) {
        s32 amount = entry.own;
        if (amount < 0) {
            // The configuration's produce of that resource.
            amount = 0;
            if (config_) {
                auto it = config_->produceWork().cost.find(entry.name);
                if (!it.atEnd()) amount = it->value;
            }
        }
        if (amount > 0) {
            resources_[entry.name] = amount;
        } else {
            auto it = resources_.find(entry.name);
            if (!it.atEnd()) it->value = 0;
        }
    }
    savedResources_ = resources_;
}

void GOnRoadLocationNode::cycleYield(map<NameId, s32>& out) const {
    out.clear();
    const s32 cycles = static_cast<s32>(buildingStates_.size());
    if (cycles == 1) {
        out = resources_;
        return;
    }
    if (cycles == 0) return;
    for (auto it = resources_.begin(); it != resources_.end(); ++it) {
        const s32 share = cycleShare(it->value, cycles);
        if (share > 0) out[it->key] = share;
    }
}

// ---- Piles ----

void GOnRoadLocationNode::dropContainers() {
    s32 amount = 0;
    s32 piles = 0;
    if (dropsDoneCount_ < dropCount() - 1) {
        amount = amountPerContainer_;
        piles = containersPerDrop_;
    } else {
        // The last drop takes what is left.
        amount = cycleAmount_;
        piles = containersLeft_;
    }
    containersLeft_ -= piles;
    if (piles != 0) cycleAmount_ -= amount;
    if (containersLeft_ <= 0) {
        amount += cycleAmount_;
        cycleAmount_ = 0;
    }
    if (resources_.empty() || spawnKind_.empty()) return;
    (void)spawnPiles(spawnKind_, piles, amount, pilesSpawned_);
    showResourcePlate(spawnKind_, cycleAmount_, false, false);
}

array<GOnRoadLocationNode*> GOnRoadLocationNode::spawnPiles(NameId kind, s32 count, s32 total, s32& counter) {
    array<GOnRoadLocationNode*> spawned;
    if (count <= 0 || total <= 0 || kind.empty()) return spawned;
    u32 left = static_cast<u32>(total);
    for (s32 i = 0; i < count && left > 0; ++i) {
        const u32 share = left / static_cast<u32>(count - i);
        if (share == 0) continue;
        if (GOnRoadLocationNode* pile = dropPileNow(kind, static_cast<s32>(share), counter)) spawned.push_back(pile);
        ++counter;
        left -= share;
    }
    return spawned;
}

void GOnRoadLocationNode::spawnRemaining(bool perCycle) {
    if (!levelScene_ || !levelScene_->layout().onRoadLocationsRoot() || !objectsConfiguration_) return;
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    computeDropPositions();
    const s32 cycles = static_cast<s32>(buildingStates_.size());
    s32 counter = 0;
    // A copy: the piles made meanwhile may change nothing here, but the map
    // is reduced while it is walked.
    const map<NameId, s32> amounts = resources_;
    if (amounts.size() == 1) {
        const NameId kind = amounts.begin()->key;
        const s32 amount = amounts.begin()->value;
        const s32 share = perCycle ? cycleShare(amount, cycles) : (amount > 0 ? amount : 0);
        (void)spawnPiles(kind, containerCount(), share, counter);
        resources_[kind] -= share;
        return;
    }
    for (auto it = amounts.begin(); it != amounts.end(); ++it) {
        if (it->value <= 0) continue;
        const s32 share = perCycle ? cycleShare(it->value, cycles) : it->value;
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
    const bool demonstration = onRoadState_ == OnRoadState::BuildOrdered && !firstTutorialShown_ &&
                               !firstTutorialFileName_.empty() && hasBuildCost();
    if (!spawnResource_ && !demonstration) {
        // The first worker to arrive carries the whole yield home.
        for (auto it = resources_.begin(); it != resources_.end(); ++it) {
            if (levelScene_ && levelScene_->stock().isCharacterResource(it->key)) continue;
            worker->resources()[it->key] += it->value;
        }
        resources_.clear();
    }
    refreshQuestHint();
}

void GOnRoadLocationNode::removeResources(const map<NameId, s32>& amounts) {
    for (auto it = amounts.begin(); it != amounts.end(); ++it) {
        if (it->value > 0) {
            shownAmount_ = it->value;
            break;
        }
    }
    GBuildingNode::removeResources(amounts);
    if (pickUp_ && !hasAnyPositive()) onRoadState_ = OnRoadState::Finishing;
}

void GOnRoadLocationNode::removeResource(NameId name, s32 amount) {
    GBuildingNode::removeResource(name, amount);
    if (pickUp_ && !hasAnyPositive()) onRoadState_ = OnRoadState::Finishing;
}

bool GOnRoadLocationNode::hasAnyPositive() const {
    for (auto it = resources_.begin(); it != resources_.end(); ++it) {
        if (it->value > 0) return true;
    }
    return false;
}

void GOnRoadLocationNode::showProducePlate(bool keep, bool bright) {
    if (resources_.empty() || isCraftGnome()) return;
    auto first = resources_.begin();
    showResourcePlate(first->key, first->value, keep, bright);
}

// ---- Completion ----

void GOnRoadLocationNode::complete(bool post) {
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    ControlNode* root = getTemplateRoot();
    if (isResourcePile() && root && shownAmount_ > 0) {
        for (BaseNode* child : root->getChildren()) {
            if (!child->isKindOf(NodeTypeId::Control)) continue;
            ControlNode* control = static_cast<ControlNode*>(child);
            if (control->getTemplateName() != names::office::Resource() || !control->getTemplateRoot()) continue;
            BaseNode* text = control->getTemplateRoot()->findChild(names::level::Text(), 1);
            if (text && text->isKindOf(NodeTypeId::Text)) {
                stringw value(u"+");
                value.appendInt(shownAmount_);
                static_cast<TextNode*>(text)->setText(value);
            }
            break;
        }
    }
    stopCue();
    setEnabled(false);
    setCanBeHit(false);
    if (levelScene_) levelScene_->stock().removeShownProducePlate(this);
    const NameId built = builtStateName_.empty() ? names::level::Built() : NameId(builtStateName_);
    setChildrenState(built, nullptr, 1);
    visualRoot()->setState(built, nullptr, NameId());
    setState(BuildingState::Idle, nullptr);
    onRoadState_ = OnRoadState::Built;
    // A collected pile is done with: the level lets it go now rather than
    // at the next stage (its fade-out still ends on the road).
    if (levelScene_ && isResourcePile()) levelScene_->layout().removePile(this);
    if (BaseNode* marker = markerNode(); marker && levelScene_) {
        marker->setChildrenState(names::level::Hide(), nullptr, 1);
        levelScene_->layout().forgetMarker(this);
    }

    GMajorOfficeNode* office = levelScene_ ? levelScene_->currentMajorOffice() : nullptr;
    if (office && !workerNames_.empty()) {
        GWorkerNode* source = nullptr;
        for (auto it = presentWorkers_.begin(); it != presentWorkers_.end() && !source; ++it) {
            if (!it->value.empty()) source = it->value[0];
        }
        for (NameId kind : workerNames_) {
            if (!source) {
                // Nobody to copy: the office makes the worker itself.
                office->addWorkers(kind, 1);
                continue;
            }
            RefHandle<BaseNode> copy = source->clone(source->getParent());
            if (!copy || !copy->isKindOf(GameTypeId::WorkerNode)) continue;
            GWorkerNode* worker = static_cast<GWorkerNode*>(copy.get());
            if (objectsConfiguration_) worker->setWorkerConfig(objectsConfiguration_->findWorker(kind));
            worker->setKind(kind);
            worker->setTemplateName(kind);
            worker->setLevelScene(levelScene_);
            worker->resources().clear();
            presentWorkers_[kind].push_back(worker);
            office->adoptWorker(worker);
        }
    }
    releaseWorkers(false);
    if (BaseNode* hint = questHint_.get()) hint->setChildrenState(names::level::Hide(), nullptr, 1);
    if (spawnResource_ && !spawnMode_) spawnRemaining(false);
    if (post && levelScene_) {
        RefHandle<GGameLevelScene> level = RefHandle<GGameLevelScene>::share(levelScene_);
        (void)postNewGameEvent<GEventOnRoadLocationCompleted>(level.get(), this, config(), resourcesAtWorkStart_);
    }
}

void GOnRoadLocationNode::collect() {
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    if (levelScene_) levelScene_->addResources(resources_);
    const map<NameId, s32> taken = resources_;
    removeResources(taken);
    complete(false);
    if (levelScene_) (void)postNewGameEvent<GEventAvailabilityChanged>(levelScene_);
}

bool GOnRoadLocationNode::payQuestItems(NameId item) {
    if (buildQuestItems_.empty()) return false;
    if (!levelScene_) return false;
    RefHandle<GGameLevelScene> level = RefHandle<GGameLevelScene>::share(levelScene_);
    const bool character = level->stock().isCharacterResource(item);
    for (u32 i = 0; i < buildQuestItems_.size();) {
        if (buildQuestItems_[i] != item || level->getStock(item) <= 0) {
            ++i;
            continue;
        }
        buildQuestItems_.erase(i);
        if (!character) level->addResource(item, -1);
    }
    struct {
        s32* cost;
        NameId name;
    } costs[] = {{&buildMaterials_, names::Materials()},
                 {&buildGold_, names::Gold()},
                 {&buildStone_, names::Stone()},
                 {&buildFood_, names::Food()}};
    for (auto& entry : costs) {
        // Content rule: the stock must exceed the cost, not merely meet it.
        if (*entry.cost > 0 && level->getStock(entry.name) > *entry.cost) {
            level->addResource(entry.name, -*entry.cost);
            *entry.cost = 0;
        }
    }
    return buildQuestItems_.empty();
}

}  // namespace game

// The level's stock of resources and items, whether an order can be paid and
// staffed, the history, the produce plates on screen and the highlighting of
// the places that could supply what an order lacks, nearest first.
#include "game/level/level_stock.h"

#include "game/base/game_limits.h"
#include "game/base/game_names.h"
#include "game/config/building_config.h"
#include "game/level/level_globals.h"
#include "game/level/level_layout.h"
#include "game/level/level_paths.h"
#include "game/level/objects/major_office_node.h"
#include "game/level/objects/on_road_location_node.h"

namespace game {

namespace {

// The basic resources, with the workers.
bool isResourceKind(NameId name) {
    // Differs from isMaterialResource in counting the workers too, which keeps them out of the
    // inventory as well.
    return name == names::Materials() || name == names::Gold() || name == names::Workers() ||
           name == names::Stone() || name == names::Food();
}

// The office's way out, asked for a worker of this kind.
constexpr s32 kNoArrivalIndex = -1;

}  // namespace

bool GLevelStock::isMaterialResource(NameId name) {
    return name == names::Food() || name == names::Gold() || name == names::Materials() || name == names::Stone();
}

bool GLevelStock::isCharacterResource(NameId name) const {
    if (!description_.get() || name.empty()) return false;
    if (name == description_->workerKind() || name == description_->playerKind()) return true;
    for (const PersonageCount& personage : description_->initPersonages()) {
        if (personage.kind == name) return true;
    }
    return false;
}

s32 GLevelStock::amount(NameId name) const {
    auto it = stock_.find(name);
    return it.atEnd() ? 0 : it->value;
}

bool GLevelStock::has(NameId name, s32 n) const {
    auto it = stock_.find(name);
    return it.atEnd() ? n <= 0 : it->value >= n;
}

bool GLevelStock::hasResources(const map<NameId, s32>& cost) const {
    for (auto it = cost.begin(); it != cost.end(); ++it) {
        if (isCharacterResource(it->key)) {
            if (!layout_.currentMajorOffice()) continue;
            if (layout_.currentMajorOffice()->availableWorkers(it->key) < it->value) return false;
        } else if (amount(it->key) < it->value) {
            return false;
        }
    }
    return true;
}

// Free workers walking home count as the office's dispatch counts them: an
// order it would staff is never refused as short of workers.
bool GLevelStock::hasWorkers(NameId kind, s32 n) const {
    return layout_.currentMajorOffice() && layout_.currentMajorOffice()->availableWorkers(kind) >= n;
}

bool GLevelStock::canStartWork(GOnRoadLocationNode* place) const {
    if (!layout_.currentMajorOffice() || !place || place->appearance().onlyShowTutorial) return false;
    map<NameId, s32> cost;
    place->workCost(cost, false);
    map<NameId, s32> reduced;
    for (auto it = cost.begin(); it != cost.end(); ++it) {
        if (layout_.currentMajorOffice()->workerCount(it->key) > 0) continue;
        reduced[it->key] = it->value;
    }
    if (!hasResources(reduced)) return false;
    const s32 needed = place->buildWorkerCount();
    if (layout_.currentMajorOffice()->availableWorkers(place->buildWorkerKind()) >= needed) return true;
    if (GBuildingConfig* config = place->config()) {
        for (const PersonageBuildEntry& personage : config->personagesBuild()) {
            if (layout_.currentMajorOffice()->availableWorkers(personage.personageName) >= needed) return true;
        }
    }
    return false;
}

void GLevelStock::add(const map<NameId, s32>& amounts) {
    for (auto it = amounts.begin(); it != amounts.end(); ++it) {
        s32& held = stock_[it->key];
        held = limits::addAmount(held, it->value);
    }
    layout_.markChanged();
}

void GLevelStock::remove(const map<NameId, s32>& amounts) {
    for (auto it = amounts.begin(); it != amounts.end(); ++it) {
        s32& held = stock_[it->key];
        held = limits::subAmount(held, it->value);
    }
    layout_.markChanged();
}

void GLevelStock::getInventory(map<NameId, s32>& out, bool withCharacters) const {
    for (auto it = stock_.begin(); it != stock_.end(); ++it) {
        if (it->value <= 0 || isResourceKind(it->key)) continue;
        if (!withCharacters && isCharacterResource(it->key)) continue;
        out[it->key] = it->value;
    }
}

void GLevelStock::appendHistory(s32 action, NameId buildingType, NameId place, s32 amount) {
    history_.push_back(HistoryRecord{action, buildingType, place, amount});
}

void GLevelStock::clearGroupRecords() {
    history_.clear();
    craftedCounts_.clear();
}

void GLevelStock::collectStageItems(const GBuildingNode* stagePlace) {
    collectedItems_.clear();
    if (!stagePlace || !description_.get()) return;
    const map<NameId, CollectedItem>& items = description_->collectedItems();
    for (auto it = items.begin(); it != items.end(); ++it) {
        if (!stagePlace->resources().find(it->key).atEnd()) collectedItems_[it->key] = it->value;
    }
}

// ---- Produce plates ----

void GLevelStock::addShownProducePlate(GBuildingNode* building) {
    if (!building) return;
    for (GBuildingNode* shown : shownProducePlates_) {
        if (shown == building) return;
    }
    shownProducePlates_.push_back(building);
    const s32 limit = levelGlobals().limitShownPlatesCount;
    while (static_cast<s32>(shownProducePlates_.size()) > limit && !shownProducePlates_.empty()) {
        auto* first = shownProducePlates_.getFirst();
        GBuildingNode* oldest = first->element;
        oldest->look().hideProducePlate(false);
        // A building that has no plate to hide leaves the list all the same.
        if (shownProducePlates_.getFirst() == first) shownProducePlates_.erase(first);
    }
}

void GLevelStock::removeShownProducePlate(GBuildingNode* building) {
    for (auto* node = shownProducePlates_.getFirst(); node; node = node->next) {
        if (node->element == building) {
            shownProducePlates_.erase(node);
            return;
        }
    }
}

// ---- Deficit highlighting ----

void GLevelStock::highlightDeficitSources(const map<NameId, s32>& cost) {
    GMajorOfficeNode* office = layout_.currentMajorOffice();
    if (!office) return;
    const bool affordable = hasResources(cost);
    while (!shownProducePlates_.empty()) {
        auto* first = shownProducePlates_.getFirst();
        first->element->look().hideProducePlate(true);
        if (shownProducePlates_.getFirst() == first) shownProducePlates_.erase(first);
    }

    map<NameId, s32> missing;
    NameId missingCharacter;
    for (auto it = cost.begin(); it != cost.end(); ++it) {
        if (isCharacterResource(it->key)) {
            if (office->availableWorkers(it->key) < it->value) missingCharacter = it->key;
        } else if (it->value > 0 && !affordable && amount(it->key) < it->value) {
            missing[it->key] = 1;
        }
    }
    if (affordable && missingCharacter.empty()) return;

    array<GBuildingNode*> candidates;
    highlightSetsState_ = false;
    auto tutorialAllows = [](GOnRoadLocationNode* location) {
        return location->appearance().firstTutorialFileName.empty() || location->appearance().firstTutorialShown;
    };
    auto offers = [&](GOnRoadLocationNode* location) {
        return location->hasAnyResourceAtLeast(missing) ||
               (!missingCharacter.empty() && location->offersCharacter(missingCharacter));
    };
    auto addGnome = [&](GOnRoadLocationNode* gnome) {
        for (NameId item : groupItems_) {
            auto wanted = missing.find(item);
            if (wanted.atEnd() || wanted->value <= 0) continue;
            gnome->crafting().target = item;
            candidates.push_back(gnome);
            highlightSetsState_ = true;
        }
    };
    auto addLocation = [&](GOnRoadLocationNode* location) {
        location->updateArrivalPoint();
        candidates.push_back(location);
        highlightSetsState_ = highlightSetsState_ || location->isReachable();
    };

    for (GOnRoadLocationNode* location : layout_.onRoadLocations()) {
        if (!tutorialAllows(location)) continue;
        if (location->isCraftGnome()) {
            addGnome(location);
        } else if (location->isVisible() && location->getCanBeHit() && !location->isClickThrough() && offers(location)) {
            addLocation(location);
        }
    }
    for (auto group = layout_.locationGroups().begin(); group != layout_.locationGroups().end(); ++group) {
        for (GOnRoadLocationNode* location : group->value) {
            if (!tutorialAllows(location)) continue;
            if (location->isCraftGnome()) addGnome(location);
            if (location->isVisible() && location->getCanBeHit() && location->isClickThrough() && offers(location)) {
                addLocation(location);
            }
        }
    }
    const NameId order[] = {names::Food(), names::Materials(), names::Stone(), names::Gold()};
    for (GBuildingNode* building : layout_.activeBuildings()) {
        if (!building->isVisible() || !building->getCanBeHit() || building->isClickThrough()) continue;
        building->updateArrivalPoint();
        GBuildingConfig* config = building->config();
        if (!config || !building->isBrokenOrBurning()) continue;
        const RandomResourceInfo& info = config->randomResource();
        const IntRange* ranges[] = {&info.foodRange, &info.materialsRange, &info.stoneRange, &info.goldRange};
        bool supplies = false;
        for (u32 i = 0; i < 4 && !supplies; ++i) {
            supplies = !missing.find(order[i]).atEnd() && ranges[i]->max > 0;
        }
        if (!supplies) continue;
        candidates.push_back(building);
        highlightSetsState_ = highlightSetsState_ || building->isReachable();
    }

    const vector2d officePoint = office->arrivalPointFor(names::Worker1(), kNoArrivalIndex);
    array<HighlightEntry> queue;
    for (GBuildingNode* candidate : candidates) {
        if (highlightSetsState_ && !candidate->isCraftGnome() && !candidate->isReachable()) continue;
        array<vector2d> points;
        const bool found = paths_.findPath(officePoint, candidate->arrivalPointFor(names::Worker1(), kNoArrivalIndex), points, false);
        queue.push_back(HighlightEntry{candidate, found ? static_cast<s32>(points.size()) : 0});
    }

    if (highlightSetsState_ && !queue.empty()) {
        array<bool> payable;
        bool anyPayable = false;
        for (const HighlightEntry& entry : queue) {
            bool ok = false;
            if (GOnRoadLocationNode* location = asOnRoadLocation(entry.place)) {
                map<NameId, s32> full;
                location->fullCost(full);
                ok = hasResources(full);
            }
            payable.push_back(ok);
            anyPayable = anyPayable || ok;
        }
        if (anyPayable) {
            array<HighlightEntry> kept;
            for (u32 i = 0; i < queue.size(); ++i) {
                if (payable[i]) kept.push_back(queue[i]);
            }
            queue = kept;
        }
    }

    startHighlights(std::move(queue));
}

void GLevelStock::startHighlights(array<HighlightEntry> queue) {
    highlightQueue_ = std::move(queue);
    if (highlightQueue_.size() >= 2) highlightQueue_.sort();
    if (highlightQueue_.empty()) {
        highlightRunning_ = false;
        return;
    }
    const s32 minimum = highlightQueue_[highlightQueue_.size() - 1].rank;
    const s32 limit = levelGlobals().limitHighlightObjectCount;
    if (limit >= 0 && static_cast<s32>(highlightQueue_.size()) > limit) {
        array<HighlightEntry> nearest;
        for (u32 i = highlightQueue_.size() - static_cast<u32>(limit); i < highlightQueue_.size(); ++i) {
            nearest.push_back(highlightQueue_[i]);
        }
        highlightQueue_ = nearest;
    }
    for (HighlightEntry& entry : highlightQueue_) entry.rank -= minimum;
    highlightRunning_ = true;
}

void GLevelStock::advanceHighlights(s32 dt) {
    if (highlightRunning_) highlightElapsed_ += dt;
    if (highlightQueue_.empty()) return;
    const HighlightEntry last = highlightQueue_[highlightQueue_.size() - 1];
    if (highlightElapsed_ < last.rank * levelGlobals().feedbackFactorForTime) return;
    GBuildingNode* place = last.place;
    bool affordable = false;
    GOnRoadLocationNode* location = asOnRoadLocation(place);
    if (place->isCraftGnome()) {
        affordable = location && location->crafting().targetValid();
    } else if (location) {
        map<NameId, s32> cost;
        location->fullCost(cost);
        affordable = hasResources(cost);
    }
    if (highlightSetsState_) {
        place->setChildrenState(affordable ? names::level::NormalHighlight() : names::level::DeficitHighlight(), nullptr, 1);
    }
    place->showProducePlate(false, affordable);
    highlightQueue_.erase(highlightQueue_.size() - 1);
    if (highlightQueue_.empty()) {
        highlightRunning_ = false;
        highlightElapsed_ = 0;
    }
}

}  // namespace game

// The level's stock and history: the amounts of resources and items held,
// whether an order can be paid and staffed, the inventory, the action
// history and the counts of crafted items, the collected items of the
// running stage, the completed objectives, the produce plates on screen and
// the queue of places highlighted, nearest first, as the sources of what an
// order lacks.
#pragma once

#include "engine/core/array.h"
#include "engine/core/list.h"
#include "engine/core/map.h"
#include "engine/core/name_id.h"
#include "engine/core/ref_counted.h"
#include "game/config/level_description.h"
#include "game/rules/history_record.h"

namespace game {

using namespace ::kyr;

class GBuildingNode;
class GLevelLayout;
class GLevelPaths;
class GOnRoadLocationNode;

// A place waiting for its deficit highlight, and when it comes (its rank).
struct HighlightEntry {
    GBuildingNode* place = nullptr;
    s32 rank = 0;
    bool operator<(const HighlightEntry& other) const { return rank > other.rank; }
};

class GLevelStock {
public:
    // The office and the places come from the layout, the ways to them from
    // the paths, the character kinds from the level's description.
    GLevelStock(GLevelLayout& layout, GLevelPaths& paths, const RefHandle<LevelDescription>& description)
        : layout_(layout), paths_(paths), description_(description) {}

    // ---- Amounts ----
    [[nodiscard]] s32 amount(NameId name) const;
    // The stock holds at least n (any n not above 0 when it holds none).
    [[nodiscard]] bool has(NameId name, s32 n) const;
    // Each amount added (or taken), held within the amount limits; the
    // places' readiness is to be refreshed.
    void add(const map<NameId, s32>& amounts);
    void remove(const map<NameId, s32>& amounts);
    // A stage's initial amount.
    void setAmount(NameId name, s32 amount) { stock_[name] = amount; }
    [[nodiscard]] const map<NameId, s32>& amounts() const { return stock_; }
    // The items held (no basic resources, characters only when asked).
    void getInventory(map<NameId, s32>& out, bool withCharacters) const;
    // Food, gold, materials or stone.
    [[nodiscard]] static bool isMaterialResource(NameId name);
    // The level's worker kind, its player kind or an initial personage kind.
    [[nodiscard]] bool isCharacterResource(NameId name) const;

    // ---- Orders ----
    // Characters are counted among the office's available workers, the
    // rest in the stock.
    [[nodiscard]] bool hasResources(const map<NameId, s32>& cost) const;
    [[nodiscard]] bool hasWorkers(NameId kind, s32 n) const;
    // The location's work can be paid and staffed now.
    [[nodiscard]] bool canStartWork(GOnRoadLocationNode* place) const;

    // ---- History and counts ----
    void appendHistory(s32 action, NameId buildingType, NameId place, s32 amount);
    [[nodiscard]] const array<HistoryRecord>& history() const { return history_; }
    void addCraftedCount(NameId item, s32 amount) { craftedCounts_[item] += amount; }
    [[nodiscard]] const map<NameId, s32>& craftedCounts() const { return craftedCounts_; }
    // A completed group of objectives starts the records anew.
    void clearGroupRecords();
    // The collected items of the level description that the stage's craft
    // place holds (none without a place).
    void collectStageItems(const GBuildingNode* stagePlace);
    [[nodiscard]] const map<NameId, CollectedItem>& collectedItems() const { return collectedItems_; }
    void addCompletedObjective(NameId name) { completedObjectives_.push_back(name); }
    [[nodiscard]] const array<NameId>& completedObjectives() const { return completedObjectives_; }
    // The items the running group collects (the craft gnome's targets).
    void setGroupItems(const array<NameId>& items) { groupItems_ = items; }
    [[nodiscard]] const array<NameId>& groupItems() const { return groupItems_; }

    // ---- Produce plates ----
    // The oldest plate is hidden once more are shown than the limit allows.
    void addShownProducePlate(GBuildingNode* building);
    void removeShownProducePlate(GBuildingNode* building);
    [[nodiscard]] const list<GBuildingNode*>& shownProducePlates() const { return shownProducePlates_; }

    // ---- Deficit highlights ----
    // Queues the places that could supply what the cost lacks, nearest to
    // the office first.
    void highlightDeficitSources(const map<NameId, s32>& cost);
    // Starts the highlights of the ranked places: sorted, the nearest within
    // the limit kept, ranks counted from the nearest.
    void startHighlights(array<HighlightEntry> queue);
    // Shows the next place once its rank's time has come.
    void advanceHighlights(s32 dt);
    [[nodiscard]] const array<HighlightEntry>& highlightQueue() const { return highlightQueue_; }
    [[nodiscard]] bool highlightSetsState() const { return highlightSetsState_; }
    [[nodiscard]] bool highlightRunning() const { return highlightRunning_; }
    [[nodiscard]] s32 highlightElapsed() const { return highlightElapsed_; }

private:
    GLevelLayout& layout_;
    GLevelPaths& paths_;
    const RefHandle<LevelDescription>& description_;
    map<NameId, s32> stock_;
    array<HistoryRecord> history_;
    map<NameId, s32> craftedCounts_;
    map<NameId, CollectedItem> collectedItems_;
    array<NameId> completedObjectives_;
    array<NameId> groupItems_;
    list<GBuildingNode*> shownProducePlates_;
    array<HighlightEntry> highlightQueue_;
    bool highlightSetsState_ = false;
    bool highlightRunning_ = false;
    s32 highlightElapsed_ = 0;
};

}  // namespace game

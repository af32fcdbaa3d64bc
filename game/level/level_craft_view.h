// What the game's node classes read of the level (the inventory strip, the
// craft window, the cost hint and the micro-tutorial overlays): the level's
// stock, office, history and on-road locations, answered from its parts.
#pragma once

#include "game/nodes/craft_level_view.h"

namespace game {

class GGameLevelScene;

class GLevelCraftView final : public GCraftLevelView {
public:
    explicit GLevelCraftView(GGameLevelScene& level) : level_(level) {}

    // ---- GLevelSceneView ----
    [[nodiscard]] bool hasMajorOffice() const override;
    [[nodiscard]] s32 availableWorkers(NameId kind) const override;
    [[nodiscard]] bool hasWorkerKind(NameId kind) const override;
    [[nodiscard]] s32 getStock(NameId resource) const override;
    [[nodiscard]] bool hasStock(NameId resource, s32 n) const override;
    [[nodiscard]] bool hasWorkers(NameId kind, s32 n) const override;
    [[nodiscard]] bool isCharacterResource(NameId name) const override;
    [[nodiscard]] bool isAmountVisible(NameId name) const override;
    [[nodiscard]] const array<HistoryRecord>& getHistory() const override;
    [[nodiscard]] array<BaseNode*> getOnRoadLocations() const override;
    [[nodiscard]] s32 getBuildingState(const BaseNode* place) const override;

    // ---- GCraftLevelView ----
    void getInventory(map<NameId, s32>& out, bool withCharacters) const override;
    [[nodiscard]] bool hasResources(const map<NameId, s32>& cost) const override;
    void removeResources(const map<NameId, s32>& amounts) override;
    [[nodiscard]] const CollectedItem* findCollectedItem(NameId item) const override;
    void addCollectedItemCount(NameId item, s32 amount) override;
    s32 updateLevelObjective(s32 force) override;
    // The stage's craft gnome by its name; without one named, a location
    // called "CraftGnome".
    [[nodiscard]] GCraftLocationView* findCraftLocation() const override;
    [[nodiscard]] EventReceiver* levelEventReceiver() override;

private:
    GGameLevelScene& level_;
};

}  // namespace game

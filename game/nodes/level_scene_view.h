// What the game's node classes read of the level world, and nothing more:
// the stock and the major office's workers (the cost hint), the objects
// configuration's "AmountVisible", the action history and the on-road
// locations (the micro-tutorial holes), and a map object's world rectangle
// (the optimized view). The level scene implements GLevelSceneView and hands
// itself to the hint and the micro-tutorial overlay; the map object class
// implements GWorldRectangleSource. The node classes never include the
// level's own classes. The calls the objectives' owner interface has too
// (getStock, getHistory, hasMajorOffice) have its signatures, so that the
// level scene answers both with one function each.
#pragma once

#include "engine/core/array.h"
#include "engine/core/name_id.h"
#include "engine/core/rect.h"
#include "engine/core/string_types.h"
#include "engine/core/types.h"
#include "game/rules/history_record.h"

namespace kyr {
class BaseNode;
}

namespace game {

using namespace ::kyr;

class GLevelSceneView {
public:
    // ---- The current major office ----
    // The level has a current major office.
    [[nodiscard]] virtual bool hasMajorOffice() const = 0;
    // The office's available workers of the kind at home plus those walking
    // home; 0 without an office.
    [[nodiscard]] virtual s32 availableWorkers(NameId kind) const = 0;
    // The office keeps a worker list for the kind; false without an office.
    [[nodiscard]] virtual bool hasWorkerKind(NameId kind) const = 0;

    // ---- The stock ----
    // The stock count of a resource; 0 when absent.
    [[nodiscard]] virtual s32 getStock(NameId resource) const = 0;
    // The stock holds at least n of the resource.
    [[nodiscard]] virtual bool hasStock(NameId resource, s32 n) const = 0;
    // The current major office has at least n available workers of the kind.
    [[nodiscard]] virtual bool hasWorkers(NameId kind, s32 n) const = 0;
    // The name is the level's worker kind, its player kind or one of its
    // initial personage kinds.
    [[nodiscard]] virtual bool isCharacterResource(NameId name) const = 0;

    // ---- The objects configuration ----
    // The "AmountVisible" of the objects configuration's building entry of
    // that name; true when there is no such entry.
    [[nodiscard]] virtual bool isAmountVisible(NameId name) const = 0;

    // ---- History ----
    // The action history since the last objective group completed, oldest
    // first.
    [[nodiscard]] virtual const array<HistoryRecord>& getHistory() const = 0;

    // ---- On-road locations ----
    // The on-road locations of the level's "OnRoadLocations" group, in child
    // order (controls: their enabled flag is read from them).
    [[nodiscard]] virtual array<BaseNode*> getOnRoadLocations() const = 0;
    // The building state of a place (7: an on-road location that is
    // completed).
    [[nodiscard]] virtual s32 getBuildingState(const BaseNode* place) const = 0;

protected:
    ~GLevelSceneView() = default;
};

// A map object's world rectangle: from its origin to its Bounds (or those of
// its designated image child) mapped into world coordinates, kept up to date
// with its world transform.
class GWorldRectangleSource {
public:
    [[nodiscard]] virtual rect getWorldRectangle() const = 0;

protected:
    ~GWorldRectangleSource() = default;
};

// The building state of a completed on-road location.
inline constexpr s32 kBuildingStateCompleted = 7;

}  // namespace game

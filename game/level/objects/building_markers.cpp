// The arrival, look and appear points of a building, read from its template
// and mapped into the world its workers walk.
#include "game/level/objects/building_markers.h"

#include "engine/scene/control_node.h"
#include "game/base/game_names.h"
#include "game/base/node_binding.h"
#include "game/level/game_level_scene.h"
#include "game/level/objects/building_node.h"
#include "game/level/objects/major_office_node.h"

#include <cmath>

namespace game {

void toNodeSpace(const BaseNode& node, vector2d& point, const BaseNode* other) {
    if (!other) return;
    node.getWorldMatrix().transformVect2D(point);
    matrix4 inverse;
    if (!other->getWorldMatrix().getInverse2D(inverse)) {
        point = vector2d(0.0f, 0.0f);
        return;
    }
    inverse.transformVect2D(point);
}

void toNodeSpace(const BaseNode& node, vector3d& point, const BaseNode* other) {
    if (!other) return;
    node.getWorldMatrix().transformVect(point);
    matrix4 inverse;
    if (!other->getWorldMatrix().getInverse2D(inverse)) {
        point = vector3d(0.0f, 0.0f, 0.0f);
        return;
    }
    inverse.transformVect(point);
}

vector3d templateRootSize(const ControlNode& node) {
    ControlNode* root = node.getTemplateRoot();
    return root ? root->getBounds() : node.getBounds();
}

namespace {

f32 distanceBetween(const vector2d& a, const vector2d& b) {
    const f32 dx = a.X - b.X;
    const f32 dy = a.Y - b.Y;
    return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

BuildingMarkers::BuildingMarkers(GBuildingNode& building) : building_(building) {}

void BuildingMarkers::collectArrivals(const ControlNode* root) {
    arrivalPositions_.clear();
    auto collect = [this](const BaseNode* parent) {
        if (!parent) return;
        for (BaseNode* child : parent->getChildren()) {
            if (child->getName() != names::level::WorkerArrivalPosition()) continue;
            arrivalPositions_.push_back(vector2d(child->getPosition().X, child->getPosition().Y));
        }
    };
    collect(&building_);
    collect(root);
    for (u32 i = 0; i < arrivalPositions_.size(); ++i) {
        for (u32 j = i + 1; j < arrivalPositions_.size();) {
            if (distanceBetween(arrivalPositions_[i], arrivalPositions_[j]) < kMergeDistance) {
                arrivalPositions_.erase(j);
            } else {
                ++j;
            }
        }
    }
    // The bottom centre of the bounds, in the node's own space as the
    // markers are: moveTo maps it to where the node stands.
    const vector3d& bounds = building_.getBounds();
    if (arrivalPositions_.empty()) arrivalPositions_.push_back(vector2d(std::floor(bounds.X / 2.0f + 0.5f), bounds.Y));
    templateArrivalPositions_ = arrivalPositions_;

    if (BaseNode* look = templatePart(&building_, names::level::WorkerLookPosition())) {
        lookPoint_ = vector2d(look->getPosition().X, look->getPosition().Y);
    } else {
        const vector3d size = templateRootSize(building_);
        lookPoint_ = vector2d(size.X / 2.0f, size.Y / 2.0f);
    }
    templateLookPoint_ = lookPoint_;
}

void BuildingMarkers::collectResourcePoints() {
    if (BaseNode* appear = templatePart(&building_, names::level::ResourceAppearPosition())) resourceAppearPoint_ = appear->getPosition();
    templateAppearPoint_ = resourceAppearPoint_;
    if (BaseNode* worker = templatePart(&building_, names::level::ResourceWorkerArrivalPosition())) {
        resourceWorkerPoint_ = worker->getPosition() + building_.getPosition();
    }
}

void BuildingMarkers::moveTo(BaseNode* target) {
    // Always from the template's own positions, so that moving the markers
    // again (a new stage's destination, a second navigation) does not move
    // them twice.
    arrivalPositions_ = templateArrivalPositions_;
    for (vector2d& position : arrivalPositions_) toNodeSpace(building_, position, target);
    lookPoint_ = templateLookPoint_;
    toNodeSpace(building_, lookPoint_, target);
    if (GGameLevelScene* level = building_.levelScene()) {
        if (BaseNode* layer = level->layout().onRoadLocationsRoot()) {
            resourceAppearPoint_ = templateAppearPoint_;
            toNodeSpace(building_, resourceAppearPoint_, layer);
        }
        // The chosen point was taken from the positions before they moved:
        // it is chosen again from the moved ones. An office measures from
        // its own point, which must not be the old one.
        arrivalPoint_ = vector2d(0.0f, 0.0f);
    }
}

bool BuildingMarkers::chooseArrivalPoint(const vector2d& origin) {
    GGameLevelScene* level = building_.levelScene();
    if (!level) return false;
    s32 bestLength = -1;
    s32 chosen = -1;
    for (u32 i = 0; i < arrivalPositions_.size(); ++i) {
        const s32 length = level->paths().pathLength(origin, arrivalPositions_[i]);
        if (length > 0 && (bestLength < 0 || length < bestLength)) {
            bestLength = length;
            chosen = static_cast<s32>(i);
        }
    }
    if (chosen < 0) {
        s32 originColumn = 0;
        s32 originRow = 0;
        level->paths().worldToCell(origin, originColumn, originRow);
        for (u32 i = 0; i < arrivalPositions_.size(); ++i) {
            s32 column = 0;
            s32 row = 0;
            level->paths().worldToCell(arrivalPositions_[i], column, row);
            if (column == originColumn && row == originRow) chosen = static_cast<s32>(i);
        }
    }
    if (chosen < 0) return false;
    arrivalPoint_ = arrivalPositions_[static_cast<u32>(chosen)];
    return true;
}

vector2d BuildingMarkers::pointFor(s32 index, s32 reserved) const {
    GGameLevelScene* level = building_.levelScene();
    GMajorOfficeNode* office = level ? level->currentMajorOffice() : nullptr;
    if (!office) return vector2d();
    if (index > -1 && arrivalPositions_.size() >= 2) {
        const vector2d origin = office->arrivalPointFor(names::Worker1(), -1);
        struct Ranked {
            vector2d point;
            s32 length;
        };
        array<Ranked> ranked;
        for (const vector2d& position : arrivalPositions_) {
            const s32 length = level->paths().pathLength(origin, position);
            if (length == -1) continue;
            // Greatest first; equal lengths keep their order.
            u32 at = ranked.size();
            for (u32 i = 0; i < ranked.size(); ++i) {
                if (ranked[i].length < length) {
                    at = i;
                    break;
                }
            }
            ranked.insert(Ranked{position, length}, at);
        }
        if (!ranked.empty()) {
            // One position per arrival index, the nearest first, leaving out
            // the farthest ones kept back, and round again when there are
            // more workers than positions: every index past the end would
            // put all the workers on the nearest.
            const s32 count = static_cast<s32>(ranked.size());
            const s32 kept = reserved > 0 ? reserved : 0;
            if (kept >= count) return ranked[ranked.size() - 1].point;
            const s32 slot = count - 1 - index % (count - kept);
            return ranked[static_cast<u32>(slot)].point;
        }
    }
    if (!arrivalPoint_.equals(vector2d(0.0f, 0.0f))) return arrivalPoint_;
    if (!arrivalPositions_.empty()) return arrivalPositions_[0];
    return vector2d();
}

}  // namespace game

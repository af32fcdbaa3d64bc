// The tutorial's darkening: a nine-grid sprite whose centre cell is the hole.
// It swallows left presses and releases everywhere but inside the hole's
// click-through rectangle, and reports the cursor entering and leaving the
// darkened area with game events 4146 and 4147.
#pragma once

#include "engine/core/vector.h"
#include "engine/nodes/nine_grid_sprite_node.h"
#include "engine/scene/node_class.h"
#include "game/base/game_ids.h"

namespace game {

using namespace ::kyr;

class GNineGridHoleNode : public NineGridSpriteNode {
    KYR_NODE_CLASS(GNineGridHoleNode, NineGridSpriteNode, GameTypeId::NineGridHoleNode, "GNineGridHoleNode")
    KYR_EVENT_MAP(GNineGridHoleNode, NineGridSpriteNode)

public:
    // A hit shift set through the property table is at most this (percent).
    static constexpr f32 kMaxHitShift = 100.0f;

    GNineGridHoleNode(const ResourceKey& key, BaseNode* parent = nullptr, BaseNode* sceneManager = nullptr);

    void writeProperties(PropertySet& set) const override;
    void readProperties(const PropertySet& set) override;


    // Hit everywhere but strictly inside the click-through rectangle.
    [[nodiscard]] bool hitSelf(const vector2d& point) const override;
    // The inner two grid points become the hole's corners.
    void onGridLayout(vector2d& p0, vector2d& p1, vector2d& p2, vector2d& p3) override;

    // The hole's corners in local coordinates; a change rebuilds the grid.
    void setHoleTopLeft(const vector2d& corner);
    void setHoleBottomRight(const vector2d& corner);
    [[nodiscard]] const vector2d& getHoleTopLeft() const { return holeTopLeft_; }
    [[nodiscard]] const vector2d& getHoleBottomRight() const { return holeBottomRight_; }
    // How far inside the hole's corners, in percent of its width and height,
    // the click-through rectangle starts; each component at most 100.
    void setHitShiftTopLeft(const vector2d& shift);
    void setHitShiftBottomRight(const vector2d& shift);
    [[nodiscard]] const vector2d& getHitShiftTopLeft() const { return hitShiftTopLeft_; }
    [[nodiscard]] const vector2d& getHitShiftBottomRight() const { return hitShiftBottomRight_; }

    // The cursor was over the darkened area at the last mouse move.
    [[nodiscard]] bool isInside() const { return inside_; }
    // The point (screen pixels) hits the visible darkening or one of its
    // children.
    [[nodiscard]] bool isOverDarkening(s32 x, s32 y);

    virtual bool onMouseMove(CEventInputMouseMove* event);
    virtual bool onLeftDown(CEventInputMouseLeftDown* event);
    virtual bool onLeftUp(CEventInputMouseLeftUp* event);

protected:
    ~GNineGridHoleNode() override;

    static void declareProperties(PropertyTable& table);
    static const SceneKeyList& sceneKeys();
    void copyOwnFields(const GNineGridHoleNode& source);

private:
    // The nine-grid lays its cells out again at the next transform update.
    void markGridDirty() { transformDirty_ = true; }

    bool inside_ = false;
    vector2d holeTopLeft_{0.0f, 0.0f};
    vector2d holeBottomRight_{0.0f, 0.0f};
    vector2d hitShiftTopLeft_{0.0f, 0.0f};
    vector2d hitShiftBottomRight_{0.0f, 0.0f};
};

}  // namespace game

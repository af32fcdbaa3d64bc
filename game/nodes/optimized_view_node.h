// A container control that leaves out, at drawing time, every child lying
// wholly outside the screen (with a margin), so that off-screen objects cost
// nothing to collect and draw. It draws nothing of its own.
#pragma once

#include "engine/core/rect.h"
#include "engine/core/vector.h"
#include "engine/scene/control_node.h"
#include "engine/scene/node_class.h"
#include "game/base/game_ids.h"

namespace game {

using namespace ::kyr;

class GOptimizedViewNode : public ControlNode {
    KYR_NODE_CLASS(GOptimizedViewNode, ControlNode, GameTypeId::OptimizedViewNode, "GOptimizedViewNode")

public:
    static constexpr s32 kDefaultDepthMode = 2;

    GOptimizedViewNode(const ResourceKey& key, BaseNode* parent = nullptr, BaseNode* sceneManager = nullptr);

    void collectRenderItems(array<RenderItem>& list) override;

    // The child (or a part of it) lies on the screen grown by the margin. A
    // map object is measured by its world rectangle; a nested view always
    // counts, since it culls its own children.
    [[nodiscard]] bool isInView(const BaseNode* child) const;
    // The screen rectangle grown by the margin.
    [[nodiscard]] rect viewRectangle() const;
    // A child's rectangle on the screen: the smallest one holding its four
    // mapped corners.
    [[nodiscard]] static rect screenRectangle(const BaseNode* child);

    // Orders the children's draw depth from their positions by the depth
    // mode (nothing in the game runs it but a copy that switches it on).
    void applyDepthOrder();

    void setCullMargin(const vector2d& margin) { cullMargin_ = margin; }
    [[nodiscard]] const vector2d& getCullMargin() const { return cullMargin_; }
    void setDepthMode(s32 mode) { depthMode_ = mode; }
    [[nodiscard]] s32 getDepthMode() const { return depthMode_; }
    void setDepthOrderOn(bool on) { depthOrderOn_ = on; }
    [[nodiscard]] bool isDepthOrderOn() const { return depthOrderOn_; }

protected:
    ~GOptimizedViewNode() override;

    void copyOwnFields(const GOptimizedViewNode& source);

private:
    bool depthOrderOn_ = true;
    s32 depthMode_ = kDefaultDepthMode;
    vector2d cullMargin_{0.0f, 0.0f};
};

}  // namespace game

// The optimized view: which children lie on the screen, and the unused depth
// ordering.
#include "game/nodes/optimized_view_node.h"

#include "engine/nodes/sprite_node.h"
#include "engine/video/graphics_driver.h"
#include "game/nodes/level_scene_view.h"
#include "game/nodes/node_services.h"

#include <algorithm>
#include <cmath>

namespace game {

namespace {

// A Z difference up to this size counts as no change in applyDepthOrder.
constexpr f32 kPositionEpsilon = 1e-6f;

// Strictly overlapping: touching edges do not count.
bool overlaps(const rect& a, const rect& b) { return a.y1 < b.y2 && a.y2 > b.y1 && a.x1 < b.x2 && a.x2 > b.x1; }

}  // namespace

GOptimizedViewNode::GOptimizedViewNode(const ResourceKey& key, BaseNode* parent, BaseNode* sceneManager)
    : ControlNode(key, parent, sceneManager) {}

GOptimizedViewNode::~GOptimizedViewNode() = default;

// A positive margin widens the view on all four sides: a 1024 by 768 screen with margin (50, 20)
// gives (-50, -20) to (1074, 788). Without a driver the screen counts as 0 by 0.
rect GOptimizedViewNode::viewRectangle() const {
    const IGraphicsDriver* driver = nodeVideoDriver(this);
    const Dimension2D screen = driver ? driver->getScreenSize() : Dimension2D{0, 0};
    return rect(-cullMargin_.X, -cullMargin_.Y, static_cast<f32>(screen.width) + cullMargin_.X,
                static_cast<f32>(screen.height) + cullMargin_.Y);
}

// All four corners are needed because a rotation can make any of them the outermost. A 100 by 50
// child turned a quarter about the origin can reach from (-50, 0) to (0, 100).
rect GOptimizedViewNode::screenRectangle(const BaseNode* child) {
    const vector3d& bounds = child->getBounds();
    vector2d corners[4] = {{0.0f, 0.0f}, {bounds.X, 0.0f}, {bounds.X, bounds.Y}, {0.0f, bounds.Y}};
    rect r;
    for (u32 i = 0; i < 4; ++i) {
        child->getWorldMatrix().transformVect2D(corners[i]);
        // The first corner seeds the box, so the default rect never takes part in the minimum and
        // maximum.
        if (i == 0) {
            r = rect(corners[0].X, corners[0].Y, corners[0].X, corners[0].Y);
            continue;
        }
        r.x1 = std::min(r.x1, corners[i].X);
        r.y1 = std::min(r.y1, corners[i].Y);
        r.x2 = std::max(r.x2, corners[i].X);
        r.y2 = std::max(r.y2, corners[i].Y);
    }
    return r;
}

bool GOptimizedViewNode::isInView(const BaseNode* child) const {
    if (!child) return false;
    // A nested view is always let through, since it culls its own children.
    if (child->isKindOf(GameTypeId::OptimizedViewNode)) return true;
    const rect view = viewRectangle();
    if (child->isKindOf(GameTypeId::ObjectNode)) {
        // An object that does not offer this interface falls back to its transformed bounds below.
        if (const auto* object = dynamic_cast<const GWorldRectangleSource*>(child)) {
            return overlaps(object->getWorldRectangle(), view);
        }
    }
    return overlaps(screenRectangle(child), view);
}

// A child outside the view is skipped with its whole subtree, judged by its own rectangle alone.
// The update comes before the loop because the test reads world matrices.
void GOptimizedViewNode::collectRenderItems(array<RenderItem>& list) {
    if (!visible_) return;
    updateIfDirty();
    for (const RefHandle<BaseNode>& child : snapshotChildren()) {
        if (isInView(child.get())) child->collectRenderItems(list);
    }
}

void GOptimizedViewNode::applyDepthOrder() {
    for (const RefHandle<BaseNode>& child : snapshotChildren()) {
        if (child->isKindOf(GameTypeId::OptimizedViewNode)) continue;
        if (child->isKindOf(NodeTypeId::Sprite)) {
            auto* sprite = static_cast<SpriteNode*>(child.get());
            // Whatever stretch the sprite had, it ends at Natural on both axes, before its height
            // is read below.
            sprite->setImageStretchX(ImageStretch::FitNodeToImage);
            sprite->setImageStretchY(ImageStretch::FitNodeToImage);
            sprite->setImageStretchX(ImageStretch::Natural);
            sprite->setImageStretchY(ImageStretch::Natural);
        }
        const vector3d& p = child->getPosition();
        const f32 h = child->getBounds().Y, s = child->getScale().Y;
        f32 z = p.Z;
        // For a child at (200, 300) with height 80 and scale 1, modes 0 to 4 give 300, 500,
        // 380.02, 580 and 340. Another mode keeps the present Z.
        switch (depthMode_) {
            case 0: z = p.Y; break;
            case 1: z = p.X + p.Y; break;
            case 2: z = p.Y + h * s + p.X * 0.0001f; break;
            case 3: z = p.X + p.Y + h * s; break;
            case 4: z = p.Y + h * s * 0.5f; break;
            default: break;
        }
        if (std::fabs(z - p.Z) > kPositionEpsilon) child->setPosition(vector3d(p.X, p.Y, z));
    }
}

void GOptimizedViewNode::copyOwnFields(const GOptimizedViewNode& source) {
    cullMargin_ = source.cullMargin_;
    depthMode_ = source.depthMode_;
    // The mode is copied first because applyDepthOrder reads it. The order is applied to this
    // node's own children, and only when the copy switches it on; switching it off leaves their Z
    // values as they are.
    if (source.depthOrderOn_ != depthOrderOn_) {
        depthOrderOn_ = source.depthOrderOn_;
        if (depthOrderOn_) applyDepthOrder();
    }
}

}  // namespace game

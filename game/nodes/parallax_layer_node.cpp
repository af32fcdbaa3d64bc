// The parallax layer's property, its row of pieces and the scroll step.
#include "game/nodes/parallax_layer_node.h"

#include "engine/core/property_set.h"
#include "engine/scene/scene_keys.h"

namespace game {

GParallaxLayerNode::GParallaxLayerNode(const ResourceKey& key, BaseNode* parent, BaseNode* sceneManager)
    : BaseNode(key, parent, sceneManager) {}

const SceneKeyList& GParallaxLayerNode::sceneKeys() {
    static const SceneKeyList keys = {
        sceneKey<"VelocityRatio", &GParallaxLayerNode::velocityRatio_, &GParallaxLayerNode::setVelocityRatio>(
            vector2d(1.0f, 1.0f)),
    };
    return keys;
}

void GParallaxLayerNode::declareProperties(PropertyTable& table) { addSceneKeyProperties(table, sceneKeys()); }

void GParallaxLayerNode::writeProperties(PropertySet& set) const {
    BaseNode::writeProperties(set);
    writeSceneKeys(*this, sceneKeys(), set);
}

void GParallaxLayerNode::readProperties(const PropertySet& set) {
    BaseNode::readProperties(set);
    readOwnProperties(set);
}

void GParallaxLayerNode::copyOwnFields(const GParallaxLayerNode& source) { copySceneKeys(*this, sceneKeys(), source); }

// Only this call fills the row, and in child order rather than by position, so the children must
// already stand left to right: scroll() takes the first entry as the leftmost. Clearing first
// keeps a repeated load from listing a piece twice.
void GParallaxLayerNode::afterLoad() {
    BaseNode::afterLoad();
    pieces_.clear();
    for (BaseNode* child : children_) pieces_.push_back(std::make_unique<BaseNodeRef>(child));
}

// Being const, this skips pieces that died or changed parent and leaves their entries for scroll()
// to erase.
std::vector<BaseNode*> GParallaxLayerNode::pieces() const {
    std::vector<BaseNode*> row;
    for (const std::unique_ptr<BaseNodeRef>& piece : pieces_) {
        BaseNode* node = piece->get();
        if (node && node->getParent() == this) row.push_back(node);
    }
    return row;
}

void GParallaxLayerNode::dropLostPieces() {
    // Runs from the back, so that an erase shifts only entries already checked.
    for (size_t i = pieces_.size(); i-- > 0;) {
        BaseNode* node = pieces_[i]->get();
        if (!node || node->getParent() != this) pieces_.erase(pieces_.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

void GParallaxLayerNode::scroll(f32 dx, f32 dy, f32 edge) {
    // Must come first: the loops below use each piece without a null check.
    dropLostPieces();
    const f32 sx = velocityRatio_.X * dx;
    const f32 sy = velocityRatio_.Y * dy;
    f32 total = 0.0f;
    for (size_t i = 0; i < pieces_.size(); ++i) {
        BaseNode* piece = pieces_[i]->get();
        const vector3d& at = piece->getPosition();
        piece->setPosition(vector3d(at.X - sx, at.Y - sy, static_cast<f32>(i)));
        // The summed widths are how far the first piece jumps to land behind the last, provided
        // the pieces abut.
        total += piece->getBounds().X;
    }
    // A lone piece moves but never wraps; an empty row stops here before front() and back().
    if (pieces_.size() < 2) return;
    BaseNode* first = pieces_.front()->get();
    BaseNode* last = pieces_.back()->get();
    const vector3d& firstAt = first->getPosition();
    // With edge 0 and three pieces 100 wide at -101, -1 and 99, the first ends at -1, so it moves
    // to -101 + 300 = 199, where the last one ends.
    if (sx >= 0.0f && firstAt.X + first->getBounds().X < edge) {
        first->setPosition(vector3d(firstAt.X + total, firstAt.Y, static_cast<f32>(pieces_.size() - 1)));
        std::unique_ptr<BaseNodeRef> moved = std::move(pieces_.front());
        pieces_.erase(pieces_.begin());
        pieces_.push_back(std::move(moved));
    } else if (sx <= 0.0f && edge <= firstAt.X) {
        // Depth -1 sorts apart from the indices 0 and up given above; the next scroll renumbers
        // the row.
        last->setPosition(vector3d(firstAt.X - last->getBounds().X, firstAt.Y, -1.0f));
        std::unique_ptr<BaseNodeRef> moved = std::move(pieces_.back());
        pieces_.pop_back();
        pieces_.insert(pieces_.begin(), std::move(moved));
    }
}

}  // namespace game

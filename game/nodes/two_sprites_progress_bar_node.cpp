// The two-sprite progress bar: its sprites, the sliding area's insets and
// the cut between the two pictures.
#include "game/nodes/two_sprites_progress_bar_node.h"

#include "engine/core/property_data.h"
#include "engine/core/property_set.h"
#include "game/base/game_names.h"
#include "game/base/node_binding.h"
#include "game/nodes/runtime_children.h"

#include <algorithm>

namespace game {

namespace {

// total / span, or 1 for an area with no span (a zero-wide or zero-high
// sliding area): the cut then runs over the whole node.
f32 factorOf(f32 total, f32 span) { return span > 0.0f && total > 0.0f ? total / span : 1.0f; }

}  // namespace

GTwoSpritesProgressBarNode::GTwoSpritesProgressBarNode(const ResourceKey& key, BaseNode* parent,
                                                       BaseNode* sceneManager)
    : BaseProgressBarNode(key, parent, sceneManager) {
    // The sprites are created with this node as parent, and the child list is what keeps them
    // alive once the local handle goes; rest_ and fill_ are plain pointers into it. The
    // runtime-only mark is what copyOwnFields relies on when it sorts out surplus sprites.
    for (SpriteNode** slot : {&rest_, &fill_}) {
        RefHandle<SpriteNode> sprite = makeRef<SpriteNode>(ResourceKey(), this, sceneManager_);
        markRuntimeOnly(sprite.get());
        *slot = sprite.get();
    }
}

GTwoSpritesProgressBarNode::~GTwoSpritesProgressBarNode() = default;

void GTwoSpritesProgressBarNode::declareProperties(PropertyTable& table) {
    using N = GTwoSpritesProgressBarNode;
    addProperty<"AtlasTexture1", &N::setAtlasTexture1, &N::getAtlasTexture1>(table);
    addProperty<"AtlasTexture2", &N::setAtlasTexture2, &N::getAtlasTexture2>(table);
}

void GTwoSpritesProgressBarNode::setAtlasTexture1(AtlasTexture* texture) {
    if (rest_) rest_->setAtlasTexture(texture);
}

void GTwoSpritesProgressBarNode::setAtlasTexture2(AtlasTexture* texture) {
    if (fill_) fill_->setAtlasTexture(texture);
}

AtlasTexture* GTwoSpritesProgressBarNode::getAtlasTexture1() const { return rest_ ? rest_->getAtlasTexture() : nullptr; }

AtlasTexture* GTwoSpritesProgressBarNode::getAtlasTexture2() const { return fill_ ? fill_->getAtlasTexture() : nullptr; }

void GTwoSpritesProgressBarNode::writeProperties(PropertySet& set) const {
    BaseProgressBarNode::writeProperties(set);
    // An empty slot writes no entry.
    if (AtlasTexture* t = getAtlasTexture1()) set.add("AtlasTexture1", makeAtlasTextureProperty(t));
    if (AtlasTexture* t = getAtlasTexture2()) set.add("AtlasTexture2", makeAtlasTextureProperty(t));
}

void GTwoSpritesProgressBarNode::readProperties(const PropertySet& set) {
    BaseProgressBarNode::readProperties(set);
    if (set.indexOf("AtlasTexture1") >= 0) setAtlasTexture1(propertyValueToAtlasTexture(set.get("AtlasTexture1")));
    if (set.indexOf("AtlasTexture2") >= 0) setAtlasTexture2(propertyValueToAtlasTexture(set.get("AtlasTexture2")));
}

void GTwoSpritesProgressBarNode::copyOwnFields(const BaseNode& source, BaseNode*) {
    dropRuntimeChildren(this, {rest_, fill_});
    // Guards the static cast below. A source of another class passes on no textures, but the
    // surplus runtime children have been dropped by then either way.
    if (!source.isKindOf(kNodeTypeId)) return;
    const auto& bar = static_cast<const GTwoSpritesProgressBarNode&>(source);
    setAtlasTexture1(bar.getAtlasTexture1());
    setAtlasTexture2(bar.getAtlasTexture2());
}

void GTwoSpritesProgressBarNode::afterLoad() {
    const f32 w = bounds_.X, h = bounds_.Y;
    BaseNode* area = nullptr;
    (void)bindNodes(this, {{area, {names::nodes::SlidingArea()}, NodeNeed::Optional}});
    // Without the child the insets and factors keep their values, 0 and 1 on a new node, and the
    // cut then crosses the whole bar.
    if (area) {
        const vector3d& p = area->getPosition();
        const vector3d& b = area->getBounds();
        // An edge that sticks out of the bar counts as an inset of 0. With w = 100 and an area at
        // X 10 that is 80 wide, the left and right insets are both 10 and the factor is 100 / 80 =
        // 1.25.
        leftInset_ = std::max(p.X, 0.0f);
        const f32 right = std::max(w - p.X - b.X, 0.0f);
        horizontalFactor_ = factorOf(w, w - leftInset_ - right);
        const f32 top = std::max(p.Y, 0.0f);
        // The bottom inset is the one kept, because vertical bars fill upwards; the top one only
        // enters the factor. With h = 200 and an area at Y 20 that is 150 high, it is 30 and the
        // factor is 200 / 150.
        bottomInset_ = std::max(h - p.Y - b.Y, 0.0f);
        verticalFactor_ = factorOf(h, h - top - bottomInset_);
    }
    if (rest_ && fill_) {
        // The image is cropped along the direction of the fill. A square bar counts as horizontal,
        // and updateBar has to make the same test, or the sprites would be cropped along one axis
        // and cut along the other.
        const bool horizontal = h <= w;
        for (SpriteNode* sprite : {rest_, fill_}) {
            sprite->setImageStretchX(horizontal ? ImageStretch::Crop : ImageStretch::FitNodeToImage);
            sprite->setImageStretchY(horizontal ? ImageStretch::FitNodeToImage : ImageStretch::Crop);
        }
    }
    // Comes last because it works from the insets and factors taken above.
    updateBar();
}

void GTwoSpritesProgressBarNode::updateBar() {
    if (!rest_ || !fill_) return;
    const f32 w = bounds_.X, h = bounds_.Y;
    const f32 t = fraction();
    // Both sprites are placed at the fill's depth, whatever depth the other one had.
    const f32 fillDepth = fill_->getPosition().Z;
    if (h <= w) {
        // With w = 100, a left inset of 10 and a factor of 1.25, a fraction of 0.5 gives tp = 0.4,
        // a fill 50 wide and a rest 50 wide. Fractions 0 and 1 put the cut at 10 and 90, the edges
        // of the sliding area.
        const f32 tp = t / horizontalFactor_;
        const f32 f = w * tp + leftInset_;
        fill_->setImagePivotPoint(vector2d(0.0f, 0.0f));
        fill_->setPosition(vector3d(0.0f, 0.0f, fillDepth));
        fill_->setBounds(vector3d(f, h, fill_->getBounds().Z));
        // The pivot gets the same offset as the position, so the two full-size pictures line up at
        // the cut.
        rest_->setImagePivotPoint(vector2d(f, 0.0f));
        rest_->setPosition(vector3d(f, 0.0f, fillDepth));
        rest_->setBounds(vector3d(w * (1.0f - tp) - leftInset_, h, rest_->getBounds().Z));
    } else {
        const f32 tp = t / verticalFactor_;
        // g is the cut measured from the top. With h = 200, a bottom inset of 30 and a factor of
        // 200 / 150, a fraction of 0.5 gives tp = 0.375, g = 95 and a fill 105 high; together they
        // make up the 200.
        const f32 g = h * (1.0f - tp) - bottomInset_;
        rest_->setImagePivotPoint(vector2d(0.0f, 0.0f));
        rest_->setPosition(vector3d(0.0f, 0.0f, fillDepth));
        rest_->setBounds(vector3d(w, g, rest_->getBounds().Z));
        fill_->setImagePivotPoint(vector2d(0.0f, g));
        fill_->setPosition(vector3d(0.0f, g, fillDepth));
        fill_->setBounds(vector3d(w, h * tp + bottomInset_, fill_->getBounds().Z));
    }
}

}  // namespace game

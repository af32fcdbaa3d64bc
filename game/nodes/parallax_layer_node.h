// One layer of an endlessly scrolling background: its children are pieces
// of scenery side by side; each scroll step moves them by the step times the
// layer's velocity ratio and brings a piece that left the view round to the
// other end of the row.
#pragma once

#include "engine/core/array.h"
#include "engine/core/vector.h"
#include "engine/scene/node_class.h"
#include "engine/scene/typed_node_ref.h"
#include "game/base/game_ids.h"

#include <memory>
#include <vector>

namespace game {

using namespace ::kyr;

class GParallaxLayerNode : public BaseNode {
    KYR_NODE_CLASS(GParallaxLayerNode, BaseNode, GameTypeId::ParallaxLayerNode, "GParallaxLayerNode")

public:
    GParallaxLayerNode(const ResourceKey& key, BaseNode* parent = nullptr, BaseNode* sceneManager = nullptr);

    void writeProperties(PropertySet& set) const override;
    void readProperties(const PropertySet& set) override;
    // The row is the children as they stand once the layer is loaded.
    void afterLoad() override;

    // Moves the row by (dx, dy) times the velocity ratio, renumbers the
    // pieces' draw order, and wraps at most one piece: the first to the end
    // once it has passed edge (the view's left border in the parent's
    // space) going left, the last to the front going right.
    void scroll(f32 dx, f32 dy, f32 edge);

    void setVelocityRatio(const vector2d& ratio) { velocityRatio_ = ratio; }
    [[nodiscard]] const vector2d& getVelocityRatio() const { return velocityRatio_; }
    // The pieces still in the layer, left to right.
    [[nodiscard]] std::vector<BaseNode*> pieces() const;

protected:
    ~GParallaxLayerNode() override = default;

    static void declareProperties(PropertyTable& table);
    static const SceneKeyList& sceneKeys();
    void copyOwnFields(const GParallaxLayerNode& source);

private:
    // A piece that dies or leaves the layer is dropped from the row, never moved.
    void dropLostPieces();

    std::vector<std::unique_ptr<BaseNodeRef>> pieces_;
    vector2d velocityRatio_{1.0f, 1.0f};
};

}  // namespace game

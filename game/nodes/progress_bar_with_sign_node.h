// A progress bar with a "Sign" child riding on the end of its fill: the sign
// grows from nothing over the start of a sliding area, keeps its full size
// over a scaling area and shrinks back to nothing towards the sliding
// area's end.
#pragma once

#include "engine/core/ref_counted.h"
#include "engine/nodes/progress_bar_node.h"
#include "engine/scene/node_class.h"
#include "engine/scene/typed_node_ref.h"
#include "game/base/game_ids.h"

namespace game {

using namespace ::kyr;

class GProgressBarWithSignNode : public ProgressBarNode {
    KYR_NODE_CLASS(GProgressBarWithSignNode, ProgressBarNode, GameTypeId::ProgressBarWithSignNode,
                   "GProgressBarWithSignNode")

public:
    GProgressBarWithSignNode(const ResourceKey& key, BaseNode* parent = nullptr, BaseNode* sceneManager = nullptr);

    void afterLoad() override;
    // Binds the parts and takes the areas' edges (they are read only here).
    void applyTemplate() override;
    void updateBar() override;

    [[nodiscard]] BaseNode* getSign() const { return sign_.get(); }
    [[nodiscard]] f32 getSlideStart() const { return slideStart_; }
    [[nodiscard]] f32 getSlideEnd() const { return slideEnd_; }
    [[nodiscard]] f32 getScaleStart() const { return scaleStart_; }
    [[nodiscard]] f32 getScaleEnd() const { return scaleEnd_; }

protected:
    ~GProgressBarWithSignNode() override;

private:
    void takeSignTop();

    // The parts are held, so that one taken out of the tree leaves no
    // dangling link.
    RefHandle<BaseNode> slidingSignArea_;
    RefHandle<BaseNode> scalingSignArea_;
    RefHandle<BaseNode> sign_;
    f32 slideStart_ = 0.0f;
    f32 slideEnd_ = 1.0f;
    f32 scaleEnd_ = 0.0f;
    f32 scaleStart_ = 1.0f;
    f32 signTop_ = 0.0f;
    // The sign whose place signTop_ was taken from.
    BaseNodeRef signTopSource_;
};

}  // namespace game

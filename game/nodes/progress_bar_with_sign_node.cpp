// The progress bar with a sign: binding its parts, taking the areas' edges,
// and the sign's size and place for the fill's end.
#include "game/nodes/progress_bar_with_sign_node.h"

#include "game/base/game_names.h"
#include "game/base/node_binding.h"

#include <algorithm>
#include <cmath>

namespace game {

namespace {

// Edges closer than this count as one.
constexpr f32 kSameEdge = 0.00001f;

// a / b, or 1 where b is 0 (areas that start or end together give the
// sign its full size there rather than a division by zero).
f32 ratio(f32 a, f32 b) { return b != 0.0f ? a / b : 1.0f; }

}  // namespace

GProgressBarWithSignNode::GProgressBarWithSignNode(const ResourceKey& key, BaseNode* parent, BaseNode* sceneManager)
    : ProgressBarNode(key, parent, sceneManager) {}

GProgressBarWithSignNode::~GProgressBarWithSignNode() {
    slidingSignArea_ = nullptr;
    scalingSignArea_ = nullptr;
    sign_ = nullptr;
}

void GProgressBarWithSignNode::afterLoad() {
    ProgressBarNode::afterLoad();
    // The parts are the bar's own here, when it has them; most bars take
    // them from their template (applyTemplate).
    namespace nn = names::nodes;
    (void)bindNodes(this, {
                              {slidingSignArea_, {nn::SlidingSignArea()}, NodeNeed::Optional},
                              {scalingSignArea_, {nn::ScalingSignArea()}, NodeNeed::Optional},
                              {sign_, {nn::Sign()}, NodeNeed::Optional},
                          });
    takeSignTop();
}

void GProgressBarWithSignNode::takeSignTop() {
    // The sign's top comes from the sign as the content placed it: once per
    // sign, before the bar first moves it. Taken again after each move (the
    // base's template application already moves it), a template applied
    // again would let the sign sink further each time.
    if (sign_ && sign_.get() != signTopSource_.get()) {
        signTop_ = sign_->getPosition().Y;
        signTopSource_ = sign_.get();
    }
}

void GProgressBarWithSignNode::applyTemplate() {
    if (!sceneManager_) return;
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    ProgressBarNode::applyTemplate();
    auto bind = [this](NameId name) { return RefHandle<BaseNode>::share(templatePart(this, name)); };
    scalingSignArea_ = bind(names::nodes::ScalingSignArea());
    slidingSignArea_ = bind(names::nodes::SlidingSignArea());
    sign_ = bind(names::nodes::Sign());
    if (scalingSignArea_) {
        scaleEnd_ = scalingSignArea_->getPosition().X + scalingSignArea_->getBounds().X;
        scaleStart_ = scalingSignArea_->getPosition().X;
    }
    if (slidingSignArea_) {
        slideStart_ = slidingSignArea_->getPosition().X;
        slideEnd_ = slidingSignArea_->getPosition().X + slidingSignArea_->getBounds().X;
    }
    takeSignTop();
    if (std::fabs(scaleStart_ - slideStart_) < kSameEdge) {
        scaleStart_ = 1.0f;
        slideStart_ = 0.0f;
    }
    if (std::fabs(slideEnd_ - scaleEnd_) < kSameEdge) {
        slideEnd_ = 1.0f;
        scaleEnd_ = 0.0f;
    }
    updateBar();
}

void GProgressBarWithSignNode::updateBar() {
    ProgressBarNode::updateBar();
    BaseNode* knob = getKnob();
    if (!sign_ || !knob) return;
    RefHandle<BaseNode> sign = sign_;
    const f32 e = knob->getPosition().X + knob->getBounds().X;
    f32 d = 1.0f;
    if (e < scaleStart_) {
        d = ratio(e - slideStart_, scaleStart_ - slideStart_);
    } else if (e > scaleEnd_) {
        d = 1.0f - ratio(e - scaleEnd_, slideEnd_ - scaleEnd_);
    }
    if (!(d == d)) d = 0.0f;
    d = std::clamp(d, 0.0f, 1.0f);
    sign->setScale(vector3d(d < 0.5f ? d : 1.0f, d, 1.0f));
    const vector3d& position = sign->getPosition();
    sign->setPosition(vector3d(e, signTop_ + (1.0f - d) * sign->getBounds().Y * 0.5f, position.Z));
}

}  // namespace game

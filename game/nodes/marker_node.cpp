// The marker node: its fixed anchor geometry and the "Marker" child of its
// template.
#include "game/nodes/marker_node.h"

#include "engine/core/property_set.h"
#include "game/base/game_names.h"
#include "game/base/node_binding.h"

namespace game {

GMarkerNode::GMarkerNode(const ResourceKey& key, BaseNode* parent, BaseNode* sceneManager)
    : ControlNode(key, parent, sceneManager), markerTemplate_(names::nodes::CenterMarker()) {
    // Only the node itself starts hidden here; setMarkerVisible switches the bound child, not this
    // flag.
    visible_ = false;
    setTemplateName(markerTemplate_);
}

GMarkerNode::~GMarkerNode() = default;

void GMarkerNode::writeProperties(PropertySet& set) const { BaseNode::writeProperties(set); }

void GMarkerNode::applyMarkerLayout() {
    bounds_ = vector3d(kSize, kSize, kBoundsDepth);
    pivotPoint_ = vector2d(kSize / 2.0f, kSize / 2.0f);
    // The size and pivot are written straight into the fields, so the transform has to be marked
    // stale by hand.
    transformDirty_ = true;
}

void GMarkerNode::afterLoad() {
    ControlNode::afterLoad();
    // Set after the base class has finished loading, so that a hit flag taken from a scene file
    // does not survive.
    canBeHit_ = false;
    applyMarkerLayout();
}

void GMarkerNode::applyTemplate() {
    templateName_ = markerTemplate_;
    ControlNode::applyTemplate();
    (void)bindNodes(getTemplateRoot(), {{marker_, {names::nodes::Marker()}, NodeNeed::Optional}});
    // The binding is optional: a template without the child leaves marker_ null, and the stored
    // flag waits in markerVisible_.
    if (BaseNode* marker = marker_.get()) marker->setVisible(markerVisible_);
}

void GMarkerNode::setMarkerVisible(bool visible) {
    markerVisible_ = visible;
    if (BaseNode* marker = marker_.get()) marker->setVisible(visible);
}

void GMarkerNode::updateWorldTransform() {
    applyMarkerLayout();
    // The child's look is pushed at each update, which is why setMarkerColor only stores its
    // value. The child sits at (9, 9), the middle of the 18-pixel square.
    if (BaseNode* marker = marker_.get()) {
        marker->setVisible(markerVisible_);
        marker->setTintColor(markerColor_);
        marker->setPositionXY(kSize / 2.0f, kSize / 2.0f);
    }
    ControlNode::updateWorldTransform();
}

void GMarkerNode::copyOwnFields(const GMarkerNode& source) {
    setMarkerVisible(source.markerVisible_);
    markerTemplate_ = source.markerTemplate_;
    setTemplateName(markerTemplate_);
    markerColor_ = source.markerColor_;
}

}  // namespace game

// A named anchor point for the tutorial: an 18 x 18 control centred on its
// Position that cannot be hit, drawn (when shown) from the "CenterMarker"
// template, whose "Marker" child stays at the anchor's centre.
#pragma once

#include "engine/core/color.h"
#include "engine/core/name_id.h"
#include "engine/scene/control_node.h"
#include "engine/scene/node_class.h"
#include "engine/scene/typed_node_ref.h"
#include "game/base/game_ids.h"

namespace game {

using namespace ::kyr;

class GMarkerNode : public ControlNode {
    KYR_NODE_CLASS(GMarkerNode, ControlNode, GameTypeId::MarkerNode, "GMarkerNode")

public:
    // The fixed size of a marker and the pivot that centres it.
    static constexpr f32 kSize = 18.0f;
    static constexpr f32 kBoundsDepth = 100.0f;

    GMarkerNode(const ResourceKey& key, BaseNode* parent = nullptr, BaseNode* sceneManager = nullptr);

    // Only the plain node's keys: the template is always the marker's own.
    void writeProperties(PropertySet& set) const override;

    void afterLoad() override;
    // Applies the marker template, whatever TemplateName says, and binds
    // "Marker".
    void applyTemplate() override;
    // Keeps the fixed size and pivot and the "Marker" child's look.
    void updateWorldTransform() override;

    void setMarkerVisible(bool visible);
    [[nodiscard]] bool isMarkerVisible() const { return markerVisible_; }
    void setMarkerColor(color colour) { markerColor_ = colour; }
    [[nodiscard]] color getMarkerColor() const { return markerColor_; }
    [[nodiscard]] NameId getMarkerTemplate() const { return markerTemplate_; }
    [[nodiscard]] BaseNode* getMarker() const { return marker_.get(); }

protected:
    ~GMarkerNode() override;

    void copyOwnFields(const GMarkerNode& source);

private:
    void applyMarkerLayout();

    bool markerVisible_ = true;
    NameId markerTemplate_;
    color markerColor_{0xFFFFFFFFu};
    BaseNodeRef marker_;
};

}  // namespace game

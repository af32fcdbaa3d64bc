// A plain rectangle the size of its bounds: a filled area, a one-pixel
// outline, or both, each in its own colour. Scenes shade panels and frames
// with it, and the logos scene colours the ground behind each logo.
#pragma once

#include "engine/core/color.h"
#include "engine/scene/node_class.h"
#include "engine/video/material.h"
#include "game/base/game_ids.h"

namespace game {

using namespace ::kyr;

class GRectangleNode : public BaseNode {
    KYR_NODE_CLASS(GRectangleNode, BaseNode, GameTypeId::RectangleNode, "GRectangleNode")

public:
    GRectangleNode(const ResourceKey& key, BaseNode* parent = nullptr, BaseNode* sceneManager = nullptr);

    void writeProperties(PropertySet& set) const override;
    void readProperties(const PropertySet& set) override;

    // One item while the world colour is visible, then the children's.
    void collectRenderItems(array<RenderItem>& list) override;
    // The fill as a fan over (1, 1)-(w, h), then the outline, both in the
    // node's world colour.
    void render(IGraphicsDriver* driver) override;

    void setFillColor(color fill) { fillColor_ = fill; }
    [[nodiscard]] color getFillColor() const { return fillColor_; }
    void setBorderColor(color border) { borderColor_ = border; }
    [[nodiscard]] color getBorderColor() const { return borderColor_; }

protected:
    ~GRectangleNode() override = default;

    static void declareProperties(PropertyTable& table);
    static const SceneKeyList& sceneKeys();
    void copyOwnFields(const GRectangleNode& source);

private:
    color borderColor_{0u};
    color fillColor_{0u};
    Material material_;
};

}  // namespace game

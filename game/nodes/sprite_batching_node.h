// A plain container that, once loaded, switches its direct sprite children
// to batched drawing: each adds its quad to the driver's quad batch instead
// of drawing by a call of its own.
#pragma once

#include "engine/scene/node_class.h"
#include "game/base/game_ids.h"

namespace game {

using namespace ::kyr;

class GSpriteBatchingNode : public BaseNode {
    KYR_NODE_CLASS(GSpriteBatchingNode, BaseNode, GameTypeId::SpriteBatchingNode, "GSpriteBatchingNode")

public:
    GSpriteBatchingNode(const ResourceKey& key, BaseNode* parent = nullptr, BaseNode* sceneManager = nullptr);

    void writeProperties(PropertySet& set) const override;
    void readProperties(const PropertySet& set) override;
    void afterLoad() override;

    // Takes effect at the next load (or copy); children already loaded keep
    // their drawing.
    void setUseBatchingForChildren(bool use) { useBatchingForChildren_ = use; }
    [[nodiscard]] bool getUseBatchingForChildren() const { return useBatchingForChildren_; }

protected:
    ~GSpriteBatchingNode() override;

    static void declareProperties(PropertyTable& table);
    static const SceneKeyList& sceneKeys();
    void copyOwnFields(const GSpriteBatchingNode& source);

private:
    bool useBatchingForChildren_ = true;
};

}  // namespace game

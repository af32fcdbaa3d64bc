// A sprite whose image is named by a file path, the proxy: setting the proxy
// loads the named atlas texture through the node's content manager and gives
// it to the sprite.
#pragma once

#include "engine/core/ref_counted.h"
#include "engine/core/resource.h"
#include "engine/nodes/sprite_node.h"
#include "game/base/game_ids.h"

namespace game {

using namespace ::kyr;

class GSpriteProxyNode : public SpriteNode {
    KYR_NODE_CLASS(GSpriteProxyNode, SpriteNode, GameTypeId::SpriteProxyNode, "GSpriteProxyNode")

public:
    GSpriteProxyNode(const ResourceKey& key, BaseNode* parent = nullptr, BaseNode* sceneManager = nullptr);

    void writeProperties(PropertySet& set) const override;
    void readProperties(const PropertySet& set) override;

    // A file-path value (its path resolved when it was read), or none. None
    // clears the sprite's image; a path loads it when the node knows its
    // content manager.
    void setProxy(Resource* path);
    [[nodiscard]] Resource* getProxy() const { return proxy_.get(); }

protected:
    ~GSpriteProxyNode() override;

    static void declareProperties(PropertyTable& table);
    void copyOwnFields(const GSpriteProxyNode& source);

private:
    RefHandle<Resource> proxy_;
};

}  // namespace game

// The sprite proxy node: loading its image from the proxy path, and the
// property exchange.
#include "game/nodes/sprite_proxy_node.h"

#include "engine/core/file_path_resource.h"
#include "engine/core/property_data.h"
#include "engine/core/property_set.h"
#include "engine/scene/image_texture.h"

namespace game {

namespace {

// Turns a file-path property into the sprite's image. Whether the value comes from the property
// table, a property set or a copied node, it ends in setProxy, which keeps the path resource and
// asks the content manager for the atlas texture it names. This class writes back the path, not
// the texture it led to.
Resource* pathFromValue(const RefHandle<CPropertyData>& value) {
    if (!value || value->typeId() != kPropertyTypeFilePath) return nullptr;
    return static_cast<const CPropertyDataFilePath*>(value.get())->getResource();
}

RefHandle<CPropertyData> pathValue(Resource* path) {
    return RefHandle<CPropertyData>::adopt(new CPropertyDataFilePath(RefHandle<Resource>::share(path)));
}

void setProxyValue(Reflected& o, const RefHandle<CPropertyData>& v) {
    static_cast<GSpriteProxyNode&>(o).setProxy(pathFromValue(v));
}
RefHandle<CPropertyData> getProxyValue(const Reflected& o) {
    return pathValue(static_cast<const GSpriteProxyNode&>(o).getProxy());
}

}  // namespace

GSpriteProxyNode::GSpriteProxyNode(const ResourceKey& key, BaseNode* parent, BaseNode* sceneManager)
    : SpriteNode(key, parent, sceneManager) {}

GSpriteProxyNode::~GSpriteProxyNode() { proxy_ = nullptr; }

void GSpriteProxyNode::declareProperties(PropertyTable& table) {
    table.add("ProxyAtlasTexture", &setProxyValue, &getProxyValue);
}

void GSpriteProxyNode::writeProperties(PropertySet& set) const {
    SpriteNode::writeProperties(set);
    if (proxy_) set.add("ProxyAtlasTexture", pathValue(proxy_.get()));
}

void GSpriteProxyNode::readProperties(const PropertySet& set) {
    SpriteNode::readProperties(set);
    // An absent entry leaves the proxy as it is, whereas an entry that is not a file path becomes
    // null here and clears the proxy and the image.
    if (set.indexOf("ProxyAtlasTexture") >= 0) setProxy(pathFromValue(set.get("ProxyAtlasTexture")));
}

void GSpriteProxyNode::copyOwnFields(const GSpriteProxyNode& source) {
    // Without a proxy the copy keeps the atlas texture the sprite's share
    // of the copy took, as reading the source's file would.
    if (source.proxy_) {
        setProxy(source.proxy_.get());
    } else {
        proxy_ = nullptr;
    }
}

void GSpriteProxyNode::setProxy(Resource* path) {
    proxy_ = RefHandle<Resource>::share(path);
    if (!path) {
        setAtlasTexture(nullptr);
        return;
    }
    ContentLookup* content = contentOwner(resourceKey_);
    const auto* file = dynamic_cast<const FilePathResource*>(path);
    // The path is already stored at this point, so a node without a content manager keeps its
    // proxy and its present image.
    if (!content || !file) return;
    // The value's path was resolved against the folder of the file it was
    // read from, so it is asked for as it stands.
    RefHandle<Resource> loaded = content->get(kContentAtlasTexture, file->getPath(), false);
    // A null result or a resource of another kind makes the cast give null, which clears the old
    // image. The local handle keeps the resource alive until the sprite has been given it.
    setAtlasTexture(dynamic_cast<AtlasTexture*>(loaded.get()));
}

}  // namespace game

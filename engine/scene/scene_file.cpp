// Reading and writing node trees in the scene-file form.
#include "engine/scene/scene_file.h"

#include "engine/core/core_ids.h"
#include "engine/core/file_system.h"
#include "engine/core/logger.h"
#include "engine/core/property_set.h"
#include "engine/core/resource.h"
#include "engine/core/xml_reader.h"
#include "engine/core/xml_writer.h"
#include "engine/scene/base_node.h"
#include "engine/scene/image_texture.h"
#include "engine/scene/key_frame.h"
#include "engine/scene/node_factory.h"
#include "engine/scene/node_state.h"
#include "engine/scene/scene_ids.h"
#include "engine/scene/set_animators.h"

#include <algorithm>
#include <vector>

namespace kyr {

namespace {

bool isAbsolute(const stringw& path) { return !path.empty() && (isPathSeparator(path[0]) || !getPathRoot(path).empty()); }

// Names read from a scene file stay inside the content folders: an absolute
// name, or one whose ".." climbs out, is refused with a log line. (A tree
// loaded from an absolute path resolves its names against that path.)
bool mayLoad(ContentLookup& content, const stringw& name) {
    bool inside = !isAbsolute(name);
    if (inside) {
        const stringw resolved = content.absolutePath(name);
        inside = isAbsolute(resolved) || isNameInsideRoot(resolved);
    }
    if (!inside) getLogger()->write(u"Scene file names a file outside the content folders: " + name, 3);
    return inside;
}

// A "Properties" element is read into a set that lives only until the node
// has taken its values. One emptied set is kept for the next element, so
// that a scene file does not make and free a set and its entry storage for
// every node; a read inside another (a property whose loading reads a scene
// file) or a node that keeps its set gets a new one.
RefHandle<PropertySet>& spareSet() {
    thread_local RefHandle<PropertySet> spare;
    return spare;
}

RefHandle<PropertySet> takeSet(ContentLookup* owner) {
    RefHandle<PropertySet>& spare = spareSet();
    if (spare && spare->getOwner() == owner) return std::move(spare);
    return makeRef<PropertySet>(owner);
}

void giveBackSet(RefHandle<PropertySet> set) {
    if (set->getReferenceCount() != 1) return;
    set->removeAllEntries();
    spareSet() = std::move(set);
}

void readUses(XmlReader& reader, ContentLookup* content) {
    while (reader.read()) {
        const XmlNodeType type = reader.getNodeType();
        if (type == XmlNodeType::Element && reader.getNodeName() == u"AtlasTextureCollection") {
            const stringw& file = reader.getAttributeValue(u"Value");
            // Loaded for the cache's sake; the node keeps no reference.
            if (content && !file.empty() && mayLoad(*content, file)) {
                (void)content->get(kContentAtlasTextureCollection, file, true);
            }
        } else if (type == XmlNodeType::ElementEnd && reader.getNodeName() == u"Uses") {
            return;
        }
    }
}

void readStates(BaseNode& node, XmlReader& reader, ContentLookup* content, NodeFactory* factory) {
    node.clearStates();
    while (reader.read()) {
        const XmlNodeType type = reader.getNodeType();
        if (type == XmlNodeType::Element && reader.getNodeName() == u"State") {
            const stringc name(reader.getAttributeValue(u"Name").c_str());
            const stringc next(reader.getAttributeValue(u"NextState").c_str());
            RefHandle<NodeState> state = makeRef<NodeState>(NameId(name));
            state->setNextState(NameId(next));
            state->readXml(reader, content, factory);
            // A name already taken keeps the state read first.
            node.addState(state.get());
        } else if (type == XmlNodeType::ElementEnd && reader.getNodeName() == u"States") {
            return;
        }
    }
}

// Passes over the rest of the element the reader stands on, up to and
// including its end tag.
void skipElement(XmlReader& reader) {
    if (reader.isEmptyElement()) return;
    u32 depth = 1;
    while (depth > 0 && reader.read()) {
        const XmlNodeType type = reader.getNodeType();
        if (type == XmlNodeType::Element && !reader.isEmptyElement()) ++depth;
        if (type == XmlNodeType::ElementEnd) --depth;
    }
}

void readChild(BaseNode& parent, XmlReader& reader, NodeFactory* factory, ContentLookup* content) {
    const stringw file = reader.getAttributeValue(u"File");
    if (!file.empty()) {
        // A reference to another scene file: its root is attached in place
        // and nothing else of the element is read. Written with an end tag,
        // the element is the same node: its end must not be taken for the
        // parent's.
        skipElement(reader);
        if (!content || !mayLoad(*content, file)) return;
        RefHandle<Resource> loaded = content->get(kContentSceneNode, file, true);
        if (BaseNode* child = dynamic_cast<BaseNode*>(loaded.get())) parent.addChild(child);
        return;
    }
    static const stringw baseNodeClass(u"BaseNode");
    const ResourceKey key = makeContentKey(content, stringw());
    RefHandle<BaseNode> child;
    const stringw& classOverride = reader.getAttributeValue(u"ClassOverride");
    if (factory && !classOverride.empty()) child = factory->createNode(classOverride, key);
    if (factory && !child) child = factory->createNode(reader.getAttributeValue(u"Type"), key);
    if (factory && !child) child = factory->createNode(baseNodeClass, key);
    // Not even a plain node: the element's content is read as part of the
    // parent's body.
    if (!child) return;
    parent.addChild(child.get());
    if (reader.isEmptyElement()) {
        // No body and no end tag to look for.
        child->afterLoad();
        return;
    }
    child->readXml(reader, factory);
}

}  // namespace

void BaseNode::readXml(XmlReader& reader, NodeFactory* factory) { readSceneNodeBody(*this, reader, factory); }

void BaseNode::writeXml(XmlWriter* writer) const { writeSceneNode(*this, writer); }

void readSceneNodeBody(BaseNode& node, XmlReader& reader, NodeFactory* factory) {
    ContentLookup* content = contentOwner(node.getResourceKey());
    while (reader.read()) {
        const XmlNodeType type = reader.getNodeType();
        // The text between elements is passed over without being asked for.
        if (type != XmlNodeType::Element && type != XmlNodeType::ElementEnd) continue;
        const stringw& name = reader.getNodeName();
        if (type == XmlNodeType::ElementEnd) {
            if (name == u"SceneNode") break;
            continue;
        }
        if (type != XmlNodeType::Element) continue;
        if (name == u"Uses") {
            if (!reader.isEmptyElement()) readUses(reader, content);
        } else if (name == u"Properties") {
            RefHandle<PropertySet> properties = takeSet(content);
            (void)properties->readXml(&reader, false, u"Properties");
            node.readProperties(*properties);
            giveBackSet(std::move(properties));
        } else if (name == u"States") {
            if (reader.isEmptyElement()) {
                node.clearStates();
            } else {
                readStates(node, reader, content, factory);
            }
        } else if (name == u"SceneNode") {
            readChild(node, reader, factory, content);
        }
        // Any other element is passed over; what it holds is read as part of
        // this body.
    }
    node.afterLoad();
}

namespace {

// The collection an atlas-texture value's texture came from, relative to
// the folder its name is written against, added once.
void noteCollectionOf(const CPropertyData* value, std::vector<stringw>& collections) {
    if (!value || value->typeId() != kPropertyTypeAtlasTexture) return;
    const auto* atlas =
        dynamic_cast<const AtlasTexture*>(static_cast<const CPropertyDataAtlasTexture*>(value)->getTexture());
    if (!atlas || atlas->getCollectionName().empty()) return;
    ContentLookup* owner = contentOwner(atlas->getResourceKey());
    const stringw name = owner ? owner->relativePath(atlas->getCollectionName()) : atlas->getCollectionName();
    if (std::find(collections.begin(), collections.end(), name) == collections.end()) collections.push_back(name);
}

void noteCollectionsOf(const PropertySet* set, std::vector<stringw>& collections) {
    if (!set) return;
    for (u32 i = 0; i < set->getCount(); ++i) noteCollectionOf(set->valueAt(i).get(), collections);
}

// Every collection the written tree's values name: its properties and the
// values its states' animators set or step through.
void noteTreeCollections(const BaseNode& node, std::vector<stringw>& collections) {
    if (node.isTemplateRoot() || !node.isWrittenToFiles()) return;
    RefHandle<PropertySet> properties = makeRef<PropertySet>(contentOwner(node.getResourceKey()));
    node.writeProperties(*properties);
    noteCollectionsOf(properties.get(), collections);
    const map<NameId, NodeState*>& states = node.getStates();
    for (auto it = states.getIterator(); !it.atEnd(); ++it) {
        for (const auto* list : {&it->value->getStartAnimators(), &it->value->getRunAnimators(),
                                 &it->value->getEndAnimators()}) {
            for (const RefHandle<Base>& animator : *list) {
                if (const auto* track = dynamic_cast<const KeyFrame*>(animator.get())) {
                    for (const AnimationKey& key : track->getKeys()) {
                        for (const RefHandle<CPropertyData>& value : key.values) noteCollectionOf(value.get(), collections);
                    }
                } else if (const auto* setter = dynamic_cast<const SetProps*>(animator.get())) {
                    noteCollectionsOf(setter->getProperties(), collections);
                }
            }
        }
    }
    for (BaseNode* child : node.getChildren()) noteTreeCollections(*child, collections);
}

// How deep the writer is inside the tree being written; only the outermost
// element names the collections.
u32& writeDepth() {
    static u32 depth = 0;
    return depth;
}

}  // namespace

void writeSceneNode(const BaseNode& node, XmlWriter* writer) {
    if (!writer || node.isTemplateRoot() || !node.isWrittenToFiles()) return;
    writer->writeElement(u"SceneNode", false, u"Type", node.className().c_str());
    writer->writeLineBreak();

    // The atlas textures the tree names exist only once their collections
    // are loaded: a fresh run reading this file loads them first.
    if (writeDepth() == 0) {
        std::vector<stringw> collections;
        noteTreeCollections(node, collections);
        if (!collections.empty()) {
            writer->writeElement(u"Uses", false);
            writer->writeLineBreak();
            for (const stringw& name : collections) {
                writer->writeElement(u"AtlasTextureCollection", true, u"Value", name.c_str());
                writer->writeLineBreak();
            }
            writer->writeClosingTag(u"Uses");
            writer->writeLineBreak();
        }
    }
    ++writeDepth();
    struct DepthGuard {
        ~DepthGuard() { --writeDepth(); }
    } depthGuard;

    RefHandle<PropertySet> properties = makeRef<PropertySet>(contentOwner(node.getResourceKey()));
    node.writeProperties(*properties);
    if (properties->getCount() > 0) (void)properties->writeXml(writer, false, u"Properties", true);

    const map<NameId, NodeState*>& states = node.getStates();
    if (!states.empty()) {
        writer->writeElement(u"States", false);
        writer->writeLineBreak();
        for (auto it = states.getIterator(); !it.atEnd(); ++it) it->value->writeXml(*writer);
        writer->writeClosingTag(u"States");
        writer->writeLineBreak();
    }

    for (BaseNode* child : node.getChildren()) child->writeXml(writer);

    writer->writeClosingTag(u"SceneNode");
    writer->writeLineBreak();
}

}  // namespace kyr

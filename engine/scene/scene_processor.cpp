// Loading and saving node trees as scene files.
#include "engine/scene/scene_processor.h"

#include "engine/core/file_objects.h"
#include "engine/core/file_system.h"
#include "engine/core/logger.h"
#include "engine/core/text_convert.h"
#include "engine/core/xml_reader.h"
#include "engine/core/xml_writer.h"
#include "engine/scene/base_node.h"
#include "engine/scene/content_manager.h"
#include "engine/scene/node_factory.h"
#include "engine/scene/scene_ids.h"
#include "engine/video/graphics_driver.h"

#include <algorithm>

namespace kyr {

// Turns scene files into node trees and trees back into files. A load looks for the first
// SceneNode element, has the factory make the root, and lets the root read the rest of the element
// itself. Files loaded meanwhile come back into load, and the shared loading_ stack catches cycles
// and limits the depth. Once the outermost load is done, the whole tree is searched for controls
// that input cannot reach.
SceneNodeProcessor::SceneNodeProcessor(CFileSystem* fileSystem, IGraphicsDriver* videoDriver,
                                       NodeFactory* nodeFactory)
    : IContentProcessor(EventCategory::Device),
      fileSystem_(RefHandle<CFileSystem>::share(fileSystem)),
      videoDriver_(RefHandle<IGraphicsDriver>::share(videoDriver)),
      nodeFactory_(RefHandle<NodeFactory>::share(nodeFactory)) {}

SceneNodeProcessor::~SceneNodeProcessor() = default;

u32 SceneNodeProcessor::getContentType() const { return kContentSceneNode; }

bool SceneNodeProcessor::onVideoDriverDestroyed(CEventDeviceVideoDriverDestroyed*) {
    videoDriver_ = nullptr;
    return false;
}

bool SceneNodeProcessor::onVideoDriverCreated(CEventDeviceVideoDriverCreated* event) {
    videoDriver_.reset(event->driver);
    return false;
}

RefHandle<Resource> SceneNodeProcessor::load(CContentManager* manager, IInputFile* file, const ResourceKey& key) {
    // The file, the file system and the factory are required; a missing driver or content manager
    // does not stop a load.
    if (!file || !fileSystem_ || !nodeFactory_) return nullptr;
    const stringw& path = key.name();
    // If a names b and b names a, the second request for a finds loading_ holding a and b, so it
    // returns null instead of recursing. The test compares key names, so a chain whose names keep
    // differing is left to the depth limit below.
    if (std::find(loading_.begin(), loading_.end(), path) != loading_.end()) {
        getLogger()->write(u"Scene file includes itself: " + path, 3);
        return nullptr;
    }
    // With 32 files already being loaded, the 33rd is refused.
    if (loading_.size() >= kMaxSceneFileNesting) {
        getLogger()->write(u"Scene files nest too deeply at: " + path, 3);
        return nullptr;
    }
    RefHandle<XmlReader> reader = fileSystem_->createXmlReaderFromFile(file);
    if (!reader) return nullptr;

    // Pushed only after the last early return, so each push meets the pop at the end. The loop
    // below leaves by break for the same reason: a return there would keep the path listed and
    // make later loads of this file look like cycles.
    loading_.push_back(path);
    RefHandle<BaseNode> root;
    while (reader->read()) {
        const XmlNodeType type = reader->getNodeType();
        if (type == XmlNodeType::ElementEnd && reader->getNodeName() == u"SceneNode") break;
        if (type != XmlNodeType::Element || !(reader->getNodeName() == u"SceneNode")) continue;
        const stringw& classOverride = reader->getAttributeValue(u"ClassOverride");
        if (!classOverride.empty()) root = nodeFactory_->createNode(classOverride, key);
        if (!root) root = nodeFactory_->createNode(reader->getAttributeValue(u"Type"), key);
        // A root whose class cannot be made gives nothing: its children are
        // not taken for roots.
        if (!root) {
            stringw line = u"Scene file \"" + path + u"\" has a root of an unknown class: \"" +
                           reader->getAttributeValue(u"Type") + u"\"";
            if (!classOverride.empty()) line.append(u" (ClassOverride \"" + classOverride + u"\")");
            getLogger()->write(line, 2);
            break;
        }
        // Stays pushed while the root reads its content, so loads made by its children run with
        // this file's entry on top. Both branches below must reach the pop.
        if (manager) manager->pushDirectory(file->getFileName());
        // An empty element has no content and no end tag to read up to, so the root goes straight
        // to afterLoad.
        if (reader->isEmptyElement()) {
            root->afterLoad();
        } else {
            root->readXml(*reader, nodeFactory_.get());
        }
        if (manager) (void)manager->popDirectory();
        break;
    }
    // Popped before the test below, so an empty stack means that this load was the outermost. When
    // b is loaded from within a, the stack still holds a here and the search is left to a's load.
    loading_.pop_back();
    // Files loaded in place of children are part of the outermost tree,
    // which is looked at once, whole.
    if (root && loading_.empty()) warnAboutControlsWithoutInput(*root, path);
    return RefHandle<Resource>(root);
}

namespace {

bool passesInput(const BaseNode& node) {
    // One of the two bits is enough: a node that takes only the keyboard still counts as passing
    // input.
    return (node.categoryMask & (EventCategory::Mouse | EventCategory::Keyboard)) != 0;
}

// The first control of the tree whose parent passes no input on (a plain
// node's category mask takes neither mouse nor keyboard), and how many such
// controls there are. Templates are not live nodes and are left alone.
void findControlsWithoutInput(const BaseNode& node, const BaseNode** first, const BaseNode** parentOfFirst,
                              u32* count) {
    if (node.isKindOf(NodeTypeId::TemplateCollection)) return;
    for (BaseNode* child : node.getChildren()) {
        // Only the direct parent is judged. A plain node under a plain node is no finding in
        // itself; the walk goes on until it meets a control. The root has no parent here and is
        // not judged.
        if (child->isKindOf(NodeTypeId::Control) && !passesInput(node)) {
            // A count of zero marks that nothing has been found yet, so later finds raise the
            // count but leave the first pair as it is.
            if (*count == 0) {
                *first = child;
                *parentOfFirst = &node;
            }
            ++*count;
            // Nothing below it is reached either; one report for the branch.
            continue;
        }
        findControlsWithoutInput(*child, first, parentOfFirst, count);
    }
}

}  // namespace

void SceneNodeProcessor::warnAboutControlsWithoutInput(const BaseNode& root, const stringw& path) {
    const BaseNode* control = nullptr;
    const BaseNode* parent = nullptr;
    u32 count = 0;
    findControlsWithoutInput(root, &control, &parent, &count);
    // Both pointers are set whenever the count is above zero, so they can be used freely past this
    // return.
    if (count == 0) return;
    stringw line = u"Scene file \"" + path + u"\" puts the control \"" + fromUtf8(control->getName().str().c_str()) +
                   u"\" under the " + parent->className() + u" \"" + fromUtf8(parent->getName().str().c_str()) +
                   u"\", which passes it no mouse or keyboard input";
    // The first control is already named in the line, so three finds add "(and 2 more controls
    // like it)".
    if (count > 1) line.append(u" (and " + stringw(static_cast<s32>(count - 1)) + u" more controls like it)");
    getLogger()->write(line, 2);
}

bool SceneNodeProcessor::save(CContentManager* manager, Resource* content, IOutputFile* file, void*) {
    // The cast gives null for null content as well as for content that is no node.
    const BaseNode* node = dynamic_cast<const BaseNode*>(content);
    if (!node || !file || !fileSystem_) return false;
    RefHandle<XmlWriter> writer = fileSystem_->createXmlWriterFromFile(file);
    if (!writer) return false;
    writer->writeXmlHeader();
    if (manager) manager->pushDirectory(file->getFileName());
    node->writeXml(writer.get());
    if (manager) (void)manager->popDirectory();
    // Errors are asked for once, after the whole tree has been written, so false can come with a
    // partly written file.
    return !writer->hasWriteError();
}

RefHandle<IContentProcessor> makeSceneNodeProcessor(const ContentProcessorServices& services) {
    return RefHandle<IContentProcessor>(
        makeRef<SceneNodeProcessor>(services.fileSystem, services.videoDriver, services.nodeFactory));
}

}  // namespace kyr

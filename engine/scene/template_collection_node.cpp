// Template collections: registering named templates and copying one into a
// control's template root.
#include "engine/scene/template_collection_node.h"

#include "engine/core/logger.h"
#include "engine/core/resource.h"

#include <vector>

namespace kyr {

// Keeps named templates and copies one into a control's template root on request. afterLoad fills
// the map from the children, so lookups find nothing before it has run. Applying a template first
// empties the root, then copies the template's children, states and bounds into it.
TemplateCollectionNode::TemplateCollectionNode(const ResourceKey& key, BaseNode* parent, BaseNode* sceneManager)
    : BaseNode(key, parent, sceneManager) {
    contentFlags_ = kContentFlagShared;
}

TemplateCollectionNode::~TemplateCollectionNode() {
    // Released once the map is empty: a template's end may look here again.
    map<NameId, RefHandle<BaseNode>> leaving = templates_;
    templates_.clear();
}

void TemplateCollectionNode::afterLoad() {
    for (BaseNode* child : children_) {
        (void)templates_.insert(child->getName(), RefHandle<BaseNode>::share(child));
    }
}

BaseNode* TemplateCollectionNode::findTemplate(NameId name) const {
    auto it = templates_.find(name);
    return it.atEnd() ? nullptr : it.getValue().get();
}

void TemplateCollectionNode::reportMissing(NameId name) const {
    // Inserting the id fails the second time, so each missing name is logged once per collection.
    if (name.empty() || !reportedMissing_.insert(name.getId()).second) return;
    stringc line("No template named \"");
    line.append(name.str());
    line.append("\" in \"");
    line.append(stringc(resourceKey_.name().c_str()));
    line.append("\"");
    getLogger()->writeString(line, 2);
}

bool TemplateCollectionNode::applyTemplateTo(NameId templateName, BaseNode* templateRoot,
                                             const TemplateCollectionNode* collection) {
    if (!templateRoot) return false;
    RefHandle<BaseNode> root = RefHandle<BaseNode>::share(templateRoot);
    const array<BaseNode*> children = root->getChildren();
    std::vector<RefHandle<BaseNode>> held;
    // The children are all held before the first stop, as stopping states may release some of
    // them.
    for (BaseNode* child : children) held.push_back(RefHandle<BaseNode>::share(child));
    // States are stopped while the nodes are still in place; removal and clearing come after.
    for (const RefHandle<BaseNode>& child : held) child->stopAllStates(false);
    root->stopAllStates(false);
    root->removeAllChildren();
    root->clearStates();
    // An empty name is a request for no template and succeeds with the root left empty. An unknown
    // name returns false, but by then the old content is gone as well.
    if (templateName.empty()) return true;
    BaseNode* found = collection ? collection->findTemplate(templateName) : nullptr;
    if (!found) {
        if (collection) collection->reportMissing(templateName);
        return false;
    }
    // Keeps the template alive during the copy, even if the collection lets go of it.
    RefHandle<BaseNode> source = RefHandle<BaseNode>::share(found);
    root->copyChildrenAndStates(source.get());
    root->setBounds(source->getBounds());
    return true;
}

}  // namespace kyr

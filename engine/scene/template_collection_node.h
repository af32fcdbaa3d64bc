// A node whose direct children are named control templates. A scene manager
// hands it to its controls, which copy a template's children and states into
// their hidden template roots. The content manager shares one collection per
// file rather than handing out copies.
#pragma once

#include "engine/core/map.h"
#include "engine/core/name_id.h"
#include "engine/scene/base_node.h"
#include "engine/scene/node_class.h"

#include <unordered_set>

namespace kyr {

class TemplateCollectionNode : public BaseNode {
    KYR_NODE_CLASS(TemplateCollectionNode, BaseNode, NodeTypeId::TemplateCollection, "TemplateCollectionNode")

public:
    TemplateCollectionNode(const ResourceKey& key, BaseNode* parent = nullptr, BaseNode* sceneManager = nullptr);

    // Registers each direct child under its name; the first of a name wins.
    void afterLoad() override;

    [[nodiscard]] BaseNode* findTemplate(NameId name) const;
    // A control asked for a template the collection lacks: a missing asset,
    // said once per name and collection, at warning level.
    void reportMissing(NameId name) const;

    // Empties templateRoot (stopping its states first) and fills it with
    // copies of the named template's children and states, and its bounds.
    // True when the root was filled or the name is empty; false without a
    // root or when collection has no such template.
    static bool applyTemplateTo(NameId templateName, BaseNode* templateRoot, const TemplateCollectionNode* collection);

protected:
    ~TemplateCollectionNode() override;

private:
    map<NameId, RefHandle<BaseNode>> templates_;
    mutable std::unordered_set<s32> reportedMissing_;
};

}  // namespace kyr

#include "game/base/node_binding.h"

#include "engine/core/logger.h"
#include "engine/core/text_convert.h"
#include "engine/scene/control_node.h"

#include <set>
#include <string>

namespace game {

namespace {

// The faults already logged: content that lacks a node is told once, not at
// every copy of an object or every rebinding of a scene.
std::set<std::string>& loggedFaults() {
    static std::set<std::string> faults;
    return faults;
}

void warnOnce(const stringc& line) {
    std::string key(line.c_str(), line.size());
    if (!loggedFaults().insert(std::move(key)).second) return;
    getLogger()->writeString(line, 2);
}

void appendStep(stringc& path, NameId name) {
    if (!path.empty()) path.append("/");
    path.append(name.str());
}

}  // namespace

stringc sceneFileOf(const BaseNode* node) {
    for (const BaseNode* at = node; at; at = at->getParent()) {
        const stringw& name = at->getResourceKey().name();
        if (!name.empty()) return stringc(toUtf8(name).c_str());
    }
    return stringc();
}

stringc nodePathOf(const BaseNode* node) {
    std::vector<NameId> names;
    for (const BaseNode* at = node; at; at = at->getParent()) {
        // The file's root is where paths start; it is not a step of them.
        if (!at->getResourceKey().name().empty()) break;
        names.push_back(at->getName());
    }
    stringc path;
    for (auto it = names.rbegin(); it != names.rend(); ++it) appendStep(path, *it);
    return path;
}

u32 bindNodes(BaseNode* root, std::span<const NodeBinding> table) {
    u32 missing = 0;
    // A tree the program made itself (a bare level, a stand-in) is no
    // content: what it lacks is nothing to tell the content's author.
    const bool fromFile = root && !sceneFileOf(root).empty();
    for (const NodeBinding& binding : table) {
        binding.slot.set(nullptr);
        if (!root) continue;
        BaseNode* node = root;
        stringc path = nodePathOf(root);
        for (const NodeStep& step : binding.path) {
            appendStep(path, step.name);
            node = node->findChild(step.name, step.depth);
            if (!node) break;
        }
        if (!node) {
            if (binding.need == NodeNeed::Required) {
                ++missing;
                if (fromFile) warnOnce("Scene file \"" + sceneFileOf(root) + "\" has no node \"" + path + "\"");
            }
            continue;
        }
        const NodeKind& own = binding.slot.kind();
        const NodeKind& wanted = node->isKindOf(own.typeId) ? binding.kind : own;
        if (!node->isKindOf(wanted.typeId)) {
            // An optional node of another class is the same as none: content
            // may use the name for something else there.
            if (binding.need == NodeNeed::Optional) continue;
            ++missing;
            if (fromFile) {
                warnOnce("Scene file \"" + sceneFileOf(root) + "\": node \"" + path + "\" is a " + node->classNameA() +
                         ", not a " + wanted.name);
            }
            continue;
        }
        binding.slot.set(node);
    }
    return missing;
}

BaseNode* templatePart(const ControlNode* node, NameId name, NodeKind kind) {
    if (!node) return nullptr;
    BaseNode* own = node->findChild(name, 1);
    if (own && own->isKindOf(kind.typeId)) return own;
    const ControlNode* root = node->getTemplateRoot();
    BaseNode* part = root ? root->findChild(name, 1) : nullptr;
    return part && part->isKindOf(kind.typeId) ? part : nullptr;
}

void resetNodeBindingWarnings() { loggedFaults().clear(); }

}  // namespace game

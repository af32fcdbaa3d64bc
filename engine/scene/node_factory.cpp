// The node and animator registries and the engine's stock classes.
#include "engine/scene/node_factory.h"

#include "engine/core/logger.h"
#include "engine/device/engine_services.h"
#include "engine/scene/base_node.h"
#include "engine/scene/control_node.h"
#include "engine/scene/scene_node.h"
#include "engine/scene/control_node.h"
#include "engine/scene/key_frame.h"
#include "engine/scene/scene_node.h"
#include "engine/scene/set_animators.h"
#include "engine/scene/template_collection_node.h"

#include <utility>
#include <vector>

namespace kyr {

namespace {

// Maps class names to creator functions for nodes and animators, and can cap how many nodes get
// made. Added stock classes go into one process-wide list, which the NodeFactory constructor
// copies into its own maps after the built-in classes. Adding one also registers it with the
// services' factory when that exists, so classes may be added before or after that factory is
// made. createNode and createAnimator look the name up and call its creator, giving null for an
// unknown name.
struct StockClasses {
    std::vector<std::pair<stringw, NodeCreator>> nodes;
    std::vector<std::pair<stringw, AnimatorCreator>> animators;
};

// The lists are built on the first call, so other source files can add to them during static
// initialisation, whatever the order.
StockClasses& stockClasses() {
    static StockClasses classes;
    return classes;
}

NodeFactoryHolder makeServicesNodeFactory() { return holdForServices(makeRef<NodeFactory>()); }

}  // namespace

void addStockNodeClass(const stringw& className, NodeCreator creator) {
    if (className.empty() || !creator) return;
    stockClasses().nodes.emplace_back(className, creator);
    // The services' factory may already exist (made earlier in the process).
    if (NodeFactory* factory = getServices().getNodeFactory()) factory->registerNode(className, creator);
}

void addStockAnimatorClass(const stringw& className, AnimatorCreator creator) {
    if (className.empty() || !creator) return;
    stockClasses().animators.emplace_back(className, creator);
    if (NodeFactory* factory = getServices().getNodeFactory()) factory->registerAnimator(className, creator);
}

// Empties only the lists: factories already built keep the classes they copied, while later ones
// start with just the built-in classes.
void resetStockClasses() {
    stockClasses().nodes.clear();
    stockClasses().animators.clear();
}

void installServicesNodeFactory() { setNodeFactoryMaker(&makeServicesNodeFactory); }

NodeFactory::NodeFactory() {
    // The class names are built once and kept for the life of the program.
    static const stringw baseNode(u"BaseNode");
    static const stringw templateCollection(u"TemplateCollectionNode");
    static const stringw control(u"ControlNode");
    static const stringw scene(u"SceneNode");
    static const stringw controlNode(u"ControlNode");
    static const stringw sceneNode(u"SceneNode");
    static const stringw keyFrame(u"KeyFrame");
    static const stringw setProps(u"SetProps");
    static const stringw setStates(u"SetStates");
    registerNode(baseNode, &createNodeOf<BaseNode>);
    registerNode(templateCollection, &createNodeOf<TemplateCollectionNode>);
    registerNode(control, &createNodeOf<ControlNode>);
    registerNode(scene, &createNodeOf<SceneNode>);
    registerNode(controlNode, &createNodeOf<ControlNode>);
    registerNode(sceneNode, &createNodeOf<SceneNode>);
    // Takes the list as it stands now; a class added later reaches the services' factory, but no
    // other factory already built.
    for (const auto& [className, creator] : stockClasses().nodes) registerNode(className, creator);

    registerAnimator(keyFrame, &createAnimatorOf<KeyFrame>);
    registerAnimator(setProps, &createAnimatorOf<SetProps>);
    registerAnimator(setStates, &createAnimatorOf<SetStates>);
    for (const auto& [className, creator] : stockClasses().animators) registerAnimator(className, creator);
}

NodeFactory::~NodeFactory() {
    nodes_.clear();
    animators_.clear();
}

void NodeFactory::registerNode(const stringw& className, NodeCreator creator) {
    // Keeping null creators out of the map lets createNode call what it finds without a test.
    if (!creator) return;
    (void)nodes_.insert(className, creator);
}

void NodeFactory::registerAnimator(const stringw& className, AnimatorCreator creator) {
    if (!creator) return;
    (void)animators_.insert(className, creator);
}

bool NodeFactory::isNodeRegistered(const stringw& className) const { return !nodes_.find(className).atEnd(); }

array<stringw> NodeFactory::nodeClassNames() const {
    array<stringw> names;
    for (const auto& entry : nodes_) names.push_back(entry.key);
    return names;
}

RefHandle<BaseNode> NodeFactory::createNode(const stringw& className, const ResourceKey& key) const {
    auto it = nodes_.find(className);
    if (it.atEnd()) return nullptr;
    // A limit of 0 means no cap, and then nothing is counted. With a limit of 3, three calls raise
    // made to 3; the fourth gives null and logs, and later ones give null silently.
    if (budget_.limit > 0) {
        if (budget_.made >= budget_.limit) {
            if (!budget_.warned) {
                budget_.warned = true;
                getLogger()->write(u"More than " + stringw::fromUInt(budget_.limit) + u" nodes in " +
                                       budget_.what + u": the rest are not made",
                                   2);
            }
            return nullptr;
        }
        // Counted before the creator runs, so a creator that gives null still uses up a place;
        // unknown names returned earlier and cost nothing.
        ++budget_.made;
    }
    return it->value(key);
}

// Starts a fresh count and allows one new warning. The returned Budget holds the previous count
// and warned flag, but passing its limit back through this method would start again from 0.
NodeFactory::Budget NodeFactory::setBudget(u32 nodes, const stringw& what) {
    Budget before = budget_;
    budget_ = Budget{nodes, 0, what, false};
    return before;
}

// The key is ignored, and animators don't count towards the node budget.
RefHandle<Base> NodeFactory::createAnimator(const stringw& className, const ResourceKey&) {
    auto it = animators_.find(className);
    if (it.atEnd()) return nullptr;
    return it->value();
}

}  // namespace kyr

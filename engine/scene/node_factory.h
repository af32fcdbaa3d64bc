// Turns a class name into a new node or a new state animator. The engine's
// stock classes are registered when the factory is made; the game and the
// node library add theirs with the same calls, and the first registration of
// a name stays in force.
#pragma once

#include "engine/core/array.h"
#include "engine/core/event.h"
#include "engine/core/map.h"
#include "engine/core/name_id.h"
#include "engine/core/ref_counted.h"
#include "engine/core/string_types.h"
#include "engine/core/types.h"
#include "engine/scene/animator.h"

namespace kyr {

class BaseNode;

// A new node carrying the key, with no parent and no scene manager, one
// reference for the caller; null when it cannot be made.
using NodeCreator = RefHandle<BaseNode> (*)(const ResourceKey& key);
// A new animator, one reference for the caller, or null.
using AnimatorCreator = RefHandle<Base> (*)();

// Classes that live outside the scene library (the node library's sprites,
// texts, buttons, lists, particle and sound nodes) are added here at
// start-up; every factory made afterwards registers them after the engine's
// own, and so does the engine services' factory when it already exists. A
// name added twice keeps its first creator.
void addStockNodeClass(const stringw& className, NodeCreator creator);
void addStockAnimatorClass(const stringw& className, AnimatorCreator creator);
// Forgets the added classes (for tests); a factory already made keeps them.
void resetStockClasses();

// Lets the engine services make their node factory
// (getServices().getNodeFactory()), the one the device's content processors
// and the game's own classes share. Called at start-up; calling it again
// changes nothing.
void installServicesNodeFactory();

class NodeFactory : public EventReceiver, public AnimatorFactory {
public:
    NodeFactory();

    NodeFactory(const NodeFactory&) = delete;
    NodeFactory& operator=(const NodeFactory&) = delete;

    // A name already present keeps its creator; nothing is reported.
    void registerNode(const stringw& className, NodeCreator creator);
    void registerAnimator(const stringw& className, AnimatorCreator creator);
    [[nodiscard]] bool isNodeRegistered(const stringw& className) const;
    // The registered node class names in name order (for listings such as
    // the event table the tests keep).
    [[nodiscard]] array<stringw> nodeClassNames() const;

    // Null for a name that is not registered (exact length and characters),
    // without a log line.
    [[nodiscard]] RefHandle<BaseNode> createNode(const stringw& className, const ResourceKey& key) const;
    // The key is accepted and ignored.
    [[nodiscard]] RefHandle<Base> createAnimator(const stringw& className, const ResourceKey& key) override;

    // A budget of nodes createNode may make from now on (a game loading a
    // file it does not trust sets one around it): past it createNode gives
    // null, with one warning naming `what`. 0 lifts the budget. Returns the
    // budget that was set before, for a scope to put back.
    struct Budget {
        u32 limit = 0;
        u32 made = 0;
        stringw what;
        bool warned = false;
    };
    Budget setBudget(u32 nodes, const stringw& what);
    void restoreBudget(const Budget& budget) { budget_ = budget; }
    // Nodes made since the budget was set.
    [[nodiscard]] u32 madeUnderBudget() const { return budget_.made; }

protected:
    ~NodeFactory() override;

private:
    mutable Budget budget_;
    map<stringw, NodeCreator> nodes_;
    map<stringw, AnimatorCreator> animators_;
};

// Sets a node budget on a factory for the life of the scope and puts the
// earlier one back at its end.
class NodeBudgetScope {
public:
    NodeBudgetScope(NodeFactory* factory, u32 nodes, const stringw& what)
        : factory_(factory), before_(factory ? factory->setBudget(nodes, what) : NodeFactory::Budget{}) {}
    ~NodeBudgetScope() {
        if (factory_) factory_->restoreBudget(before_);
    }
    NodeBudgetScope(const NodeBudgetScope&) = delete;
    NodeBudgetScope& operator=(const NodeBudgetScope&) = delete;

private:
    NodeFactory* factory_;
    NodeFactory::Budget before_;
};

// A creator for any node class constructed from (key, parent, scene manager).
template <class T>
RefHandle<BaseNode> createNodeOf(const ResourceKey& key) {
    return RefHandle<BaseNode>(makeRef<T>(key, nullptr, nullptr));
}

// A creator for any animator class with a default constructor.
template <class T>
RefHandle<Base> createAnimatorOf() {
    return RefHandle<Base>(makeRef<T>());
}

}  // namespace kyr

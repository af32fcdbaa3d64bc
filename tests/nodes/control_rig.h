// What the control-node tests share: a scene rig whose template collection
// the test fills before the scene is entered, nodes that report the visual
// state they are in or add themselves to the render list, and texts read
// back as plain 8-bit strings.
#pragma once

#include "engine/core/property_data.h"
#include "engine/core/property_set.h"
#include "engine/scene/template_collection_node.h"
#include "tests/scene/scene_rig.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace kyr::test {

inline std::string utf8(const stringw& text) {
    std::string out;
    for (u32 i = 0; i < text.size(); ++i) out += static_cast<char>(text[i]);
    return out;
}

// The name of the state the node is in, "-" when none.
inline std::string stateOf(const BaseNode* node) {
    return node && node->getCurrentState() ? node->getCurrentState()->getName().c_str() : "-";
}

// A leaf that adds itself to the render list, so the order of the list
// shows the drawing order.
class Marker : public HitBox {
public:
    using HitBox::HitBox;
    void collectRenderItems(array<RenderItem>& list) override {
        if (isVisible()) list.push_back(RenderItem{this, 0, 0.0f});
    }

protected:
    ~Marker() override = default;
};

inline std::vector<std::string> renderOrder(BaseNode* node) {
    array<RenderItem> list;
    node->collectRenderItems(list);
    std::vector<std::string> out;
    for (u32 i = 0; i < list.size(); ++i) out.push_back(nameOf(list[i].node));
    return out;
}

// A scene "Scene" (800 x 600) and a template collection the test fills;
// enter() makes the scene the root and lets the first update pass.
struct TemplateRig : SceneRig {
    RefHandle<TemplateCollectionNode> collection = named<TemplateCollectionNode>("Templates");
    RefHandle<SceneNode> scene;

    explicit TemplateRig(RefHandle<SceneNode> root = named<SceneNode>("Scene")) : scene(std::move(root)) {
        scene->setBounds({800, 600, 0});
    }

    // A template of that name, empty.
    RefHandle<BaseNode> addTemplate(const char* name) { return named<BaseNode>(name, collection.get()); }

    void enter() {
        collection->afterLoad();
        manager->setTemplateCollection(collection.get());
        EXPECT_TRUE(manager->setRootScene(scene.get()));
        step(1);
        (void)take();
    }

    // A press and a release at the point.
    void clickAt(s32 x, s32 y) {
        (void)input(makeRef<CEventInputMouseLeftDown>(x, y));
        (void)input(makeRef<CEventInputMouseLeftUp>(x, y));
    }
    bool key(u32 virtualKey) {
        return input(makeRef<CEventInputKeyDown>(u16{0}, virtualKey, false, false, false, false));
    }
};

}  // namespace kyr::test

// The stock push button: a control that shows its caption and icon through
// the "Text" and "Image" children of its template, so one template serves
// every caption; and the back button, which sends its scene back when it is
// clicked.
#pragma once

#include "engine/core/ref_counted.h"
#include "engine/core/string_types.h"
#include "engine/nodes/sprite_node.h"
#include "engine/nodes/text_node.h"
#include "engine/scene/control_node.h"
#include "engine/scene/image_texture.h"

namespace kyr {

class ButtonNode : public ControlNode {
    KYR_NODE_CLASS(ButtonNode, ControlNode, NodeTypeId::Button, "ButtonNode")

public:
    ButtonNode(const ResourceKey& key, BaseNode* parent = nullptr, BaseNode* sceneManager = nullptr);

    void writeProperties(PropertySet& set) const override;
    void readProperties(const PropertySet& set) override;

    // Stores the caption and shows it in the bound text child.
    void setText(const stringw& text);
    [[nodiscard]] const stringw& getText() const { return text_; }
    // Stores the icon; the bound image child is refreshed even when the icon
    // did not change.
    void setImage(AtlasTexture* image);
    [[nodiscard]] AtlasTexture* getImage() const { return image_.get(); }

    // The control's template, then binds its direct children "Text" (a text
    // node) and "Image" (a sprite) and pushes the caption and icon into them.
    void applyTemplate() override;
    bool onLanguageChanged(CEventSceneLanguageChanged* event) override;

    [[nodiscard]] TextNode* getTextChild() const { return textChild_.get(); }
    [[nodiscard]] SpriteNode* getImageChild() const { return imageChild_.get(); }

protected:
    ~ButtonNode() override;

    static void declareProperties(PropertyTable& table);
    static const SceneKeyList& sceneKeys();
    void copyOwnFields(const ButtonNode& source);

private:
    stringw text_;
    RefHandle<AtlasTexture> image_;
    RefHandle<TextNode> textChild_;
    RefHandle<SpriteNode> imageChild_;
};

class BackButtonNode : public ButtonNode {
    KYR_NODE_CLASS(BackButtonNode, ButtonNode, NodeTypeId::BackButton, "BackButtonNode")
    KYR_EVENT_MAP(BackButtonNode, ControlNode)

public:
    using ButtonNode::ButtonNode;

    // Sends the scene manager's current scene back to the scene before it;
    // false, so the click still climbs to the scene.
    virtual bool onClicked(CEventSceneControlClicked* event);


protected:
    ~BackButtonNode() override = default;
};

}  // namespace kyr

// The message box: a dialog scene opened over another scene, with a title,
// a body text and buttons taken from its template. A click on one of its
// buttons records the button's index and sends the box back, closing it.
// Enter answers with the first button and Esc with the last, so a box
// with one button closes on either key.
#pragma once

#include "engine/core/array.h"
#include "engine/core/string_types.h"
#include "engine/scene/scene_node.h"

namespace kyr {

class MessageBoxNode : public SceneNode {
    KYR_NODE_CLASS(MessageBoxNode, SceneNode, NodeTypeId::MessageBox, "MessageBoxNode")
    KYR_EVENT_MAP(MessageBoxNode, ControlNode)

public:
    MessageBoxNode(const ResourceKey& key, BaseNode* parent = nullptr, BaseNode* sceneManager = nullptr);

    // Each bound button gets the label of its index, an empty text past the
    // end of the labels.
    void setButtonTexts(const array<stringw>& labels);
    void setTitleText(const stringw& title);
    void setBodyText(const stringw& body);
    [[nodiscard]] const array<stringw>& getButtonTexts() const { return buttonTexts_; }
    [[nodiscard]] const stringw& getTitleText() const { return title_; }
    [[nodiscard]] const stringw& getBodyText() const { return body_; }
    // The index of the button that closed the box; 0 until one did.
    [[nodiscard]] u32 getResult() const { return result_; }
    // Off for a box that only tells something: the scene under it is not
    // sent its result.
    void setReportsResult(bool on) { reportsResult_ = on; }
    [[nodiscard]] bool reportsResult() const { return reportsResult_; }

    // The control's template, then binds the template's "TitleText" and
    // "BodyText" text children and its "Button" buttons and shows the texts.
    void applyTemplate() override;
    [[nodiscard]] BaseNode* getTitleChild() const { return titleChild_.get(); }
    [[nodiscard]] BaseNode* getBodyChild() const { return bodyChild_.get(); }
    [[nodiscard]] const array<RefHandle<ControlNode>>& getButtons() const { return buttons_; }

    // Event 67 from one of the bound buttons closes the box.
    virtual bool onButtonClicked(CEventSceneControlClicked* event);
    // Enter and Esc close the box; every other key is kept from the scene
    // under it.
    bool onKeyUp(CEventInputKeyUp* event) override;

    // The control's routing first, then each bound button in order.
    bool routeToChildren(u32 mode, CEvent* event) override;

protected:
    ~MessageBoxNode() override = default;

private:
    void releaseBindings();
    void pushTexts();
    void closeWith(u32 result);

    u32 result_ = 0;
    bool reportsResult_ = true;
    stringw title_;
    stringw body_;
    array<stringw> buttonTexts_;
    RefHandle<BaseNode> titleChild_;
    RefHandle<BaseNode> bodyChild_;
    array<RefHandle<ControlNode>> buttons_;
};

// Lets the scene manager make and fill message boxes of this class.
void registerMessageBoxNode();

}  // namespace kyr

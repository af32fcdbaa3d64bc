// The tutorial's hint window: it binds its parts by name when loaded (the
// darkening, the hero image, the speaking character, the text window with
// its background, text and skip button) for the tutorial controller to fill
// and show, and takes no part in input: it raises no click of its own and
// lets the clicks of the controls inside it pass on.
#pragma once

#include "engine/nodes/button_node.h"
#include "engine/nodes/text_node.h"
#include "engine/scene/control_node.h"
#include "engine/scene/node_class.h"
#include "engine/scene/typed_node_ref.h"
#include "game/base/game_ids.h"

namespace game {

using namespace ::kyr;

class GDialogNode : public ControlNode {
    KYR_NODE_CLASS(GDialogNode, ControlNode, GameTypeId::DialogNode, "GDialogNode")
    KYR_EVENT_MAP(GDialogNode, ControlNode)

public:
    GDialogNode(const ResourceKey& key, BaseNode* parent = nullptr, BaseNode* sceneManager = nullptr);


    // Binds the parts; a part that is absent (or of the wrong class) stays
    // null.
    void afterLoad() override;
    // Not handled, and no click event for the dialog itself.
    bool onActivated(CEventSceneControlActivate* event) override;
    // A click of a control inside the dialog goes on up the tree.
    virtual bool onControlClicked(CEventSceneControlClicked* event);

    // Each does nothing while the skip button or the darkening is not bound.
    void setSkipButtonEnabled(bool enabled);
    void setSkipButtonText(const stringw& text);
    void setSkipButtonVisible(bool visible);
    void setDarkeningVisible(bool visible);

    // The parts, for the tutorial controller.
    [[nodiscard]] BaseNode* getDarkening() const { return darkening_.get(); }
    [[nodiscard]] BaseNode* getHeroImage() const { return heroImage_.get(); }
    [[nodiscard]] BaseNode* getCharacter() const { return character_.get(); }
    [[nodiscard]] BaseNode* getHintWindow() const { return hintWindow_.get(); }
    [[nodiscard]] BaseNode* getWindowBackground() const { return windowBackground_.get(); }
    [[nodiscard]] TextNode* getWindowText() const { return windowText_.get(); }
    [[nodiscard]] ButtonNode* getSkipButton() const { return skipButton_.get(); }
    // The window's own "SkipButton", which a tutorial script may let end
    // the hint.
    [[nodiscard]] BaseNode* getScriptSkipButton() const { return scriptSkipButton_.get(); }

protected:
    ~GDialogNode() override;

private:
    BaseNodeRef darkening_;
    BaseNodeRef heroImage_;
    BaseNodeRef character_;
    BaseNodeRef hintWindow_;
    BaseNodeRef windowBackground_;
    TypedNodeRef<TextNode, NodeTypeId::Text> windowText_;
    TypedNodeRef<ButtonNode, NodeTypeId::Button> skipButton_;
    BaseNodeRef scriptSkipButton_;
};

}  // namespace game

// The check box: a button that toggles its "IsChecked" value on every click,
// shows it through its own family of visual states and reports the change
// with event 68.
#pragma once

#include "engine/nodes/button_node.h"

namespace kyr {

class CheckBoxNode : public ButtonNode {
    KYR_NODE_CLASS(CheckBoxNode, ButtonNode, NodeTypeId::CheckBox, "CheckBoxNode")

public:
    CheckBoxNode(const ResourceKey& key, BaseNode* parent = nullptr, BaseNode* sceneManager = nullptr);

    void writeProperties(PropertySet& set) const override;
    void readProperties(const PropertySet& set) override;

    // The check-box states fall back among themselves first, then as any
    // control's do.
    [[nodiscard]] static NameId checkStateFallback(NameId name);

    // Stores the value and shows it; posts nothing.
    void setChecked(bool checked);
    [[nodiscard]] bool isChecked() const { return checked_; }

    // Starts the click, toggles the value and posts event 68 to the parent.
    bool click() override;
    void applyTemplate() override;
    void showPressState() override;
    void showHoverPressState() override {}
    void showPressedState() override {}
    void showHoverState() override;
    void showFocusState() override;
    // Enters the state that the value, enabled, focus and hover call for.
    virtual void showCheckState();

    // The control's handling; a click's press that has ended gives way to
    // the check state.
    bool onChildrenStateFinished(CEventSceneChildrenStateFinished* event) override;

protected:
    ~CheckBoxNode() override = default;

    static void declareProperties(PropertyTable& table);
    static const SceneKeyList& sceneKeys();
    // The value is copied; the look is not refreshed.
    void copyOwnFields(const CheckBoxNode& source);

private:
    void enterCheckBoxState(NameId name);

    bool checked_ = false;
};

}  // namespace kyr

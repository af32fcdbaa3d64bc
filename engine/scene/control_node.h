// The interactive node: enabled or not, keyboard focus, mouse hover, press
// and click, each shown by named visual states entered on its children and
// on its hidden template root, which holds a copy of a named template.
#pragma once

#include "engine/core/engine_events.h"
#include "engine/core/name_id.h"
#include "engine/scene/base_node.h"
#include "engine/scene/node_class.h"

namespace kyr {

class TemplateCollectionNode;

// Virtual-key numbers of the arrow keys, which move focus between controls.
namespace NavigationKey {
enum : u32 { Left = 37, Up = 38, Right = 39, Down = 40 };
}

class ControlNode : public BaseNode {
    KYR_NODE_CLASS(ControlNode, BaseNode, NodeTypeId::Control, "ControlNode")
    KYR_EVENT_MAP(ControlNode, BaseNode)

public:
    // Press modes: when a press and a click happen.
    enum PressMode : u32 {
        PressDownClickUp = 0,    // press on button down, click on release inside
        PressClickDown = 1,      // press and click on button down
        PressClickUp = 2,        // press and click on release inside
        PressClickDownAndUp = 3, // press and click on button down and again on release
    };
    static constexpr u32 kPressModeCount = 4;

    ControlNode(const ResourceKey& key, BaseNode* parent = nullptr, BaseNode* sceneManager = nullptr);

    // ---- Reflection ----

    void writeProperties(PropertySet& set) const override;
    void readProperties(const PropertySet& set) override;

    // The fallback of a visual state ("Press" -> "Focus" -> "Normal" ...);
    // the empty name for a state without one and for any other name.
    [[nodiscard]] static NameId visualStateFallback(NameId name);

    // ---- Interaction ----

    virtual void setFocus(bool on);
    virtual void setEnabled(bool on);
    virtual void setHoverTrack(bool on) { hoverTrack_ = on; }
    virtual void setHover(bool on);
    virtual void setPressed(bool on);
    // Starts a click: false while one is still running.
    virtual bool click();
    // Fills the template root from the scene manager's template collection.
    virtual void applyTemplate();
    // True when node lies among what this control made from its template.
    [[nodiscard]] virtual bool holdsTemplateCopy(const BaseNode* node) const;
    virtual void showPressState();
    virtual void showHoverPressState();
    virtual void showPressedState();
    virtual void showHoverState();
    virtual void showFocusState();
    virtual void refreshVisualState() { showFocusState(); }
    // Hands focus to the default-focus child, else to the first child
    // control (from the last) that takes it.
    virtual void setDefaultFocus();

    virtual bool onHoverRequest(CEventSceneControlHover* event);
    virtual bool onKillHover(CEventSceneControlUnhover* event);
    virtual bool onFocusRequest(CEventSceneControlFocus* event);
    virtual bool onKillFocus(CEventSceneControlKillFocus* event);
    // Reached by direct calls only: no event class carries ids 52 or 54.
    virtual bool onPressRequest(CEventSceneControlChange* event);
    virtual bool onReleaseRequest(CEventSceneControlChange* event);
    virtual bool onActivated(CEventSceneControlActivate* event);
    virtual bool onMouseMove(CEventInputMouseMove* event);
    virtual bool onMouseDown(CEventInputMouseLeftDown* event);
    virtual bool onMouseUp(CEventInputMouseLeftUp* event);
    virtual bool onKeyDown(CEventInputKeyDown* event);
    virtual bool onKeyUp(CEventInputKeyUp*) { return false; }

    // ---- BaseNode operations ----

    bool routeToChildren(u32 mode, CEvent* event) override;

    void collectRenderItems(array<RenderItem>& list) override;
    [[nodiscard]] bool hitSelf(const vector2d& point) const override;
    void setSceneManager(BaseNode* sceneManager, BaseNode* scene) override;
    void setChildrenState(NameId name, StateFallback fallback, s32 depth) override;
    void stopChildrenStates(bool jumpToEnd) override;
    void updateWorldTransform() override;
    void updateWorldColor() override;
    bool onSceneAttached(CEventSceneAttached*) override;
    bool onTemplatesChanged(CEventSceneTemplatesChanged*) override;
    bool onLanguageChanged(CEventSceneLanguageChanged* event) override;
    bool onStateStarted(CEventSceneNodeStateStarted*) override { return true; }
    bool onChildStateFinished(CEventSceneNodeStateFinished* event) override;
    bool onChildrenStateFinished(CEventSceneChildrenStateFinished* event) override;

    // ---- Fields ----

    void setTemplateName(NameId name);
    [[nodiscard]] NameId getTemplateName() const { return templateName_; }
    // Modes outside 0 to 3 are ignored.
    void setPressMode(u32 mode);
    [[nodiscard]] u32 getPressMode() const { return pressMode_; }
    [[nodiscard]] ControlNode* getTemplateRoot() const { return templateRoot_.get(); }
    [[nodiscard]] ControlNode* getFocusedChild() const { return static_cast<ControlNode*>(focusedChild_.get()); }

    [[nodiscard]] bool isFocused() const { return focused_; }
    [[nodiscard]] bool isEnabled() const { return enabled_; }
    [[nodiscard]] bool isHovered() const { return hovered_; }
    [[nodiscard]] bool isPressed() const { return pressed_; }
    [[nodiscard]] bool isClickRunning() const { return clickRunning_; }
    [[nodiscard]] bool getHoverTrack() const { return hoverTrack_; }
    [[nodiscard]] bool getWantFocus() const { return wantFocus_; }
    void setWantFocus(bool want) { wantFocus_ = want; }
    [[nodiscard]] bool getFocusOnHover() const { return isFocusOnHover_; }
    void setFocusOnHover(bool on) { isFocusOnHover_ = on; }

    [[nodiscard]] NameId getDefaultFocusObject() const { return defaultFocusObject_; }
    void setDefaultFocusObject(NameId name) { defaultFocusObject_ = name; }
    [[nodiscard]] NameId getNavLeft() const { return navLeftObjectName_; }
    [[nodiscard]] NameId getNavRight() const { return navRightObjectName_; }
    [[nodiscard]] NameId getNavDown() const { return navDownObjectName_; }
    [[nodiscard]] NameId getNavUp() const { return navUpObjectName_; }
    void setNavLeft(NameId name) { navLeftObjectName_ = name; }
    void setNavRight(NameId name) { navRightObjectName_ = name; }
    void setNavDown(NameId name) { navDownObjectName_ = name; }
    void setNavUp(NameId name) { navUpObjectName_ = name; }

protected:
    // A clipped control draws its template root's items, then its
    // children's, inside its rectangle.
    void collectClippedItems(array<RenderItem>& items) override;
    ~ControlNode() override;

    static void declareProperties(PropertyTable& table);
    // The navigation names, then the focus flags; the template name, the
    // enabled flag and the press mode act when set and stay hand-written,
    // between the two groups in the file and the reflected table.
    static const SceneKeyList& sceneKeys();
    static constexpr u32 kSceneKeyNames = 5;
    void copyOwnFields(const ControlNode& source);

    // The template collection of the scene manager, or null.
    [[nodiscard]] TemplateCollectionNode* templateCollection() const;
    // Makes the empty template root when there is none.
    void makeTemplateRoot();
    void releaseTemplateRoot();
    // Queues the event for this control, climbing from it when delivered.
    void queueUpwards(const RefHandle<CEvent>& event);
    void enterVisualState(NameId name);
    [[nodiscard]] bool hitsPoint(s32 x, s32 y);

    NameId defaultFocusObject_;
    NameId navLeftObjectName_;
    NameId navRightObjectName_;
    NameId navDownObjectName_;
    NameId navUpObjectName_;
    NameId templateName_;
    RefHandle<ControlNode> templateRoot_;
    WeakNodeRef focusedChild_;
    bool wantFocus_ = true;
    bool focused_ = false;
    bool enabled_ = true;
    bool hoverTrack_ = true;
    bool hovered_ = false;
    bool isFocusOnHover_ = false;
    bool pressed_ = false;
    bool clickRunning_ = false;
    u32 pressMode_ = PressDownClickUp;

private:
    // Set while the template root's completion is offered as a finished
    // child, so that only that offer counts the root.
    bool countingTemplateRoot_ = false;
};

}  // namespace kyr

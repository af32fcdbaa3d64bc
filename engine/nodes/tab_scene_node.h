// The tab scene: numbered tab pages (Tab1, Tab2, ...) with their buttons
// (Tab1Button, ...) among the scene's direct children. One tab is active;
// switching plays a from-To-to state on both tabs, holds input back until
// both have finished, and tells the tabs with events 49, 51 and 50.
#pragma once

#include "engine/core/array.h"
#include "engine/core/ref_counted.h"
#include "engine/scene/scene_node.h"

namespace kyr {

class TabSceneNode : public SceneNode {
    KYR_NODE_CLASS(TabSceneNode, SceneNode, NodeTypeId::TabScene, "TabSceneNode")
    KYR_EVENT_MAP(TabSceneNode, ControlNode)

public:
    TabSceneNode(const ResourceKey& key, BaseNode* parent = nullptr, BaseNode* sceneManager = nullptr);

    void writeProperties(PropertySet& set) const override;
    // Stores the values; the active tab is entered when the scene is
    // attached.
    void readProperties(const PropertySet& set) override;

    void afterLoad() override;

    // Finds Tab1..TabN and Tab1Button..TabNButton among the direct children;
    // a missing one keeps its place as null.
    void bindTabs();
    // Switches to the tab at the 0-based index. Ignored out of range, for a
    // tab that was not found, and (unless forced) for the active tab.
    void setActiveTab(s32 index, bool force);

    void setTabsCount(s32 count) { tabsCount_ = count; }
    [[nodiscard]] s32 getTabsCount() const { return tabsCount_; }
    [[nodiscard]] s32 getActiveTab() const { return activeTab_; }
    [[nodiscard]] s32 getPreviousTab() const { return previousTab_; }
    void setHideTabButtonOnSelect(bool hide) { hideTabButtonOnSelect_ = hide; }
    [[nodiscard]] bool getHideTabButtonOnSelect() const { return hideTabButtonOnSelect_; }
    [[nodiscard]] NameId getTransitionState() const { return transitionState_; }
    [[nodiscard]] bool isSwitching() const { return pending_ > 0; }
    [[nodiscard]] const array<RefHandle<BaseNode>>& getTabs() const { return tabs_; }
    [[nodiscard]] const array<RefHandle<BaseNode>>& getTabButtons() const { return buttons_; }
    [[nodiscard]] s32 getTabDrawSlot() const { return tabDrawSlot_; }
    [[nodiscard]] s32 getButtonDrawSlot() const { return buttonDrawSlot_; }

    // The active tab and its button are drawn at the draw slots, over the
    // other tabs and buttons.
    void collectRenderItems(array<RenderItem>& list) override;

    bool onSceneAttached(CEventSceneAttached* event) override;
    // A tab that finished the switch's state; other reports go on as a
    // scene's do.
    bool onChildrenStateFinished(CEventSceneChildrenStateFinished* event) override;
    virtual bool onTabClickStarted(CEventSceneControlClickStarted* event);
    virtual bool onTabButtonClicked(CEventSceneControlClicked* event);

    // Input goes only to the active tab and the tab buttons, and to nobody
    // while a switch plays.
    bool routeToChildren(u32 mode, CEvent* event) override;

protected:
    ~TabSceneNode() override;

    static void declareProperties(PropertyTable& table);
    static const SceneKeyList& sceneKeys();
    void copyOwnFields(const TabSceneNode& source);

private:
    [[nodiscard]] BaseNode* tabAt(s32 index) const;
    [[nodiscard]] BaseNode* buttonAt(s32 index) const;
    [[nodiscard]] s32 childIndex(const BaseNode* node) const;

    array<RefHandle<BaseNode>> tabs_;
    array<RefHandle<BaseNode>> buttons_;
    s32 tabsCount_ = 0;
    s32 activeTab_ = -1;
    s32 previousTab_ = -1;
    bool hideTabButtonOnSelect_ = false;
    NameId transitionState_;
    s32 pending_ = 0;
    s32 tabDrawSlot_ = -1;
    s32 buttonDrawSlot_ = -1;
};

}  // namespace kyr

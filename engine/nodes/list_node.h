// The stock list control: a scrolling, optionally wrapping list or grid of
// items, each shown in an element node cloned from the template's
// "Element". An element shows the item's texts in its "Text" children, its
// images in its "Image" children and its checked flag in a "CheckBox"
// child. The list keeps a top item and a selected item and reports what
// happens with the list events 68 to 73.
#pragma once

#include "engine/core/array.h"
#include "engine/nodes/base_list_node.h"

namespace kyr {

// The grid figures the index arithmetic works with.
struct ListPageMetrics {
    s32 visibleLines = 0;
    s32 itemsPerLine = 0;
    s32 lines = 0;
};

class ListNode : public BaseListNode {
    KYR_NODE_CLASS(ListNode, BaseListNode, NodeTypeId::List, "ListNode")

public:
    // Items a list holds at most, whatever a scene file asks for.
    static constexpr s32 kMaxItemCount = 65536;
    // Element slots a list makes at most, however small its elements are.
    static constexpr s32 kMaxElementSlots = 1024;
    // Wheel notches one event scrolls at most.
    static constexpr f32 kMaxWheelNotches = 64.0f;

    ListNode(const ResourceKey& key, BaseNode* parent = nullptr, BaseNode* sceneManager = nullptr);

    void writeProperties(PropertySet& set) const override;
    void readProperties(const PropertySet& set) override;

    void applyTemplate() override;
    void setDefaultFocus() override;
    bool onKeyDown(CEventInputKeyDown* event) override;
    void buildElements() override;
    bool onClickStarted(CEventSceneControlClickStarted* event) override;
    bool onClicked(CEventSceneControlClicked* event) override;
    bool onHoverGained(CEventSceneControlHoverGained* event) override;
    bool onHoverLost(CEventSceneControlHoverLost* event) override;
    bool onValueChanged(CEventSceneControlValueChanged* event) override;
    // Over the list, each notch away from the player scrolls back a page
    // step, as the previous button does, and each towards the player on.
    bool onMouseWheel(CEventInputMouseWheel* event) override;
    // Enables the previous and next buttons by whether the list can move.
    virtual void updateNavButtons();

    // ---- Index arithmetic ----

    // An index inside the items: wrapped when circular, else clamped.
    [[nodiscard]] s32 clampIndex(s32 index) const;
    [[nodiscard]] ListPageMetrics getPageMetrics() const;
    [[nodiscard]] s32 clampTopItem(s32 top) const;
    // The element slot that shows the item, or -1 (the slot may still lie
    // beyond the elements).
    [[nodiscard]] s32 elementSlotOfItem(s32 item) const;

    // ---- Selection, scrolling, items ----

    void setSelectedItem(s32 index, bool scrollIntoView);
    void setTopItem(s32 top);
    [[nodiscard]] s32 getTopItem() const { return topItem_; }
    void setItemsCount(s32 count);
    // The stored string, null when the item does not exist; the elements
    // are not refreshed.
    stringw* setItemString(s32 item, s32 column, const stringw& text);
    [[nodiscard]] const stringw& getItemString(s32 item, s32 column) const;
    [[nodiscard]] array<stringw> getStrings() const;
    void setStrings(const array<stringw>& strings);
    void setSeparationItemIndex(s32 index) { separationIndex_ = index; }
    [[nodiscard]] s32 getSeparationItemIndex() const { return separationIndex_; }
    void setSeparatorWidth(f32 width) { separatorWidth_ = width; }
    [[nodiscard]] f32 getSeparatorWidth() const { return separatorWidth_; }

    // ---- Elements ----

    [[nodiscard]] s32 getElementCount() const;
    [[nodiscard]] BaseNode* getElementNode(s32 slot) const;
    // The element template's width and height, (0, 0) without one.
    [[nodiscard]] vector2d getElementSize() const;
    // Shows the items from the top item on in the element slots.
    void updateElements();
    void layoutElements();
    void updateSlider();
    [[nodiscard]] const array<u32>& getTextColumns() const { return textColumns_; }
    [[nodiscard]] const array<u32>& getImageColumns() const { return imageColumns_; }

protected:
    ~ListNode() override = default;

    static void declareProperties(PropertyTable& table);
    void copyOwnFields(const ListNode& source);

private:
    void computeGrid();
    void findColumns();
    // Moves the top by a page (or item) step, as the buttons and the
    // slider do.
    void listTo(s32 top);
    // Selects the item an element (or a child of one) at slot stands for,
    // and reports the click.
    void clickElement(s32 slot, NameId clickedName);
    [[nodiscard]] s32 pageStep() const;
    // The slot that was given the selected look, when the selection has
    // moved off it: it goes back to the look of its own state, so that
    // one row alone looks selected.
    void releaseFocusLook(s32 selectedSlot);

    s32 topItem_ = 0;
    // The slot updateElements gave the "Focus" look, -1 for none.
    s32 focusLookSlot_ = -1;
    s32 separationIndex_ = -1;
    f32 separatorWidth_ = 0.0f;
    array<u32> imageColumns_;
    array<u32> textColumns_;
};

}  // namespace kyr

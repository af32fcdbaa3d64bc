// The control base of the stock lists: the item records, orientation,
// wrap-around and selection settings, a hidden container for the element
// nodes, and the template parts a list draws on (the element prototype, the
// previous and next buttons and the slider). It routes input to those parts
// and turns click, hover and value events into handler calls that a
// concrete list fills in.
#pragma once

#include "engine/core/array.h"
#include "engine/core/name_id.h"
#include "engine/core/ref_counted.h"
#include "engine/core/string_types.h"
#include "engine/nodes/slider_node.h"
#include "engine/scene/control_node.h"
#include "engine/scene/node_class.h"

#include <memory>
#include <vector>

namespace kyr {

class AtlasTexture;

// One item of a list: its texts and images (one per column), the template
// its element takes, its flags and two objects it keeps for the game.
struct ListItem {
    array<stringw> strings;
    array<RefHandle<AtlasTexture>> images;
    NameId templateName;
    bool checked = false;
    bool enabled = true;
    RefHandle<RefCounted> attachment;
    RefHandle<RefCounted> userData;
};

// How the element slots are laid out.
namespace ListOrientation {
enum : s32 {
    Vertical = 0,     // one column of rows
    Horizontal = 1,   // one row of columns
    GridByColumn = 2, // a grid filled column by column
    GridByRow = 3,    // a grid filled row by row
};
inline constexpr s32 kCount = 4;
}  // namespace ListOrientation

class BaseListNode : public ControlNode {
    KYR_NODE_CLASS(BaseListNode, ControlNode, NodeTypeId::BaseList, "BaseListNode")
    KYR_EVENT_MAP(BaseListNode, ControlNode)

public:
    BaseListNode(const ResourceKey& key, BaseNode* parent = nullptr, BaseNode* sceneManager = nullptr);

    void writeProperties(PropertySet& set) const override;
    void readProperties(const PropertySet& set) override;

    void collectRenderItems(array<RenderItem>& list) override;
    // Binds the template's "Element", "PrevButton", "NextButton" and
    // "Slider"; the element prototype is hidden and not hittable.
    void applyTemplate() override;
    // The elements are made from the template too.
    [[nodiscard]] bool holdsTemplateCopy(const BaseNode* node) const override;
    bool onKeyDown(CEventInputKeyDown* event) override;

    // Fills the element container; nothing here.
    virtual void buildElements() {}
    // The handlers of the list's event map; false (not handled) here.
    virtual bool onClickStarted(CEventSceneControlClickStarted*) { return false; }
    virtual bool onClicked(CEventSceneControlClicked*) { return false; }
    virtual bool onHoverGained(CEventSceneControlHoverGained*) { return false; }
    virtual bool onHoverLost(CEventSceneControlHoverLost*) { return false; }
    virtual bool onValueChanged(CEventSceneControlValueChanged*) { return false; }
    // The mouse wheel over the list (event 36); not handled here.
    virtual bool onMouseWheel(CEventInputMouseWheel*) { return false; }

    // The control's routing, then the previous and next buttons, the slider
    // (never for keyboard events) and the element nodes in slot order.
    bool routeToChildren(u32 mode, CEvent* event) override;

    // ---- Settings ----

    // A value outside 0 to 3 becomes 0; the elements are built again.
    void setOrientation(s32 orientation);
    [[nodiscard]] s32 getOrientation() const { return orientation_; }
    void setCircular(bool circular) { circular_ = circular; }
    [[nodiscard]] bool isCircular() const { return circular_; }
    void setSelectWhileListing(bool on) { selectWhileListing_ = on; }
    [[nodiscard]] bool isSelectWhileListing() const { return selectWhileListing_; }
    [[nodiscard]] s32 getSelectedItem() const { return selectedItem_; }

    // ---- Items ----

    [[nodiscard]] s32 getItemCount() const { return static_cast<s32>(items_.size()); }
    // The item record, null outside the items.
    [[nodiscard]] ListItem* getItem(s32 index) const;
    // Outside the items: the empty name, false, false and null.
    [[nodiscard]] NameId getItemTemplateName(s32 index) const;
    [[nodiscard]] bool isItemChecked(s32 index) const;
    [[nodiscard]] bool isItemEnabled(s32 index) const;
    [[nodiscard]] RefCounted* getItemData(s32 index) const;

    // ---- Parts ----

    [[nodiscard]] BaseNode* getElementContainer() const { return container_.get(); }
    [[nodiscard]] BaseNode* getElementTemplate() const { return elementTemplate_.get(); }
    [[nodiscard]] BaseNode* getPrevButton() const { return prevButton_.get(); }
    [[nodiscard]] BaseNode* getNextButton() const { return nextButton_.get(); }
    [[nodiscard]] SliderNode* getSlider() const { return slider_.get(); }
    [[nodiscard]] s32 getColumns() const { return columns_; }
    [[nodiscard]] s32 getRows() const { return rows_; }

protected:
    ~BaseListNode() override;

    static void declareProperties(PropertyTable& table);
    static const SceneKeyList& sceneKeys();
    // The settings, then a copy of every item of the source, appended.
    void copyOwnFields(const BaseListNode& source);

    void releaseParts();
    // The slot of an element node of the container, or -1.
    [[nodiscard]] s32 slotOfElement(const BaseNode* node) const;

    std::vector<std::unique_ptr<ListItem>> items_;
    s32 orientation_ = ListOrientation::Vertical;
    bool circular_ = true;
    s32 selectedItem_ = 0;
    bool selectWhileListing_ = false;
    RefHandle<BaseNode> container_;
    s32 columns_ = 0;
    s32 rows_ = 0;
    RefHandle<BaseNode> elementTemplate_;
    RefHandle<BaseNode> prevButton_;
    RefHandle<BaseNode> nextButton_;
    RefHandle<SliderNode> slider_;
};

}  // namespace kyr

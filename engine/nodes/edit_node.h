// The text-entry control: the player types a short text (a name) into it.
// Its template supplies a text node "Text" that shows the text and, inside
// that, a caret node "Cursor" moved with the text layout's caret geometry.
// An input mask and a maximum length limit what can be typed.
#pragma once

#include "engine/core/ref_counted.h"
#include "engine/core/string_types.h"
#include "engine/scene/control_node.h"
#include "engine/scene/node_class.h"

namespace kyr {

class TextNode;

// The letters of an input mask, as flags.
namespace EditMask {
enum : s32 {
    Digits = 1,      // "0"
    Letters = 2,     // "A" / "a"
    Blanks = 4,      // "S" / "s": space and tab
    LineBreaks = 8,  // "R" / "r": CR and LF
    Tab = 16,        // "T" / "t"
    Everything = -1, // the empty mask
};
}  // namespace EditMask

class EditNode : public ControlNode {
    KYR_NODE_CLASS(EditNode, ControlNode, NodeTypeId::Edit, "EditNode")

public:
    // Keys arriving this soon after setText are swallowed, so the key that
    // opened the field does not also type into it.
    static constexpr u32 kKeyGuardMs = 100;
    // Typing and Enter stop here even when no maximum length is set.
    static constexpr u32 kMaxTypedLength = 4096;

    EditNode(const ResourceKey& key, BaseNode* parent = nullptr, BaseNode* sceneManager = nullptr);

    void writeProperties(PropertySet& set) const override;
    void readProperties(const PropertySet& set) override;

    // Stores the text as it is (a player's name is never taken for a
    // dictionary reference); with a bound text child also shows it, puts the
    // caret after its last character and starts the key guard.
    void setText(const stringw& text);
    [[nodiscard]] const stringw& text() const { return text_; }
    // The text a scene file or the property table gave as "Text": it is
    // shown, and becomes the field's text, expanded through the dictionary
    // (again at a language change), until the player or setText replaces it.
    void setContentText(const stringw& text);
    [[nodiscard]] const stringw& getContentText() const { return contentText_; }
    // Any negative value means no limit.
    void setMaxTextLength(s32 length) { maxTextLength_ = length; }
    [[nodiscard]] s32 getMaxTextLength() const { return maxTextLength_; }
    // Parsed into the mask flags at once.
    void setInputMask(const stringc& mask);
    [[nodiscard]] const stringc& getInputMask() const { return inputMask_; }
    [[nodiscard]] s32 getMaskFlags() const { return maskFlags_; }
    // Whether the mask lets the character be typed.
    [[nodiscard]] bool isCharAllowed(c16 character) const;

    [[nodiscard]] TextNode* getTextChild() const { return textChild_.get(); }
    [[nodiscard]] BaseNode* getCursor() const { return cursor_.get(); }
    // The caret: a line of the text child's layout and the index on it of
    // the character before the caret (-1 before the first).
    [[nodiscard]] s32 getCaretLine() const { return caretLine_; }
    [[nodiscard]] s32 getCaretColumn() const { return caretColumn_; }
    // Moves the cursor node to the caret, in the text child's space.
    void placeCursor();
    // Selects the whole text, as a proposed text is offered: the first key
    // that types or deletes replaces it, a caret key or a click ends the
    // selection, and so does a new text. The template may show it with a
    // node "Selection" inside the text child, laid over the text.
    void selectAll();
    [[nodiscard]] bool isAllSelected() const { return allSelected_; }

    void applyTemplate() override;
    void setFocus(bool on) override;
    // The control's handling; a text the content gave is expanded anew.
    bool onLanguageChanged(CEventSceneLanguageChanged* event) override;
    bool onMouseDown(CEventInputMouseLeftDown* event) override;
    bool onKeyDown(CEventInputKeyDown* event) override;

protected:
    ~EditNode() override;

    static void declareProperties(PropertyTable& table);
    static const SceneKeyList& sceneKeys();
    // Any source: the control's copy has replaced the template root, and
    // with it whatever the old bindings pointed into.
    void copyOwnFields(const BaseNode& source, BaseNode* sceneManager);

private:
    void releaseBindings();
    // What setText does, leaving the content's text as it is.
    void showText(const stringw& text);
    // The caret before the character at a position of the text child.
    void moveCaretTo(s32 position);
    [[nodiscard]] s32 lineCount() const;
    [[nodiscard]] s32 lineLength(s32 line) const;
    // Keeps the caret on an existing line and column.
    void clampCaret();
    // The device clock of the scene manager, or false without one.
    [[nodiscard]] bool readClock(u32& nowMs) const;
    [[nodiscard]] bool lengthAllowsOneMore() const;
    // Takes the text back from the text child, places the cursor and
    // reports the change.
    void finishEdit();
    // Sets the selection and shows or hides its node over the text.
    void setAllSelected(bool on);

    stringw text_;
    stringw contentText_;
    s32 maxTextLength_ = -1;
    stringc inputMask_;
    s32 maskFlags_ = EditMask::Everything;
    RefHandle<TextNode> textChild_;
    RefHandle<BaseNode> cursor_;
    RefHandle<BaseNode> selection_;
    bool allSelected_ = false;
    s32 caretLine_ = 0;
    s32 caretColumn_ = -1;
    u32 textSetTime_ = 0;
    bool textSetTimeKnown_ = false;
};

}  // namespace kyr

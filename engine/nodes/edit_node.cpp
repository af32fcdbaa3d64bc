// The edit field: its mask and length rules, the caret that moves over the
// text child's laid-out lines, and the keys that edit the text.
#include "engine/nodes/edit_node.h"

#include "engine/core/property_data.h"
#include "engine/core/property_set.h"
#include "engine/device/engine_device.h"
#include "engine/device/timer.h"
#include "engine/nodes/text_dictionary.h"
#include "engine/nodes/text_node.h"
#include "engine/scene/scene_keys.h"
#include "engine/scene/scene_manager.h"

#include <algorithm>
#include <clocale>
#include <cwctype>
#include <locale.h>

namespace kyr {

namespace {

constexpr c16 kTab = 9;
constexpr c16 kLF = 10;
constexpr c16 kCR = 13;

// Virtual keys the field reacts to.
namespace Key {
enum : u32 {
    Backspace = 8,
    Enter = 13,
    End = 35,
    Home = 36,
    Left = 37,
    Up = 38,
    Right = 39,
    Down = 40,
    Delete = 46,
};
}  // namespace Key

// The character classes of the C library, taken from a fixed UTF-8 locale so
// that they neither depend on the process's locale nor stop at ASCII. When
// that locale is missing, the classes are the ASCII ones.
struct CharacterClasses {
    locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));

    CharacterClasses(const CharacterClasses&) = delete;
    CharacterClasses& operator=(const CharacterClasses&) = delete;
    CharacterClasses() = default;
    ~CharacterClasses() {
        if (utf8) freelocale(utf8);
    }

    [[nodiscard]] bool isDigit(c16 c) const { return c >= u'0' && c <= u'9'; }
    [[nodiscard]] bool isLetter(c16 c) const {
        if (utf8) return iswalpha_l(static_cast<wint_t>(c), utf8) != 0;
        return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
    }
    [[nodiscard]] bool isBlank(c16 c) const { return c == u' ' || c == kTab; }
};

const CharacterClasses& characterClasses() {
    static const CharacterClasses classes;
    return classes;
}

s32 parseMask(const stringc& mask) {
    if (mask.empty()) return EditMask::Everything;
    s32 flags = 0;
    for (u32 i = 0; i < mask.size(); ++i) {
        switch (mask[i]) {
            case '0': flags |= EditMask::Digits; break;
            case 'A': case 'a': flags |= EditMask::Letters; break;
            case 'S': case 's': flags |= EditMask::Blanks; break;
            case 'R': case 'r': flags |= EditMask::LineBreaks; break;
            case 'T': case 't': flags |= EditMask::Tab; break;
            default: break;
        }
    }
    return flags;
}

// Control characters other than the tab and the line breaks are keys, not
// text: Escape or Ctrl+letter must not type an invisible character.
bool isControlCharacter(c16 c) { return (c < 0x20 && c != kTab && c != kLF && c != kCR) || c == 0x7F; }

}  // namespace

EditNode::EditNode(const ResourceKey& key, BaseNode* parent, BaseNode* sceneManager)
    : ControlNode(key, nullptr, sceneManager) {
    if (parent) parent->addChild(this);
}

EditNode::~EditNode() { releaseBindings(); }

void EditNode::releaseBindings() {
    textChild_ = nullptr;
    cursor_ = nullptr;
    selection_ = nullptr;
}

// ---- Reflection ----

// Read through the reflected table (readOwnProperties): the mask's setter
// parses it. The text stays by hand: the content's text is written back as
// it came, references and all, rather than the text shown.
const SceneKeyList& EditNode::sceneKeys() {
    static const SceneKeyList keys = {
        sceneKey<"MaxTextLength", &EditNode::maxTextLength_, &EditNode::setMaxTextLength>(-1),
        sceneKey<"InputMask", &EditNode::inputMask_, &EditNode::setInputMask>(),
    };
    return keys;
}

void EditNode::declareProperties(PropertyTable& table) {
    // Any value stands for its text form.
    addProperty<"Text", &EditNode::setContentText, &EditNode::text>(table);
    addSceneKeyProperties(table, sceneKeys());
}

void EditNode::writeProperties(PropertySet& set) const {
    ControlNode::writeProperties(set);
    // A text the content gave goes back as it came, references and all.
    const stringw& written = contentText_.empty() ? text_ : contentText_;
    if (!written.empty()) set.add("Text", makeStringWProperty(written));
    writeSceneKeys(*this, sceneKeys(), set);
}

void EditNode::readProperties(const PropertySet& set) {
    ControlNode::readProperties(set);
    readOwnProperties(set);
}

// ---- Copies ----

void EditNode::copyOwnFields(const BaseNode& source, BaseNode*) {
    if (source.isKindOf(NodeTypeId::Control)) releaseBindings();
    if (!source.isKindOf(NodeTypeId::Edit)) return;
    const auto& edit = static_cast<const EditNode&>(source);
    contentText_ = edit.contentText_;
    showText(edit.text_);
    copySceneKeys(*this, sceneKeys(), source);
    // The mask's flags follow its text.
    setInputMask(inputMask_);
}

// ---- Text, mask and caret ----

void EditNode::setInputMask(const stringc& mask) {
    inputMask_ = mask;
    maskFlags_ = parseMask(mask);
}

bool EditNode::isCharAllowed(c16 c) const {
    if (maskFlags_ == EditMask::Everything) return true;
    if ((c == kCR || c == kLF) && (maskFlags_ & EditMask::LineBreaks)) return true;
    if (c == kTab && (maskFlags_ & EditMask::Tab)) return true;
    const CharacterClasses& classes = characterClasses();
    if ((maskFlags_ & EditMask::Digits) && classes.isDigit(c)) return true;
    if ((maskFlags_ & EditMask::Letters) && classes.isLetter(c)) return true;
    return (maskFlags_ & EditMask::Blanks) && classes.isBlank(c);
}

bool EditNode::readClock(u32& nowMs) const {
    if (!sceneManager_ || !sceneManager_->isKindOf(NodeTypeId::SceneManager)) return false;
    EngineDevice* device = static_cast<SceneManager*>(sceneManager_)->getDevice();
    Timer* timer = device ? device->getTimer() : nullptr;
    if (!timer) return false;
    nowMs = timer->realTime();
    return true;
}

void EditNode::setText(const stringw& text) {
    contentText_ = stringw();
    showText(text);
}

void EditNode::setContentText(const stringw& text) {
    contentText_ = text;
    const CDictionary* dictionary = getTextDictionary();
    showText(dictionary ? dictionary->expand(text) : text);
}

bool EditNode::onLanguageChanged(CEventSceneLanguageChanged* event) {
    RefHandle<BaseNode> keepSelf = detail::holdWhileDelivering(this);
    const bool handled = ControlNode::onLanguageChanged(event);
    if (!contentText_.empty()) setContentText(stringw(contentText_));
    return handled;
}

void EditNode::showText(const stringw& text) {
    setAllSelected(false);
    text_ = text;
    if (!textChild_) return;
    RefHandle<TextNode> child = textChild_;
    child->setText(text_);
    // After the last character of the last line: on a text of several lines
    // the last character of the whole text is not on line 0.
    caretLine_ = lineCount() - 1;
    caretColumn_ = lineLength(caretLine_) - 1;
    placeCursor();
    textSetTimeKnown_ = readClock(textSetTime_);
}

s32 EditNode::lineCount() const {
    const s32 n = textChild_ ? static_cast<s32>(textChild_->getLineCount()) : 0;
    return n > 0 ? n : 1;
}

s32 EditNode::lineLength(s32 line) const {
    if (!textChild_ || line < 0 || static_cast<u32>(line) >= textChild_->getLineCount()) return 0;
    return static_cast<s32>(textChild_->getLines()[static_cast<u32>(line)].size());
}

void EditNode::clampCaret() {
    const s32 lines = lineCount();
    if (caretLine_ < 0) caretLine_ = 0;
    if (caretLine_ >= lines) caretLine_ = lines - 1;
    const s32 last = lineLength(caretLine_) - 1;
    if (caretColumn_ > last) caretColumn_ = last;
    if (caretColumn_ < -1) caretColumn_ = -1;
}

void EditNode::placeCursor() {
    if (!textChild_ || !cursor_) return;
    const TextNode& child = *textChild_;
    f32 x = 0.0f;
    if (caretColumn_ >= 0) {
        x = child.glyphRectAt(caretLine_, caretColumn_).x2;
    } else if (lineLength(caretLine_) > 0) {
        x = child.glyphRectAt(caretLine_, 0).x1;
    } else {
        // An empty line has no first glyph to stand before.
        x = child.lineLeft(caretLine_);
    }
    const f32 y = child.lineTop(caretLine_);
    cursor_->setPosition(vector3d(x, y, 0.0f));
}

void EditNode::selectAll() { setAllSelected(!text_.empty()); }

void EditNode::setAllSelected(bool on) {
    allSelected_ = on;
    BaseNode* selection = selection_.get();
    if (!selection) return;
    selection->setVisible(on);
    if (!on || !textChild_) return;
    // From the first glyph of the first line to the end of the longest line.
    const TextNode& child = *textChild_;
    const s32 lines = lineCount();
    f32 left = child.lineLeft(0);
    if (lineLength(0) > 0) left = child.glyphRectAt(0, 0).x1;
    f32 right = left;
    for (s32 line = 0; line < lines; ++line) {
        const s32 length = lineLength(line);
        if (length > 0) right = std::max(right, child.glyphRectAt(line, length - 1).x2);
    }
    const f32 top = child.lineTop(0);
    const f32 lineHeight = cursor_ ? cursor_->getBounds().Y : selection->getBounds().Y;
    const f32 bottom = child.lineTop(lines - 1) + lineHeight;
    selection->setPosition(vector3d(left, top, selection->getPosition().Z));
    selection->setBounds(vector3d(right - left, bottom - top, 0.0f));
}

// ---- Template, focus, input ----

void EditNode::applyTemplate() {
    if (!sceneManager_) return;
    RefHandle<BaseNode> keepSelf = detail::holdWhileDelivering(this);
    ControlNode::applyTemplate();
    releaseBindings();
    if (RefHandle<ControlNode> root = templateRoot_) {
        BaseNode* text = root->findChild(NameId("Text"), 1);
        if (text && text->isKindOf(NodeTypeId::Text)) {
            textChild_ = RefHandle<TextNode>::share(static_cast<TextNode*>(text));
            // What the field shows is the text itself: a typed "%" is a
            // percent sign, not the start of a dictionary reference.
            textChild_->setLiteral(true);
            cursor_ = RefHandle<BaseNode>::share(textChild_->findChild(NameId("Cursor"), 1));
            // The caret shows only while the field has the focus.
            if (cursor_) cursor_->setVisible(focused_);
            selection_ = RefHandle<BaseNode>::share(textChild_->findChild(NameId("Selection"), 1));
        }
    }
    // A new look keeps the text and whether it is selected.
    const bool selected = allSelected_;
    const stringw text = text_;
    showText(text);
    setAllSelected(selected);
}

void EditNode::setFocus(bool on) {
    RefHandle<BaseNode> keepSelf = detail::holdWhileDelivering(this);
    ControlNode::setFocus(on);
    if (cursor_) cursor_->setVisible(focused_);
}

bool EditNode::onMouseDown(CEventInputMouseLeftDown* event) {
    RefHandle<BaseNode> keepSelf = detail::holdWhileDelivering(this);
    if (!ControlNode::onMouseDown(event)) return false;
    setAllSelected(false);
    if (RefHandle<TextNode> child = textChild_) {
        matrix4 inverse;
        if (child->getWorldMatrix().getInverse2D(inverse)) {
            vector2d point(static_cast<f32>(event->x), static_cast<f32>(event->y));
            inverse.transformVect2D(point);
            (void)child->caretFromPoint(point, caretLine_, caretColumn_);
            clampCaret();
            placeCursor();
        }
    }
    return true;
}

bool EditNode::lengthAllowsOneMore() const {
    const u32 length = text_.size();
    if (length >= kMaxTypedLength) return false;
    return maxTextLength_ < 0 || length < static_cast<u32>(maxTextLength_);
}

void EditNode::moveCaretTo(s32 position) {
    if (textChild_ && position >= 0) textChild_->caretAt(position, caretLine_, caretColumn_);
}

void EditNode::finishEdit() {
    if (textChild_) text_ = textChild_->getText();
    contentText_ = stringw();
    clampCaret();
    placeCursor();
    postEventToParent(RouteMode::SelfThenUp, makeRef<CEventSceneControlValueChanged>(this).get());
}

bool EditNode::onKeyDown(CEventInputKeyDown* event) {
    RefHandle<TextNode> child = textChild_;
    if (!child) return true;
    RefHandle<BaseNode> keepSelf = detail::holdWhileDelivering(this);
    u32 now = 0;
    // Unsigned difference: the guard holds across the clock's wrap.
    if (textSetTimeKnown_ && readClock(now) && now - textSetTime_ <= kKeyGuardMs) return true;

    if (allSelected_) {
        const u32 key = event->virtualKey;
        const c16 c = static_cast<c16>(event->character);
        const bool erases = key == Key::Backspace || key == Key::Delete;
        const bool types = key != Key::Enter && c != 0 && !isControlCharacter(c) && isCharAllowed(c);
        if (erases || types) {
            // The selected text goes, without the key guard a new text
            // starts: the key that replaces it is typed, and so are those
            // that follow it at once.
            setAllSelected(false);
            child->setText(stringw());
            text_ = stringw();
            caretLine_ = 0;
            caretColumn_ = -1;
            if (erases) {
                finishEdit();
                return true;
            }
        } else if (key == Key::Enter || key == Key::End || key == Key::Home || key == Key::Left || key == Key::Up ||
                   key == Key::Right || key == Key::Down) {
            setAllSelected(false);
        }
    }

    const s32 lastLine = lineCount() - 1;
    // Edits go by positions in the text, so that the caret lands after what
    // was typed even where the text wraps anew around it.
    switch (event->virtualKey) {
        case Key::Backspace: {
            if (caretLine_ == 0 && caretColumn_ < 0) return true;
            // At a line's start this takes the line break (or the space a
            // wrap left out) before it, and the caret joins the line above.
            moveCaretTo(child->deleteChar(caretLine_, caretColumn_));
            finishEdit();
            return true;
        }
        case Key::Delete:
            moveCaretTo(child->deleteChar(caretLine_, caretColumn_ + 1));
            finishEdit();
            return true;
        case Key::Enter: {
            if (!lengthAllowsOneMore() || !isCharAllowed(kLF)) return true;
            const s32 at = child->textPosition(caretLine_, caretColumn_ + 1);
            if (at < 0) return true;
            child->insertChar(kLF, caretLine_, caretColumn_ + 1);
            moveCaretTo(at + 1);
            finishEdit();
            return true;
        }
        case Key::End: caretColumn_ = lineLength(caretLine_) - 1; break;
        case Key::Home: caretColumn_ = -1; break;
        case Key::Left:
            if (--caretColumn_ < -1) {
                if (caretLine_ > 0) {
                    --caretLine_;
                    caretColumn_ = lineLength(caretLine_) - 1;
                } else {
                    caretColumn_ = -1;
                }
            }
            break;
        case Key::Right: {
            const s32 last = lineLength(caretLine_) - 1;
            if (++caretColumn_ > last) {
                if (caretLine_ < lastLine) {
                    ++caretLine_;
                    caretColumn_ = -1;
                } else {
                    caretColumn_ = last;
                }
            }
            break;
        }
        case Key::Up:
            if (caretLine_ <= 0) return ControlNode::onKeyDown(event);
            --caretLine_;
            if (caretColumn_ > lineLength(caretLine_) - 1) caretColumn_ = lineLength(caretLine_) - 1;
            break;
        case Key::Down:
            if (caretLine_ >= lastLine) return ControlNode::onKeyDown(event);
            ++caretLine_;
            if (caretColumn_ >= 0 && caretColumn_ > lineLength(caretLine_) - 1) {
                caretColumn_ = lineLength(caretLine_) - 1;
            }
            break;
        default: {
            const c16 c = static_cast<c16>(event->character);
            if (c == 0 || isControlCharacter(c) || !isCharAllowed(c)) return ControlNode::onKeyDown(event);
            if (!lengthAllowsOneMore()) return true;
            const s32 at = child->textPosition(caretLine_, caretColumn_ + 1);
            if (at < 0) return true;
            child->insertChar(c, caretLine_, caretColumn_ + 1);
            moveCaretTo(at + 1);
            finishEdit();
            return true;
        }
    }
    clampCaret();
    placeCursor();
    return true;
}

}  // namespace kyr

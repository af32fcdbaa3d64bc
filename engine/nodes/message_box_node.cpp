// The message box: binding its template's texts and buttons, and closing on
// a button's click.
#include "engine/nodes/message_box_node.h"

#include "engine/core/property_data.h"
#include "engine/scene/scene_manager.h"

namespace kyr {

namespace {

// The id is built on the first call and kept, so the loop in applyTemplate compares every child
// with the same one.
const NameId& buttonName() {
    static const NameId name("Button");
    return name;
}

// Text nodes and buttons both show their words through "Text".
void showText(BaseNode* node, const stringw& text) {
    // A null node is skipped, because texts may be set before a template is bound, or the template
    // may lack that child.
    if (node) node->setProperty("Text", makeRef<CPropertyDataStringW>(text));
}

}  // namespace

MessageBoxNode::MessageBoxNode(const ResourceKey& key, BaseNode* parent, BaseNode* sceneManager)
    : SceneNode(key, parent, sceneManager) {}

void MessageBoxNode::setButtonTexts(const array<stringw>& labels) {
    // The labels are kept even while no button is bound; pushTexts shows them once applyTemplate
    // has found the buttons.
    buttonTexts_ = labels;
    for (u32 i = 0; i < buttons_.size(); ++i) {
        showText(buttons_[i].get(), i < buttonTexts_.size() ? buttonTexts_[i] : stringw());
    }
}

void MessageBoxNode::setTitleText(const stringw& title) {
    title_ = title;
    showText(titleChild_.get(), title_);
}

void MessageBoxNode::setBodyText(const stringw& body) {
    body_ = body;
    showText(bodyChild_.get(), body_);
}

// Only the handles go. The stored texts stay, so pushTexts can fill the children of the next
// template.
void MessageBoxNode::releaseBindings() {
    titleChild_ = nullptr;
    bodyChild_ = nullptr;
    buttons_.clear();
}

void MessageBoxNode::pushTexts() {
    setTitleText(title_);
    setBodyText(body_);
    // setButtonTexts assigns its argument to buttonTexts_, so it is given a copy rather than the
    // member itself.
    const array<stringw> labels = buttonTexts_;
    setButtonTexts(labels);
}

void MessageBoxNode::applyTemplate() {
    // Without a scene manager the box returns here, and its earlier bindings stay as they were.
    if (!sceneManager_) return;
    RefHandle<BaseNode> keepSelf = detail::holdWhileDelivering(this);
    SceneNode::applyTemplate();
    // Without this a second template would add to the old buttons: two buttons applied twice would
    // make four, and a click on a new one would give 2 or 3 instead of 0 or 1.
    releaseBindings();
    if (RefHandle<ControlNode> root = templateRoot_) {
        BaseNode* title = root->findChild(NameId("TitleText"), 1);
        if (title && title->isKindOf(NodeTypeId::Text)) titleChild_ = RefHandle<BaseNode>::share(title);
        BaseNode* body = root->findChild(NameId("BodyText"), 1);
        if (body && body->isKindOf(NodeTypeId::Text)) bodyChild_ = RefHandle<BaseNode>::share(body);
        // Only direct children of the root count as buttons. Their order among the children sets
        // their index, and with it both the label they show and the result they give.
        for (BaseNode* child : root->getChildren()) {
            if (child->getName() == buttonName() && child->isKindOf(NodeTypeId::Button)) {
                buttons_.push_back(RefHandle<ControlNode>::share(static_cast<ControlNode*>(child)));
            }
        }
    }
    pushTexts();
}

void MessageBoxNode::closeWith(u32 result) {
    // The result is stored before going back, so anything that reads it during the navigation
    // finds the new answer.
    result_ = result;
    (void)back(0, NameId("NavBackFrom"), NameId("NavBackTo"));
}

bool MessageBoxNode::onButtonClicked(CEventSceneControlClicked* event) {
    for (u32 i = 0; i < buttons_.size(); ++i) {
        // Buttons are told apart by identity, not by name, since all of them are called "Button".
        // A click from any other control falls through and returns false.
        if (buttons_[i].get() != event->control) continue;
        closeWith(i);
        return true;
    }
    return false;
}

bool MessageBoxNode::onKeyUp(CEventInputKeyUp* event) {
    constexpr u32 kKeyEnter = 13;
    constexpr u32 kKeyEscape = 27;
    if (event->virtualKey == kKeyEnter) {
        closeWith(0);
    } else if (event->virtualKey == kKeyEscape) {
        // With three buttons Esc gives 2. Without the empty check, 0 - 1 would wrap round to the
        // largest unsigned value.
        closeWith(buttons_.empty() ? 0 : buttons_.size() - 1);
    }
    // The box is modal: no key reaches the scene below while it is up.
    return true;
}

const EventMap& MessageBoxNode::getEventMap() {
    static const EventMap eventMap =
        extendEventMap(ControlNode::getEventMap(),
                       {{EventId::SceneControlClicked, &eventHandler<&MessageBoxNode::onButtonClicked>}});
    return eventMap;
}

bool MessageBoxNode::routeToChildren(u32 mode, CEvent* event) {
    if (SceneNode::routeToChildren(mode, event)) return true;
    RefHandle<BaseNode> keepSelf = detail::holdWhileDelivering(this);
    // A button's handler may close the box or apply a template again, which clears buttons_. The
    // copy keeps this loop valid and holds each button until the loop ends.
    const array<RefHandle<ControlNode>> buttons = buttons_;
    for (const RefHandle<ControlNode>& button : buttons) {
        if (button->handleEvent(event)) return true;
    }
    return false;
}

void registerMessageBoxNode() {
    MessageBoxHooks& hooks = messageBoxHooks();
    // The box starts with no parent and no scene manager, so applyTemplate does nothing until it
    // has been given a manager.
    hooks.create = [](const ResourceKey& key) -> RefHandle<SceneNode> {
        return RefHandle<SceneNode>(makeRef<MessageBoxNode>(key, nullptr, nullptr));
    };
    // The casts in these hooks are unchecked: the scene passed in must be a MessageBoxNode, such
    // as one made by hooks.create.
    hooks.setButtonTexts = [](SceneNode& box, const array<stringw>& labels) {
        static_cast<MessageBoxNode&>(box).setButtonTexts(labels);
    };
    hooks.setTitleText = [](SceneNode& box, const stringw& title) {
        static_cast<MessageBoxNode&>(box).setTitleText(title);
    };
    hooks.setBodyText = [](SceneNode& box, const stringw& body) {
        static_cast<MessageBoxNode&>(box).setBodyText(body);
    };
    hooks.getResult = [](const SceneNode& box) { return static_cast<const MessageBoxNode&>(box).getResult(); };
    hooks.reportsResult = [](const SceneNode& box) {
        return static_cast<const MessageBoxNode&>(box).reportsResult();
    };
}

}  // namespace kyr

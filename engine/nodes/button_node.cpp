// Buttons: binding the template's caption and icon children, the reflected
// "Text" and "Image", and the back button's way back.
#include "engine/nodes/button_node.h"

#include "engine/core/property_data.h"
#include "engine/core/property_set.h"
#include "engine/scene/scene_keys.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/scene_node.h"

namespace kyr {

namespace {

// Built on the first call and then reused, so applyTemplate does not make the name anew for each
// lookup.
const NameId& textName() {
    static const NameId name("Text");
    return name;
}
const NameId& imageName() {
    static const NameId name("Image");
    return name;
}

}  // namespace

ButtonNode::ButtonNode(const ResourceKey& key, BaseNode* parent, BaseNode* sceneManager)
    : ControlNode(key, parent, sceneManager) {}

ButtonNode::~ButtonNode() {
    image_ = nullptr;
    textChild_ = nullptr;
    imageChild_ = nullptr;
}

// ---- Reflection ----

// Read through the reflected table (readOwnProperties): the setters pass
// the values on to the template's text and image parts.
const SceneKeyList& ButtonNode::sceneKeys() {
    static const SceneKeyList keys = {
        // Any value stands for its text form.
        sceneKey<"Text", &ButtonNode::text_, &ButtonNode::setText>(),
        sceneKey<"Image", &ButtonNode::image_, &ButtonNode::setImage>(),
    };
    return keys;
}

void ButtonNode::declareProperties(PropertyTable& table) { addSceneKeyProperties(table, sceneKeys()); }

void ButtonNode::writeProperties(PropertySet& set) const {
    ControlNode::writeProperties(set);
    writeSceneKeys(*this, sceneKeys(), set);
}

// The control's own values are read first, then the caption and icon, whose setters also pass them
// to parts that are already bound.
void ButtonNode::readProperties(const PropertySet& set) {
    ControlNode::readProperties(set);
    readOwnProperties(set);
}

// ---- Copies ----

void ButtonNode::copyOwnFields(const ButtonNode& source) {
    // This fills text_ and image_; the two setter calls that follow bring this node's own parts in
    // line with them.
    copySceneKeys(*this, sceneKeys(), source);
    // Into the template's parts.
    setText(text_);
    setImage(image_.get());
}

// ---- Caption and icon ----

void ButtonNode::setText(const stringw& text) {
    text_ = text;
    // The local handle keeps the child alive through the call, even if textChild_ is rebound
    // meanwhile. Before a template is bound it is null, and the caption just waits in text_.
    if (RefHandle<TextNode> child = textChild_) child->setText(text_);
}

void ButtonNode::setImage(AtlasTexture* image) {
    // Passing the icon already held skips the new share but still reaches the sprite below, which
    // applyTemplate and copyOwnFields rely on.
    if (image != image_.get()) image_ = RefHandle<AtlasTexture>::share(image);
    if (RefHandle<SpriteNode> child = imageChild_) child->setAtlasTexture(image_.get());
}

void ButtonNode::applyTemplate() {
    if (!sceneManager_) return;
    // Holds this node until the function returns, so that what the base call sets off cannot
    // destroy it halfway.
    RefHandle<BaseNode> keepSelf = detail::holdWhileDelivering(this);
    ControlNode::applyTemplate();
    // Cleared before the search, so a new template that lacks a part leaves null here instead of a
    // child of the old template.
    textChild_ = nullptr;
    imageChild_ = nullptr;
    if (RefHandle<ControlNode> root = templateRoot_) {
        BaseNode* text = root->findChild(textName(), 1);
        // The kind is checked before the cast: a child with the right name but another kind stays
        // unbound, and the button works without it.
        if (text && text->isKindOf(NodeTypeId::Text)) textChild_ = RefHandle<TextNode>::share(static_cast<TextNode*>(text));
        BaseNode* image = root->findChild(imageName(), 1);
        if (image && image->isKindOf(NodeTypeId::Sprite)) {
            imageChild_ = RefHandle<SpriteNode>::share(static_cast<SpriteNode*>(image));
        }
    }
    if (RefHandle<TextNode> child = textChild_) child->setText(text_);
    setImage(image_.get());
}

bool ButtonNode::onLanguageChanged(CEventSceneLanguageChanged* event) {
    // When the control reports the event as handled, the caption is not sent again.
    if (ControlNode::onLanguageChanged(event)) return true;
    if (RefHandle<TextNode> child = textChild_) child->setText(text_);
    return false;
}

// ---- The back button ----

bool BackButtonNode::onClicked(CEventSceneControlClicked*) {
    // The manager is held as a plain BaseNode, so its kind must be confirmed before the cast
    // below.
    if (!sceneManager_ || !sceneManager_->isKindOf(NodeTypeId::SceneManager)) return false;
    // Going back may change the scenes, so the manager is held until the call is over.
    RefHandle<BaseNode> keepManager = RefHandle<BaseNode>::share(sceneManager_);
    if (RefHandle<SceneNode> scene =
            RefHandle<SceneNode>::share(static_cast<SceneManager*>(sceneManager_)->getActiveScene())) {
        (void)scene->back(0, NameId("NavBackFrom"), NameId("NavBackTo"));
    }
    return false;
}

const EventMap& BackButtonNode::getEventMap() {
    static const EventMap eventMap = extendEventMap(
        ControlNode::getEventMap(), {{EventId::SceneControlClicked, &eventHandler<&BackButtonNode::onClicked>}});
    return eventMap;
}

}  // namespace kyr

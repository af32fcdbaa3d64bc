// Buttons: binding the template's caption and icon children, the reflected
// "Text" and "Image", and the back button's way back.
#include "engine/nodes/button_node.h"

#include "engine/core/property_data.h"
#include "engine/core/property_set.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/scene_node.h"

namespace kyr {

namespace {

constexpr const c8* kClassName = "ButtonNode";

const NameId& textName() {
    static const NameId name("Text");
    return name;
}
const NameId& imageName() {
    static const NameId name("Image");
    return name;
}

ButtonNode& self(Reflected& object) { return static_cast<ButtonNode&>(object); }
const ButtonNode& self(const Reflected& object) { return static_cast<const ButtonNode&>(object); }

AtlasTexture* atlasFromValue(const RefHandle<CPropertyData>& value) {
    if (!value || value->typeId() != kPropertyTypeAtlasTexture) return nullptr;
    return dynamic_cast<AtlasTexture*>(static_cast<const CPropertyDataAtlasTexture*>(value.get())->getTexture());
}

RefHandle<CPropertyData> atlasValue(AtlasTexture* texture) {
    return RefHandle<CPropertyData>::adopt(new CPropertyDataAtlasTexture(RefHandle<FramedTexture>::share(texture)));
}

// Any value stands for its text form.
void setTextValue(Reflected& o, const RefHandle<CPropertyData>& v) { self(o).setText(propertyValueToStringW(v)); }
RefHandle<CPropertyData> getTextValue(const Reflected& o) { return makeStringWProperty(self(o).getText()); }
void setImageValue(Reflected& o, const RefHandle<CPropertyData>& v) { self(o).setImage(atlasFromValue(v)); }
RefHandle<CPropertyData> getImageValue(const Reflected& o) { return atlasValue(self(o).getImage()); }

void addOwnProperties(PropertyTable& table) {
    table.add("Text", &setTextValue, &getTextValue);
    table.add("Image", &setImageValue, &getImageValue);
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

const PropertyTable& ButtonNode::classPropertyTable() {
    static ClassPropertyTable table;
    return buildPropertyTable(table, &ControlNode::classPropertyTable, &addOwnProperties);
}

const PropertyTable& ButtonNode::getPropertyTable() const { return classPropertyTable(); }

const stringw& ButtonNode::className() const {
    static const stringw name(u"ButtonNode");
    return name;
}

const stringc& ButtonNode::classNameA() const {
    static const stringc name(kClassName);
    return name;
}

void ButtonNode::writeProperties(PropertySet& set) const {
    ControlNode::writeProperties(set);
    if (!text_.empty()) set.add("Text", makeStringWProperty(text_));
    if (image_) set.add("Image", atlasValue(image_.get()));
}

void ButtonNode::readProperties(const PropertySet& set) {
    ControlNode::readProperties(set);
    if (set.indexOf("Text") >= 0) setTextValue(*this, set.get("Text"));
    if (set.indexOf("Image") >= 0) setImageValue(*this, set.get("Image"));
}

// ---- Copies ----

RefHandle<BaseNode> ButtonNode::cloneNode(BaseNode* parent, BaseNode* sceneManager) const {
    return cloneAs<ButtonNode>(parent, sceneManager);
}

void ButtonNode::copyFrom(const BaseNode* source, BaseNode* sceneManager) {
    if (!source || source == this) return;
    ControlNode::copyFrom(source, sceneManager);
    if (!source->isKindOf(NodeTypeId::Button)) return;
    const auto* button = static_cast<const ButtonNode*>(source);
    setText(button->text_);
    setImage(button->image_.get());
}

// ---- Caption and icon ----

void ButtonNode::setText(const stringw& text) {
    text_ = text;
    if (RefHandle<TextNode> child = textChild_) child->setText(text_);
}

void ButtonNode::setImage(AtlasTexture* image) {
    if (image != image_.get()) image_ = RefHandle<AtlasTexture>::share(image);
    if (RefHandle<SpriteNode> child = imageChild_) child->setAtlasTexture(image_.get());
}

void ButtonNode::applyTemplate() {
    if (!sceneManager_) return;
    RefHandle<BaseNode> keepSelf = detail::holdWhileDelivering(this);
    ControlNode::applyTemplate();
    textChild_ = nullptr;
    imageChild_ = nullptr;
    if (RefHandle<ControlNode> root = templateRoot_) {
        BaseNode* text = root->findChild(textName(), 1);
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
    if (ControlNode::onLanguageChanged(event)) return true;
    if (RefHandle<TextNode> child = textChild_) child->setText(text_);
    return false;
}

// ---- The back button ----

const stringw& BackButtonNode::className() const {
    static const stringw name(u"BackButtonNode");
    return name;
}

const stringc& BackButtonNode::classNameA() const {
    static const stringc name("BackButtonNode");
    return name;
}

RefHandle<BaseNode> BackButtonNode::cloneNode(BaseNode* parent, BaseNode* sceneManager) const {
    return cloneAs<BackButtonNode>(parent, sceneManager);
}

bool BackButtonNode::onClicked(CEventSceneControlClicked*) {
    if (!sceneManager_ || !sceneManager_->isKindOf(NodeTypeId::SceneManager)) return false;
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

bool BackButtonNode::handleEvent(CEvent* event) { return handleThroughMap(getEventMap(), event); }

}  // namespace kyr

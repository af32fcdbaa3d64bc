// The text node: its properties, drawing under the world transform with
// optional clip planes, copying and the language change.
#include "engine/nodes/text_node.h"

#include "engine/core/property_data.h"
#include "engine/core/property_set.h"
#include "engine/nodes/node_materials.h"
#include "engine/nodes/text_dictionary.h"
#include "engine/scene/content_manager.h"
#include "engine/video/graphics_driver.h"

#include <cmath>

namespace kyr {

namespace {

constexpr const c8* kClassName = "TextNode";
constexpr f32 kNeutralTolerance = 1e-6f;
constexpr u32 kClipPlaneCount = 4;

TextNode& self(Reflected& object) { return static_cast<TextNode&>(object); }
const TextNode& self(const Reflected& object) { return static_cast<const TextNode&>(object); }

FontBase* fontFromValue(const RefHandle<CPropertyData>& value) {
    if (!value || value->typeId() != kPropertyTypeFont) return nullptr;
    return dynamic_cast<FontBase*>(static_cast<const CPropertyDataFont*>(value.get())->getResource());
}

void setKerning(Reflected& o, const RefHandle<CPropertyData>& v) {
    self(o).setKerning(propertyToVector2d(v, kClassName, "Kerning"));
}
RefHandle<CPropertyData> getKerning(const Reflected& o) { return CPropertyDataVector2d::create(self(o).getKerning()); }
void setBaseline(Reflected& o, const RefHandle<CPropertyData>& v) {
    self(o).setBaseline(propertyToFloat(v, kClassName, "Baseline"));
}
RefHandle<CPropertyData> getBaseline(const Reflected& o) { return CPropertyDataFloat::create(self(o).getBaseline()); }
void setFontScale(Reflected& o, const RefHandle<CPropertyData>& v) {
    self(o).setFontScale(propertyToFloat(v, kClassName, "FontScale"));
}
RefHandle<CPropertyData> getFontScale(const Reflected& o) { return CPropertyDataFloat::create(self(o).getFontScale()); }
void setHAlign(Reflected& o, const RefHandle<CPropertyData>& v) {
    self(o).setTextHAlign(propertyToInt(v, kClassName, "TextHAlign"));
}
RefHandle<CPropertyData> getHAlign(const Reflected& o) { return CPropertyDataInt::create(self(o).getTextHAlign()); }
void setVAlign(Reflected& o, const RefHandle<CPropertyData>& v) {
    self(o).setTextVAlign(propertyToInt(v, kClassName, "TextVAlign"));
}
RefHandle<CPropertyData> getVAlign(const Reflected& o) { return CPropertyDataInt::create(self(o).getTextVAlign()); }
void setWordWrap(Reflected& o, const RefHandle<CPropertyData>& v) {
    self(o).setWordWrap(propertyToBool(v, kClassName, "WordWrap"));
}
RefHandle<CPropertyData> getWordWrap(const Reflected& o) { return CPropertyDataBool::create(self(o).getWordWrap()); }
void setTextValue(Reflected& o, const RefHandle<CPropertyData>& v) { self(o).setText(propertyValueToStringW(v)); }
RefHandle<CPropertyData> getTextValue(const Reflected& o) { return makeStringWProperty(self(o).getText()); }
void setFontValue(Reflected& o, const RefHandle<CPropertyData>& v) { self(o).setFont(fontFromValue(v)); }
RefHandle<CPropertyData> getFontValue(const Reflected& o) {
    return RefHandle<CPropertyData>::adopt(new CPropertyDataFont(RefHandle<Resource>::share(self(o).getFont())));
}

void addOwnProperties(PropertyTable& table) {
    table.add("Kerning", &setKerning, &getKerning);
    table.add("Baseline", &setBaseline, &getBaseline);
    table.add("FontScale", &setFontScale, &getFontScale);
    table.add("TextHAlign", &setHAlign, &getHAlign);
    table.add("TextVAlign", &setVAlign, &getVAlign);
    table.add("WordWrap", &setWordWrap, &getWordWrap);
    table.add("Text", &setTextValue, &getTextValue);
    table.add("Font", &setFontValue, &getFontValue);
}

}  // namespace

TextNode::TextNode(const ResourceKey& key, BaseNode* parent, BaseNode* sceneManager)
    : BaseNode(key, parent, sceneManager), material_(makeSpriteMaterial(TextureWrapMode::ClampToBorder)) {
    lines_.push_back(stringw());
    hardBreaks_.push_back(false);
}

TextNode::~TextNode() {
    drawOrder_.clear();
    glyphQuads_.clear();
    materialCache_.clear();
    font_ = nullptr;
}

// ---- Reflection ----

const PropertyTable& TextNode::classPropertyTable() {
    static ClassPropertyTable table;
    return buildPropertyTable(table, &BaseNode::classPropertyTable, &addOwnProperties);
}

const PropertyTable& TextNode::getPropertyTable() const { return classPropertyTable(); }

const stringw& TextNode::className() const {
    static const stringw name(u"TextNode");
    return name;
}

const stringc& TextNode::classNameA() const {
    static const stringc name(kClassName);
    return name;
}

void TextNode::writeProperties(PropertySet& set) const {
    BaseNode::writeProperties(set);
    if (kerning_.X != 0.0f || kerning_.Y != 0.0f) set.add("Kerning", CPropertyDataVector2d::create(kerning_));
    if (std::fabs(baseline_) > kNeutralTolerance) set.add("Baseline", CPropertyDataFloat::create(baseline_));
    if (std::fabs(fontScale_ - 1.0f) > kNeutralTolerance) set.add("FontScale", CPropertyDataFloat::create(fontScale_));
    if (hAlign_ != TextHAlign::Left) set.add("TextHAlign", CPropertyDataInt::create(hAlign_));
    if (vAlign_ != TextVAlign::Top) set.add("TextVAlign", CPropertyDataInt::create(vAlign_));
    if (wordWrap_) set.add("WordWrap", CPropertyDataBool::create(true));
    if (font_) set.add("Font", getFontValue(*this));
    if (!text_.empty()) set.add("Text", makeStringWProperty(text_));
}

void TextNode::readProperties(const PropertySet& set) {
    BaseNode::readProperties(set);
    const PropertyTable& own = classPropertyTable();
    for (u32 i = BaseNode::classPropertyTable().size(); i < own.size(); ++i) {
        if (set.indexOf(own[i].name) >= 0) own[i].setter(*this, set.get(own[i].name));
    }
}

// ---- Copies ----

RefHandle<BaseNode> TextNode::cloneNode(BaseNode* parent, BaseNode* sceneManager) const {
    return cloneAs<TextNode>(parent, sceneManager);
}

void TextNode::copyFrom(const BaseNode* source, BaseNode* sceneManager) {
    if (!source || source == this) return;
    BaseNode::copyFrom(source, sceneManager);
    if (!source->isKindOf(NodeTypeId::Text)) return;
    const auto* text = static_cast<const TextNode*>(source);
    kerning_ = text->kerning_;
    baseline_ = text->baseline_;
    fontScale_ = text->fontScale_;
    hAlign_ = text->hAlign_;
    vAlign_ = text->vAlign_;
    wordWrap_ = text->wordWrap_;
    // The page materials are copies of the template: they go with it.
    material_ = text->material_;
    drawOrder_.clear();
    glyphQuads_.clear();
    materialCache_.clear();
    text_ = text->text_;
    displayText_ = text->displayText_;
    font_ = text->font_;
    rebreakAndLayout();
}

// ---- Setters ----

stringw TextNode::expandText(const stringw& text) const {
    const CDictionary* dictionary = getTextDictionary();
    return dictionary ? dictionary->expand(text) : text;
}

void TextNode::setText(const stringw& text) {
    if (text == text_) return;
    text_ = text;
    displayText_ = expandText(text_);
    rebreakAndLayout();
}

void TextNode::setFont(FontBase* font) {
    if (font == font_.get()) return;
    font_ = RefHandle<FontBase>::share(font);
    drawOrder_.clear();
    glyphQuads_.clear();
    materialCache_.clear();
    rebreakAndLayout();
}

void TextNode::setKerning(const vector2d& kerning) {
    kerning_ = kerning;
    rebreakAndLayout();
}

void TextNode::setBaseline(f32 baseline) {
    baseline_ = baseline;
    rebreakAndLayout();
}

void TextNode::setFontScale(f32 scale) {
    fontScale_ = scale;
    rebreakAndLayout();
}

void TextNode::setWordWrap(bool wrap) {
    wordWrap_ = wrap;
    rebreakAndLayout();
}

void TextNode::setTextHAlign(s32 align) {
    hAlign_ = align;
    layout();
}

void TextNode::setTextVAlign(s32 align) {
    vAlign_ = align;
    layout();
}

void TextNode::rebreakAndLayout() {
    rebreak();
    layout();
}

f32 TextNode::getTextHeight() const {
    if (lines_.empty()) return 0.0f;
    const f32 n = static_cast<f32>(lines_.size());
    if (!font_) return n * fontScale_ * kerning_.Y;
    return n * fontScale_ * (kerning_.Y + font_->getGlobalKerning().Y + font_->getLineHeight());
}

// ---- Drawing and hit testing ----

void TextNode::collectRenderItems(array<RenderItem>& list) {
    if (!visible_) return;
    updateIfDirty();
    if (font_ && !displayText_.empty() && worldColor_.getAlpha() != 0) {
        list.push_back(RenderItem{this, 0, getWorldDepth()});
    }
    for (const RefHandle<BaseNode>& child : snapshotChildren()) child->collectRenderItems(list);
}

void TextNode::render(IGraphicsDriver* driver) { render(driver, nullptr); }

void TextNode::render(IGraphicsDriver* driver, const rect* clip) {
    if (!driver) return;
    QuadBatch* batch = driver->getQuadBatch();
    if (batch) batch->flush();

    matrix4 world = worldMatrix_;
    if (pixelSnap_) {
        world.M[12] = std::floor(world.M[12] + 0.5f);
        world.M[13] = std::floor(world.M[13] + 0.5f);
    }
    driver->setTransform(TransformState::World, world);

    if (clip) {
        // A transform without an inverse maps every corner to the origin.
        const matrix4 inverse(world, MatrixInverse2D);
        vector2d topLeft(clip->x1, clip->y1);
        vector2d bottomRight(clip->x2, clip->y2);
        inverse.transformVect2D(topLeft);
        inverse.transformVect2D(bottomRight);
        // Each plane keeps the side its normal points to: y >= top,
        // y <= bottom, x >= left, x <= right.
        const ClipPlane planes[kClipPlaneCount] = {
            {0.0f, 1.0f, 0.0f, -topLeft.Y},
            {0.0f, -1.0f, 0.0f, bottomRight.Y},
            {1.0f, 0.0f, 0.0f, -topLeft.X},
            {-1.0f, 0.0f, 0.0f, bottomRight.X},
        };
        for (u32 i = 0; i < kClipPlaneCount; ++i) driver->setClipPlane(i, planes[i], true);
    }

    if (batch) {
        for (const QuadRecord* quad : drawOrder_) batch->addQuad(*quad);
        batch->flush();
    }

    driver->setTransform(TransformState::World, identityMatrix());
    if (clip) {
        for (u32 i = 0; i < kClipPlaneCount; ++i) driver->enableClipPlane(i, false);
    }
}

bool TextNode::hitSelf(const vector2d& point) const { return visible_ && isPointInBounds(point); }

void TextNode::updateWorldColor() {
    BaseNode::updateWorldColor();
    for (QuadRecord& quad : glyphQuads_) {
        for (QuadVertex& v : quad.vertices) v.colour = worldColor_;
    }
}

// ---- Language change ----

bool TextNode::onLanguageChanged(CEventSceneLanguageChanged*) {
    ContentLookup* owner = contentOwner(resourceKey_);
    if (!font_ || !owner) return false;
    displayText_ = expandText(text_);

    RefHandle<FontBase> oldFont = font_;
    if (auto* manager = dynamic_cast<CContentManager*>(owner)) manager->removeFromCache(oldFont.get());
    // The font's key holds its full path, so it is asked for as it stands.
    RefHandle<Resource> content = owner->get(kContentFont, oldFont->getResourceKey().name(), false);
    auto* reloaded = dynamic_cast<FontBase*>(content.get());
    if (reloaded && reloaded != font_.get()) {
        setFont(reloaded);
    } else {
        // A font that does not load again keeps showing the new text in the
        // old font rather than none.
        rebreakAndLayout();
    }
    return false;
}

}  // namespace kyr

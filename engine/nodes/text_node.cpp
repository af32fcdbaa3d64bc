// The text node: its properties, drawing under the world transform with
// optional clip planes, copying and the language change.
#include "engine/nodes/text_node.h"

#include "engine/core/property_data.h"
#include "engine/core/property_set.h"
#include "engine/nodes/node_materials.h"
#include "engine/nodes/text_dictionary.h"
#include "engine/scene/content_manager.h"
#include "engine/scene/scene_keys.h"
#include "engine/video/graphics_driver.h"

#include <cmath>

namespace kyr {

namespace {

// How far a float may lie from its default and still be left out when the properties are written.
constexpr f32 kNeutralTolerance = 1e-6f;
// One plane for each side of the clip rectangle. The same count switches them on and off again, so
// none stays enabled after drawing.
constexpr u32 kClipPlaneCount = 4;

}  // namespace

TextNode::TextNode(const ResourceKey& key, BaseNode* parent, BaseNode* sceneManager)
    : BaseNode(key, parent, sceneManager), material_(makeSpriteMaterial(TextureWrapMode::ClampToBorder)) {
    // The node starts with one empty line, as rebreak would leave it for an empty text.
    lines_.push_back(stringw());
    hardBreaks_.push_back(false);
}

TextNode::~TextNode() {
    // Cleared in the order of the pointers: drawOrder_ points into glyphQuads_, and the quads
    // point to materials in the cache. The font goes last.
    drawOrder_.clear();
    glyphQuads_.clear();
    materialCache_.clear();
    font_ = nullptr;
}

// ---- Reflection ----

// Read through the reflected table (readOwnProperties): every setter lays
// the text out again.
const SceneKeyList& TextNode::sceneKeys() {
    static const SceneKeyList keys = {
        sceneKey<"Kerning", &TextNode::kerning_, &TextNode::setKerning>(),
        sceneKey<"Baseline", &TextNode::baseline_, &TextNode::setBaseline>().writtenBeyond(kNeutralTolerance),
        sceneKey<"FontScale", &TextNode::fontScale_, &TextNode::setFontScale>(1.0f).writtenBeyond(kNeutralTolerance),
        sceneKey<"TextHAlign", &TextNode::hAlign_, &TextNode::setTextHAlign>(TextHAlign::Left),
        sceneKey<"TextVAlign", &TextNode::vAlign_, &TextNode::setTextVAlign>(TextVAlign::Top),
        sceneKey<"WordWrap", &TextNode::wordWrap_, &TextNode::setWordWrap>(),
        // kSceneKeyText, then the font: the table sets the text first, the
        // file holds the font first.
        // Any value stands for its text form.
        sceneKey<"Text", &TextNode::text_, &TextNode::setText>(),
        sceneKey<"Font", &TextNode::font_, &TextNode::setFont>(),
    };
    return keys;
}

void TextNode::declareProperties(PropertyTable& table) { addSceneKeyProperties(table, sceneKeys()); }

void TextNode::writeProperties(PropertySet& set) const {
    BaseNode::writeProperties(set);
    writeSceneKeys(*this, {sceneKeys(), 0, kSceneKeyText}, set);
    writeSceneKeys(*this, {sceneKeys(), kSceneKeyText + 1, kSceneKeyText + 2}, set);
    writeSceneKeys(*this, {sceneKeys(), kSceneKeyText, kSceneKeyText + 1}, set);
}

void TextNode::readProperties(const PropertySet& set) {
    BaseNode::readProperties(set);
    readOwnProperties(set);
}

// ---- Copies ----

void TextNode::copyOwnFields(const TextNode& source) {
    const TextNode* text = &source;
    copySceneKeys(*this, sceneKeys(), source);
    // The page materials are copies of the template: they go with it.
    material_ = text->material_;
    drawOrder_.clear();
    glyphQuads_.clear();
    materialCache_.clear();
    literal_ = text->literal_;
    displayText_ = text->displayText_;
    rebreakAndLayout();
}

// ---- Setters ----

stringw TextNode::expandText(const stringw& text) const {
    if (literal_) return text;
    const CDictionary* dictionary = getTextDictionary();
    return dictionary ? dictionary->expand(text) : text;
}

void TextNode::setLiteral(bool literal) {
    if (literal == literal_) return;
    literal_ = literal;
    displayText_ = expandText(text_);
    rebreakAndLayout();
}

void TextNode::setText(const stringw& text) {
    // Compares with the text as written, so setting the same text again does not consult the
    // dictionary again. A changed language comes in through onLanguageChanged.
    if (text == text_) return;
    text_ = text;
    displayText_ = expandText(text_);
    rebreakAndLayout();
}

void TextNode::setFont(FontBase* font) {
    // For the font already in use nothing is laid out again; onLanguageChanged has to allow for
    // this.
    if (font == font_.get()) return;
    font_ = RefHandle<FontBase>::share(font);
    drawOrder_.clear();
    glyphQuads_.clear();
    // The cached materials belong to the old font's page textures and are made again for the new
    // pages as layout meets them.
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
    // The vertical alignment only moves the lines as a block, so they need not be broken again.
    vAlign_ = align;
    layout();
}

// The order matters: layout reads the lines and hard breaks that rebreak has just made.
void TextNode::rebreakAndLayout() {
    rebreak();
    layout();
}

// Counts a full line step for every line, the last included: with scale 1, line height 20,
// vertical kerning 2 and three lines it answers 66. Without a font only the kerning is left to
// count.
f32 TextNode::getTextHeight() const {
    if (lines_.empty()) return 0.0f;
    const f32 n = static_cast<f32>(lines_.size());
    if (!font_) return n * fontScale_ * kerning_.Y;
    return n * fontScale_ * (kerning_.Y + font_->getGlobalKerning().Y + font_->getLineHeight());
}

// ---- Drawing and hit testing ----

void TextNode::collectRenderItems(array<RenderItem>& list) {
    // A hidden node leaves out its children as well. A node with empty or fully transparent text
    // adds no item of its own, but its children are still collected.
    if (!visible_) return;
    // Has to come before the colour and depth are read, which may be out of date until then.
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
    // Quads still waiting in the batch were added under the earlier transform, so they are drawn
    // before it changes.
    if (batch) batch->flush();

    matrix4 world = worldMatrix_;
    // Rounds the translation in the local copy only, so worldMatrix_ keeps its exact value: 10.4
    // is drawn at 10 and 10.5 at 11.
    if (pixelSnap_) {
        world.M[12] = std::floor(world.M[12] + 0.5f);
        world.M[13] = std::floor(world.M[13] + 0.5f);
    }
    driver->setTransform(TransformState::World, world);

    if (clip) {
        // A transform without an inverse maps every corner to the origin.
        const matrix4 inverse(world, MatrixInverse2D);
        // The clip rectangle is given in the space the world matrix leads to, while the planes are
        // set up in the node's own space, so its corners are taken back through the inverse.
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
        // With the top at 10 the first plane is y - 10: a point at 12 gives 2 and stays, one at 8
        // gives -2 and is cut off.
        for (u32 i = 0; i < kClipPlaneCount; ++i) driver->setClipPlane(i, planes[i], true);
    }

    if (batch) {
        for (const QuadRecord* quad : drawOrder_) batch->addQuad(*quad);
        // The flush has to come before the transform and the planes are reset below, or the text
        // would be drawn without them.
        batch->flush();
    }

    driver->setTransform(TransformState::World, identityMatrix());
    if (clip) {
        for (u32 i = 0; i < kClipPlaneCount; ++i) driver->enableClipPlane(i, false);
    }
}

bool TextNode::hitSelf(const vector2d& point) const { return visible_ && isPointInBounds(point); }

void TextNode::updateWorldColor() {
    // The base class goes first because it works out worldColor_. The new colour is then written
    // straight into the existing quads; their positions and the draw order stay valid, so no
    // layout is needed.
    BaseNode::updateWorldColor();
    for (QuadRecord& quad : glyphQuads_) {
        for (QuadVertex& v : quad.vertices) v.colour = worldColor_;
    }
}

// ---- Language change ----

bool TextNode::onLanguageChanged(CEventSceneLanguageChanged*) {
    ContentLookup* owner = contentOwner(resourceKey_);
    if (!font_ || !owner) return false;
    // The new text must be in place before the font is dealt with, since both ways out below break
    // and lay out displayText_.
    displayText_ = expandText(text_);

    // This handle keeps the old font alive after the cache lets go of it and while setFont
    // replaces it. The cache entry is removed first so that the request below is not simply
    // answered with the same font.
    RefHandle<FontBase> oldFont = font_;
    if (auto* manager = dynamic_cast<CContentManager*>(owner)) manager->removeFromCache(oldFont.get());
    // The font's key holds its full path, so it is asked for as it stands.
    RefHandle<Resource> content = owner->get(kContentFont, oldFont->getResourceKey().name(), false);
    auto* reloaded = dynamic_cast<FontBase*>(content.get());
    // When the same font comes back, setFont would return without a layout and the new text would
    // not show, so that case takes the other branch.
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

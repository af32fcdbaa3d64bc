// The resource counters of the HUD: binding, refresh from the stock and the
// side-by-side layout.
#include "game/play/resources_panel.h"

#include "engine/core/scalar.h"
#include "engine/core/text_convert.h"
#include "engine/nodes/nine_grid_sprite_node.h"
#include "engine/nodes/text_node.h"
#include "game/base/game_globals.h"
#include "game/base/game_names.h"
#include "game/base/node_binding.h"
#include "game/level/game_level_scene.h"

namespace game {

namespace {

// Keeps the height and the third component.
void setWidth(BaseNode* node, f32 width) {
    if (!node) return;
    vector3d bounds = node->getBounds();
    bounds.X = width;
    node->setBounds(bounds);
}

}  // namespace

// Can be called again: the old counters and width are dropped first, so a null or unsuitable panel
// leaves the object empty rather than tied to earlier nodes.
void GResourcesPanel::bind(BaseNode* upperPanel) {
    panel_ = nullptr;
    counters_.clear();
    totalWidth_ = 0.0f;
    if (!upperPanel) return;
    namespace np = names::play;
    BaseNode* panel = nullptr;
    (void)bindNodes(upperPanel, {{panel, {np::ResourcesPanel()}, NodeNeed::Required}});
    if (!panel) return;
    panel_ = RefHandle<BaseNode>::share(panel);
    // A child with a background and a text is the counter of the resource
    // it is named after; other children are decoration.
    for (BaseNode* child : panel->getChildren()) {
        // The three start as null so that an optional node that was not found can be told apart
        // below.
        NineGridSpriteNode* bg = nullptr;
        NineGridSpriteNode* highlight = nullptr;
        TextNode* label = nullptr;
        (void)bindNodes(child, {
                                   {bg, {np::Bg()}, NodeNeed::Optional},
                                   {highlight, {np::BgHighlight()}, NodeNeed::Optional},
                                   {label, {np::Text()}, NodeNeed::Optional},
                               });
        if (!bg || !label) continue;
        ResourceCounter counter;
        counter.resource = child->getName();
        counter.node = child;
        counter.background = bg;
        counter.highlightBackground = highlight;
        counter.text = label;
        // The sample text is put into the label only to be measured in that label's own font; it
        // stays there until the next update replaces it.
        label->setText(stringw(kMinimumText));
        counter.minimumTextWidth = static_cast<f32>(roundToNearest(label->getWidestLine()));
        counters_.push_back(counter);
    }
}

void GResourcesPanel::setLevelScene(BaseNode* level) { level_ = level; }

GGameLevelScene* GResourcesPanel::levelScene() const { return level_.get(); }

// Without a level each counter shows 0. Counters whose text node is gone are skipped.
void GResourcesPanel::update() {
    GGameLevelScene* level = level_.get();
    for (ResourceCounter& counter : counters_) {
        TextNode* text = counter.text.get();
        if (!text) continue;
        const s32 amount = level ? level->getStock(counter.resource) : 0;
        text->setText(formatGroupedNumber(amount, thousandsDelimiter));
        // Compared with the amount of the previous update, not with the highest so far: 50, 30, 40
        // highlights at 40. As lastAmount starts at 0, a first update with stock highlights too.
        if (amount > counter.lastAmount) {
            if (BaseNode* node = counter.node.get()) node->setChildrenState(names::play::Highlight(), nullptr, 1);
        }
        counter.lastAmount = amount;
    }
    // Comes after all texts are set, because the widths are measured from them.
    layout();
}

void GResourcesPanel::layout() {
    f32 x = 0.0f;
    for (ResourceCounter& counter : counters_) {
        TextNode* text = counter.text.get();
        NineGridSpriteNode* bg = counter.background.get();
        // A counter that lost its text or background takes no room: x stays, and the next one
        // moves into its place.
        if (!text || !bg) continue;
        f32 width = text->getWidestLine();
        // Keeps short amounts from shrinking the counter: with a minimum of 30, a text 12 wide
        // still gets 30, while one of 48 gets 48.
        if (width < counter.minimumTextWidth) width = counter.minimumTextWidth;
        setWidth(text, width);
        // Laid out again inside its new width.
        text->setWordWrap(text->getWordWrap());
        const f32 left = bg->getTopLeftDelta().X;
        const f32 right = bg->getBottomRightDelta().X;
        // The background spans the text and both borders, so a text of 30 with borders of 8 and 8
        // gives 46; the highlight gets the same width to cover it exactly.
        setWidth(bg, width + left + right);
        if (NineGridSpriteNode* highlight = counter.highlightBackground.get()) setWidth(highlight, width + left + right);
        if (BaseNode* node = counter.node.get()) {
            // Only X is replaced, so the height and depth set in the scene are kept.
            vector3d position = node->getPosition();
            position.X = x;
            node->setPosition(position);
        }
        x = x + width + left + right / kGapDivisor;
    }
    // The place where a further counter would start; 0 when none was laid out.
    totalWidth_ = x;
}

}  // namespace game

// Localised text in a bitmap font: the source text with its dictionary
// references, the expanded display text, and its layout into lines and
// glyph quads in local coordinates, drawn through the quad batch under the
// node's world transform. Also the caret geometry and character editing the
// edit field works with.
#pragma once

#include "engine/core/array.h"
#include "engine/core/rect.h"
#include "engine/core/ref_counted.h"
#include "engine/core/string_types.h"
#include "engine/core/vector.h"
#include "engine/scene/base_node.h"
#include "engine/scene/bitmap_font.h"
#include "engine/scene/node_class.h"
#include "engine/video/material.h"
#include "engine/video/quad_batch.h"

#include <map>

namespace kyr {

class ImageTexture;

// Horizontal alignments; 0 and any other value act as Left.
namespace TextHAlign {
enum : s32 { Left = 1, Centre = 2, Right = 3, Justify = 4 };
}  // namespace TextHAlign

// Vertical alignments; 0 and any other value act as Top.
namespace TextVAlign {
enum : s32 { Top = 1, Centre = 2, Bottom = 3 };
}  // namespace TextVAlign

class TextNode : public BaseNode {
    KYR_NODE_CLASS(TextNode, BaseNode, NodeTypeId::Text, "TextNode")

public:
    TextNode(const ResourceKey& key, BaseNode* parent = nullptr, BaseNode* sceneManager = nullptr);

    void writeProperties(PropertySet& set) const override;
    void readProperties(const PropertySet& set) override;

    void collectRenderItems(array<RenderItem>& list) override;
    void render(IGraphicsDriver* driver) override;
    // As render, with the glyphs cut to a screen rectangle (left, top,
    // right, bottom) by four user clip planes when one is given.
    void render(IGraphicsDriver* driver, const rect* clip);
    [[nodiscard]] bool hitSelf(const vector2d& point) const override;
    void updateWorldColor() override;
    // Translates the text again and reloads the font under its name.
    bool onLanguageChanged(CEventSceneLanguageChanged* event) override;

    // ---- Texts and metrics (each change breaks and lays out again) ----

    // Nothing happens when the text is the current one.
    void setText(const stringw& text);
    // A literal text is shown as it is, never expanded through the
    // dictionary: what a player typed into an edit field.
    void setLiteral(bool literal);
    [[nodiscard]] bool isLiteral() const { return literal_; }
    [[nodiscard]] const stringw& getText() const { return text_; }
    [[nodiscard]] const stringw& getDisplayText() const { return displayText_; }
    // Nothing happens when it is the current font.
    void setFont(FontBase* font);
    [[nodiscard]] FontBase* getFont() const { return font_.get(); }
    // x: extra advance after every glyph; y: extra space between lines.
    void setKerning(const vector2d& kerning);
    [[nodiscard]] const vector2d& getKerning() const { return kerning_; }
    // Added to every glyph's top, in node units (not scaled).
    void setBaseline(f32 baseline);
    [[nodiscard]] f32 getBaseline() const { return baseline_; }
    void setFontScale(f32 scale);
    [[nodiscard]] f32 getFontScale() const { return fontScale_; }
    void setWordWrap(bool wrap);
    [[nodiscard]] bool getWordWrap() const { return wordWrap_; }
    // Any value is stored; these lay out again without breaking lines anew.
    void setTextHAlign(s32 align);
    void setTextVAlign(s32 align);
    [[nodiscard]] s32 getTextHAlign() const { return hAlign_; }
    [[nodiscard]] s32 getTextVAlign() const { return vAlign_; }
    // Snap the world translation to whole pixels when drawing (on by default).
    void setPixelSnap(bool snap) { pixelSnap_ = snap; }
    [[nodiscard]] bool getPixelSnap() const { return pixelSnap_; }

    [[nodiscard]] u32 getLineCount() const { return lines_.size(); }
    [[nodiscard]] const array<stringw>& getLines() const { return lines_; }
    // One per line: the line ended at a CR or LF of the text.
    [[nodiscard]] const array<bool>& getHardBreaks() const { return hardBreaks_; }
    [[nodiscard]] const array<f32>& getLineWidths() const { return lineWidths_; }
    [[nodiscard]] f32 getWidestLine() const { return widestLine_; }
    [[nodiscard]] f32 getTextHeight() const;
    // One quad per drawn glyph, in text order, in local coordinates.
    [[nodiscard]] const array<QuadRecord>& getGlyphQuads() const { return glyphQuads_; }
    // The same quads grouped by material, as they are drawn.
    [[nodiscard]] const array<const QuadRecord*>& getDrawOrder() const { return drawOrder_; }
    [[nodiscard]] const Material& getMaterial() const { return material_; }

    // ---- Caret geometry and editing ----

    // The top of a line as the layout places it; past the last line, the
    // first line's top.
    [[nodiscard]] f32 lineTop(s32 line) const;
    // The left end of a line as the layout places it.
    [[nodiscard]] f32 lineLeft(s32 line) const;
    // A glyph quad's top-left and bottom-right corners; a zero-size
    // rectangle at the first line's start when there is no such glyph.
    [[nodiscard]] rect glyphRect(s32 glyph) const;
    [[nodiscard]] rect glyphRectAt(s32 line, s32 column) const;
    // The glyph index of a column counted from the line's start (-1 before
    // its first glyph).
    [[nodiscard]] s32 glyphIndex(s32 line, s32 column) const;
    // Sets the line and column of the caret nearest a local point and
    // answers the glyph index before the caret (-1 before the first). The
    // lines are found where the layout put them. Without a font: -1, and
    // line and column stay as they were.
    s32 caretFromPoint(const vector2d& point, s32& line, s32& column);
    // The position in the text of the character at (line, column), column -1
    // being the one before the line's first; the characters a wrap or a trim
    // left off the lines are counted. -1 for a line that does not exist or a
    // position beyond the end of the text.
    [[nodiscard]] s32 textPosition(s32 line, s32 column) const;
    // The caret just before the character at a text position: its line and
    // the column of the character before it on that line (-1 at its start).
    void caretAt(s32 position, s32& line, s32& column) const;
    // Edits the source text at (line, column); a position beyond the end
    // changes nothing. The positions are those of the display text, which is
    // the source text when the text is literal or holds no dictionary
    // references (an edit field's always is).
    void insertChar(c16 character, s32 line, s32 column);
    // Answers the position the deletion began at (one before the column for
    // the second half of a CR LF), -1 when nothing was deleted.
    s32 deleteChar(s32 line, s32 column);

    // Breaks the display text into lines, then lays the lines out.
    void rebreakAndLayout();

protected:
    ~TextNode() override;

    static void declareProperties(PropertyTable& table);
    static const SceneKeyList& sceneKeys();
    static constexpr u32 kSceneKeyText = 6;
    void copyOwnFields(const TextNode& source);

private:
    void rebreak();
    void layout();
    [[nodiscard]] stringw expandText(const stringw& text) const;
    [[nodiscard]] f32 verticalStart() const;
    [[nodiscard]] const Material* pageMaterial(ImageTexture* texture);

    RefHandle<FontBase> font_;
    vector2d kerning_{0.0f, 0.0f};
    f32 baseline_ = 0.0f;
    f32 fontScale_ = 1.0f;
    stringw text_;
    stringw displayText_;
    s32 hAlign_ = TextHAlign::Left;
    s32 vAlign_ = TextVAlign::Top;
    bool wordWrap_ = false;
    bool pixelSnap_ = true;
    bool literal_ = false;
    array<stringw> lines_;
    // Where each line's first character is in the display text.
    array<u32> lineStarts_;
    array<bool> hardBreaks_;
    array<f32> lineWidths_;
    // The index of each line's first glyph quad.
    array<u32> lineFirstGlyph_;
    f32 widestLine_ = 0.0f;
    array<QuadRecord> glyphQuads_;
    array<const QuadRecord*> drawOrder_;
    Material material_;
    // One material per font page, at a stable address for the quads.
    std::map<const ImageTexture*, Material> materialCache_;
};

}  // namespace kyr

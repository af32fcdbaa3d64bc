// The text node's layout: line breaking at CR/LF and, with word wrap, at the
// node's width by the dictionary's break rules; alignment and justification;
// glyph quads from the font's metrics and kerning; the caret geometry and
// the character editing built on the laid-out lines.
#include "engine/nodes/text_node.h"

#include "engine/nodes/text_dictionary.h"
#include "engine/scene/image_texture.h"
#include "engine/video/driver_texture.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace kyr {

namespace {

constexpr c16 kCR = 13;
constexpr c16 kLF = 10;
constexpr c16 kSpace = 32;
constexpr c16 kTab = 9;

// Used when the dictionary has no "PunctuationMarks" of its own.
constexpr const c16* kDefaultPunctuation = u"-.,;:!?";

// How a wrapped line may break besides at a space: after any character when charWrap is set,
// otherwise after one of the marks. With empty marks and charWrap off, spaces are the only places
// to break.
struct BreakRules {
    bool charWrap = false;
    stringw marks;

    [[nodiscard]] bool isMark(c16 c) const {
        for (u32 i = 0; i < marks.size(); ++i) {
            if (marks[i] == c) return true;
        }
        return false;
    }
};

// With no dictionary set the rules stay empty, so the default punctuation is not used either. The
// charWrap value must read exactly "true"; any other answer leaves it off.
BreakRules readBreakRules() {
    BreakRules rules;
    const CDictionary* dictionary = getTextDictionary();
    if (!dictionary) return rules;
    rules.charWrap = dictionary->lookup(stringc("IsCharWrapOn")) == u"true";
    rules.marks = dictionary->lookup(stringc("PunctuationMarks"));
    // A lookup that answers with the key itself between percent signs is taken as a missing entry,
    // and the default marks stand in for it.
    if (rules.marks == u"%PunctuationMarks%") rules.marks = stringw(kDefaultPunctuation);
    return rules;
}

bool isTrimmed(c16 c) { return c == kSpace || c == kTab || c == kCR || c == kLF; }

// Trims the line in place; answers how many characters left its front.
u32 trimLine(stringw& line) {
    u32 begin = 0;
    u32 end = line.size();
    while (begin < end && isTrimmed(line[begin])) ++begin;
    while (end > begin && isTrimmed(line[end - 1])) --end;
    // The answer has to be added to the line's entry in lineStarts_, or text positions on that
    // line would be too low. For "  ab " the line becomes "ab" and the answer is 2.
    if (begin != 0 || end != line.size()) line = line.subString(begin, static_cast<s32>(end - begin));
    return begin;
}

// The unscaled width of one character as the line breaking counts it. The node's own kerning and
// the scale are applied by rebreak, and pair kerning is added only in layout, where the next
// character on the line is known.
f32 advanceOf(const FontBase& font, c16 c) {
    const Glyph& glyph = font.getGlyph(c);
    return glyph.before.X + glyph.width + glyph.after.X + font.getGlobalKerning().X;
}

// The page a glyph is drawn from: its image texture with a driver texture,
// or null when the glyph has nothing to draw from.
ImageTexture* glyphPage(const FontBase& font, const Glyph& glyph) {
    const array<RefHandle<AtlasTexture>>& pages = font.getTextures();
    // The index is tested for negative values first, since the cast to unsigned would turn them
    // into large page numbers.
    if (glyph.textureIndex < 0 || static_cast<u32>(glyph.textureIndex) >= pages.size()) return nullptr;
    const AtlasTexture* page = pages[static_cast<u32>(glyph.textureIndex)].get();
    ImageTexture* texture = page ? page->getImageTexture() : nullptr;
    return texture && texture->getDriverTexture() ? texture : nullptr;
}

}  // namespace

// ---- Line breaking ----

void TextNode::rebreak() {
    // lines_, hardBreaks_ and lineStarts_ run in parallel: entry n of each describes line n, so
    // they must grow together. The first line is added before the walk, so an empty text still has
    // one empty line.
    lines_.clear();
    hardBreaks_.clear();
    lineStarts_.clear();
    lines_.push_back(stringw());
    hardBreaks_.push_back(false);
    lineStarts_.push_back(0);

    const bool wrap = wordWrap_ && font_;
    const BreakRules rules = wrap ? readBreakRules() : BreakRules{};
    const f32 width = bounds_.X;
    const stringw& text = displayText_;
    const u32 length = text.size();

    f32 lineWidth = 0.0f;
    // A break candidate: how many characters the line keeps and where the
    // walk resumes.
    s32 keep = -1;
    u32 resume = 0;
    // Only the latest candidate is kept, so an overflowing line breaks as late as its rules allow.
    auto setCandidate = [&](u32 kept, u32 resumeAt) {
        if (kept == 1) return;  // a one-character line offers no break
        keep = static_cast<s32>(kept);
        resume = resumeAt;
    };
    // Opens the next line and answers where the walk goes on. One space at that point is dropped,
    // so the space a line broke at does not indent the next line; further spaces stay.
    auto endLine = [&](u32 next) {
        lines_.push_back(stringw());
        hardBreaks_.push_back(false);
        lineWidth = 0.0f;
        keep = -1;
        if (next < length && text[next] == kSpace) ++next;
        // The characters the break left out (the line end, a space) still
        // count in the text's positions.
        lineStarts_.push_back(next);
        return next;
    };

    u32 i = 0;
    while (i < length) {
        const c16 c = text[i];
        const bool lineBreak = c == kCR || c == kLF;
        u32 next = i + 1;
        // CR LF is taken as one line end. In "ab" CR LF "cd" the second line therefore starts at
        // position 4.
        if (c == kCR && next < length && text[next] == kLF) ++next;

        if (wrap) {
            lineWidth += (kerning_.X + advanceOf(*font_, c)) * fontScale_;
            // The line is cut back to the candidate and the walk returns to its resume point, so
            // the characters after it are measured again on the new line. At 10 units a character
            // and a width of 55, "ab cde" overflows at "e" with 60; the line is cut to "ab", the
            // space at 2 is skipped and "cde" is walked again from 3. Without a candidate the line
            // runs on past the width, so a long word stays whole.
            if (lineWidth > width && keep >= 0) {
                stringw& line = lines_[lines_.size() - 1];
                line = line.subString(0, keep);
                i = endLine(resume);
                continue;
            }
        }
        if (lineBreak) {
            // Marks the line as ended by the text itself and not by wrapping; layout does not
            // justify such a line.
            hardBreaks_[hardBreaks_.size() - 1] = true;
            i = endLine(next);
            continue;
        }
        stringw& line = lines_[lines_.size() - 1];
        if (wrap) {
            // A space breaks before itself, so it is not among the kept characters. A mark, or any
            // character under charWrap, stays on the line; it is appended only further down, hence
            // the + 1.
            if (c == kSpace) {
                setCandidate(line.size(), i);
            } else if (rules.charWrap || rules.isMark(c)) {
                setCandidate(line.size() + 1, i + 1);
            }
        }
        const c16 unit[2] = {c, 0};
        line.append(unit);
        i = next;
    }

    // Centred and justified lines lose the blanks at both ends, which would otherwise count as
    // width and shift the line or take a share of the spare width. The start positions move along
    // with the trimmed front.
    if (hAlign_ == TextHAlign::Centre || hAlign_ == TextHAlign::Justify) {
        for (u32 l = 0; l < lines_.size(); ++l) lineStarts_[l] += trimLine(lines_[l]);
    }
}

// ---- Layout ----

const Material* TextNode::pageMaterial(ImageTexture* texture) {
    // One copy of the template material per page texture, made on first use. The quads keep the
    // returned pointer, so the cache may be cleared only once the quads are gone. Later changes to
    // material_ do not reach copies already made.
    auto it = materialCache_.find(texture);
    if (it == materialCache_.end()) {
        it = materialCache_.emplace(texture, material_).first;
        it->second.layers[0].texture = texture;
    }
    return &it->second;
}

// The unrounded top of the first line. The last line counts with its height alone, without the gap
// after it: with scale 1, line height 20, vertical kerning 2 and three lines the height is 20 + 2
// * 22 = 64, so in a node 100 high the text starts at 18 when centred and at 36 at the bottom.
// Text taller than the node gives a negative start.
f32 TextNode::verticalStart() const {
    if (!font_ || (vAlign_ != TextVAlign::Centre && vAlign_ != TextVAlign::Bottom)) return 0.0f;
    const f32 s = fontScale_;
    const f32 step = s * (font_->getLineHeight() + font_->getGlobalKerning().Y + kerning_.Y);
    const u32 n = lines_.size();
    const f32 height = n > 1 ? s * font_->getLineHeight() + static_cast<f32>(n - 1) * step : s * font_->getLineHeight();
    return vAlign_ == TextVAlign::Centre ? (bounds_.Y - height) / 2.0f : bounds_.Y - height;
}

// Turns the lines from rebreak into quads, line by line, then sorts them for drawing. It can run
// again on its own as long as the lines are current. Without a font it leaves all its results
// empty, so the caret methods have to check for that.
void TextNode::layout() {
    drawOrder_.clear();
    glyphQuads_.clear();
    lineWidths_.clear();
    lineFirstGlyph_.clear();
    widestLine_ = 0.0f;
    if (!font_) return;

    const FontBase& font = *font_;
    const f32 s = fontScale_;
    const f32 gx = font.getGlobalKerning().X;
    const f32 step = s * (font.getLineHeight() + font.getGlobalKerning().Y + kerning_.Y);
    const f32 top = font.getGlobalBaseline() + baseline_;
    const f32 width = bounds_.X;
    f32 y = std::floor(verticalStart() + 0.5f);

    std::vector<f32> extras;
    for (u32 li = 0; li < lines_.size(); ++li) {
        const stringw& line = lines_[li];
        // Where the line's glyphs begin in glyphQuads_. An empty line gets the same number as the
        // line after it, which makes its glyph count zero.
        lineFirstGlyph_.push_back(glyphQuads_.size());
        f32 x = lineLeft(static_cast<s32>(li));

        extras.clear();
        const bool lastLine = li + 1 == lines_.size();
        // Only lines ended by wrapping are stretched. The last line and those before a CR or LF
        // keep their natural spacing.
        if (hAlign_ == TextHAlign::Justify && !lastLine && !hardBreaks_[li]) {
            u32 spaces = 0;
            for (u32 k = 0; k < line.size(); ++k) spaces += line[k] == kSpace ? 1 : 0;
            if (spaces > 0) {
                f32 spare = width - s * font.getTextExtent(line, vector2d(0.0f, 0.0f)).X;
                // The spare width is in node units already, so it is shared
                // out as it stands: scaling it again would push a scaled
                // line past the node's edge.
                const f32 extra = std::floor(spare / static_cast<f32>(spaces) + 0.5f);
                for (u32 k = 0; k < spaces; ++k) {
                    extras.push_back(extra);
                    spare -= extra;
                    if (spare <= 0.0f) {
                        extras.back() += spare;
                        break;
                    }
                }
            }
        }

        size_t nextExtra = 0;
        f32 lineWidth = 0.0f;
        for (u32 k = 0; k < line.size(); ++k) {
            const c16 c = line[k];
            const Glyph& glyph = font.getGlyph(c);
            ImageTexture* page = glyphPage(font, glyph);
            // A character with nothing to draw from gets no quad and does not move x.
            if (!page) continue;
            const Dimension2D& size = page->getDriverTexture()->getSize();
            const f32 texW = static_cast<f32>(size.width);
            const f32 texH = static_cast<f32>(size.height);
            const f32 startX = x;

            QuadRecord quad;
            quad.material = pageMaterial(page);
            x += s * glyph.before.X;
            // The quad grows by half a unit on each side and its texture rectangle by half a
            // texel, so a glyph's edge is drawn with a small margin around it. For a rectangle
            // from 10 to 20 on a page 100 wide, u runs from 0.095 to 0.205.
            const f32 left = x - 0.5f;
            const f32 right = x + s * glyph.width + 0.5f;
            const f32 quadTop = y + s * glyph.before.Y + top - 0.5f;
            const f32 quadBottom = y + s * glyph.before.Y + s * glyph.height + top + 0.5f;
            const f32 u0 = (glyph.rectangle.x1 - 0.5f) / texW;
            const f32 u1 = (glyph.rectangle.x2 + 0.5f) / texW;
            const f32 v0 = (glyph.rectangle.y1 - 0.5f) / texH;
            const f32 v1 = (glyph.rectangle.y2 + 0.5f) / texH;
            const vector2d corners[4] = {{left, quadTop}, {right, quadTop}, {right, quadBottom}, {left, quadBottom}};
            const vector2d tcoords[4] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
            for (u32 v = 0; v < 4; ++v) {
                quad.vertices[v].pos = vector3d(corners[v].X, corners[v].Y, 0.0f);
                quad.vertices[v].colour = worldColor_;
                quad.vertices[v].tcoords = tcoords[v];
            }

            // The pair amount is looked up only within the line; the last character has no
            // partner, even when the text goes on below.
            f32 pair = 0.0f;
            if (k + 1 < line.size()) {
                if (const s32* amount = font.findKerning(c, line[k + 1])) pair = static_cast<f32>(*amount);
            }
            x += s * (glyph.after.X + glyph.width + gx + kerning_.X + pair);
            // The shares are used up in order. There may be fewer of them than spaces when the
            // spare width ran out early, and the remaining spaces then stay as they are.
            if (c == kSpace && nextExtra < extras.size()) x += extras[nextExtra++];
            lineWidth += x - startX;
            glyphQuads_.push_back(quad);
        }
        lineWidths_.push_back(lineWidth);
        if (lineWidth > widestLine_) widestLine_ = lineWidth;
        y += step;
    }

    // The pointers are taken only now that glyphQuads_ is complete, since adding quads could move
    // the earlier ones in memory.
    for (const QuadRecord& quad : glyphQuads_) drawOrder_.push_back(&quad);
    // Sorting by material brings the quads of one page together, so the batch changes material
    // less often. The stable sort keeps text order within a page, and std::less gives a valid
    // order for unrelated pointers.
    std::stable_sort(drawOrder_.begin(), drawOrder_.end(), [](const QuadRecord* a, const QuadRecord* b) {
        return std::less<const Material*>()(a->material, b->material);
    });
}

// ---- Caret geometry ----

f32 TextNode::lineTop(s32 line) const {
    const f32 start = verticalStart();
    if (line < 0 || static_cast<u32>(line) >= lines_.size() || !font_) return std::floor(start + 0.5f);
    const f32 step = fontScale_ * (font_->getLineHeight() + font_->getGlobalKerning().Y + kerning_.Y);
    return std::floor(start + static_cast<f32>(line) * step + 0.5f);
}

f32 TextNode::lineLeft(s32 line) const {
    if (!font_ || line < 0 || static_cast<u32>(line) >= lines_.size()) return 0.0f;
    if (hAlign_ != TextHAlign::Centre && hAlign_ != TextHAlign::Right) return 0.0f;
    const f32 measured = fontScale_ * font_->getTextExtent(lines_[static_cast<u32>(line)], kerning_).X;
    const f32 width = bounds_.X;
    return hAlign_ == TextHAlign::Centre ? std::floor((width - measured) / 2.0f + 0.5f)
                                         : std::floor(width - measured + 0.5f);
}

rect TextNode::glyphRect(s32 glyph) const {
    // An index without a quad, such as -1 for a caret before the first glyph, gives an empty
    // rectangle at the start of the first line, so a caret can be placed in an empty text too.
    if (glyph < 0 || static_cast<u32>(glyph) >= glyphQuads_.size()) {
        const f32 x = lineLeft(0);
        const f32 y = lineTop(0);
        return rect(x, y, x, y);
    }
    const QuadRecord& quad = glyphQuads_[static_cast<u32>(glyph)];
    return rect(quad.vertices[0].pos.X, quad.vertices[0].pos.Y, quad.vertices[2].pos.X, quad.vertices[2].pos.Y);
}

// Counts from the line's first glyph. Column -1 is allowed and stands before the line's first
// glyph, which on a later line gives the index just before that glyph.
s32 TextNode::glyphIndex(s32 line, s32 column) const {
    if (line <= 0 || static_cast<u32>(line) >= lineFirstGlyph_.size()) return column;
    return static_cast<s32>(lineFirstGlyph_[static_cast<u32>(line)]) + column;
}

rect TextNode::glyphRectAt(s32 line, s32 column) const { return glyphRect(glyphIndex(line, column)); }

s32 TextNode::caretFromPoint(const vector2d& point, s32& line, s32& column) {
    if (!font_) return -1;
    const u32 n = lines_.size();
    // Besides empty text this catches a point above the first line and, because the comparison is
    // negated, a Y that is not a number. The caret then goes to the very start.
    if (displayText_.empty() || n == 0 || lineFirstGlyph_.size() != n || !(point.Y >= lineTop(0))) {
        line = 0;
        column = -1;
        return -1;
    }
    auto glyphsOn = [this, n](u32 l) {
        const u32 first = lineFirstGlyph_[l];
        const u32 end = l + 1 < n ? lineFirstGlyph_[l + 1] : glyphQuads_.size();
        return end - first;
    };
    // The lines where the layout put them, whatever the vertical alignment:
    // each reaches down to the next one's top, the last one a line step.
    const f32 step = fontScale_ * (font_->getLineHeight() + font_->getGlobalKerning().Y + kerning_.Y);
    u32 row = 0;
    while (row + 1 < n && point.Y >= lineTop(static_cast<s32>(row + 1))) ++row;
    // Below the last line the caret goes to the end of the text, whatever the X. A negative step
    // counts as 0 here, so the line's bottom cannot lie above its top.
    if (row + 1 == n && point.Y >= lineTop(static_cast<s32>(row)) + std::max(step, 0.0f)) {
        line = static_cast<s32>(n - 1);
        column = static_cast<s32>(glyphsOn(n - 1)) - 1;
        return glyphIndex(line, column);
    }
    line = static_cast<s32>(row);
    const u32 first = lineFirstGlyph_[row];
    const u32 count = glyphsOn(row);
    // The column names the glyph the caret stands after. With glyph centres at 5, 15 and 25, a
    // point at 12 stops at the second glyph and gives column 0; at 3 it gives -1, and right of 25
    // the column stays at the last glyph.
    column = static_cast<s32>(count) - 1;
    for (u32 k = 0; k < count; ++k) {
        const QuadRecord& quad = glyphQuads_[first + k];
        const f32 centre = (quad.vertices[0].pos.X + quad.vertices[2].pos.X) / 2.0f;
        if (centre >= point.X) {
            column = static_cast<s32>(k) - 1;
            break;
        }
    }
    return glyphIndex(line, column);
}

// ---- Editing ----

s32 TextNode::textPosition(s32 line, s32 column) const {
    if (line < 0 || static_cast<u32>(line) >= lines_.size() || lineStarts_.size() != lines_.size()) return -1;
    const s64 position = static_cast<s64>(lineStarts_[static_cast<u32>(line)]) + column;
    if (position < 0 || position > static_cast<s64>(displayText_.size())) return -1;
    return static_cast<s32>(position);
}

void TextNode::caretAt(s32 position, s32& line, s32& column) const {
    line = 0;
    column = -1;
    if (lineStarts_.empty() || lineStarts_.size() != lines_.size()) return;
    const s64 at = std::max<s64>(position, 0);
    u32 l = 0;
    while (l + 1 < lineStarts_.size() && lineStarts_[l + 1] <= at) ++l;
    line = static_cast<s32>(l);
    // A position among what the line left out (a trimmed end, the break
    // itself) puts the caret after the line's last character.
    const s64 onLine = at - static_cast<s64>(lineStarts_[l]) - 1;
    column = static_cast<s32>(std::min<s64>(onLine, static_cast<s64>(lines_[l].size()) - 1));
}

void TextNode::insertChar(c16 character, s32 line, s32 column) {
    const s32 position = textPosition(line, column);
    if (position < 0 || static_cast<u32>(position) > text_.size()) return;
    const u32 at = static_cast<u32>(position);
    const c16 unit[2] = {character, 0};
    stringw edited = text_.subString(0, position);
    edited.append(unit);
    if (at < text_.size()) edited.append(text_.subString(at));
    text_ = edited;
    // The whole text is expanded again, as a single character can complete or break a "%Key%"
    // reference.
    displayText_ = expandText(text_);
    rebreakAndLayout();
}

// Answers the position where the removed characters began, or -1 when nothing was removed. The end
// of the text is refused here, unlike in insertChar, as no character stands there. Naming the LF
// at position 3 of "ab" CR LF "cd" removes both halves and answers 2.
s32 TextNode::deleteChar(s32 line, s32 column) {
    const s32 position = textPosition(line, column);
    if (position < 0 || static_cast<u32>(position) >= text_.size()) return -1;
    u32 at = static_cast<u32>(position);
    u32 count = 1;
    // A CR LF pair is one line break, whichever of its halves is named.
    if (text_[at] == kCR && at + 1 < text_.size() && text_[at + 1] == kLF) {
        count = 2;
    } else if (text_[at] == kLF && at > 0 && text_[at - 1] == kCR) {
        --at;
        count = 2;
    }
    text_.erase(at, count);
    displayText_ = expandText(text_);
    rebreakAndLayout();
    return static_cast<s32>(at);
}

}  // namespace kyr

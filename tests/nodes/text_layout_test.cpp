// The text layout: line breaking at CR/LF and at the node's width by the
// dictionary's rules, glyph placement with alignment, scale, kerning pairs
// and baselines, justification, and the caret geometry and editing.
#include "engine/nodes/text_node.h"

#include "engine/core/text_convert.h"
#include "engine/nodes/text_dictionary.h"

#include "tests/nodes/drawing_fixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kyr {
namespace {

using test::makeDrawingNode;

std::vector<std::string> linesOf(const TextNode& node) {
    std::vector<std::string> lines;
    for (const stringw& line : node.getLines()) lines.push_back(toUtf8(line));
    return lines;
}

// One flag per line, true where the line was ended by CR or LF and false where it was wrapped or
// the text ran out.
std::vector<bool> hardBreaksOf(const TextNode& node) {
    std::vector<bool> flags;
    for (bool flag : node.getHardBreaks()) flags.push_back(flag);
    return flags;
}

// The text dictionary is shared by all text nodes and not passed to them, so the fixture both
// holds it and takes it away again.
class TextLayoutTest : public ::testing::Test {
protected:
    // The destructor body runs before the members are destroyed, so the dictionary is unset while
    // dictionary_ still holds it, and the next test starts without one.
    ~TextLayoutTest() override { setTextDictionary(nullptr); }

    // Word wrap is left alone here, so tests that need it switch it on afterwards and rely on the
    // lines being laid out again.
    RefHandle<TextNode> makeText(const char16_t* text, f32 width, s32 hAlign = 1) {
        auto node = makeDrawingNode<TextNode>();
        node->setBounds({width, 100, 0});
        node->setTextHAlign(hAlign);
        node->setFont(font_.font.get());
        node->setText(stringw(text));
        return node;
    }

    // An empty list still installs a dictionary, which is not the same as having none: the default
    // punctuation marks apply only in the first case.
    void useDictionary(std::initializer_list<std::pair<const char*, const char16_t*>> entries) {
        dictionary_ = makeRef<CDictionary>();
        for (const auto& [key, text] : entries) dictionary_->setText(stringc(key), stringw(text));
        setTextDictionary(dictionary_.get());
    }

    test::TestFont font_;
    RefHandle<CDictionary> dictionary_;
};

TEST_F(TextLayoutTest, LinesBreakAtLineEndsAndAtTheWidthByTheRules) {
    // Advances: A 11, B 9, space and unknown characters 5.
    struct BreakCase {
        const char* name;
        const char16_t* text;
        bool wordWrap;
        f32 width;
        s32 hAlign;
        int dictionary;  // 0 none, 1 without entries, 2 character wrap on
        std::vector<std::string> lines;
        std::vector<bool> hard;
    };
    // "AB" takes 20 and a space 5. At width 62 the first five characters take 45 and the whole
    // text 70, so the break falls at the second space. At width 30 the second A would already
    // reach 36, so each word gets its own line. With character wrap "ABA" takes 31, so the break
    // comes before the third letter.
    const BreakCase cases[] = {
        {"CR LF is one break", u"A\r\nB", false, 100, 1, 0, {"A", "B"}, {true, false}},
        {"LF CR is two", u"A\n\rB", false, 100, 1, 0, {"A", "", "B"}, {true, true, false}},
        {"lone CR", u"A\rB", false, 100, 1, 0, {"A", "B"}, {true, false}},
        {"a space after a break is dropped", u"A\n B", false, 100, 1, 0, {"A", "B"}, {true, false}},
        {"no wrap keeps long lines", u"AB AB AB", false, 20, 1, 0, {"AB AB AB"}, {false}},
        {"wrap at the last space that fits", u"AB AB AB", true, 62, 1, 0, {"AB AB", "AB"}, {false, false}},
        {"wrap at the first space", u"AB AB AB", true, 30, 1, 0, {"AB", "AB", "AB"}, {false, false, false}},
        {"no candidate, no break", u"ABABAB", true, 20, 1, 0, {"ABABAB"}, {false}},
        {"a one-letter word offers no break", u"A ABABAB", true, 20, 1, 0, {"A ABABAB"}, {false}},
        {"marks need a dictionary", u"AB-AB", true, 40, 1, 0, {"AB-AB"}, {false}},
        {"default marks break after the mark", u"AB-AB", true, 40, 1, 1, {"AB-", "AB"}, {false, false}},
        {"character wrap breaks before the overflow", u"ABABAB", true, 30, 1, 2, {"AB", "AB", "AB"},
         {false, false, false}},
        {"wrapped then hard break", u"AB AB\nA", true, 30, 1, 0, {"AB", "AB", "A"}, {false, true, false}},
        {"a wrap that falls on a line end is no hard break", u"AB AB\nB", true, 45, 1, 0, {"AB", "AB", "B"},
         {false, true, false}},
        {"centre trims the lines", u" A \nB\t", false, 100, 2, 0, {"A", "B"}, {true, false}},
        {"left keeps the spaces", u" A ", false, 100, 1, 0, {" A "}, {false}},
    };
    for (const BreakCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The dictionary outlives a case, so each case sets its own state, including the one
        // without a dictionary.
        if (c.dictionary == 0) setTextDictionary(nullptr);
        if (c.dictionary == 1) useDictionary({});
        if (c.dictionary == 2) useDictionary({{"IsCharWrapOn", u"true"}});
        auto node = makeDrawingNode<TextNode>();
        node->setBounds({c.width, 100, 0});
        node->setTextHAlign(c.hAlign);
        node->setWordWrap(c.wordWrap);
        node->setFont(font_.font.get());
        node->setText(stringw(c.text));
        EXPECT_EQ(linesOf(*node), c.lines);
        EXPECT_EQ(hardBreaksOf(*node), c.hard);
    }
}

TEST_F(TextLayoutTest, DictionaryMarksReplaceTheDefaultOnes) {
    // Both texts measure 45 against a width of 40, so both need a break, and only the slash offers
    // one. The dash stops being a mark as soon as the dictionary names its own.
    useDictionary({{"PunctuationMarks", u"/"}});
    auto node = makeDrawingNode<TextNode>();
    node->setBounds({40, 100, 0});
    node->setWordWrap(true);
    node->setFont(font_.font.get());
    node->setText(u"AB-AB");
    EXPECT_EQ(linesOf(*node), (std::vector<std::string>{"AB-AB"}));
    node->setText(u"AB/AB");
    EXPECT_EQ(linesOf(*node), (std::vector<std::string>{"AB/", "AB"}));
}

TEST_F(TextLayoutTest, GlyphsArePlacedByAlignmentScaleKerningAndBaseline) {
    // Metrics: A before (1, 2), width 8, height 10, after 1; B width 6, after
    // 2; global kerning (1, 2); global baseline 3; line height 12; pair AB
    // kerned by -2. The quads are widened by half a unit on every side.
    struct Placement {
        // The top left corner of the quad, with the widening by half a unit already taken off.
        f32 left, top;
    };
    struct PlaceCase {
        const char* name;
        const char16_t* text;
        s32 hAlign, vAlign;
        f32 scale;
        vector2d kerning;
        f32 baseline;
        std::vector<Placement> glyphs;
        // One width per line with scale and kerning applied, whatever the alignment; it includes
        // the advance of the last glyph.
        std::vector<f32> widths;
    };
    // In the first row A lies at 1 - 0.5 = 0.5 and, with the global baseline, at 2 + 3 - 0.5 =
    // 4.5. B starts at 11 - 2 = 9, less 0.5 is 8.5, and the width is 11 - 2 + 9 = 18. At scale 2
    // the offsets and advances double but the baseline and the half unit do not: A's top is 4 + 3
    // - 0.5 = 6.5. Lines are spaced 12 + 2, plus the node's own vertical kerning, so 4 puts the
    // second line at 18. W takes no width, but it keeps A and B from being kerned as a pair.
    const PlaceCase cases[] = {
        {"left top", u"AB", 1, 1, 1, {0, 0}, 0, {{0.5f, 4.5f}, {8.5f, 2.5f}}, {18}},
        {"alignment 0 acts as left", u"AB", 0, 0, 1, {0, 0}, 0, {{0.5f, 4.5f}, {8.5f, 2.5f}}, {18}},
        {"right", u"AB", 3, 1, 1, {0, 0}, 0, {{83.5f, 4.5f}, {91.5f, 2.5f}}, {18}},
        {"centre", u"AB", 2, 1, 1, {0, 0}, 0, {{42.5f, 4.5f}, {50.5f, 2.5f}}, {18}},
        {"vertical centre", u"A", 1, 2, 1, {0, 0}, 0, {{0.5f, 48.5f}}, {11}},
        {"bottom", u"A", 1, 3, 1, {0, 0}, 0, {{0.5f, 92.5f}}, {11}},
        {"two lines centred", u"A\nB", 1, 2, 1, {0, 0}, 0, {{0.5f, 41.5f}, {-0.5f, 53.5f}}, {11, 9}},
        {"line spacing with kerning y", u"A\nB", 1, 1, 1, {0, 4}, 0, {{0.5f, 4.5f}, {-0.5f, 20.5f}}, {11, 9}},
        {"scale", u"AB", 1, 1, 2, {0, 0}, 0, {{1.5f, 6.5f}, {17.5f, 2.5f}}, {36}},
        {"kerning x", u"AB", 1, 1, 1, {3, 0}, 0, {{0.5f, 4.5f}, {11.5f, 2.5f}}, {24}},
        {"baseline is not scaled", u"A", 1, 1, 2, {0, 0}, 5, {{1.5f, 11.5f}}, {22}},
        {"glyph without a page is skipped", u"AWB", 1, 1, 1, {0, 0}, 0, {{0.5f, 4.5f}, {10.5f, 2.5f}}, {20}},
        {"justify on one line stays left", u"A B", 4, 1, 1, {0, 0}, 0,
         {{0.5f, 4.5f}, {10.5f, 2.5f}, {15.5f, 2.5f}}, {25}},
    };
    for (const PlaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto node = makeDrawingNode<TextNode>();
        node->setBounds({100, 100, 0});
        node->setTextHAlign(c.hAlign);
        node->setTextVAlign(c.vAlign);
        node->setFontScale(c.scale);
        node->setKerning(c.kerning);
        node->setBaseline(c.baseline);
        node->setFont(font_.font.get());
        node->setText(stringw(c.text));
        const array<QuadRecord>& quads = node->getGlyphQuads();
        // The sizes have to match before the loop indexes both lists; a glyph without a page adds
        // no quad.
        ASSERT_EQ(quads.size(), c.glyphs.size());
        for (u32 i = 0; i < quads.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_FLOAT_EQ(quads[i].vertices[0].pos.X, c.glyphs[i].left);
            EXPECT_FLOAT_EQ(quads[i].vertices[0].pos.Y, c.glyphs[i].top);
        }
        ASSERT_EQ(node->getLineWidths().size(), c.widths.size());
        for (u32 i = 0; i < c.widths.size(); ++i) EXPECT_FLOAT_EQ(node->getLineWidths()[i], c.widths[i]);
    }
}

TEST_F(TextLayoutTest, GlyphQuadsCarrySizeTextureAndMaterial) {
    auto node = makeText(u"AB", 100);
    // The scale is changed after the text was set, so the quads read next must come from a new
    // layout.
    node->setFontScale(2);
    const array<QuadRecord>& quads = node->getGlyphQuads();
    ASSERT_EQ(quads.size(), 2u);
    const QuadRecord& a = quads[0];
    // A: 8 x 10 at scale 2, widened by half a unit.
    EXPECT_FLOAT_EQ(a.vertices[2].pos.X - a.vertices[0].pos.X, 17.0f);
    EXPECT_FLOAT_EQ(a.vertices[2].pos.Y - a.vertices[0].pos.Y, 21.0f);
    // Together with the two sizes above this fixes the corner order: top left, top right, bottom
    // right, bottom left.
    EXPECT_EQ(a.vertices[1].pos.Y, a.vertices[0].pos.Y);
    EXPECT_EQ(a.vertices[3].pos.X, a.vertices[0].pos.X);
    // The texture window is widened by half a texel like the quad, but it does not grow with the
    // scale: A covers texels 0 to 8 and 0 to 10 of a page with sides of 64. B starts at texel 8,
    // hence 7.5.
    EXPECT_FLOAT_EQ(a.vertices[0].tcoords.X, -0.5f / 64);
    EXPECT_FLOAT_EQ(a.vertices[0].tcoords.Y, -0.5f / 64);
    EXPECT_FLOAT_EQ(a.vertices[2].tcoords.X, 8.5f / 64);
    EXPECT_FLOAT_EQ(a.vertices[2].tcoords.Y, 10.5f / 64);
    EXPECT_FLOAT_EQ(quads[1].vertices[0].tcoords.X, 7.5f / 64);
    ASSERT_TRUE(a.material);
    // Glyphs from one page share one material. It is separate from the node's own, so the page
    // texture and wrap mode can be set there while the material type follows the node.
    EXPECT_EQ(a.material, quads[1].material);
    EXPECT_NE(a.material, &node->getMaterial());
    EXPECT_EQ(a.material->layers[0].texture, font_.page.imageTexture.get());
    EXPECT_EQ(a.material->materialType, node->getMaterial().materialType);
    // The window of A begins at -0.5 texels, outside the page. Clamping to the border keeps such
    // samples from picking up the opposite edge, as repeating would.
    EXPECT_EQ(a.material->layers[0].wrapMode, static_cast<u8>(TextureWrapMode::ClampToBorder));
    EXPECT_EQ(node->getDrawOrder().size(), 2u);
}

TEST_F(TextLayoutTest, JustifiedLinesSpreadTheirSpacesAcrossTheWidth) {
    // "AB AB" measures 40 at scale 1; the node is 62 wide, so the one space
    // takes 22 more. The last line keeps normal spacing.
    auto node = makeText(u"AB AB AB", 62, 4);
    node->setWordWrap(true);
    ASSERT_EQ(linesOf(*node), (std::vector<std::string>{"AB AB", "AB"}));
    const array<QuadRecord>& quads = node->getGlyphQuads();
    // Five quads belong to the first line, its space included, and two to the second. The space at
    // the wrap makes none.
    ASSERT_EQ(quads.size(), 7u);
    // The first "AB" advances 18 and the space 5, and the spare 22 brings the second A to 45. Its
    // offset of 1 less the half unit gives 45.5.
    EXPECT_FLOAT_EQ(quads[3].vertices[0].pos.X, 45.5f);
    EXPECT_FLOAT_EQ(quads[4].vertices[0].pos.X, 53.5f);
    EXPECT_FLOAT_EQ(quads[5].vertices[0].pos.X, 0.5f);
    EXPECT_FLOAT_EQ(quads[6].vertices[0].pos.X, 8.5f);

    // Three spaces with 10 to spare get 3, 3 and 3 (the rest stays over).
    auto three = makeText(u"A A A A\nB", 0, 4);
    const f32 measured = font_.font->getTextExtent(stringw(u"A A A A"), vector2d(0, 0)).X;
    three->setBounds({measured + 10, 100, 0});
    // The alignment goes to 1 and back to 4, so the return to justified is a real change made with
    // the new bounds in place.
    three->setTextHAlign(1);
    three->setTextHAlign(4);
    const array<QuadRecord>& q = three->getGlyphQuads();
    ASSERT_EQ(linesOf(*three), (std::vector<std::string>{"A A A A", "B"}));
    // A hard-broken line keeps normal spacing, even when justified.
    EXPECT_FLOAT_EQ(q[2].vertices[0].pos.X, 16.5f + 0.0f);
    // The same first line, now ended by a wrap, does get the spare width. Letters have the even
    // quad indexes and spaces the odd ones, so each letter checked is moved by 3 more than the one
    // before.
    auto wrapped = makeText(u"A A A A B", measured + 10, 4);
    wrapped->setWordWrap(true);
    ASSERT_EQ(linesOf(*wrapped), (std::vector<std::string>{"A A A A", "B"}));
    const array<QuadRecord>& w = wrapped->getGlyphQuads();
    EXPECT_FLOAT_EQ(w[2].vertices[0].pos.X, 16.5f + 3);
    EXPECT_FLOAT_EQ(w[4].vertices[0].pos.X, 32.5f + 6);
    EXPECT_FLOAT_EQ(w[6].vertices[0].pos.X, 48.5f + 9);

    // At scale 2 the spare width is shared as it is, so the line ends
    // inside the node.
    auto scaled = makeText(u"AB AB AB", 124, 4);
    scaled->setFontScale(2);
    scaled->setWordWrap(true);
    ASSERT_EQ(linesOf(*scaled), (std::vector<std::string>{"AB AB", "AB"}));
    const array<QuadRecord>& s = scaled->getGlyphQuads();
    // The text measures 80 at scale 2, which leaves 44. The second A would lie at 46 + 2 - 0.5 =
    // 47.5, and adding 44 unscaled gives 91.5; doubling the spare width would push the line out of
    // the node.
    EXPECT_FLOAT_EQ(s[3].vertices[0].pos.X, 91.5f);
    EXPECT_LE(s[4].vertices[2].pos.X, 124.0f);
}

TEST_F(TextLayoutTest, CaretGeometryFindsLinesAndColumns) {
    auto node = makeText(u"AB\nBA", 100);
    node->setBounds({100, 100, 0});
    node->setTextVAlign(2);
    // Two lines of height 12, spaced 14: block 26 high, starting at 37.
    EXPECT_EQ(node->lineTop(0), 37.0f);
    EXPECT_EQ(node->lineTop(1), 51.0f);
    // A line that does not exist gets the top of the first line.
    EXPECT_EQ(node->lineTop(5), 37.0f);
    EXPECT_EQ(node->glyphIndex(0, 1), 1);
    // Glyph indexes run on across the lines and the line break has no glyph, so the second line
    // starts at 2.
    EXPECT_EQ(node->glyphIndex(1, 0), 2);
    const rect second = node->glyphRectAt(1, 1);
    EXPECT_EQ(second.x1, node->getGlyphQuads()[3].vertices[0].pos.X);
    EXPECT_EQ(second.y2, node->getGlyphQuads()[3].vertices[2].pos.Y);
    // An index past the last glyph gives an empty rectangle at the left edge and the top of the
    // first line.
    const rect none = node->glyphRect(9);
    EXPECT_EQ(none, rect(0, 37, 0, 37));

    // Lines are taken as centred with the line height as spacing:
    // (100 - 24) / 2 = 38, so rows start at 38 and 50.
    struct CaretCase {
        vector2d point;
        // The column is that of the character before the caret, so -1 is the start of a line. The
        // result is that character's glyph index across all lines, or -1 when there is none.
        s32 line, column, result;
    };
    // A's quad runs from 0.5 to 9.5, so its centre is at 5: x 3 puts the caret before A and x 6
    // after it. Below the text the last character is taken even though x 3 lies at the line's
    // start.
    const CaretCase cases[] = {
        {{0, 40}, 0, -1, -1},    // left of A's centre
        {{6, 40}, 0, 0, 0},      // between A and B
        {{99, 40}, 0, 1, 1},     // past the line's end
        {{6, 55}, 1, 0, 2},      // second line
        {{3, 90}, 1, 1, 3},      // below the last line: after its last character
        {{3, 10}, 0, -1, -1},    // above the text
    };
    for (const CaretCase& c : cases) {
        SCOPED_TRACE(c.point.Y);
        // 7 is no valid line or column here, so a value that was not written would show.
        s32 line = 7, column = 7;
        EXPECT_EQ(node->caretFromPoint(c.point, line, column), c.result);
        EXPECT_EQ(line, c.line);
        EXPECT_EQ(column, c.column);
    }

    // Without a font there is nothing to measure: the call returns -1 and must leave line and
    // column as the caller set them.
    auto fontless = makeDrawingNode<TextNode>();
    fontless->setText(u"AB");
    s32 line = 7, column = 7;
    EXPECT_EQ(fontless->caretFromPoint({1, 1}, line, column), -1);
    EXPECT_EQ(line, 7);
    EXPECT_EQ(column, 7);
}

TEST_F(TextLayoutTest, CharactersAreInsertedAndDeletedAtLineAndColumn) {
    struct EditCase {
        const char* name;
        const char16_t* text;
        bool insert;
        s32 line, column;
        const char16_t* result;
    };
    // A character is inserted before the one at the column, and deleting removes the one at the
    // column. The column just past the line's end stands for the line break, and so does -1 on the
    // next line. CR LF goes as a whole from either side, and with no break there nothing changes.
    const EditCase cases[] = {
        {"insert at the start", u"AB", true, 0, 0, u"WAB"},
        {"insert at the end appends", u"AB", true, 0, 2, u"ABW"},
        {"insert past the end does nothing", u"AB", true, 0, 3, u"AB"},
        {"insert on the second line", u"AB\r\nBA", true, 1, 1, u"AB\r\nBWA"},
        {"delete on the second line", u"AB\nBA", false, 1, 0, u"AB\nA"},
        {"delete a CR LF as one", u"AB\r\nBA", false, 0, 2, u"ABBA"},
        {"delete the LF half of CR LF", u"AB\r\nBA", false, 1, -1, u"ABBA"},
        {"delete at the end does nothing", u"AB", false, 0, 2, u"AB"},
        {"delete before the start does nothing", u"AB", false, 0, -1, u"AB"},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto node = makeText(c.text, 100);
        if (c.insert) {
            node->insertChar(u'W', c.line, c.column);
        } else {
            node->deleteChar(c.line, c.column);
        }
        EXPECT_EQ(toUtf8(node->getText()), toUtf8(stringw(c.result)));
        // The displayed text must follow the edit too, not just the stored one.
        EXPECT_EQ(toUtf8(node->getDisplayText()), toUtf8(stringw(c.result)));
    }
}

// Drawn lines and caret rows are spaced differently, so this ties the two together by clicking on
// glyphs where they are really drawn.
TEST_F(TextLayoutTest, AClickFindsTheGlyphUnderThePointerForEveryVerticalAlignment) {
    for (s32 vAlign : {0, 1, 2, 3}) {
        SCOPED_TRACE(vAlign);
        auto node = makeText(u"AB\nBA", 100);
        node->setTextVAlign(vAlign);
        const array<QuadRecord>& quads = node->getGlyphQuads();
        ASSERT_EQ(quads.size(), 4u);
        for (u32 k = 0; k < quads.size(); ++k) {
            SCOPED_TRACE(k);
            const s32 onLine = static_cast<s32>(k / 2);
            const s32 column = static_cast<s32>(k % 2);
            const f32 centre = (quads[k].vertices[0].pos.X + quads[k].vertices[2].pos.X) / 2.0f;
            const f32 middle = (quads[k].vertices[0].pos.Y + quads[k].vertices[2].pos.Y) / 2.0f;
            s32 line = 7, at = 7;
            // The right half of a glyph puts the caret after it, the left
            // half before it.
            (void)node->caretFromPoint({centre + 1.0f, middle}, line, at);
            EXPECT_EQ(line, onLine);
            EXPECT_EQ(at, column);
            (void)node->caretFromPoint({centre - 1.0f, middle}, line, at);
            EXPECT_EQ(line, onLine);
            // For the first glyph of a line this is -1, the caret at the line's start.
            EXPECT_EQ(at, column - 1);
        }
    }
}

TEST_F(TextLayoutTest, EditingPositionsCountWhatWrapsAndTrimsLeftOffTheLines) {
    struct EditCase {
        const char* name;
        const char16_t* text;
        f32 width;
        s32 hAlign;
        bool wrap;
        bool insert;
        // These count characters on the lines as laid out, so the node has to add whatever
        // wrapping and trimming left out to reach the place in the text.
        s32 line, column;
        const char16_t* result;
    };
    // At width 40 "AAA BBB" wraps after "AAA": the space is on no line.
    const EditCase cases[] = {
        {"insert at the wrapped line's start", u"AAA BBB", 40, 1, true, true, 1, 0, u"AAA WBBB"},
        {"insert at the first line's end", u"AAA BBB", 40, 1, true, true, 0, 3, u"AAAW BBB"},
        {"delete at the wrapped line's start", u"AAA BBB", 40, 1, true, false, 1, 0, u"AAA BB"},
        {"delete before it takes the space", u"AAA BBB", 40, 1, true, false, 1, -1, u"AAABBB"},
        {"insert on the second wrapped line", u"AAA BBB", 40, 1, true, true, 1, 2, u"AAA BBWB"},
        {"insert at a centred line's start", u"  AB", 100, 2, false, true, 0, 0, u"  WAB"},
        {"delete at a centred line's start", u"  AB", 100, 2, false, false, 0, 0, u"  B"},
        {"delete a trimmed space", u"  AB", 100, 2, false, false, 0, -1, u" AB"},
        {"insert after a break and trimmed spaces", u"AB\n  BA", 100, 4, false, true, 1, 0, u"AB\n  WBA"},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto node = makeText(c.text, c.width, c.hAlign);
        node->setWordWrap(c.wrap);
        if (c.wrap) {
            // With any other number of lines the rows would address different characters, so the
            // case stops here.
            ASSERT_EQ(node->getLineCount(), 2u);
        }
        if (c.insert) {
            node->insertChar(u'W', c.line, c.column);
        } else {
            (void)node->deleteChar(c.line, c.column);
        }
        EXPECT_EQ(toUtf8(node->getText()), toUtf8(stringw(c.result)));
    }

    // From a position back to the caret before it.
    auto wrapped = makeText(u"AAA BBB", 40);
    wrapped->setWordWrap(true);
    struct CaretCase {
        s32 position, line, column;
    };
    // Positions 3 and 4 lie on either side of the dropped space: 3 is the end of the first line
    // and 4 the start of the second. Position 7 is the end of the text.
    const CaretCase carets[] = {{0, 0, -1}, {2, 0, 1}, {3, 0, 2}, {4, 1, -1}, {7, 1, 2}};
    for (const CaretCase& c : carets) {
        SCOPED_TRACE(c.position);
        s32 line = 9, column = 9;
        wrapped->caretAt(c.position, line, column);
        EXPECT_EQ(line, c.line);
        EXPECT_EQ(column, c.column);
        if (c.column >= 0) {
            EXPECT_EQ(wrapped->textPosition(c.line, c.column + 1), c.position);
        }
    }
}

}  // namespace
}  // namespace kyr

// Text nodes: translation through the dictionary, drawing under the snapped
// world transform with and without clip planes, hits, properties both ways,
// the language change and independent clones.
#include "engine/nodes/text_node.h"

#include "engine/core/engine_events.h"
#include "engine/core/property_data.h"
#include "engine/core/property_set.h"
#include "engine/core/text_convert.h"
#include "engine/nodes/text_dictionary.h"
#include "engine/video/quad_batch.h"

#include "tests/nodes/drawing_fixtures.h"

#include <gtest/gtest.h>

namespace kyr {
namespace {

using test::makeDrawingNode;

// Runs text nodes from the text they are given to the quads they hand a driver. The fixture
// installs a dictionary with one entry, Hello to AB, as the global text dictionary, and takes it
// out again when the test ends. Several tests change that entry midway through dictionary_:
// whether the displayed text follows tells a fresh translation from a kept one. font_ supplies the
// font, its glyph page and the content manager the language test reloads from, while a recording
// driver keeps transforms, clip planes and draws for comparison.
class TextNodeTest : public ::testing::Test {
protected:
    TextNodeTest() {
        dictionary_ = makeRef<CDictionary>();
        dictionary_->setText(stringc("Hello"), stringw(u"AB"));
        setTextDictionary(dictionary_.get());
    }
    // The global pointer is cleared in the destructor's body, which runs before the members are
    // destroyed, so it does not outlast this fixture's reference to the dictionary.
    ~TextNodeTest() override { setTextDictionary(nullptr); }

    test::TestFont font_;
    RefHandle<CDictionary> dictionary_;
};

TEST_F(TextNodeTest, TextIsTranslatedAndLaidOutOnlyWhenItChanges) {
    auto node = makeDrawingNode<TextNode>();
    node->setFont(font_.font.get());
    node->setText(u"%Hello% 100%%");
    EXPECT_EQ(toUtf8(node->getText()), "%Hello% 100%%");
    // %Hello% becomes AB and the doubled percent sign one percent sign, while getText still gives
    // back the raw text.
    EXPECT_EQ(toUtf8(node->getDisplayText()), "AB 100%");
    const u32 drawn = node->getGlyphQuads().size();
    // One quad for each of the seven characters of "AB 100%", so the space has a quad as well.
    EXPECT_EQ(drawn, 7u);

    // The same text again is not expanded anew.
    dictionary_->setText(stringc("Hello"), stringw(u"B"));
    node->setText(u"%Hello% 100%%");
    // A new expansion would give "B 100%" by now. The old AB shows that setting an equal text
    // returns without asking the dictionary.
    EXPECT_EQ(toUtf8(node->getDisplayText()), "AB 100%");

    // An unknown key shows itself.
    node->setText(u"%Nope%");
    EXPECT_EQ(toUtf8(node->getDisplayText()), "%Nope%");

    // Heights: lines x scale x (kerning y + global kerning y + line height).
    node->setText(u"A\nB");
    node->setFontScale(2);
    node->setKerning({0, 1});
    // Two lines x scale 2 x (1 from the node + 2 from the font + 12 line height) = 60.
    EXPECT_FLOAT_EQ(node->getTextHeight(), 2 * 2 * (1 + 2 + 12));
    node->setFont(nullptr);
    // Without a font its two terms drop out and the node's own kerning stays: 2 x 2 x 1 = 4. The
    // quads go too, but the line count still comes from the text.
    EXPECT_FLOAT_EQ(node->getTextHeight(), 2 * 2 * 1);
    EXPECT_TRUE(node->getGlyphQuads().empty());
    EXPECT_EQ(node->getLineCount(), 2u);
}

TEST_F(TextNodeTest, DrawsGlyphsUnderTheSnappedWorldTransformAndClipPlanes) {
    auto driver = makeRef<test::RecordingDriver>();
    auto node = makeDrawingNode<TextNode>();
    node->setFont(font_.font.get());
    node->setText(u"AB");
    node->setPosition({10.6f, 20.2f, 0});
    node->setTintColor(color(0x80FFFFFFu));

    array<RenderItem> items;
    node->collectRenderItems(items);
    ASSERT_EQ(items.size(), 1u);
    node->render(driver.get());

    // One transform for the drawing and an identity after it, so what is drawn next does not
    // inherit the node's translation.
    ASSERT_EQ(driver->transforms().size(), 2u);
    // Snapping rounds to the nearest whole pixel: 10.6 goes up to 11 and 20.2 down to 20.
    EXPECT_EQ(driver->transforms()[0].matrix.M[12], 11.0f);
    EXPECT_EQ(driver->transforms()[0].matrix.M[13], 20.0f);
    EXPECT_EQ(driver->transforms()[1].matrix, identityMatrix());
    EXPECT_TRUE(driver->clipPlanes().empty());
    ASSERT_EQ(driver->draws().size(), 1u);
    const test::RecordedDraw& draw = driver->draws()[0];
    EXPECT_EQ(draw.world.M[12], 11.0f);
    // Both glyphs lie on one page and share a single draw: 2 glyphs x 4 vertices.
    ASSERT_EQ(draw.vertices.size(), 8u);
    EXPECT_EQ(draw.material.layers[0].texture, font_.page.imageTexture.get());
    // Glyphs stay in local coordinates and take the world colour.
    EXPECT_FLOAT_EQ(draw.vertices[0].pos.X, 0.5f);
    EXPECT_EQ(draw.vertices[0].colour, color(0x80FFFFFFu));

    // Without pixel snap the translation is used as it is.
    driver->clearRecord();
    node->setPixelSnap(false);
    node->render(driver.get());
    EXPECT_FLOAT_EQ(driver->transforms()[0].matrix.M[12], 10.6f);

    // A clip rectangle becomes four planes in local space, off afterwards.
    driver->clearRecord();
    node->setPixelSnap(true);
    const rect clip(15, 25, 40, 50);
    node->render(driver.get(), &clip);
    // Four planes switched on before the draw and the same four switched off after it.
    ASSERT_EQ(driver->clipPlanes().size(), 8u);
    // The snapped translation (11, 20) is taken off the rectangle: top 25 - 20 = 5, bottom 50 - 20
    // = 30, left 15 - 11 = 4, right 40 - 11 = 29. A point is kept where the plane gives 0 or more,
    // so y - 5 keeps what lies below the top edge and 30 - y what lies above the bottom one.
    const ClipPlane expected[4] = {{0, 1, 0, -5}, {0, -1, 0, 30}, {1, 0, 0, -4}, {-1, 0, 0, 29}};
    for (u32 i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const test::RecordedClipPlane& set = driver->clipPlanes()[i];
        EXPECT_TRUE(set.set);
        EXPECT_TRUE(set.enable);
        EXPECT_EQ(set.index, i);
        EXPECT_EQ(set.plane, expected[i]);
        const test::RecordedClipPlane& off = driver->clipPlanes()[4 + i];
        EXPECT_FALSE(off.set);
        EXPECT_FALSE(off.enable);
        EXPECT_EQ(off.index, i);
        EXPECT_FALSE(driver->isClipPlaneEnabled(i));
    }
    ASSERT_EQ(driver->draws().size(), 1u);

    // Nothing is queued without a font, with an empty text or when clear.
    struct QueueCase {
        bool font;
        const char16_t* text;
        u32 alpha;
        bool queued;
    };
    // The first case is the one that draws; each of the others takes away one condition, so a
    // failure points at that condition.
    const QueueCase cases[] = {{true, u"A", 255, true}, {false, u"A", 255, false}, {true, u"", 255, false},
                               {true, u"A", 0, false}};
    for (const QueueCase& c : cases) {
        auto text = makeDrawingNode<TextNode>();
        text->setFont(c.font ? font_.font.get() : nullptr);
        text->setText(stringw(c.text));
        text->setTintColor(color(c.alpha, 255, 255, 255));
        array<RenderItem> list;
        text->collectRenderItems(list);
        EXPECT_EQ(list.size(), c.queued ? 1u : 0u);
    }
}

TEST_F(TextNodeTest, HitsItsBoundsWhenVisibleWhateverItsAlpha) {
    auto node = makeDrawingNode<TextNode>();
    node->setBounds({50, 20, 0});
    node->setTintColor(color(0u));
    // Neither this flag nor the zero alpha changes what hitSelf answers; of the settings tried
    // here, visibility alone does.
    node->setCanBeHit(false);
    node->updateIfDirty();
    EXPECT_TRUE(node->hitSelf({10, 10}));
    EXPECT_FALSE(node->hitSelf({60, 10}));
    node->setVisible(false);
    EXPECT_FALSE(node->hitSelf({10, 10}));
}

TEST_F(TextNodeTest, PropertiesRoundTripInOrderAndConvertValues) {
    auto source = makeDrawingNode<TextNode>();
    auto empty = makeRef<PropertySet>();
    source->writeProperties(*empty);
    // A node left at its defaults writes nothing: a property is stored when its value differs from
    // the default.
    EXPECT_EQ(empty->getCount(), 0u);

    source->setKerning({1, 2});
    source->setBaseline(3);
    source->setFontScale(1.5f);
    source->setTextHAlign(3);
    source->setTextVAlign(2);
    source->setWordWrap(true);
    source->setFont(font_.font.get());
    source->setText(u"%Hello%");
    auto set = makeRef<PropertySet>();
    source->writeProperties(*set);
    const char* const order[] = {"Kerning", "Baseline", "FontScale", "TextHAlign", "TextVAlign", "WordWrap", "Font",
                                 "Text"};
    // Starting at -1 asks the first name for an index of 0 or more, and each later name for a
    // higher one than the name before it.
    s32 last = -1;
    for (const char* name : order) {
        SCOPED_TRACE(name);
        EXPECT_GT(set->indexOf(name), last);
        last = set->indexOf(name);
    }

    auto copy = makeDrawingNode<TextNode>();
    copy->readProperties(*set);
    EXPECT_EQ(copy->getKerning(), vector2d(1, 2));
    EXPECT_EQ(copy->getBaseline(), 3.0f);
    EXPECT_EQ(copy->getFontScale(), 1.5f);
    EXPECT_EQ(copy->getTextHAlign(), 3);
    EXPECT_EQ(copy->getTextVAlign(), 2);
    EXPECT_TRUE(copy->getWordWrap());
    EXPECT_EQ(copy->getFont(), font_.font.get());
    EXPECT_EQ(toUtf8(copy->getText()), "%Hello%");
    // The set carries the raw text with its key, so the copy translates it itself, and its two
    // quads show that it was laid out with the font read from the same set.
    EXPECT_EQ(toUtf8(copy->getDisplayText()), "AB");
    EXPECT_EQ(copy->getGlyphQuads().size(), 2u);

    // Values of other types through the table.
    struct SetCase {
        const char* name;
        RefHandle<CPropertyData> value;
    };
    const SetCase sets[] = {
        {"Kerning", CPropertyDataInt::create(3)},  {"Baseline", CPropertyDataInt::create(3)},
        {"FontScale", CPropertyDataInt::create(2)}, {"TextHAlign", CPropertyDataFloat::create(2)},
        {"TextVAlign", CPropertyDataFloat::create(2)}, {"Font", CPropertyDataInt::create(1)},
    };
    // The copy holds values other than zero from the round trip, so the zeros below show that a
    // value of the wrong type resets the property instead of being ignored.
    for (const SetCase& c : sets) copy->setProperty(c.name, c.value);
    EXPECT_EQ(copy->getKerning(), vector2d(0, 0));
    EXPECT_EQ(copy->getBaseline(), 0.0f);
    EXPECT_EQ(copy->getFontScale(), 0.0f);
    EXPECT_EQ(copy->getTextHAlign(), 0);
    EXPECT_EQ(copy->getTextVAlign(), 0);
    EXPECT_EQ(copy->getFont(), nullptr);
    copy->setProperty("Text", CPropertyDataInt::create(42));
    // Text is the exception among these: an integer is turned into its digits.
    EXPECT_EQ(toUtf8(copy->getText()), "42");

    // A font scale of 0 collapses every glyph to its widening.
    copy->setFont(font_.font.get());
    copy->setText(u"A");
    // The scale is still the 0 that the integer value left behind above.
    ASSERT_EQ(copy->getGlyphQuads().size(), 1u);
    const QuadRecord& a = copy->getGlyphQuads()[0];
    EXPECT_FLOAT_EQ(a.vertices[2].pos.X - a.vertices[0].pos.X, 1.0f);
}

TEST_F(TextNodeTest, LanguageChangeTranslatesAgainAndReloadsTheFont) {
    test::FakeContent scenes;
    // The content key names the font's content manager, which is where the node looks for its font
    // again when the language changes.
    auto node = makeRef<TextNode>(makeContentKey(&font_.content, stringw(u"scene.kscn")), nullptr, nullptr);
    node->setFont(font_.font.get());
    node->setText(u"%Hello%");
    EXPECT_EQ(toUtf8(node->getDisplayText()), "AB");

    // The new language's text and a new font under the same name.
    dictionary_->setText(stringc("Hello"), stringw(u"BA B"));
    RefHandle<BitmapFont> reloaded = font_.load("font.xml");
    font_.content.add(kContentFont, "font.xml", reloaded);
    auto event = makeRef<CEventSceneLanguageChanged>();
    // The handler returns false although it translated the text and swapped the font.
    EXPECT_FALSE(node->handleEvent(event.get()));
    EXPECT_EQ(toUtf8(node->getDisplayText()), "BA B");
    EXPECT_EQ(node->getFont(), reloaded.get());
    // "BA B" has four characters, the space included.
    EXPECT_EQ(node->getGlyphQuads().size(), 4u);
    ASSERT_FALSE(font_.content.lookups().empty());
    EXPECT_EQ(font_.content.lookups().back().name, "font.xml");

    // A font that cannot be loaded again leaves the old one showing the new
    // text.
    auto lost = makeRef<TextNode>(makeContentKey(&scenes, stringw(u"scene.kscn")), nullptr, nullptr);
    lost->setFont(font_.font.get());
    lost->setText(u"%Hello%");
    dictionary_->setText(stringc("Hello"), stringw(u"A"));
    EXPECT_FALSE(lost->handleEvent(event.get()));
    EXPECT_EQ(toUtf8(lost->getDisplayText()), "A");
    EXPECT_EQ(lost->getFont(), font_.font.get());
    EXPECT_EQ(lost->getGlyphQuads().size(), 1u);

    // A node no content manager loaded keeps its text.
    auto plain = makeDrawingNode<TextNode>();
    plain->setFont(font_.font.get());
    plain->setText(u"%Hello%");
    dictionary_->setText(stringc("Hello"), stringw(u"B"));
    EXPECT_FALSE(plain->handleEvent(event.get()));
    // The text was set while the dictionary said A. The event leaves it there although the entry
    // is B by now.
    EXPECT_EQ(toUtf8(plain->getDisplayText()), "A");
}

TEST_F(TextNodeTest, ClonesDrawOnTheirOwnAfterTheSourceIsGone) {
    auto source = makeDrawingNode<TextNode>();
    source->setFont(font_.font.get());
    source->setKerning({2, 0});
    source->setTextHAlign(3);
    source->setWordWrap(true);
    source->setPixelSnap(false);
    source->setText(u"%Hello%");
    RefHandle<BaseNode> cloned = source->clone(nullptr);
    // The type is checked first because the static_cast below does not check it.
    ASSERT_EQ(cloned->typeId(), NodeTypeId::Text);
    auto* copy = static_cast<TextNode*>(cloned.get());
    EXPECT_EQ(toUtf8(copy->getText()), "%Hello%");
    EXPECT_EQ(toUtf8(copy->getDisplayText()), "AB");
    EXPECT_EQ(copy->getKerning(), vector2d(2, 0));
    EXPECT_EQ(copy->getTextHAlign(), 3);
    EXPECT_TRUE(copy->getWordWrap());
    // Pixel snap is not carried over: the source switched it off and the clone has it on.
    EXPECT_TRUE(copy->getPixelSnap());
    EXPECT_EQ(copy->getFont(), font_.font.get());
    ASSERT_EQ(copy->getGlyphQuads().size(), source->getGlyphQuads().size());
    for (u32 i = 0; i < copy->getGlyphQuads().size(); ++i) {
        EXPECT_EQ(copy->getGlyphQuads()[i].vertices[0].pos, source->getGlyphQuads()[i].vertices[0].pos);
        // Equal positions but different material pointers: the clone's quads do not point at the
        // source's materials, which may go away with it.
        EXPECT_NE(copy->getGlyphQuads()[i].material, source->getGlyphQuads()[i].material);
    }

    source->setText(u"B");
    source->setFont(nullptr);
    // The source has lost its text and font before its reference is dropped, so the eight vertices
    // and the texture below have to come from what the clone holds itself.
    source = nullptr;
    auto driver = makeRef<test::RecordingDriver>();
    copy->render(driver.get());
    ASSERT_EQ(driver->draws().size(), 1u);
    EXPECT_EQ(driver->draws()[0].vertices.size(), 8u);
    EXPECT_EQ(driver->draws()[0].material.layers[0].texture, font_.page.imageTexture.get());
}

}  // namespace
}  // namespace kyr

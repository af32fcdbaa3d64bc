// Bitmap fonts: reading the font XML through the 'font' processor, glyph and
// kerning lookups, text extents over several lines, and the two font
// properties.
#include "engine/scene/bitmap_font.h"

#include "engine/core/file_system.h"
#include "engine/core/property_data.h"
#include "engine/core/property_set.h"
#include "engine/core/text_convert.h"
#include "engine/scene/content_manager.h"
#include "engine/scene/image_processors.h"
#include "engine/scene/image_texture.h"
#include "engine/video/driver_texture.h"

#include "tests/support/image_files.h"
#include "tests/support/log_capture.h"
#include "tests/support/recording_driver.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace kyr {
namespace {

// Loads small font files through a real content manager and checks the parsed font against
// hand-computed numbers. The fixture mounts a temporary folder as an archive, and each test asks
// `load` for a path in it, so XML reading, texture lookup and caching run together. Most expected
// values derive from one shared XML text, so a change to a glyph or kerning entry there shifts
// line height, character sizes and text extents in several tests. Tests needing other fonts write
// extra files to the same folder first.
stringw wide(const std::string& text) { return fromUtf8(text.c_str()); }

// Mixes valid entries with ones the reader must drop. Two textures give valid indices 0 and 1, so
// Q with 2 and Z with -1 fall just outside. A kerning entry needs exactly two characters, which
// "AVX" and "A" lack.
const char* const kFontXml =
    "<Font Type=\"Bitmap\">\n"
    " <Properties>\n"
    "  <vector2d Name=\"GlobalKerning\" Value=\"1, 2\" />\n"
    "  <float Name=\"GlobalBaseline\" Value=\"3.5\" />\n"
    " </Properties>\n"
    " <Texture Filename=\"glyphs.png\" />\n"
    " <Texture Filename=\"missing.png\" />\n"
    " <c c=\"A\" r=\"0, 0, 10, 12\" b=\"1, 0\" a=\"2, 0\" />\n"
    " <c c=\"V\" r=\"10, 0, 18, 12\" b=\"0, 0\" a=\"1, 1\" i=\"1\" />\n"
    " <c c=\"Q\" r=\"0, 0, 5, 50\" i=\"2\" />\n"
    " <c c=\"Z\" r=\"0, 0, 5, 50\" i=\"-1\" />\n"
    " <c c=\" \" r=\"20, 0, 24, 12\" />\n"
    " <c c=\"A\" r=\"30, 0, 31, 1\" />\n"
    " <k c=\"AV\" k=\"-2\" />\n"
    " <k c=\"VA\" k=\"4\" />\n"
    " <k c=\"VA\" k=\"-1\" />\n"
    " <k c=\"AVX\" k=\"5\" />\n"
    " <k c=\"A\" k=\"5\" />\n"
    "</Font>\n";

class FontTest : public ::testing::Test {
protected:
    // The image processors are installed before the processors manager is created. No missing.png
    // is written, which leaves the second texture unresolved. Files that tests write after the
    // folder is mounted can still be loaded.
    FontTest() {
        installImageContentProcessors();
        fileSystem_ = makeRef<CFileSystem>();
        driver_ = makeRef<test::RecordingDriver>();
        processors_ = makeRef<CContentProcessorsManager>(driver_.get(), nullptr, fileSystem_.get(), nullptr);
        manager_ = makeRef<CContentManager>(driver_.get(), fileSystem_.get(), processors_.get());
        RefHandle<Image> glyphs = test::makePatternImage(ColorFormat::A8R8G8B8, 32, 16);
        dir_.write("fonts/glyphs.png", test::encodePng(glyphs.get()));
        dir_.write("fonts/main.xml", kFontXml);
        EXPECT_NE(fileSystem_->addArchive(wide(dir_.path().string()), ""), nullptr);
    }
    // Undoes the constructor's install, which would otherwise outlast this fixture.
    ~FontTest() override { resetStockProcessorMakers(); }

    // Yields an empty handle when loading fails or the content is not a font, so callers test the
    // handle before using it.
    RefHandle<FontBase> load(const char* name) {
        RefHandle<Resource> content = manager_->get(kContentFont, wide(name), false);
        return RefHandle<FontBase>::share(dynamic_cast<FontBase*>(content.get()));
    }

    // Members are released in reverse order: the manager goes before the objects it was built on,
    // and the folder goes last.
    test::TempDir dir_;
    RefHandle<CFileSystem> fileSystem_;
    RefHandle<test::RecordingDriver> driver_;
    RefHandle<CContentProcessorsManager> processors_;
    RefHandle<CContentManager> manager_;
};

TEST_F(FontTest, ReadsGlyphsKerningAndPropertiesFromTheFile) {
    test::LogCapture log;
    RefHandle<FontBase> font = load("fonts/main.xml");
    ASSERT_TRUE(font);
    // The second load returns the same object while the first handle is still held.
    EXPECT_EQ(font.get(), load("fonts/main.xml").get());
    EXPECT_EQ(font->getGlobalKerning(), vector2d(1.0f, 2.0f));
    EXPECT_EQ(font->getGlobalBaseline(), 3.5f);

    // The missing texture keeps its slot; the font's textures keep no image.
    ASSERT_EQ(font->getTextures().size(), 2u);
    // The font names "glyphs.png" without a folder, yet the file is in fonts/, so the name
    // resolves beside the font file.
    ASSERT_TRUE(font->getTextures()[0]);
    EXPECT_FALSE(font->getTextures()[1]);
    EXPECT_FALSE(font->getTextures()[0]->getImage());

    // Q and Z point outside the textures: refused while reading.
    ASSERT_EQ(font->getGlyphs().size(), 4u);
    EXPECT_TRUE(log.contains("Font glyphs refused, texture index out of range: 2 in fonts/main.xml"));
    // Refused glyphs take no slot: A is 0, V is 1, the space is 2 and the second A is 3.
    EXPECT_EQ(font->getDefaultGlyph(), 2);
    // The first "A" decides; the second still takes a slot.
    EXPECT_EQ(font->getGlyph(u'A').width, 10.0f);
    EXPECT_EQ(font->getGlyphs()[3].width, 1.0f);
    // V points at the texture that failed to load and is still accepted, because the slot exists.
    EXPECT_EQ(font->getGlyph(u'V').textureIndex, 1);
    // Q was refused, so the lookup falls back to the space, 24 - 20 = 4 wide.
    EXPECT_EQ(font->getGlyph(u'Q').width, 4.0f);
    // V sets the height: 12 for its rectangle plus 1 from the second number of its "a".
    EXPECT_EQ(font->getLineHeight(), 13.0f);

    ASSERT_TRUE(font->findKerning(u'A', u'V'));
    EXPECT_EQ(*font->findKerning(u'A', u'V'), -2);
    // For a repeated pair the last entry wins, -1 over 4, the opposite of repeated glyphs.
    EXPECT_EQ(*font->findKerning(u'V', u'A'), -1);
    EXPECT_FALSE(font->findKerning(u'A', u'X'));

    EXPECT_EQ(font->getCharSize(u'A', true), vector2d(10.0f, 12.0f));
    // The full advance is 1 before, 10 wide, 2 after and 1 of global kerning, 14 in all; passing
    // true gives the bare rectangle.
    EXPECT_EQ(font->getCharSize(u'A', false), vector2d(14.0f, 12.0f));
    EXPECT_EQ(font->getCharSize(u'?', false), vector2d(5.0f, 12.0f));
}

TEST_F(FontTest, TextExtentsCountKerningSpacingAndLines) {
    RefHandle<FontBase> font = load("fonts/main.xml");
    ASSERT_TRUE(font);
    // Global kerning (1, 2); H = 13. Advances with sx = 1: A 14, V 10, space 5.
    const struct {
        const char16_t* text;
        // Added to the global kerning on each axis. With {3, 1}, sx is 4, so "AV" is 17 - 2 + 13 -
        // 4 = 24: the spacing after a line's last character is taken off.
        vector2d extra;
        // Width is that of the widest line. "\r\n" is one break but "\n\r" is two, and a trailing
        // break opens another line of full height, so "A\n" is 13 + 2 + 13 = 28 high.
        vector2d extent;
    } cases[] = {
        {u"", {0, 0}, {0, 13}},
        {u"A", {0, 0}, {13, 13}},
        {u"AV", {0, 0}, {14 - 2 + 10 - 1, 13}},
        {u"VA", {0, 0}, {10 - 1 + 14 - 1, 13}},
        {u"A\r\nV", {0, 0}, {13, 13 + 13 + 2}},
        {u"A\rV", {0, 0}, {13, 28}},
        {u"A\nV", {0, 0}, {13, 28}},
        {u"V\n\rA", {0, 0}, {13, 13 + 15 + 15}},
        {u"A\n", {0, 0}, {13, 28}},
        {u"\n\n", {0, 0}, {0, 43}},
        {u"?", {0, 0}, {4, 13}},
        {u"AV", {3, 1}, {17 - 2 + 13 - 4, 13}},
        {u"A\nAV", {3, 1}, {24, 13 + 13 + 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(toUtf8(stringw(c.text)));
        EXPECT_EQ(font->getTextExtent(stringw(c.text), c.extra), c.extent);
    }
}

TEST_F(FontTest, OnlyBitmapFontsLoadAndEmptyFontsMeasureZero) {
    dir_.write("fonts/other.xml", "<Font Type=\"Vector\"><c c=\"A\" r=\"0,0,1,1\"/></Font>");
    dir_.write("fonts/none.xml", "<Nothing/>");
    dir_.write("fonts/empty.xml", "<Font Type=\"Bitmap\"></Font>");
    EXPECT_FALSE(load("fonts/other.xml"));
    EXPECT_FALSE(load("fonts/none.xml"));
    RefHandle<FontBase> empty = load("fonts/empty.xml");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->getLineHeight(), 0.0f);
    EXPECT_EQ(empty->getGlyph(u'A').width, 0.0f);
    EXPECT_EQ(empty->getCharSize(u'A', false), vector2d(0.0f, 0.0f));
    // With no glyphs the line height is 0, and both spacings are 0 too, so even the line break
    // adds nothing.
    EXPECT_EQ(empty->getTextExtent(stringw(u"AB\nC"), vector2d(0.0f, 0.0f)), vector2d(0.0f, 0.0f));
    EXPECT_FALSE(manager_->save(kContentFont, empty.get(), wide(dir_.file("fonts/out.xml")), nullptr));
}

TEST_F(FontTest, PropertiesAreWrittenOnlyWhenTheyDifferFromZero) {
    dir_.write("fonts/empty.xml", "<Font Type=\"Bitmap\"></Font>");
    RefHandle<FontBase> font = load("fonts/empty.xml");
    ASSERT_TRUE(font);
    const struct {
        // Compared by magnitude with a small tolerance: 0.0000005 of either sign counts as zero,
        // while 0.00001 is written.
        f32 baseline;
        // One nonzero component is enough for the pair to be written.
        vector2d kerning;
        bool baselineWritten;
        bool kerningWritten;
    } cases[] = {
        {0.0000005f, {0, 0}, false, false},
        {-0.0000005f, {0, 0.5f}, false, true},
        {0.00001f, {-1, 0}, true, true},
        {-2.0f, {0, 0}, true, false},
    };
    // The font is reused, so each pass sets both properties to replace the previous case's values.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.baseline);
        auto in = makeRef<PropertySet>();
        in->set("GlobalBaseline", CPropertyDataFloat::create(c.baseline));
        in->set("GlobalKerning", CPropertyDataVector2d::create(c.kerning));
        font->readProperties(*in);
        auto out = makeRef<PropertySet>();
        font->writeProperties(*out);
        EXPECT_EQ(out->indexOf("GlobalBaseline") >= 0, c.baselineWritten);
        EXPECT_EQ(out->indexOf("GlobalKerning") >= 0, c.kerningWritten);
    }
    // A value of another type reads as zero; an absent one changes nothing.
    auto kerning = makeRef<PropertySet>();
    kerning->set("GlobalKerning", CPropertyDataVector2d::create(vector2d(1.0f, 1.0f)));
    font->readProperties(*kerning);
    auto wrongTypes = makeRef<PropertySet>();
    // The baseline is still -2 from the last case, so reading 0 shows that the integer 5 was
    // neither converted nor skipped.
    wrongTypes->set("GlobalBaseline", CPropertyDataInt::create(5));
    font->readProperties(*wrongTypes);
    EXPECT_EQ(font->getGlobalBaseline(), 0.0f);
    EXPECT_EQ(font->getGlobalKerning(), vector2d(1.0f, 1.0f));
    wrongTypes->set("GlobalKerning", CPropertyDataFloat::create(1.0f));
    font->readProperties(*wrongTypes);
    EXPECT_EQ(font->getGlobalKerning(), vector2d(0.0f, 0.0f));
}

}  // namespace
}  // namespace kyr

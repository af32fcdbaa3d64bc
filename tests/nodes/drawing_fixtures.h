// What the drawing-node tests build their nodes from: atlas textures over
// in-memory images, a small bitmap font read from XML, and nodes made with
// one reference for the test.
#pragma once

#include "engine/core/rect.h"
#include "engine/core/ref_counted.h"
#include "engine/core/vector.h"
#include "engine/scene/base_node.h"
#include "engine/scene/bitmap_font.h"
#include "engine/scene/image_texture.h"
#include "engine/video/image/image.h"

#include "tests/support/fake_content.h"
#include "tests/support/recording_driver.h"
#include "tests/support/xml_buffer.h"

#include <string>

namespace kyr::test {

inline ResourceKey plainKey() { return ResourceKey(nullptr, stringw()); }

template <class T>
RefHandle<T> makeDrawingNode(BaseNode* parent = nullptr) {
    return makeRef<T>(plainKey(), parent, nullptr);
}

// An image texture over a fully opaque width x height image, with or
// without the image kept behind the driver texture.
struct TestPage {
    RefHandle<Image> image;
    RefHandle<MemoryTexture> driverTexture;
    RefHandle<ImageTexture> imageTexture;
};

inline TestPage makePage(u32 width, u32 height, bool keepImage = true) {
    TestPage page;
    page.image = makeRef<Image>(ResourceKey(), ColorFormat::A8R8G8B8, Dimension2D{width, height});
    for (u32 y = 0; y < height; ++y) {
        for (u32 x = 0; x < width; ++x) page.image->setPixel(x, y, color(0xFF808080u));
    }
    page.driverTexture = makeRef<MemoryTexture>(page.image.get(), ColorFormat::A8R8G8B8);
    if (!keepImage) page.driverTexture->dropImage();
    page.imageTexture = makeRef<ImageTexture>(ResourceKey(), stringw(u"page.png"), page.driverTexture.get());
    return page;
}

// A frame (in texture units) of a page, with trimmed margins in pixels.
inline RefHandle<AtlasTexture> makeFrame(const TestPage& page, const rect& frame, const vector2d& before = {0, 0},
                                         const vector2d& after = {0, 0}, ContentLookup* owner = nullptr,
                                         const char16_t* name = u"frame.png") {
    return makeRef<AtlasTexture>(makeContentKey(owner, stringw(name)), page.imageTexture.get(), frame, before, after);
}

// A font over one 64 x 64 page, with a second page that is missing:
//   'A' rectangle 0,0-8,10, before (1, 2), after (1, 0): advance 11
//   'B' rectangle 8,0-14,10, after (2, 0): advance 9
//   ' ' rectangle 14,0-18,10: advance 5, also the default glyph
//   'W' on the missing page: never drawn
// with global kerning (1, 2), global baseline 3 (line height 12) and the
// pair A-B kerned by -2.
struct TestFont {
    FakeContent content;
    TestPage page = makePage(64, 64);
    RefHandle<BitmapFont> font;

    TestFont() {
        content.add(kContentAtlasTexture, "glyphs.png", makeFrame(page, rect(0, 0, 1, 1), {0, 0}, {0, 0}, &content));
        font = load("font.xml");
    }

    RefHandle<BitmapFont> load(const std::string& name) {
        auto loaded = makeRef<BitmapFont>(makeContentKey(&content, stringw(name.c_str())));
        RefHandle<XmlReader> reader = xmlReaderFor(
            "<Font Type=\"Bitmap\">"
            "<Properties><vector2d Name=\"GlobalKerning\" Value=\"1, 2\" />"
            "<float Name=\"GlobalBaseline\" Value=\"3\" /></Properties>"
            "<Texture Filename=\"glyphs.png\" /><Texture Filename=\"missing.png\" />"
            "<c c=\" \" r=\"14, 0, 18, 10\" />"
            "<c c=\"A\" r=\"0, 0, 8, 10\" b=\"1, 2\" a=\"1, 0\" />"
            "<c c=\"B\" r=\"8, 0, 14, 10\" b=\"0, 0\" a=\"2, 0\" />"
            "<c c=\"W\" r=\"0, 0, 8, 10\" i=\"1\" />"
            "<k c=\"AB\" k=\"-2\" />"
            "</Font>");
        (void)loaded->readXml(reader.get());
        return loaded;
    }
};

}  // namespace kyr::test

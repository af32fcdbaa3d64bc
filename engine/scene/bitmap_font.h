// Fonts: glyph rectangles on atlas textures with their spacing, a kerning
// table of character pairs, and the two measurements text nodes ask for. The
// bitmap font reads all of it from a font XML file.
#pragma once

#include "engine/core/array.h"
#include "engine/core/core_ids.h"
#include "engine/core/map.h"
#include "engine/core/property_table.h"
#include "engine/core/rect.h"
#include "engine/core/ref_counted.h"
#include "engine/core/resource.h"
#include "engine/core/string_types.h"
#include "engine/core/types.h"
#include "engine/core/vector.h"

namespace kyr {

class AtlasTexture;
class PropertySet;
class XmlReader;
class XmlWriter;

struct Glyph {
    // Index into the font's textures; always inside them.
    s32 textureIndex = 0;
    // Pixels of the glyph in its texture.
    rect rectangle;
    // x: space before the glyph, y: space above it.
    vector2d before;
    // x: space after the glyph, y: space below it.
    vector2d after;
    f32 width = 0.0f;
    f32 height = 0.0f;
};

// Shared content ('font').
class FontBase : public Resource, public PropertyExchange {
public:
    // Writes "GlobalKerning" when it is not (0, 0) and "GlobalBaseline" when
    // it lies outside [-0.000001, 0.000001].
    void writeProperties(PropertySet& set) const override;
    // A value of another type than expected gives 0; an absent one changes nothing.
    void readProperties(const PropertySet& set) override;

    [[nodiscard]] RefHandle<Resource> clone() const override { return nullptr; }
    [[nodiscard]] u32 contentType() const override { return kContentFont; }

    // The glyph's (width, height); unless bare, the width is its whole
    // advance: before + width + after + global kerning.
    [[nodiscard]] vector2d getCharSize(u32 character, bool bare) const;
    // The size of a text of lines broken at CR, LF or CR LF; extra spacing
    // adds to the global kerning between characters and lines.
    [[nodiscard]] vector2d getTextExtent(const stringw& text, const vector2d& extraSpacing) const;

    virtual bool readXml(XmlReader* reader) = 0;
    virtual bool writeXml(XmlWriter* writer) const = 0;

    // The character's glyph, else the default glyph; a font without glyphs
    // answers an empty glyph of size 0.
    [[nodiscard]] const Glyph& getGlyph(u32 character) const;
    // The amount stored for the ordered pair, or null.
    [[nodiscard]] const s32* findKerning(u32 first, u32 second) const;

    [[nodiscard]] f32 getLineHeight() const { return lineHeight_; }
    [[nodiscard]] const vector2d& getGlobalKerning() const { return globalKerning_; }
    [[nodiscard]] f32 getGlobalBaseline() const { return globalBaseline_; }
    [[nodiscard]] const array<RefHandle<AtlasTexture>>& getTextures() const { return textures_; }
    [[nodiscard]] const array<Glyph>& getGlyphs() const { return glyphs_; }
    [[nodiscard]] s32 getDefaultGlyph() const { return defaultGlyph_; }

protected:
    explicit FontBase(const ResourceKey& key);
    ~FontBase() override;

    static u64 kerningKey(u32 first, u32 second) { return (u64{first} << 32) | second; }
    void updateLineHeight();

    vector2d globalKerning_;
    f32 globalBaseline_ = 0.0f;
    f32 lineHeight_ = 0.0f;
    array<RefHandle<AtlasTexture>> textures_;
    array<Glyph> glyphs_;
    map<u32, u32> characterMap_;
    // Ordered by first, then second character.
    map<u64, s32> kerning_;
    s32 defaultGlyph_ = 0;
};

class BitmapFont : public FontBase {
public:
    explicit BitmapFont(const ResourceKey& key);

    // Reads the font XML to the end of the document. Glyphs whose texture
    // index lies outside the font's textures are refused with a log line.
    bool readXml(XmlReader* reader) override;
    // Fonts are not written: false.
    bool writeXml(XmlWriter*) const override { return false; }

protected:
    ~BitmapFont() override;
};

}  // namespace kyr

// Font data, measurement and the bitmap font's XML reader.
#include "engine/scene/bitmap_font.h"

#include "engine/core/logger.h"
#include "engine/core/property_data.h"
#include "engine/core/property_set.h"
#include "engine/core/xml_reader.h"
#include "engine/scene/image_texture.h"
#include "engine/video/driver_texture.h"

namespace kyr {

namespace {

// A baseline this close to zero counts as zero when properties are written; the kerning is
// compared with zero exactly.
constexpr f32 kBaselineEpsilon = 0.000001f;

// What a font without glyphs measures with.
const Glyph kEmptyGlyph{};

// Goes through the property type's own parser, so a glyph attribute takes the same text form as a
// rectangle property.
rect parseRect(const stringw& text) {
    CPropertyDataRect value;
    value.fromStringW(text);
    return value.value;
}

vector2d parseVector(const stringw& text) {
    CPropertyDataVector2d value;
    value.fromStringW(text);
    return value.value;
}

}  // namespace

FontBase::FontBase(const ResourceKey& key) : Resource(key, kContentFlagShared) {}

FontBase::~FontBase() = default;

// Writes only values that differ from zero, so a missing name in the set stands for zero here,
// while readProperties takes it as no change.
void FontBase::writeProperties(PropertySet& set) const {
    if (globalKerning_.X != 0.0f || globalKerning_.Y != 0.0f) {
        set.set("GlobalKerning", CPropertyDataVector2d::create(globalKerning_));
    }
    if (globalBaseline_ < -kBaselineEpsilon || globalBaseline_ > kBaselineEpsilon) {
        set.set("GlobalBaseline", CPropertyDataFloat::create(globalBaseline_));
    }
}

// A name absent from the set leaves the current value alone; a name present with a null value or
// another type resets it to zero.
void FontBase::readProperties(const PropertySet& set) {
    if (set.indexOf("GlobalKerning") >= 0) {
        const RefHandle<CPropertyData> value = set.get("GlobalKerning");
        globalKerning_ = value && value->typeId() == kPropertyTypeVector2d
                             ? static_cast<const CPropertyDataVector2d*>(value.get())->value
                             : vector2d(0.0f, 0.0f);
    }
    if (set.indexOf("GlobalBaseline") >= 0) {
        const RefHandle<CPropertyData> value = set.get("GlobalBaseline");
        globalBaseline_ = value && value->typeId() == kPropertyTypeFloat
                              ? static_cast<const CPropertyDataFloat*>(value.get())->value
                              : 0.0f;
    }
}

// An unmapped character falls back to the default glyph. A negative default turns into a huge
// unsigned index, so the range check also catches it and the empty glyph is returned. The
// reference may point into glyphs_, so don't keep it across a reload.
const Glyph& FontBase::getGlyph(u32 character) const {
    auto it = characterMap_.find(character);
    const u32 index = it.atEnd() ? static_cast<u32>(defaultGlyph_) : it->value;
    return index < glyphs_.size() ? glyphs_[index] : kEmptyGlyph;
}

// Null means the pair has no entry, which differs from an entry of zero. The pointer leads into
// the map itself.
const s32* FontBase::findKerning(u32 first, u32 second) const {
    auto it = kerning_.find(kerningKey(first, second));
    return it.atEnd() ? nullptr : &it->value;
}

// The bare size is the glyph's box alone. Otherwise the width becomes the full advance, with the
// side spacing and global kerning; the height is the same either way.
vector2d FontBase::getCharSize(u32 character, bool bare) const {
    const Glyph& glyph = getGlyph(character);
    vector2d size(glyph.width, glyph.height);
    if (!bare) size.X = glyph.before.X + glyph.width + glyph.after.X + globalKerning_.X;
    return size;
}

// Width is that of the widest line, and spacing counts only between glyphs: three advances of 10
// with sx 2 give 36, less the trailing 2, so 34. Height starts at one line, even for empty text,
// and each break adds a line height plus sy: with 20 and 2, two lines measure 42.
vector2d FontBase::getTextExtent(const stringw& text, const vector2d& extraSpacing) const {
    const f32 sx = globalKerning_.X + extraSpacing.X;
    const f32 sy = globalKerning_.Y + extraSpacing.Y;
    const f32 lineHeight = lineHeight_;
    vector2d extent(0.0f, lineHeight);
    f32 lineWidth = 0.0f;
    u32 count = 0;
    auto endLine = [&]() {
        extent.Y += lineHeight + sy;
        // An empty line has added no spacing, so taking sx off would make its width wrong.
        if (count > 0) lineWidth -= sx;
        if (lineWidth > extent.X) extent.X = lineWidth;
        lineWidth = 0.0f;
        count = 0;
    };
    const u32 length = text.size();
    for (u32 i = 0; i < length; ++i) {
        const c16 c = text[i];
        if (c == 13) {
            // Carriage return followed by line feed is one break, so the second character is
            // skipped.
            if (i + 1 < length && text[i + 1] == 10) ++i;
            endLine();
        } else if (c == 10) {
            endLine();
        } else {
            const Glyph& glyph = getGlyph(c);
            lineWidth += glyph.before.X + glyph.width + glyph.after.X + sx;
            if (i + 1 < length) {
                if (const s32* amount = findKerning(c, text[i + 1])) lineWidth += static_cast<f32>(*amount);
            }
            ++count;
        }
    }
    // The last line has no break to close it; its width is settled here without adding height.
    if (count > 0) lineWidth -= sx;
    if (lineWidth > extent.X) extent.X = lineWidth;
    return extent;
}

// The tallest glyph with its vertical spacing sets the height, and a font without glyphs gets
// zero. Global vertical kerning stays out, since getTextExtent adds it per break.
void FontBase::updateLineHeight() {
    lineHeight_ = 0.0f;
    for (const Glyph& glyph : glyphs_) {
        const f32 h = glyph.height + glyph.before.Y + glyph.after.Y;
        if (h > lineHeight_) lineHeight_ = h;
    }
}

BitmapFont::BitmapFont(const ResourceKey& key) : FontBase(key) {}

BitmapFont::~BitmapFont() = default;

// The tables are emptied before the reader is checked, so a null reader returns false and leaves
// no glyphs.
bool BitmapFont::readXml(XmlReader* reader) {
    textures_.clear();
    glyphs_.clear();
    characterMap_.clear();
    if (!reader) return false;
    ContentLookup* owner = contentOwner(resourceKey_);

    // Glyphs wait for the end of the file: only then is the number of
    // textures known that their indices must lie within.
    struct PendingGlyph {
        u32 character;
        Glyph glyph;
    };
    array<PendingGlyph> pending;

    while (reader->read()) {
        if (reader->getNodeType() != XmlNodeType::Element) continue;
        const stringw& name = reader->getNodeName();
        if (name == u"Properties") {
            auto set = makeRef<PropertySet>(owner);
            if (set->readXml(reader, true, stringw(u"Properties"))) readProperties(*set);
        } else if (name == u"Texture") {
            RefHandle<AtlasTexture> texture;
            if (owner) {
                RefHandle<Resource> content = owner->get(kContentAtlasTexture, reader->getAttributeValue(u"Filename"), true);
                texture = RefHandle<AtlasTexture>::share(dynamic_cast<AtlasTexture*>(content.get()));
            }
            // Font textures keep no source image.
            if (texture && texture->getImageTexture() && texture->getImageTexture()->getDriverTexture()) {
                texture->getImageTexture()->getDriverTexture()->dropImage();
            }
            // A texture that could not be loaded still takes its slot as null, because glyphs
            // refer to textures by their position in the file.
            textures_.push_back(texture);
        } else if (name == u"c") {
            PendingGlyph entry;
            entry.character = reader->getAttributeValue(u"c")[0];
            Glyph& glyph = entry.glyph;
            glyph.rectangle = parseRect(reader->getAttributeValue(u"r"));
            glyph.before = parseVector(reader->getAttributeValue(u"b"));
            glyph.after = parseVector(reader->getAttributeValue(u"a"));
            glyph.textureIndex = reader->getAttributeValueAsInt(u"i", 0);
            // The rectangle holds corners, not a size: x1 of 10 and x2 of 26 give a width of 16.
            glyph.width = glyph.rectangle.x2 - glyph.rectangle.x1;
            glyph.height = glyph.rectangle.y2 - glyph.rectangle.y1;
            pending.push_back(entry);
        } else if (name == u"k") {
            const stringw& pair = reader->getAttributeValue(u"c");
            // A pair must be exactly two characters; other lengths are skipped without a report.
            if (pair.size() != 2) continue;
            kerning_[kerningKey(pair[0], pair[1])] = reader->getAttributeValueAsInt(u"k", 0);
        }
    }

    u32 refused = 0;
    for (const PendingGlyph& entry : pending) {
        // The sign is tested before the cast. With no textures every glyph is refused.
        if (entry.glyph.textureIndex < 0 || static_cast<u32>(entry.glyph.textureIndex) >= textures_.size()) {
            ++refused;
            continue;
        }
        (void)characterMap_.insert(entry.character, glyphs_.size());
        // The map took the size before this push, which is the index the glyph gets here. Refused
        // glyphs leave no gap: if the second of three is refused, the third gets index 1.
        glyphs_.push_back(entry.glyph);
    }
    // Refused glyphs do not fail the load; they are reported together in one log line.
    if (refused) {
        stringw line(u"Font glyphs refused, texture index out of range: ");
        line.append(stringw(static_cast<s32>(refused)));
        line.append(u" in ");
        line.append(resourceKey_.name());
        getLogger()->write(line, 2);
    }

    // Space stands in for unmapped characters. Without one it is index 0, the first accepted
    // glyph, or the empty glyph when there are none.
    auto space = characterMap_.find(0x20);
    defaultGlyph_ = space.atEnd() ? 0 : static_cast<s32>(space->value);
    updateLineHeight();
    return true;
}

}  // namespace kyr

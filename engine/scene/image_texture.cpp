// Image textures, atlas textures with their name parts, and atlas
// description files.
#include "engine/scene/image_texture.h"

#include "engine/core/property_data.h"
#include "engine/core/text_convert.h"
#include "engine/core/xml_reader.h"
#include "engine/core/xml_writer.h"
#include "engine/scene/content_manager.h"
#include "engine/video/driver_texture.h"
#include "engine/video/image/image.h"

namespace kyr {

// --- ImageTexture ------------------------------------------------------------

ImageTexture::ImageTexture(const ResourceKey& key, const stringw& fileName, IDriverTexture* texture)
    : Resource(key, kContentFlagShared),
      texture_(RefHandle<IDriverTexture>::share(texture)),
      fileName_(fileName),
      keepsSourceImage_(texture && texture->getImage()) {}

ImageTexture::~ImageTexture() = default;

Image* ImageTexture::getImage() const { return texture_ ? texture_->getImage() : nullptr; }

// keepsSourceImage_ is settled once, by the constructor, and is true when the texture passed there
// came with a source image. An object constructed with a null texture therefore drops the source
// image of any texture it is given here later.
void ImageTexture::setDriverTexture(IDriverTexture* texture) {
    texture_.reset(texture);
    if (texture_ && !keepsSourceImage_) texture_->dropImage();
}

void ImageTexture::setTrimMargins(s32 left, s32 top, s32 right, s32 bottom) {
    trim_[0] = left;
    trim_[1] = top;
    trim_[2] = right;
    trim_[3] = bottom;
}

// --- Frame names -------------------------------------------------------------

namespace {
// Frame numbers have at most this many digits.
constexpr u32 kMaxFrameDigits = 4;

bool isDecimalDigit(c16 c) { return c >= u'0' && c <= u'9'; }
}  // namespace

// Walks left from the last dot and gathers the digits that touch it. For "hero/walk0012.png" the
// dot is at 13, so the extension is ".png" and the scan starts at 12. It reads 2, 1, 0, 0 as 2 +
// 10 = 12 and stops at the 'k', leaving first at 9 and "hero/walk" as the base name.
FrameNameParts splitFrameName(const stringw& name) {
    FrameNameParts parts;
    const s32 dot = name.findLast(u'.');
    // A name without any '.' has no parts at all.
    if (dot < 0) return parts;
    s32 scanStart = dot;
    // A dot in front of everything starts no extension. The scan then begins on the dot itself and
    // finds no digit, so ".png" gives the base name "." with an empty extension and no frame
    // number.
    if (dot > 0) {
        parts.extension = name.subString(static_cast<u32>(dot));
        scanStart = dot - 1;
    }
    s32 first = scanStart + 1;
    s32 value = 0;
    s32 scale = 1;
    u32 digits = 0;
    // The digit limit also keeps value at 9999 or below, so the sum cannot overflow. Digits
    // further left stay in the base name: "shot12345.png" is "shot1" with frame 2345. A name of
    // digits alone, such as "12.png", runs i down to -1 and has an empty base name.
    for (s32 i = scanStart; i >= 0 && digits < kMaxFrameDigits && isDecimalDigit(name[static_cast<u32>(i)]); --i) {
        value += (name[static_cast<u32>(i)] - u'0') * scale;
        scale *= 10;
        ++digits;
        first = i;
    }
    // The digit count decides, not the value, so "a0.png" is frame 0 while "a.png" has -1.
    parts.frameNumber = digits ? value : -1;
    parts.baseName = name.subString(0, first);
    return parts;
}

// --- AtlasTexture ------------------------------------------------------------

AtlasTexture::AtlasTexture(const ResourceKey& key, ImageTexture* imageTexture, const rect& textureRectangle,
                           const vector2d& marginBefore, const vector2d& marginAfter)
    : FramedTexture(key, kContentFlagShared),
      imageTexture_(RefHandle<ImageTexture>::share(imageTexture)),
      textureRectangle_(textureRectangle),
      marginBefore_(marginBefore),
      marginAfter_(marginAfter),
      parts_(splitFrameName(key.name())) {}

AtlasTexture::~AtlasTexture() = default;

vector2d AtlasTexture::getSize() const {
    const IDriverTexture* texture = imageTexture_ ? imageTexture_->getDriverTexture() : nullptr;
    if (!texture) return {0.0f, 0.0f};
    const Dimension2D& size = texture->getSize();
    const f32 w = static_cast<f32>(size.width);
    const f32 h = static_cast<f32>(size.height);
    return {marginAfter_.X + marginBefore_.X + (textureRectangle_.x2 - textureRectangle_.x1) * w,
            marginAfter_.Y + marginBefore_.Y + (textureRectangle_.y2 - textureRectangle_.y1) * h};
}

Image* AtlasTexture::getImage() const { return imageTexture_ ? imageTexture_->getImage() : nullptr; }

// --- AtlasTextureCollection --------------------------------------------------

namespace {

// Gives a null handle when the lookup finds nothing or finds content of another class. The local
// handle keeps the resource alive until the returned one has its own reference.
RefHandle<ImageTexture> getImageTexture(ContentLookup* owner, const stringw& name) {
    RefHandle<Resource> content = owner->get(kContentImageTexture, name, true);
    return RefHandle<ImageTexture>::share(dynamic_cast<ImageTexture*>(content.get()));
}

// Uses the same property class as vectorText, so the margins writeXml produces are in the form
// readXml parses.
vector2d parseVector(const stringw& text) {
    CPropertyDataVector2d value;
    value.fromStringW(text);
    return value.value;
}

stringw vectorText(const vector2d& v) {
    CPropertyDataVector2d value(v);
    return value.toStringW();
}

}  // namespace

AtlasTextureCollection::AtlasTextureCollection(const ResourceKey& key)
    : Resource(key, kContentFlagNeverCache) {}

AtlasTextureCollection::~AtlasTextureCollection() = default;

void AtlasTextureCollection::readXml(XmlReader* reader) {
    // Names and atlases share their index: both start again.
    atlasFileNames_.clear();
    atlases_.clear();
    ContentLookup* owner = contentOwner(resourceKey_);
    // Without an owner or a reader the call still leaves both lists above empty.
    if (!owner || !reader) return;
    // Looking up atlases needs no more than the ContentLookup interface, but caching the pieces
    // needs a CContentManager. With another kind of owner the pieces are kept in textures_ alone.
    auto* manager = dynamic_cast<CContentManager*>(owner);
    while (reader->read()) {
        const XmlNodeType type = reader->getNodeType();
        const stringw& nodeName = reader->getNodeName();
        if (type == XmlNodeType::ElementEnd && nodeName == u"AtlasTextureCollection") break;
        if (type != XmlNodeType::Element) continue;
        if (nodeName == u"a") {
            const stringw fileName = reader->getAttributeValue(u"f");
            atlasFileNames_.push_back(fileName);
            // A failed lookup is stored as null rather than skipped, because "t" elements address
            // atlases by their position in the file and a gap would shift the later ones.
            atlases_.push_back(getImageTexture(owner, fileName));
        } else if (nodeName == u"t") {
            const stringw name = reader->getAttributeValue(u"n");
            const s32 index = reader->getAttributeValueAsInt(u"i", 0);
            // The index is tested against the atlases read so far, so an "a" element has to come
            // before the "t" elements that use it. A missing "i" reads as 0, the first atlas.
            if (name.empty() || index < 0 || static_cast<u32>(index) >= atlases_.size()) continue;
            RefHandle<ImageTexture> atlas = atlases_[static_cast<u32>(index)];
            // An atlas that was missing when its "a" element was read gets another lookup for this
            // entry. The result stays local, and atlases_ keeps its null.
            if (!atlas) atlas = getImageTexture(owner, atlasFileNames_[static_cast<u32>(index)]);
            if (!atlas) continue;
            // Without a driver texture there are no texture units to place the piece in.
            const IDriverTexture* texture = atlas->getDriverTexture();
            // A zero width or height would be a divisor below.
            if (!texture || !texture->getSize().width || !texture->getSize().height) continue;

            const array<s32> numbers = parseIntList(reader->getAttributeValue(u"r"));
            EntrySource source;
            source.atlas = static_cast<u32>(index);
            // Missing numbers stay 0 and numbers past the fourth are ignored.
            for (u32 k = 0; k < 4 && k < numbers.size(); ++k) source.pixels[k] = numbers[k];
            f32 x0 = static_cast<f32>(source.pixels[0]);
            f32 y0 = static_cast<f32>(source.pixels[1]);
            f32 x1 = static_cast<f32>(source.pixels[2]);
            f32 y1 = static_cast<f32>(source.pixels[3]);
            // An inverted rectangle stands for the whole picture, measured by the original size,
            // while the division below uses the texture's own size: an original width of 100 in a
            // texture 128 wide puts the right edge at 0.78125. Equal edges are not inverted, so 0,
            // 0, 0, 0 stays empty. source.pixels keeps the numbers as they were read.
            if (x1 < x0 || y1 < y0) {
                const Dimension2D& whole = texture->getOriginalSize();
                x0 = 0.0f;
                y0 = 0.0f;
                x1 = static_cast<f32>(whole.width);
                y1 = static_cast<f32>(whole.height);
            }
            const f32 w = static_cast<f32>(texture->getSize().width);
            const f32 h = static_cast<f32>(texture->getSize().height);
            // Pixels become fractions of the texture: 64, 0, 128, 32 in a 256 by 128 texture gives
            // 0.25, 0, 0.5, 0.25.
            auto atlasTexture = makeRef<AtlasTexture>(makeContentKey(owner, name), atlas.get(),
                                                      rect(x0 / w, y0 / h, x1 / w, y1 / h),
                                                      parseVector(reader->getAttributeValue(u"b")),
                                                      parseVector(reader->getAttributeValue(u"a")));
            // Set before the piece enters the cache, so whoever finds it there already sees its
            // collection.
            atlasTexture->setCollectionName(resourceKey_.name());
            if (manager && !manager->addToCache(atlasTexture.get())) {
                // A piece of an earlier load of this collection that a node
                // still holds keeps the name: the new piece takes its place,
                // or it would be lost from the cache once that node lets go
                // and the next scene would find the name missing.
                Resource* stale = manager->findCached(atlasTexture->contentType(), atlasTexture->getResourceKey());
                if (stale && stale != atlasTexture.get()) {
                    manager->removeFromCache(stale);
                    (void)manager->addToCache(atlasTexture.get());
                }
            }
            // textures_ and sources_ grow together, because writeXml pairs them by index. A piece
            // is listed here whether or not the cache took it.
            textures_.push_back(atlasTexture);
            sources_.push_back(source);
        }
    }
}

bool AtlasTextureCollection::writeXml(XmlWriter* writer) const {
    if (!writer) return false;
    writer->writeElement(u"AtlasTextureCollection", false);
    writer->writeLineBreak();
    for (const stringw& fileName : atlasFileNames_) {
        writer->writeElement(u"a", true, u"f", fileName.c_str());
        writer->writeLineBreak();
    }
    // Writes the entries that readXml turned into textures; those it skipped have no place in
    // textures_ and are not written back.
    for (u32 i = 0; i < textures_.size(); ++i) {
        const AtlasTexture* texture = textures_[i].get();
        const EntrySource& source = sources_[i];
        // The pixels come from sources_ and not from the texture rectangle, which spares a
        // rounding trip through fractions and keeps an inverted rectangle inverted.
        stringw pixels(source.pixels[0]);
        for (u32 k = 1; k < 4; ++k) {
            pixels.append(u", ");
            pixels.append(stringw(source.pixels[k]));
        }
        const stringw index(static_cast<s32>(source.atlas));
        const stringw before = vectorText(texture->getMarginBefore());
        const stringw after = vectorText(texture->getMarginAfter());
        writer->writeElement(u"t", true, u"n", texture->getResourceKey().name().c_str(), u"i", index.c_str(),
                             u"r", pixels.c_str(), u"b", before.c_str(), u"a", after.c_str());
        writer->writeLineBreak();
    }
    writer->writeClosingTag(u"AtlasTextureCollection");
    writer->writeLineBreak();
    // Single writes are not checked on the way; the writer remembers a failure, and it is asked
    // once at the end.
    return !writer->hasWriteError();
}

}  // namespace kyr

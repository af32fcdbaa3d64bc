// The content classes everything drawn from an image goes through: a driver
// texture made from one image file, a named rectangle of such a texture, and
// the collection that reads an atlas description into named rectangles.
#pragma once

#include "engine/core/array.h"
#include "engine/core/core_ids.h"
#include "engine/core/rect.h"
#include "engine/core/ref_counted.h"
#include "engine/core/resource.h"
#include "engine/core/string_types.h"
#include "engine/core/types.h"
#include "engine/core/vector.h"
#include "engine/scene/scene_ids.h"

namespace kyr {

class Image;
class IDriverTexture;
class XmlReader;
class XmlWriter;

// Shared content ('itex').
class ImageTexture : public Resource {
public:
    // Holds the texture (may be null) with a reference of its own.
    ImageTexture(const ResourceKey& key, const stringw& fileName, IDriverTexture* texture);

    [[nodiscard]] RefHandle<Resource> clone() const override { return nullptr; }
    [[nodiscard]] u32 contentType() const override { return kContentImageTexture; }

    [[nodiscard]] IDriverTexture* getDriverTexture() const { return texture_.get(); }
    // The driver texture's source image; null without one or once dropped.
    [[nodiscard]] Image* getImage() const;
    // Holds the new texture (or none). Unless this texture keeps source
    // images, the new texture's source image is dropped.
    void setDriverTexture(IDriverTexture* texture);
    [[nodiscard]] bool keepsSourceImage() const { return keepsSourceImage_; }

    // The image file the texture was made from; it is rebuilt from it.
    [[nodiscard]] const stringw& getFileName() const { return fileName_; }
    // Left, top, right, bottom.
    [[nodiscard]] const s32* getTrimMargins() const { return trim_; }
    void setTrimMargins(s32 left, s32 top, s32 right, s32 bottom);

protected:
    ~ImageTexture() override;

private:
    RefHandle<IDriverTexture> texture_;
    stringw fileName_;
    bool keepsSourceImage_ = false;
    s32 trim_[4] = {0, 0, 0, 0};
};

// How an atlas texture's name splits into base name, frame number and
// extension ("hero/walk0012.png" is "hero/walk", 12, ".png").
struct FrameNameParts {
    stringw baseName;
    stringw extension;
    s32 frameNumber = -1;
};
[[nodiscard]] FrameNameParts splitFrameName(const stringw& name);

// Shared content ('atex'): a rectangle of an image texture, in texture units,
// with empty borders in pixels around it.
class AtlasTexture : public FramedTexture {
public:
    AtlasTexture(const ResourceKey& key, ImageTexture* imageTexture, const rect& textureRectangle,
                 const vector2d& marginBefore, const vector2d& marginAfter);

    [[nodiscard]] RefHandle<Resource> clone() const override { return nullptr; }
    [[nodiscard]] u32 contentType() const override { return kContentAtlasTexture; }

    [[nodiscard]] ImageTexture* getImageTexture() const { return imageTexture_.get(); }
    [[nodiscard]] const rect& getTextureRectangle() const { return textureRectangle_; }
    [[nodiscard]] const vector2d& getMarginBefore() const { return marginBefore_; }
    [[nodiscard]] const vector2d& getMarginAfter() const { return marginAfter_; }
    [[nodiscard]] const stringw& getBaseName() const override { return parts_.baseName; }
    [[nodiscard]] const stringw& getExtension() const override { return parts_.extension; }
    [[nodiscard]] s32 getFrameNumber() const override { return parts_.frameNumber; }

    // The pixel size of the whole picture, margins included; (0, 0) without
    // an image texture or a driver texture.
    [[nodiscard]] vector2d getSize() const;
    [[nodiscard]] Image* getImage() const;

    // The collection file that put the texture in the cache (its name as the
    // content manager was asked for it); empty for a texture made from a
    // whole image file. Scene files name it in "Uses" when they are saved.
    [[nodiscard]] const stringw& getCollectionName() const { return collectionName_; }
    void setCollectionName(const stringw& name) { collectionName_ = name; }

protected:
    ~AtlasTexture() override;

private:
    stringw collectionName_;
    RefHandle<ImageTexture> imageTexture_;
    rect textureRectangle_;
    vector2d marginBefore_;
    vector2d marginAfter_;
    FrameNameParts parts_;
};

// Never-cached content ('atxc'): reads an atlas description and puts one
// atlas texture per entry into its owner's cache under the entry's name.
class AtlasTextureCollection : public Resource {
public:
    explicit AtlasTextureCollection(const ResourceKey& key);

    [[nodiscard]] RefHandle<Resource> clone() const override { return nullptr; }
    [[nodiscard]] u32 contentType() const override { return kContentAtlasTextureCollection; }

    // Reads up to the end of "AtlasTextureCollection" or of the document.
    // Reads nothing when the collection's key has no owner.
    void readXml(XmlReader* reader);
    // Writes the description back: the atlases, then every entry with its
    // pixel rectangle. False without a writer or when a write came up short.
    bool writeXml(XmlWriter* writer) const;

    [[nodiscard]] const array<stringw>& getAtlasFileNames() const { return atlasFileNames_; }
    // Same index as the file names; an entry may be null.
    [[nodiscard]] const array<RefHandle<ImageTexture>>& getAtlases() const { return atlases_; }
    [[nodiscard]] const array<RefHandle<AtlasTexture>>& getTextures() const { return textures_; }

protected:
    ~AtlasTextureCollection() override;

private:
    array<stringw> atlasFileNames_;
    array<RefHandle<ImageTexture>> atlases_;
    array<RefHandle<AtlasTexture>> textures_;
    // What each texture was read from, for writing it back.
    struct EntrySource {
        u32 atlas = 0;
        s32 pixels[4] = {0, 0, 0, 0};
    };
    array<EntrySource> sources_;
};

}  // namespace kyr

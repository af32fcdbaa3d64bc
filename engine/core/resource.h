// The interfaces through which the foundation reaches loadable content:
// what every piece of content is, where content is looked up by name, and
// what a property value needs to know of an atlas texture. The content
// manager, textures, fonts and sounds that implement them are built on top.
#pragma once

#include "engine/core/name_id.h"
#include "engine/core/ref_counted.h"
#include "engine/core/string_types.h"
#include "engine/core/types.h"

namespace kyr {

// Every piece of loadable content. The content flags decide how the content
// manager caches it (kContentFlagShared, kContentFlagNeverCache); the key
// names it and says which manager it came from.
class Resource : public virtual RefCounted {
public:
    // A new, independent copy with one reference for the caller; content that
    // cannot be copied gives null.
    [[nodiscard]] virtual RefHandle<Resource> clone() const = 0;
    [[nodiscard]] virtual u32 contentType() const = 0;

    [[nodiscard]] u32 getContentFlags() const { return contentFlags_; }
    [[nodiscard]] const ResourceKey& getResourceKey() const { return resourceKey_; }

protected:
    Resource(const ResourceKey& key, u32 contentFlags) : contentFlags_(contentFlags), resourceKey_(key) {}
    ~Resource() override = default;

    u32 contentFlags_;
    ResourceKey resourceKey_;
};

// Finding content by type and name, and turning names into paths against the
// current content directory. The content manager implements it; property
// values only ever use these three operations.
class ContentLookup {
public:
    // The content of that type under that name (resolved against the current
    // content directory when relative is true), or null.
    [[nodiscard]] virtual RefHandle<Resource> get(u32 type, const stringw& name, bool relative) = 0;
    // The path made relative to the current content directory.
    [[nodiscard]] virtual stringw relativePath(const stringw& path) const = 0;
    // The path combined with the current content directory.
    [[nodiscard]] virtual stringw absolutePath(const stringw& path) const = 0;

protected:
    ~ContentLookup() = default;
};

// Content that a ContentLookup manages carries it as its key's owner, stored
// as the ContentLookup pointer itself: keys are made with makeContentKey, so
// that contentOwner can turn the owner back into the interface.
[[nodiscard]] inline ResourceKey makeContentKey(ContentLookup* owner, const stringw& name, u32 id = 0) {
    return ResourceKey(static_cast<const void*>(owner), name, id);
}
[[nodiscard]] inline ContentLookup* contentOwner(const ResourceKey& key) {
    return static_cast<ContentLookup*>(const_cast<void*>(key.owner));
}

// What an atlas-texture property value needs of its texture to step through
// numbered frames ("walk0003.png" has base name "walk", frame 3, extension
// ".png").
class FramedTexture : public Resource {
public:
    // -1 when the name carries no frame digits.
    [[nodiscard]] virtual s32 getFrameNumber() const = 0;
    [[nodiscard]] virtual const stringw& getBaseName() const = 0;
    [[nodiscard]] virtual const stringw& getExtension() const = 0;

protected:
    FramedTexture(const ResourceKey& key, u32 contentFlags) : Resource(key, contentFlags) {}
    ~FramedTexture() override = default;
};

}  // namespace kyr

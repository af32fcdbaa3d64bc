// A small stand-in for the content manager, for tests of code that loads
// content by name: resources registered by type and path, a current content
// directory, and a record of every lookup.
#pragma once

#include "engine/core/core_ids.h"
#include "engine/core/ref_counted.h"
#include "engine/core/resource.h"
#include "engine/core/string_types.h"
#include "engine/core/types.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kyr::test {

// Plain content of any type, shared (never cloned).
class FakeResource : public Resource {
public:
    FakeResource(ContentLookup* owner, const stringw& name, u32 type)
        : Resource(makeContentKey(owner, name), kContentFlagShared), type_(type) {}
    RefHandle<Resource> clone() const override { return nullptr; }
    u32 contentType() const override { return type_; }

private:
    u32 type_;
};

// An atlas texture named base + frame digits + extension.
class FakeTexture : public FramedTexture {
public:
    FakeTexture(ContentLookup* owner, const stringw& name, s32 frame, const stringw& base, const stringw& extension)
        : FramedTexture(makeContentKey(owner, name), kContentFlagShared),
          frame_(frame), base_(base), extension_(extension) {}
    RefHandle<Resource> clone() const override { return nullptr; }
    u32 contentType() const override { return kContentAtlasTexture; }
    s32 getFrameNumber() const override { return frame_; }
    const stringw& getBaseName() const override { return base_; }
    const stringw& getExtension() const override { return extension_; }

private:
    s32 frame_;
    stringw base_;
    stringw extension_;
};

class FakeContent : public ContentLookup {
public:
    struct Lookup {
        u32 type;
        std::string name;  // UTF-8, as asked for
        bool relative;
    };

    // Relative names resolve against this folder ("" or ending in '/').
    explicit FakeContent(std::string directory = "") : directory_(std::move(directory)) {}

    // Registers content under its full path.
    template <class T>
    T* add(u32 type, const std::string& path, RefHandle<T> content) {
        T* raw = content.get();
        content_[{type, path}] = RefHandle<Resource>(content);
        return raw;
    }
    FakeResource* addResource(u32 type, const std::string& path);
    // A texture at directory-less path base + "%04d"(frame) + extension (no
    // digits when frame is -1).
    FakeTexture* addTexture(const std::string& base, s32 frame, const std::string& extension);

    RefHandle<Resource> get(u32 type, const stringw& name, bool relative) override;
    stringw relativePath(const stringw& path) const override;
    stringw absolutePath(const stringw& path) const override;

    const std::vector<Lookup>& lookups() const { return lookups_; }
    void clearLookups() { lookups_.clear(); }

private:
    std::string directory_;
    std::map<std::pair<u32, std::string>, RefHandle<Resource>> content_;
    std::vector<Lookup> lookups_;
};

}  // namespace kyr::test

// The content stand-in for tests.
#include "tests/support/fake_content.h"

#include "engine/core/text_convert.h"

#include <cstdio>

namespace kyr::test {

// Keeps made-up resources in a map keyed by type and full path and answers lookups from it,
// recording each request before the search so that misses show up too. Relative names get the
// directory put in front by plain joining, and relativePath strips that same prefix off again.
FakeResource* FakeContent::addResource(u32 type, const std::string& path) {
    return add(type, path, makeRef<FakeResource>(this, fromUtf8(path.c_str()), type));
}

FakeTexture* FakeContent::addTexture(const std::string& base, s32 frame, const std::string& extension) {
    std::string name = base;
    if (frame >= 0) {
        char digits[12];  // room for any s32
        // Four digits is a minimum width: frame 7 gives 0007, while 12345 keeps all five.
        std::snprintf(digits, sizeof(digits), "%04d", frame);
        name += digits;
    }
    name += extension;
    return add(kContentAtlasTexture, name,
               makeRef<FakeTexture>(this, fromUtf8(name.c_str()), frame, fromUtf8(base.c_str()),
                                    fromUtf8(extension.c_str())));
}

RefHandle<Resource> FakeContent::get(u32 type, const stringw& name, bool relative) {
    const std::string text = toUtf8(name);
    lookups_.push_back({type, text, relative});
    const std::string path = relative ? directory_ + text : text;
    auto it = content_.find({type, path});
    return it == content_.end() ? RefHandle<Resource>() : it->second;
}

stringw FakeContent::relativePath(const stringw& path) const {
    const std::string text = toUtf8(path);
    // A path outside the directory comes back unchanged.
    if (!directory_.empty() && text.compare(0, directory_.size(), directory_) == 0) {
        return fromUtf8(text.substr(directory_.size()).c_str());
    }
    return path;
}

stringw FakeContent::absolutePath(const stringw& path) const {
    return fromUtf8((directory_ + toUtf8(path)).c_str());
}

}  // namespace kyr::test

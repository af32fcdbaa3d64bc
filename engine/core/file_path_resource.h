// The content behind a "filePath" property value: a path under a content
// manager, made on the spot and never loaded from a file.
#pragma once

#include "engine/core/core_ids.h"
#include "engine/core/name_id.h"
#include "engine/core/resource.h"
#include "engine/core/string_types.h"

namespace kyr {

class FilePathResource : public Resource {
public:
    // The path is the text of the key's name.
    explicit FilePathResource(const ResourceKey& key);

    // A path is never copied: holders share it.
    RefHandle<Resource> clone() const override { return nullptr; }
    u32 contentType() const override { return kContentFilePath; }

    [[nodiscard]] const stringw& getPath() const { return path_; }

protected:
    ~FilePathResource() override = default;

private:
    stringw path_;
};

}  // namespace kyr

// The content behind a "filePath" property value.
#include "engine/core/file_path_resource.h"

namespace kyr {

FilePathResource::FilePathResource(const ResourceKey& key)
    : Resource(key, kContentFlagNeverCache), path_(key.name()) {}

}  // namespace kyr

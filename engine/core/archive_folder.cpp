// Folder mounts: lookups open disk files under the mounted root.
#include "engine/core/archive_folder.h"

#include "engine/core/logger.h"

namespace kyr {

CVirtualFilesReaderFolder::CVirtualFilesReaderFolder(const stringw& root)
    : CVirtualFilesReaderZip(nullptr), root_(toForwardSlashes(root)) {
    if (root_.empty() || root_[root_.size() - 1] != u'/') {
        root_.append(u"/");
    }
    type_ = "mount";
    name_ = root_;
}

RefHandle<IInputFile> CVirtualFilesReaderFolder::openFileByName(const stringw& name) {
    // Names come from content: one that would reach outside the mounted
    // folder is refused rather than opened wherever it points.
    if (!isNameInsideRoot(name)) {
        getLogger()->write(stringw("Refused a file name outside the mounted folder: ") + name, 2);
        return nullptr;
    }
    auto file = makeRef<FolderReadFile>(root_ + name, name);
    if (!file->isOpen()) {
        return nullptr;
    }
    return file;
}

s32 CVirtualFilesReaderFolder::findFile(const stringw& name) {
    return openFileByName(name) ? 1 : -1;
}

bool CArchiveLoaderFolder::canLoadPath(const stringw& path) const {
    return getExtension(path).empty();
}

RefHandle<IVirtualFilesReader> CArchiveLoaderFolder::createFromPath(const stringw& path,
                                                                    const stringc&) {
    const stringw previous = getCurrentDirectory();
    const stringw absolute = getAbsolutePath(path);
    RefHandle<IVirtualFilesReader> reader;
    // Entering the folder is the test that it exists and is a folder.
    if (!absolute.empty() && setCurrentDirectory(absolute)) {
        reader = makeRef<CVirtualFilesReaderFolder>(absolute);
    }
    (void)setCurrentDirectory(previous);
    return reader;
}

}  // namespace kyr

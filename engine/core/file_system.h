// The engine's gateway to stored data: it makes the file objects, keeps the
// mounted archives (folders, zip and content archives) through which files
// are found when they are not on disk, and knows where the data folders are.
// Also the free path helpers every loader uses.
#pragma once

#include "engine/core/array.h"
#include "engine/core/file_objects.h"
#include "engine/core/ref_counted.h"
#include "engine/core/string_types.h"
#include "engine/core/types.h"

#include <functional>

namespace kyr {

class CFileSystem;
class RandomGenerator;
class XmlReader;
class XmlWriter;

// What a reader's getFileInfo points at; each archive kind has its own record.
struct ArchiveEntry {
    virtual ~ArchiveEntry() = default;
};

// One mounted archive.
class IVirtualFilesReader : public virtual RefCounted {
public:
    // The archive file's name with '\' turned into '/'; a folder's root.
    [[nodiscard]] virtual const stringw& getArchiveName() const = 0;
    // "kca", "zip" or "mount".
    [[nodiscard]] virtual const stringc& getArchiveType() const = 0;
    [[nodiscard]] virtual u32 getFileCount() const = 0;
    [[nodiscard]] virtual RefHandle<IInputFile> openFileByIndex(u32 index) = 0;
    [[nodiscard]] virtual RefHandle<IInputFile> openFileByName(const stringw& name) = 0;
    // The entry's index, or -1.
    [[nodiscard]] virtual s32 findFile(const stringw& name) = 0;
    // The kind's entry record, or null when index is out of range.
    [[nodiscard]] virtual const ArchiveEntry* getFileInfo(u32 index) const = 0;
    virtual void setPathPrefix(const stringw& prefix) = 0;

protected:
    ~IVirtualFilesReader() override = default;
};

// One archive kind: recognises its archives and mounts them.
class IVirtualFilesLoader : public virtual RefCounted {
public:
    [[nodiscard]] virtual bool canLoadFile(IInputFile* file) = 0;
    [[nodiscard]] virtual bool canLoadPath(const stringw& path) const = 0;
    // The password is 8-bit text; only the content archive uses it.
    [[nodiscard]] virtual RefHandle<IVirtualFilesReader> createFromFile(IInputFile* file,
                                                                        const stringc& password) = 0;
    [[nodiscard]] virtual RefHandle<IVirtualFilesReader> createFromPath(const stringw& path,
                                                                        const stringc& password) = 0;

protected:
    ~IVirtualFilesLoader() override = default;
};

// A loader of archives held in one file: a path is opened through the file
// system and read as createFromFile reads it.
class CArchiveFileLoader : public IVirtualFilesLoader {
public:
    RefHandle<IVirtualFilesReader> createFromPath(const stringw& path, const stringc& password) override;

protected:
    explicit CArchiveFileLoader(CFileSystem* fileSystem) : fileSystem_(fileSystem) {}
    ~CArchiveFileLoader() override = default;

private:
    CFileSystem* fileSystem_;  // the owner; not counted
};

// Answers an application setting as text ("PublisherName", "StudioName",
// "TitleName"); the engine device installs one over its settings. A missing
// setting is empty text.
using SettingsTextSource = std::function<stringw(const c8* name)>;

class CFileSystem : public virtual RefCounted {
public:
    CFileSystem();

    CFileSystem(const CFileSystem&) = delete;
    CFileSystem& operator=(const CFileSystem&) = delete;

    // True when checkArchives and a mounted archive has the name, or when
    // the path opens for reading.
    [[nodiscard]] virtual bool existFile(const stringw& path, bool checkArchives);
    [[nodiscard]] virtual bool removeFile(const stringw& path);
    [[nodiscard]] virtual bool renameFile(const stringw& oldPath, const stringw& newPath);
    // prefix + six digits, naming no existing file in folder.
    [[nodiscard]] virtual stringw makeUniqueFileName(const stringw& folder, const stringw& prefix);

    // The disk first, then the mounted archives in mounting order.
    [[nodiscard]] virtual RefHandle<IInputFile> openFile(const stringw& path);
    [[nodiscard]] virtual RefHandle<IInputFile> createMemoryReadFile(void* data, s32 size,
                                                                     const stringw& name,
                                                                     bool deleteWhenDropped);
    [[nodiscard]] virtual RefHandle<IOutputFile> createVirtualFile(const stringw& name, u32 blockSize);
    [[nodiscard]] virtual RefHandle<IOutputFile> createMemoryWriteFile(void* data, s32 size,
                                                                       const stringw& name,
                                                                       bool deleteWhenDropped);
    [[nodiscard]] virtual RefHandle<IOutputFile> createWriteFile(const stringw& name, bool append);

    // For a path that does not open: the name under which the disk or a
    // mounted archive holds it in another letter case, or empty text. Used
    // to tell the author of a broken name what the file is really called.
    [[nodiscard]] stringw findNameInOtherCase(const stringw& path);

    // Mounting: the new reader is appended to the archives and returned
    // (the file system keeps the reference); null after a logged failure.
    virtual IVirtualFilesReader* addArchiveFromFile(IInputFile* file, const stringc& password);
    virtual IVirtualFilesReader* addArchive(const stringw& path, const stringc& password);
    // Takes the reader out of the mounted list and releases the list's reference.
    virtual void removeArchive(IVirtualFilesReader* reader);
    [[nodiscard]] virtual u32 getArchiveCount() const;
    // No reference is added.
    [[nodiscard]] virtual IVirtualFilesReader* getArchive(u32 index) const;
    // Tried after the stock loaders.
    virtual void addArchiveLoader(IVirtualFilesLoader* loader);

    // A reader over the whole file; null for a null file.
    [[nodiscard]] virtual RefHandle<XmlReader> createXmlReaderFromFile(IInputFile* file);
    [[nodiscard]] virtual RefHandle<XmlReader> createXmlReader(const stringw& path);
    // For a null file, a writer that writes nothing.
    [[nodiscard]] virtual RefHandle<XmlWriter> createXmlWriterFromFile(IOutputFile* file);
    // Creates (empties) the file; null when it cannot be created.
    [[nodiscard]] virtual RefHandle<XmlWriter> createXmlWriter(const stringw& path);

    virtual void setUserDataFolder(const stringw& folder);
    [[nodiscard]] virtual stringw getUserDataFolder();
    virtual void setCommonDataFolder(const stringw& folder);
    [[nodiscard]] virtual stringw getCommonDataFolder();
    virtual void setCacheFolder(const stringw& folder);
    [[nodiscard]] virtual stringw getCacheFolder();

    void setSettingsSource(SettingsTextSource source) { settings_ = std::move(source); }
    // The generator behind makeUniqueFileName; the engine services install
    // theirs. Without one the file system draws from a generator of its own.
    void setRandomGenerator(RandomGenerator* generator);

protected:
    ~CFileSystem() override;

    [[nodiscard]] stringw getSettingText(const c8* name) const;

    stringw userDataFolder_;
    stringw commonDataFolder_;
    stringw cacheFolder_;

private:
    // Step 2 of mounting: asks each loader whether it knows the file's content.
    RefHandle<IVirtualFilesReader> createFromContent(IInputFile* file, const stringc& password);

    SettingsTextSource settings_;
    RefHandle<RandomGenerator> random_;
    array<RefHandle<IVirtualFilesLoader>> loaders_;
    array<RefHandle<IVirtualFilesReader>> archives_;
};

// --- Path helpers. Separators are '/' and '\'; the drive separator is ':'.

[[nodiscard]] bool isPathSeparator(c16 c);
// The process's current directory; empty on failure.
[[nodiscard]] stringw getCurrentDirectory();
[[nodiscard]] bool setCurrentDirectory(const stringw& path);
// The full path of a path taken relative to the current directory, with "."
// and ".." resolved; empty on failure.
[[nodiscard]] stringw getAbsolutePath(const stringw& path);
// Up to and including the last separator; empty when there is none or when
// it is the first character.
[[nodiscard]] stringw getDirectoryPart(const stringw& path);
// After the last '.' that follows the last separator, without the dot.
[[nodiscard]] stringw getExtension(const stringw& path);
// A drive letter, or the \\server\share part; else empty.
[[nodiscard]] stringw getPathRoot(const stringw& path);
// target relative to base (base taken as a file path unless it ends in a separator).
[[nodiscard]] stringw makeRelativePath(const stringw& base, const stringw& target);
// relative resolved against the folder of base, joined with '/'.
[[nodiscard]] stringw combinePath(const stringw& base, const stringw& relative);
// Every '\' turned into '/'.
[[nodiscard]] stringw toForwardSlashes(const stringw& path);
// False for a name taken from content that would reach outside the root it
// is looked up in: an absolute path, a drive or share, or a ".." that climbs
// above the start.
[[nodiscard]] bool isNameInsideRoot(const stringw& name);
// Suspends the calling thread.
void sleepMs(u32 milliseconds);

}  // namespace kyr

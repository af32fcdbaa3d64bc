// The file system's factories and mounting, and the path helpers.
#include "engine/core/file_system.h"

#include "engine/core/archive_folder.h"
#include "engine/core/archive_kca.h"
#include "engine/core/archive_zip.h"
#include "engine/core/logger.h"
#include "engine/core/random.h"
#include "engine/core/text_convert.h"
#include "engine/core/xml_reader.h"
#include "engine/core/xml_writer.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <thread>

namespace kyr {

// Opens the archive through the file system, so it may lie on disk or inside an archive that is
// already mounted.
RefHandle<IVirtualFilesReader> CArchiveFileLoader::createFromPath(const stringw& path, const stringc& password) {
    auto file = fileSystem_->openFile(path);
    if (!file) {
        return nullptr;
    }
    return createFromFile(file.get(), password);
}

CFileSystem::CFileSystem() {
    // The order matters: addArchive and createFromContent ask the loaders from first to last.
    loaders_.push_back(RefHandle<IVirtualFilesLoader>::adopt(new CArchiveLoaderKca(this)));
    loaders_.push_back(RefHandle<IVirtualFilesLoader>::adopt(new CArchiveLoaderZip(this)));
    loaders_.push_back(RefHandle<IVirtualFilesLoader>::adopt(new CArchiveLoaderFolder(this)));
}

CFileSystem::~CFileSystem() {
    // Mounted archives first: their loaders point back at this object.
    archives_.clear();
    loaders_.clear();
}

// Existing means that the file can be opened: a folder, or a file without read permission, does
// not count on disk. Without checkArchives the mounted archives are left out.
bool CFileSystem::existFile(const stringw& path, bool checkArchives) {
    if (checkArchives) {
        for (auto& archive : archives_) {
            // A negative index means the archive has no such file.
            if (archive->findFile(path) >= 0) {
                return true;
            }
        }
    }
    auto file = makeRef<DiskReadFile>(path);
    return file->isOpen();
}

bool CFileSystem::removeFile(const stringw& path) {
    // Works on the disk alone; mounted archives are not consulted. On POSIX systems this call also
    // removes an empty folder.
    return std::remove(toSystemPath(path).c_str()) == 0;
}

bool CFileSystem::renameFile(const stringw& oldPath, const stringw& newPath) {
    // On POSIX systems an existing file at the new path is replaced.
    return std::rename(toSystemPath(oldPath).c_str(), toSystemPath(newPath).c_str()) == 0;
}

void CFileSystem::setRandomGenerator(RandomGenerator* generator) {
    random_.reset(generator);
}

// Draws numbers until folder holds no file of that name on disk. The result is the name without
// the folder, and nothing is created: the name stays free until the caller makes the file.
stringw CFileSystem::makeUniqueFileName(const stringw& folder, const stringw& prefix) {
    if (!random_) {
        random_ = makeRef<RandomGenerator>();
    }
    for (;;) {
        c8 digits[16];
        // The remainder lies between 0 and 999998, so six padded digits are enough: prefix "tmp"
        // and remainder 42 give "tmp000042".
        std::snprintf(digits, sizeof digits, "%06u", random_->next() % 999999u);
        stringw name = prefix + digits;
        if (!existFile(folder + u"/" + name, false)) {
            return name;
        }
    }
}

// A file on disk hides one of the same name in an archive. Among the archives, the one mounted
// first wins.
RefHandle<IInputFile> CFileSystem::openFile(const stringw& path) {
    auto disk = makeRef<DiskReadFile>(path);
    if (disk->isOpen()) {
        return disk;
    }
    for (auto& archive : archives_) {
        if (auto file = archive->openFileByName(path)) {
            return file;
        }
    }
    return nullptr;
}

namespace {

// Letter case folded for ASCII and Latin-1, the letters file names use.
c16 foldCase(c16 c) {
    // Capital and small letters lie 0x20 apart in both ranges, so 0xC4 becomes 0xE4. 0xD7 is the
    // multiplication sign, not a letter.
    if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return static_cast<c16>(c + 0x20);
    return c;
}

bool equalsIgnoringCase(const stringw& a, const stringw& b) {
    // Folding maps one character to one character, so names of different length cannot match.
    if (a.size() != b.size()) return false;
    for (u32 i = 0; i < a.size(); ++i) {
        if (foldCase(a[i]) != foldCase(b[i])) return false;
    }
    return true;
}

// Walks path below root one component at a time, taking each component in
// whatever case the folder holds it; the path as found relative to root, or
// empty text when some component is missing in every case. Bounded by the
// folder sizes: it only runs after a lookup failed.
stringw findOnDiskInOtherCase(const std::filesystem::path& root, const stringw& path) {
    namespace fs = std::filesystem;
    // The error_code overloads report file system errors through ec instead of throwing, so an
    // unreadable folder counts as not found.
    std::error_code ec;
    fs::path at = root;
    stringw found;
    const array<stringc> parts = splitString(stringc(toUtf8(toForwardSlashes(path)).c_str()), '/');
    for (const stringc& part : parts) {
        // Doubled or leading separators give empty parts: "a//./b" is walked as "a", then "b".
        if (part.empty() || part == ".") continue;
        const stringw wanted = fromUtf8(part.c_str());
        fs::path next = at / part.c_str();
        // The spelling asked for is tried first; the folder is listed when that one is missing.
        if (!fs::exists(next, ec)) {
            // An empty next now stands for "no match yet" and is tested after the loop.
            next.clear();
            // ec ends the loop both when the folder cannot be opened and when stepping through it
            // fails. If several names differ just in case, the first one listed is taken.
            for (fs::directory_iterator it(at, ec), end; !ec && it != end; it.increment(ec)) {
                const stringw name = fromUtf8(it->path().filename().string().c_str());
                if (equalsIgnoringCase(name, wanted)) {
                    next = it->path();
                    break;
                }
            }
            if (next.empty()) return stringw();
        }
        at = next;
        if (!found.empty()) found.append(u"/");
        // Takes the name as the disk spells it: "Data/Map.xml" comes back as "data/map.xml" if
        // that is what lies there.
        found.append(fromUtf8(at.filename().string().c_str()));
    }
    // The walk may have ended on a folder, which does not count as a found file.
    return fs::is_regular_file(at, ec) ? found : stringw();
}

}  // namespace

// Looks for a file whose name differs from path in letter case, first on disk and then in each
// archive in mount order. The result is the spelling that exists, or empty text.
stringw CFileSystem::findNameInOtherCase(const stringw& path) {
    const stringw name = toForwardSlashes(path);
    if (name.empty()) return stringw();
    // An absolute path is walked from "/", any other from the current directory.
    const bool absolute = isPathSeparator(name[0]);
    stringw found = findOnDiskInOtherCase(absolute ? std::filesystem::path("/") : std::filesystem::path("."), name);
    // The walk skips the empty part before the leading separator, so the separator is put back
    // here.
    if (!found.empty()) return absolute ? u"/" + found : found;
    for (auto& archive : archives_) {
        if (auto* folder = dynamic_cast<CVirtualFilesReaderFolder*>(archive.get())) {
            // An absolute name, or one that climbs above its start such as "../x", is not looked
            // up under a mounted folder.
            if (absolute || !isNameInsideRoot(name)) continue;
            found = findOnDiskInOtherCase(std::filesystem::path(toSystemPath(folder->getRoot())), name);
            if (!found.empty()) return found;
            // A mounted folder was searched on disk just now, so its entry list is not scanned as
            // well.
            continue;
        }
        for (u32 i = 0; i < archive->getFileCount(); ++i) {
            const ArchiveEntry* entry = archive->getFileInfo(i);
            // The name sits in a different field for each entry type. An entry of neither type
            // leaves this null and is passed over.
            const stringw* entryName = nullptr;
            if (const auto* zip = dynamic_cast<const ZipEntry*>(entry)) entryName = &zip->simpleFileName;
            if (const auto* kca = dynamic_cast<const KcaEntry*>(entry)) entryName = &kca->name;
            // Compares the whole stored name, folders included, and returns it as the archive
            // spells it.
            if (entryName && equalsIgnoringCase(*entryName, name)) return *entryName;
        }
    }
    return stringw();
}

RefHandle<IInputFile> CFileSystem::createMemoryReadFile(void* data, s32 size, const stringw& name,
                                                        bool deleteWhenDropped) {
    // Without data no file is made. Otherwise deleteWhenDropped decides whether the file takes
    // over the buffer, which must then come from new u8[].
    if (!data) {
        return nullptr;
    }
    return makeRef<MemoryFile>(data, size, name, deleteWhenDropped);
}

RefHandle<IOutputFile> CFileSystem::createVirtualFile(const stringw& name, u32 blockSize) {
    // A blockSize of 0 is raised to 1 by the constructor.
    return makeRef<CVirtualFile>(name, blockSize);
}

RefHandle<IOutputFile> CFileSystem::createMemoryWriteFile(void* data, s32 size, const stringw& name,
                                                          bool deleteWhenDropped) {
    if (!data) {
        return nullptr;
    }
    // The same class as for reading, handed out by its output side; writes past size are cut
    // short.
    return makeRef<MemoryFile>(data, size, name, deleteWhenDropped);
}

RefHandle<IOutputFile> CFileSystem::createWriteFile(const stringw& name, bool append) {
    // Opening without append empties an existing file at once, even if nothing is written
    // afterwards.
    auto file = makeRef<DiskWriteFile>(name, append);
    if (!file->isOpen()) {
        return nullptr;
    }
    return file;
}

// Picks the loader by the file's content; file must not be null, which both callers ensure. The
// first loader that recognises it decides: if that one then fails to make a reader, the later ones
// are not asked.
RefHandle<IVirtualFilesReader> CFileSystem::createFromContent(IInputFile* file,
                                                              const stringc& password) {
    for (auto& loader : loaders_) {
        // An earlier loader's check may have moved the position, so each check starts from the
        // beginning.
        if (!file->seek(0, false)) {
            return nullptr;
        }
        if (loader->canLoadFile(file)) {
            // canLoadFile may have read from the file, so it is rewound again before the loader
            // builds its reader.
            if (!file->seek(0, false)) {
                return nullptr;
            }
            return loader->createFromFile(file, password);
        }
    }
    return nullptr;
}

IVirtualFilesReader* CFileSystem::addArchiveFromFile(IInputFile* file, const stringc& password) {
    if (!file) {
        return nullptr;
    }
    auto reader = createFromContent(file, password);
    if (!reader) {
        getLogger()->write(stringw("Could not create archive for: ") + file->getFileName(), 3);
        return nullptr;
    }
    archives_.push_back(reader);
    // The pointer is borrowed: archives_ holds the reference, so a caller that may outlast
    // removeArchive needs its own.
    return reader.get();
}

// Mounts in two stages: loaders that accept the path are tried first, then the opened file is
// judged by its content. There is no check for duplicates, so adding a path twice mounts it twice.
IVirtualFilesReader* CFileSystem::addArchive(const stringw& path, const stringc& password) {
    RefHandle<IVirtualFilesReader> reader;
    for (auto& loader : loaders_) {
        if (loader->canLoadPath(path)) {
            reader = loader->createFromPath(path, password);
            // A loader that accepts the path but makes no reader does not end the search; the next
            // one gets its turn.
            if (reader) {
                break;
            }
        }
    }
    if (!reader) {
        // Recognised by content; the file may itself lie in a mounted archive.
        if (auto file = openFile(path)) {
            reader = createFromContent(file.get(), password);
        }
    }
    if (!reader) {
        getLogger()->write(stringw("Could not create archive for: ") + path, 3);
        return nullptr;
    }
    archives_.push_back(reader);
    return reader.get();
}

void CFileSystem::removeArchive(IVirtualFilesReader* reader) {
    for (u32 i = 0; i < archives_.size(); ++i) {
        // Compares by identity; a reader that is not mounted is ignored.
        if (archives_[i].get() == reader) {
            archives_.erase(i);
            return;
        }
    }
}

u32 CFileSystem::getArchiveCount() const { return archives_.size(); }

IVirtualFilesReader* CFileSystem::getArchive(u32 index) const {
    return index < archives_.size() ? archives_[index].get() : nullptr;
}

void CFileSystem::addArchiveLoader(IVirtualFilesLoader* loader) {
    if (loader) {
        // Added behind the built-in loaders, so it is asked after them. The caller keeps its own
        // reference.
        loaders_.push_back(RefHandle<IVirtualFilesLoader>::share(loader));
    }
}

RefHandle<XmlReader> CFileSystem::createXmlReaderFromFile(IInputFile* file) {
    // The kyr:: is needed: inside the class the bare name finds this method, not the free
    // function.
    return RefHandle<XmlReader>::adopt(kyr::createXmlReaderFromFile(file));
}

RefHandle<XmlReader> CFileSystem::createXmlReader(const stringw& path) {
    // Reads from disk or from a mounted archive, whereas createXmlWriter goes to disk alone.
    auto file = openFile(path);
    if (!file) {
        return nullptr;
    }
    return createXmlReaderFromFile(file.get());
}

RefHandle<XmlWriter> CFileSystem::createXmlWriterFromFile(IOutputFile* file) {
    return RefHandle<XmlWriter>::adopt(kyr::createXmlWriterFromFile(file));
}

RefHandle<XmlWriter> CFileSystem::createXmlWriter(const stringw& path) {
    // An existing file at path is emptied here.
    auto file = createWriteFile(path, false);
    if (!file) {
        return nullptr;
    }
    return createXmlWriterFromFile(file.get());
}

void CFileSystem::setUserDataFolder(const stringw& folder) { userDataFolder_ = folder; }
stringw CFileSystem::getUserDataFolder() { return userDataFolder_; }
void CFileSystem::setCommonDataFolder(const stringw& folder) { commonDataFolder_ = folder; }
stringw CFileSystem::getCommonDataFolder() { return commonDataFolder_; }
void CFileSystem::setCacheFolder(const stringw& folder) { cacheFolder_ = folder; }
stringw CFileSystem::getCacheFolder() { return cacheFolder_; }

stringw CFileSystem::getSettingText(const c8* name) const {
    // With no settings callback set, each setting reads as empty text.
    return settings_ ? settings_(name) : stringw();
}

// --- Path helpers -----------------------------------------------------------

bool isPathSeparator(c16 c) { return c == u'/' || c == u'\\'; }

stringw getCurrentDirectory() {
    std::error_code ec;
    const auto path = std::filesystem::current_path(ec);
    if (ec) {
        return stringw();
    }
    return fromUtf8(path.string().c_str());
}

bool setCurrentDirectory(const stringw& path) {
    if (path.empty()) {
        return false;
    }
    std::error_code ec;
    // The current directory belongs to the whole process, so this changes how every thread's
    // relative paths resolve, including those of openFile.
    std::filesystem::current_path(toSystemPath(path), ec);
    return !ec;
}

// The path need not exist. "." and ".." are resolved in the text alone, without following symbolic
// links: in "/srv/game", "data/../x/" becomes "/srv/game/x". Empty input gives empty text, not the
// current directory.
stringw getAbsolutePath(const stringw& path) {
    if (path.empty()) {
        return stringw();
    }
    std::error_code ec;
    const auto full = std::filesystem::absolute(toSystemPath(path), ec);
    if (ec) {
        return stringw();
    }
    std::string text = full.lexically_normal().string();
    // "a/b/" normalises to "a/b/"; the folder itself is meant, so a trailing
    // separator (other than the root's) is dropped, as the OS answers it.
    if (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return fromUtf8(text.c_str());
}

namespace {

s32 lastSeparator(const stringw& path) {
    // The test comes before the decrement, so the unsigned index runs from size - 1 down to 0, and
    // an empty path skips the loop.
    for (u32 i = path.size(); i-- > 0;) {
        if (isPathSeparator(path[i])) {
            return static_cast<s32>(i);
        }
    }
    return -1;
}

// length counts the characters of prefix without its terminator.
bool startsWith(const stringw& text, const c16* prefix, u32 length) {
    if (text.size() < length) {
        return false;
    }
    for (u32 i = 0; i < length; ++i) {
        if (text[i] != prefix[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

stringw getDirectoryPart(const stringw& path) {
    const s32 last = lastSeparator(path);
    // Covers both no separator and one at index 0, so "x" and "/x" both give empty text.
    if (last <= 0) {
        return stringw();
    }
    // The separator is kept: "a/b.txt" gives "a/".
    return path.subString(0, last + 1);
}

stringw getExtension(const stringw& path) {
    const s32 last = lastSeparator(path);
    // Stops at the last separator, so a dot in a folder name does not count: "a.b/c" has no
    // extension, while "x.tar.gz" gives "gz".
    for (u32 i = path.size(); i-- > 0 && static_cast<s32>(i) > last;) {
        if (path[i] == u'.') {
            return path.subString(i + 1);
        }
    }
    return stringw();
}

stringw getPathRoot(const stringw& path) {
    if (path.size() >= 2 && path[1] == u':') {
        // The drive letter without its colon: "C:/x" gives "C".
        return path.subString(0, 1);
    }
    if (path.size() >= 2 && isPathSeparator(path[0]) && isPathSeparator(path[1])) {
        // \\server\share\x: the text before the separator that ends the share.
        u32 separatorsSeen = 0;
        for (u32 i = 2; i < path.size(); ++i) {
            if (isPathSeparator(path[i]) && ++separatorsSeen == 2) {
                return path.subString(0, static_cast<s32>(i));
            }
        }
        // No separator ends the share, so the whole text is the root.
        return path;
    }
    return stringw();
}

// The last component of base counts as a file name, so a base that is a folder must end in a
// separator. From "a/b/c.txt" to "a/d/e.txt" the shared part is "a/"; one separator remains in
// base, which gives "../d/e.txt".
stringw makeRelativePath(const stringw& base, const stringw& target) {
    // No relative path leads from one drive or share to another, so target is returned as it is.
    if (base.empty() || !(getPathRoot(base) == getPathRoot(target))) {
        return target;
    }
    s32 lastCommon = -1;
    for (u32 i = 0; i < base.size() && i < target.size(); ++i) {
        if (isPathSeparator(base[i]) && isPathSeparator(target[i])) {
            // Remembers the last shared separator, not the last equal character, so "ab/x" and
            // "ac/x" share nothing although both begin with "a".
            lastCommon = static_cast<s32>(i);
        } else if (base[i] != target[i]) {
            break;
        }
    }
    stringw result;
    for (u32 i = static_cast<u32>(lastCommon + 1); i < base.size(); ++i) {
        if (isPathSeparator(base[i])) {
            result.append(u"../");
        }
    }
    result.append(target.subString(static_cast<u32>(lastCommon + 1)));
    return toForwardSlashes(result);
}

// Resolves relative against the folder that holds base: "a/b/c.txt" with "../d.txt" starts from
// "a/b", climbs to "a" and gives "a/d.txt". Just the leading "./" and "../" steps are resolved;
// later ones stay in the text.
stringw combinePath(const stringw& base, const stringw& relative) {
    const s32 baseLast = lastSeparator(base);
    if (base.empty() || !getPathRoot(relative).empty() || baseLast < 0) {
        return relative;
    }
    stringw dir = base.subString(0, baseLast);
    stringw rest = relative;
    for (;;) {
        if (startsWith(rest, u"../", 3) || startsWith(rest, u"..\\", 3)) {
            rest = rest.subString(3);
            const s32 cut = lastSeparator(dir);
            // Once dir is used up, further climbs leave it empty: "a/f" with "../../x" gives "x".
            dir = cut < 0 ? stringw() : dir.subString(0, cut);
        } else if (startsWith(rest, u"./", 2) || startsWith(rest, u".\\", 2)) {
            rest = rest.subString(2);
        } else {
            break;
        }
    }
    if (dir.empty()) {
        return rest;
    }
    return dir + u"/" + rest;
}

stringw toForwardSlashes(const stringw& path) {
    stringw result = path;
    for (u32 i = 0; i < result.size(); ++i) {
        if (result[i] == u'\\') {
            result[i] = u'/';
        }
    }
    return result;
}

// Tells whether a name stays below the folder it is resolved against. The check is on the text
// alone; the disk is not consulted.
bool isNameInsideRoot(const stringw& name) {
    if (name.empty()) {
        return true;
    }
    if (isPathSeparator(name[0]) || !getPathRoot(name).empty()) {
        return false;
    }
    // Walk the components: each ".." climbs one, and none may climb past the start.
    s32 depth = 0;
    u32 start = 0;
    for (u32 i = 0; i <= name.size(); ++i) {
        // The end of the name closes the last component like a separator would. Testing it first
        // keeps name[i] within the text.
        if (i == name.size() || isPathSeparator(name[i])) {
            const u32 length = i - start;
            if (length == 2 && name[start] == u'.' && name[start + 1] == u'.') {
                // "a/../b" runs through depths 1, 0, 1 and passes; "a/../../b" reaches -1 and is
                // refused, whatever follows.
                if (--depth < 0) {
                    return false;
                }
            } else if (length > 0 && !(length == 1 && name[start] == u'.')) {
                // Empty components and "." leave the depth alone, so "a//./.." ends at 0.
                ++depth;
            }
            start = i + 1;
        }
    }
    return true;
}

void sleepMs(u32 milliseconds) {
    // Blocks the calling thread for at least this long; the scheduler may make it longer.
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace kyr

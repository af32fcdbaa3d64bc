// The file system: path helpers, mounting by name and by content, lookup
// order between disk and archives, folder mounts, and unique file names.
#include "engine/core/file_system.h"

#include "engine/core/archive_folder.h"
#include "engine/core/random.h"
#include "engine/core/text_convert.h"
#include "tests/support/archive_builder.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace kyr {
namespace {

stringw w(const std::string& text) { return fromUtf8(text.c_str()); }

// A failed open becomes the text "<null>", so a comparison reports it instead of the test
// crashing. Reading starts at the file's current position without a rewind, so pass a freshly
// opened file; one already read would fail the size check.
std::string contents(const RefHandle<IInputFile>& file) {
    if (!file) return "<null>";
    std::string out(static_cast<size_t>(file->getSize()), '\0');
    if (!out.empty()) {
        EXPECT_EQ(file->read(out.data(), file->getSize()), file->getSize());
    }
    return out;
}

// Changes into a folder for the test and back afterwards.
class CurrentDirectory {
public:
    // The old folder is saved in the initializer list, before the body changes it; the destructor
    // depends on that order.
    explicit CurrentDirectory(const std::filesystem::path& to) : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(to);
    }
    ~CurrentDirectory() { std::filesystem::current_path(previous_); }

private:
    std::filesystem::path previous_;
};

TEST(PathHelpersTest, SplitPaths) {
    struct Case {
        const char* path;
        const char* directory;
        const char* extension;
        const char* root;
    };
    // Only the text after the last dot of the last part counts, so "dir.old/readme" has no
    // extension and "a/b.tar.gz" has "gz". A separator at the very start gives no directory: "/x"
    // yields "". The root of a drive path is the letter without its colon.
    const Case cases[] = {
        {"dir.old/readme", "dir.old/", "", ""},
        {"a/b.tar.gz", "a/", "gz", ""},
        {"/x", "", "", ""},
        {"a/b", "a/", "", ""},
        {"a\\b\\c.PNG", "a\\b\\", "PNG", ""},
        {"c.", "", "", ""},
        {"C:\\Game\\x.kca", "C:\\Game\\", "kca", "C"},
        {"\\\\server\\share\\x", "\\\\server\\share\\", "", "\\\\server\\share"},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(toUtf8(getDirectoryPart(w(c.path))), c.directory);
        EXPECT_EQ(toUtf8(getExtension(w(c.path))), c.extension);
        EXPECT_EQ(toUtf8(getPathRoot(w(c.path))), c.root);
    }
}

TEST(PathHelpersTest, RelativeAndCombinedPaths) {
    struct Case {
        const char* base;
        const char* other;
        const char* result;
    };
    // A base without a trailing separator ends in a file name: "a/b/c" means the folder a/b/,
    // hence "c/d.png". Both separators compare equal and the result uses '/'. With different
    // drives or an empty base there is nothing to be relative to, and the other path comes back
    // unchanged, backslashes included.
    const Case relative[] = {
        {"a/b/c/", "a/b/d/e.png", "../d/e.png"},
        {"a/b/c", "a/b/c/d.png", "c/d.png"},
        {"a\\b\\", "a/b/x\\y.png", "x/y.png"},
        {"C:\\a\\b", "D:\\a\\b.png", "D:\\a\\b.png"},
        {"", "x\\y", "x\\y"},
    };
    for (const Case& c : relative) {
        SCOPED_TRACE(std::string(c.base) + " | " + c.other);
        EXPECT_EQ(toUtf8(makeRelativePath(w(c.base), w(c.other))), c.result);
    }
    // The base's last part is dropped before joining: "scenes/Map/x.kscn" leaves scenes/Map/, and
    // ".." then removes Map, giving scenes/images/a.png. A base without a folder has nothing to
    // remove, so its "../" stays. A path with a drive ignores the base.
    const Case combined[] = {
        {"scenes/Map/x.kscn", "../images/a.png", "scenes/images/a.png"},
        {"a/b/c.xml", "../../x.png", "x.png"},
        {"a/b/c.xml", "./x.png", "a/b/x.png"},
        {"a/b/c.xml", ".\\..\\x.png", "a/x.png"},
        {"a/b/", "x.png", "a/b/x.png"},
        {"noseparator.xml", "../x.png", "../x.png"},
        {"a/b.xml", "C:\\x.png", "C:\\x.png"},
        {"", "x.png", "x.png"},
    };
    for (const Case& c : combined) {
        SCOPED_TRACE(std::string(c.base) + " | " + c.other);
        EXPECT_EQ(toUtf8(combinePath(w(c.base), w(c.other))), c.result);
    }
}

TEST(PathHelpersTest, NamesInsideARoot) {
    // What counts is the depth along the way: "a/./../b/.." goes 1, 1, 0, 1, 0 and does not fall
    // below the root. In "..a" and "a.." the dots are part of an ordinary name.
    for (const char* inside : {"a.png", "a/b/c", "a/../b", "./a", "a/./../b/..", "..a/b", "a..", ""}) {
        EXPECT_TRUE(isNameInsideRoot(w(inside))) << inside;
    }
    // "a/../../b" goes 1, 0, -1 and is outside even though it ends in a plain name. Backslashes
    // separate parts too, and a drive prefix is refused with or without a separator after it.
    for (const char* outside : {"../a", "a/../../b", "/etc/passwd", "\\x", "C:\\x", "C:x", "..",
                                "a\\..\\..\\b", "\\\\server\\share\\x"}) {
        EXPECT_FALSE(isNameInsideRoot(w(outside))) << outside;
    }
}

TEST(FileSystemTest, MountsByExtensionOrByContentAndLogsFailures) {
    test::TempDir dir;
    // Three files below get these same bytes under different names, so just the way the archive
    // kind is found differs between them.
    const std::string zip = test::buildZip({{.name = "in/zip.txt", .data = "zipped"}});
    dir.write("upper.ZIP", zip);
    dir.write("disguised.bin", zip);
    dir.write("pack.kca", test::buildKca({{.name = "in/kca.txt", .data = "scrambled"}}, "pw"));
    dir.write("pack.dat", test::buildKca({{.name = "in/dat.txt", .data = "by content"}}, "pw"));
    dir.write("plain.txt", "not an archive");
    dir.write("noextension", zip);
    auto fs = makeRef<CFileSystem>();
    const struct {
        const char* name;
        const char* type;
        const char* entry;
        const char* bytes;
    } mounts[] = {
        {"upper.ZIP", "zip", "in/zip.txt", "zipped"},
        {"disguised.bin", "zip", "in/zip.txt", "zipped"},
        {"pack.kca", "kca", "in/kca.txt", "scrambled"},
        {"pack.dat", "kca", "in/dat.txt", "by content"},
        // Not a folder: the folder kind declines, and the content decides.
        {"noextension", "zip", "in/zip.txt", "zipped"},
    };
    for (const auto& m : mounts) {
        SCOPED_TRACE(m.name);
        IVirtualFilesReader* reader = fs->addArchive(w(dir.file(m.name)), stringc("pw"));
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader->getArchiveType(), stringc(m.type));
        EXPECT_EQ(contents(reader->openFileByName(w(m.entry))), m.bytes);
        // The file system asks archives in mount order, so for the later zips upper.ZIP already
        // answers with equal bytes. The check through the reader above is the one that tests the
        // new mount itself.
        EXPECT_EQ(contents(fs->openFile(w(m.entry))), m.bytes);
    }
    EXPECT_EQ(fs->getArchiveCount(), 5u);

    test::LogCapture log;
    // Three different failures: a known extension without a file, no extension and no folder, and
    // an existing file whose content matches no archive kind.
    for (const char* bad : {"missing.zip", "missing", "plain.txt"}) {
        const stringw path = w(dir.file(bad));
        EXPECT_EQ(fs->addArchive(path, stringc()), nullptr) << bad;
        EXPECT_TRUE(log.hasLine("ERR: Could not create archive for: " + dir.file(bad))) << bad;
    }
    EXPECT_EQ(fs->addArchiveFromFile(nullptr, stringc()), nullptr);
    EXPECT_EQ(fs->getArchiveCount(), 5u);
    EXPECT_EQ(fs->getArchive(5), nullptr);

    // Removing the first archive moves the others down by one, so disguised.bin is now at index 0.
    // An index kept across a removal points at a different archive.
    fs->removeArchive(fs->getArchive(0));
    EXPECT_EQ(fs->getArchiveCount(), 4u);
    EXPECT_EQ(toUtf8(fs->getArchive(0)->getArchiveName()), dir.file("disguised.bin"));
}

TEST(FileSystemTest, DiskWinsOverArchivesAndTheFirstMountedArchiveWins) {
    test::TempDir dir;
    // Declared after the temporary folder and therefore destroyed before it, so the process has
    // left the folder by the time that goes. The bare names below resolve against this directory.
    CurrentDirectory here(dir.path());
    dir.write("first.zip", test::buildZip({{.name = "shared.txt", .data = "first"},
                                           {.name = "loose.txt", .data = "archived"}}));
    dir.write("second.zip", test::buildZip({{.name = "shared.txt", .data = "second"},
                                            {.name = "only2.txt", .data = "two"}}));
    dir.write("loose.txt", "from disk");
    auto fs = makeRef<CFileSystem>();
    ASSERT_NE(fs->addArchive(w("first.zip"), stringc()), nullptr);
    ASSERT_NE(fs->addArchive(w("second.zip"), stringc()), nullptr);
    EXPECT_EQ(contents(fs->openFile(w("loose.txt"))), "from disk");
    EXPECT_EQ(contents(fs->openFile(w("shared.txt"))), "first");
    EXPECT_EQ(contents(fs->openFile(w("only2.txt"))), "two");
    EXPECT_FALSE(fs->openFile(w("nowhere.txt")));

    // The second argument says whether archives are searched as well; with false the disk alone
    // decides.
    EXPECT_TRUE(fs->existFile(w("only2.txt"), true));
    EXPECT_FALSE(fs->existFile(w("only2.txt"), false));
    EXPECT_TRUE(fs->existFile(w("loose.txt"), false));
}

TEST(FileSystemTest, FolderMountsResolveInsideTheirRootOnly) {
    test::TempDir dir;
    CurrentDirectory here(dir.path());
    dir.write("assets/scenes/a.kscn", "scene");
    dir.write("assets/inner.zip", test::buildZip({{.name = "deep.txt", .data = "nested"}}));
    dir.write("secret.txt", "outside");
    auto fs = makeRef<CFileSystem>();
    IVirtualFilesReader* folder = fs->addArchive(w("assets"), stringc());
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->getArchiveType(), stringc("mount"));
    // Mounted by a relative name, the folder is known by its absolute path with a closing '/'.
    const std::string root = std::filesystem::current_path().string() + "/assets/";
    EXPECT_EQ(toUtf8(folder->getArchiveName()), root);
    // Testing the folder changed the current directory for a moment only.
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(dir.path()));

    auto scene = fs->openFile(w("scenes/a.kscn"));
    EXPECT_EQ(contents(scene), "scene");
    // The opened file keeps the name it was asked for, not its place on disk.
    EXPECT_EQ(toUtf8(scene->getFileName()), "scenes/a.kscn");
    // For a folder, 1 just means found and is not an index: the file count stays 0 and opening by
    // index gives nothing.
    EXPECT_EQ(folder->findFile(w("scenes/a.kscn")), 1);
    EXPECT_EQ(folder->findFile(w("scenes/none")), -1);
    EXPECT_EQ(folder->getFileCount(), 0u);
    EXPECT_FALSE(folder->openFileByIndex(0));
    EXPECT_EQ(folder->getFileInfo(0), nullptr);

    // An archive inside a mounted folder can itself be mounted.
    ASSERT_NE(fs->addArchive(w("inner.zip"), stringc()), nullptr);
    EXPECT_EQ(contents(fs->openFile(w("deep.txt"))), "nested");

    test::LogCapture log;
    // All of these lead to the existing secret.txt, so the empty result comes from the refusal and
    // not from a missing file. The second one climbs out midway: its depth goes 1, 0, -1.
    for (const std::string& name : {std::string("../secret.txt"), std::string("scenes/../../secret.txt"),
                                    dir.file("secret.txt")}) {
        SCOPED_TRACE(name);
        log.clear();
        EXPECT_FALSE(folder->openFileByName(w(name)));
        EXPECT_TRUE(log.hasLine("WRN: Refused a file name outside the mounted folder: " + name));
    }
    EXPECT_EQ(contents(folder->openFileByName(w("scenes/../scenes/a.kscn"))), "scene");
    // Content may join with '\': on disk it is a separator.
    EXPECT_EQ(contents(fs->openFile(w("scenes\\a.kscn"))), "scene");
    // This name starts at the current directory and is found on disk directly; the mount would
    // look for assets/assets/scenes.
    EXPECT_EQ(contents(fs->openFile(w("assets\\scenes\\a.kscn"))), "scene");
}

TEST(FileSystemTest, FactoriesRefuseNullBuffersAndUnwritablePaths) {
    test::TempDir dir;
    auto fs = makeRef<CFileSystem>();
    EXPECT_FALSE(fs->createMemoryReadFile(nullptr, 4, w("m"), false));
    EXPECT_FALSE(fs->createMemoryWriteFile(nullptr, 4, w("m"), false));
    // Missing parent folders are not created; the factory returns an empty handle instead of a
    // file that is not open.
    EXPECT_FALSE(fs->createWriteFile(w(dir.file("no/such/folder/x")), false));
    char bytes[4] = {};
    auto out = fs->createMemoryWriteFile(bytes, 4, w("m"), false);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->write("abcdef", 6), 4);
    auto virt = fs->createVirtualFile(w("v"), 65536);
    ASSERT_TRUE(virt);
    EXPECT_EQ(virt->write("xyz", 3), 3);

    auto file = fs->createWriteFile(w(dir.file("a.txt")), false);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->write("hi", 2), 2);
    // Dropping the last reference closes the file. This must come before the rename, which Windows
    // can refuse while a file is open.
    file = nullptr;
    EXPECT_TRUE(fs->renameFile(w(dir.file("a.txt")), w(dir.file("b.txt"))));
    EXPECT_EQ(dir.read("b.txt"), "hi");
    EXPECT_TRUE(fs->removeFile(w(dir.file("b.txt"))));
    EXPECT_FALSE(fs->removeFile(w(dir.file("b.txt"))));
}

TEST(FileSystemTest, UniqueNamesAreThePrefixAndSixDigitsAndSkipExistingFiles) {
    test::TempDir dir;
    auto fs = makeRef<CFileSystem>();
    auto random = makeRef<RandomGenerator>();
    fs->setRandomGenerator(random.get());
    const std::string first = toUtf8(fs->makeUniqueFileName(w(dir.path().string()), w("img")));
    // Three letters and six digits: the result is the bare name, without the folder that was
    // searched.
    ASSERT_EQ(first.size(), 9u);
    EXPECT_EQ(first.substr(0, 3), "img");
    EXPECT_EQ(first.find_first_not_of("0123456789", 3), std::string::npos);

    // The same draws again, with the first name taken: the next one is used.
    dir.write(first, "taken");
    // A new generator starts the same sequence over, so its first draw hits the name just taken.
    // Reusing the old one would continue the sequence, and the skipping might not be exercised.
    auto again = makeRef<RandomGenerator>();
    fs->setRandomGenerator(again.get());
    const std::string second = toUtf8(fs->makeUniqueFileName(w(dir.path().string()), w("img")));
    EXPECT_NE(second, first);
    EXPECT_EQ(second.size(), 9u);
}

TEST(FileSystemTest, DataFolderSettersAreWhatTheBaseGettersAnswer) {
    auto fs = makeRef<CFileSystem>();
    EXPECT_TRUE(fs->getUserDataFolder().empty());
    // Three different values, so a setter that stored into the wrong folder would be noticed.
    fs->setUserDataFolder(w("/u"));
    fs->setCommonDataFolder(w("/c"));
    fs->setCacheFolder(w("/k"));
    EXPECT_EQ(fs->getUserDataFolder(), w("/u"));
    EXPECT_EQ(fs->getCommonDataFolder(), w("/c"));
    EXPECT_EQ(fs->getCacheFolder(), w("/k"));
}

}  // namespace
}  // namespace kyr

// The zip reader: listing, lookups, stored and deflated entries, data
// descriptors, archives made by the standard zip tool, and damaged or
// hostile archives that must end in a logged failure.
#include "engine/core/archive_zip.h"

#include "engine/core/text_convert.h"
#include "tests/support/archive_builder.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace kyr {
namespace {

using test::ZipEntrySpec;

// A reader over archive bytes held by the fixture.
class ZipFixture {
public:
    explicit ZipFixture(std::string bytes) : bytes_(std::move(bytes)) {
        file_ = makeRef<MemoryFile>(bytes_.data(), static_cast<s32>(bytes_.size()),
                                    stringw("test.zip"), false);
        reader_ = makeRef<CVirtualFilesReaderZip>(file_.get());
    }
    CVirtualFilesReaderZip& reader() { return *reader_; }

private:
    // Declared before file_ and reader_, so it is built first and destroyed last: the memory file
    // is given a pointer into this string's buffer.
    std::string bytes_;
    RefHandle<MemoryFile> file_;
    RefHandle<CVirtualFilesReaderZip> reader_;
};

// Sizes the result from getSize(), then trims it to what read() returned, so a short read shows up
// as a content mismatch and a failing one as an empty string. A file of size 0 is not read at all.
std::string readAll(IInputFile& file) {
    std::string out(static_cast<size_t>(file.getSize()), '\0');
    const s32 got = out.empty() ? 0 : file.read(out.data(), file.getSize());
    out.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return out;
}

std::string open(IVirtualFilesReader& reader, const char* name) {
    auto file = reader.openFileByName(stringw(name));
    return file ? readAll(*file) : std::string("<null>");
}

// Repeats six letters and shifts them by 0, 1 or 2, changing every 97 bytes, which compresses well
// without being one single run. Index 0 gives a; index 97 gives "abcabd"[1] + 1, which is c. The
// result depends on the size alone, so expected content is the same on every run.
std::string pattern(size_t size) {
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>("abcabd"[i % 6] + (i / 97) % 3);
    return s;
}

TEST(ZipReaderTest, ListsSortedEntriesAndOpensStoredAndDeflatedOnes) {
    const std::string big = pattern(20000);
    ZipFixture zip(test::buildZip({
        {.name = "gfx/a.png", .data = "stored bytes", .method = 0},
        {.name = "data/big.txt", .data = big, .method = 8},
        {.name = "gfx/", .data = "", .method = 0},
        {.name = "b", .data = "", .method = 8},
    }));
    CVirtualFilesReaderZip& reader = zip.reader();
    EXPECT_EQ(reader.getArchiveType(), stringc("zip"));
    EXPECT_EQ(reader.getArchiveName(), stringw("test.zip"));
    ASSERT_EQ(reader.getFileCount(), 4u);
    // The expected order differs from the order of building. The folder gfx/ comes before
    // gfx/a.png because a name sorts ahead of longer names that start with it. findFile() must
    // return the same index that getFileInfo() takes.
    const char* sorted[] = {"b", "data/big.txt", "gfx/", "gfx/a.png"};
    for (u32 i = 0; i < 4; ++i) {
        const auto* entry = static_cast<const ZipEntry*>(reader.getFileInfo(i));
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->simpleFileName, stringw(sorted[i]));
        EXPECT_EQ(reader.findFile(stringw(sorted[i])), static_cast<s32>(i));
    }
    EXPECT_EQ(reader.getFileInfo(4), nullptr);
    // The path part keeps its closing slash; an entry at the root, such as b, has an empty one.
    EXPECT_EQ(static_cast<const ZipEntry*>(reader.getFileInfo(3))->path, stringw("gfx/"));
    EXPECT_TRUE(static_cast<const ZipEntry*>(reader.getFileInfo(0))->path.empty());

    auto stored = reader.openFileByName(stringw("gfx/a.png"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->getSize(), 12);
    EXPECT_EQ(stored->getFileName(), stringw("gfx/a.png"));
    EXPECT_EQ(readAll(*stored), "stored bytes");

    auto deflated = reader.openFileByName(stringw("data/big.txt"));
    ASSERT_TRUE(deflated);
    EXPECT_EQ(deflated->getSize(), 20000);
    EXPECT_EQ(readAll(*deflated), big);

    // Entries of size 0 open as files without content, not as null, which open() would turn into
    // "<null>". Only the misses below give null.
    EXPECT_EQ(open(reader, "gfx/"), "");
    EXPECT_EQ(open(reader, "b"), "");

    // Names match exactly: letter case and separators count.
    for (const char* miss : {"GFX/a.png", "gfx\\a.png", "a.png", "gfx/a.pn", ""}) {
        EXPECT_EQ(reader.findFile(stringw(miss)), -1) << miss;
        EXPECT_FALSE(reader.openFileByName(stringw(miss))) << miss;
    }
}

TEST(ZipReaderTest, StoredEntriesOutliveTheReader) {
    auto bytes = test::buildZip({{.name = "x", .data = "kept", .method = 0}});
    auto file = makeRef<MemoryFile>(bytes.data(), static_cast<s32>(bytes.size()), stringw("z"), false);
    // Held outside the inner block: the test's own handle to the reader ends with that block, and
    // the entry must still be readable afterwards. The archive file and its bytes stay alive
    // throughout, so only the reader's lifetime is tested.
    RefHandle<IInputFile> entry;
    {
        auto reader = makeRef<CVirtualFilesReaderZip>(file.get());
        entry = reader->openFileByName(stringw("x"));
    }
    ASSERT_TRUE(entry);
    EXPECT_EQ(readAll(*entry), "kept");
}

TEST(ZipReaderTest, PathPrefixIsPutInFrontUnlessAlreadyThere) {
    // Both names exist with different contents, so the result shows which one was found. x.png
    // becomes data/x.png and gives X, not root; data/x.png already starts with the prefix and must
    // not become data/data/x.png.
    ZipFixture zip(test::buildZip({{.name = "data/x.png", .data = "X"}, {.name = "x.png", .data = "root"}}));
    zip.reader().setPathPrefix(stringw("data/"));
    EXPECT_EQ(open(zip.reader(), "x.png"), "X");
    EXPECT_EQ(open(zip.reader(), "data/x.png"), "X");
}

TEST(ZipReaderTest, UnsupportedMethodIsLoggedPerOpening) {
    ZipFixture zip(test::buildZip({{.name = "odd.bin", .data = "????", .method = 12}}));
    ASSERT_EQ(zip.reader().getFileCount(), 1u);
    // Starts after the reader is built, so the count of 2 below covers the two openings alone: one
    // line each, even though the entry is the same.
    test::LogCapture log;
    EXPECT_FALSE(zip.reader().openFileByName(stringw("odd.bin")));
    EXPECT_FALSE(zip.reader().openFileByName(stringw("odd.bin")));
    EXPECT_TRUE(log.hasLine("ERR: File has unsupported compression method: odd.bin"));
    EXPECT_EQ(log.entries().size(), 2u);
}

TEST(ZipReaderTest, DataDescriptorEntriesDoNotHideTheEntriesAfterThem) {
    const std::string big = pattern(5000);
    // A data descriptor puts an entry's sizes after its data, so the local header does not say
    // where the next entry starts. A deflated stream marks its own end but stored data does not,
    // hence one of each. last.txt checks that the listing goes on past both.
    ZipFixture zip(test::buildZip({
        {.name = "first.txt", .data = "one", .method = 0},
        {.name = "streamed.txt", .data = big, .method = 8, .dataDescriptor = true},
        {.name = "stored-streamed", .data = "plain", .method = 0, .dataDescriptor = true},
        {.name = "last.txt", .data = "three", .method = 8},
    }));
    ASSERT_EQ(zip.reader().getFileCount(), 4u);
    EXPECT_EQ(open(zip.reader(), "first.txt"), "one");
    EXPECT_EQ(open(zip.reader(), "streamed.txt"), big);
    EXPECT_EQ(open(zip.reader(), "stored-streamed"), "plain");
    EXPECT_EQ(open(zip.reader(), "last.txt"), "three");
}

// Sizes kept in zip64 extra fields: the local header's 32-bit sizes say only
// "look elsewhere", so the listing comes from the central directory, whose
// own sizes are taken, or read from its zip64 field where it has one. What
// truly exceeds the limits is refused.
TEST(ZipReaderTest, ReadsEntriesWhoseSizesAreInZip64Fields) {
    const std::string big = pattern(6000);
    // The entry named - has zip64 sizes in its local header only, both.bin in the central
    // directory as well, so both places for the true sizes are covered. last.txt shows that the
    // listing continues after them.
    ZipFixture zip(test::buildZip({
        {.name = "first.txt", .data = "one", .method = 0},
        {.name = "-", .data = big, .method = 8, .zip64Local = true},
        {.name = "both.bin", .data = "zip64 everywhere", .method = 0, .zip64Local = true, .zip64Central = true},
        {.name = "last.txt", .data = "three", .method = 8},
    }));
    ASSERT_EQ(zip.reader().getFileCount(), 4u);
    EXPECT_EQ(open(zip.reader(), "first.txt"), "one");
    EXPECT_EQ(open(zip.reader(), "-"), big);
    EXPECT_EQ(open(zip.reader(), "both.bin"), "zip64 everywhere");
    EXPECT_EQ(open(zip.reader(), "last.txt"), "three");

    const std::string text = pattern(3000);
    const u64 packed = test::deflateRaw(text).size();
    // Needs more than 32 bits: 5 << 30 is 0x140000000, which cut to 32 bits would pass for
    // 0x40000000, or 1 GiB.
    const u64 fiveGiB = u64{5} << 30;
    // zip64Sizes holds the uncompressed size first, then the compressed one. 3000 is the text's
    // real size, so the second and third cases are wrong in the compressed size alone; 0x7FFFFFF0
    // still fits a signed 32-bit number but lies far beyond this small archive.
    const struct {
        const char* what;
        ZipEntrySpec entry;
        const char* logged;
    } refused[] = {
        {"more than 4 GiB uncompressed",
         {.name = "huge", .data = text, .method = 8, .zip64Local = true, .zip64Central = true,
          .zip64Sizes = std::pair<u64, u64>{fiveGiB, packed}},
         "ERR: Zip entry declares an impossible size: huge"},
        {"more than 4 GiB compressed",
         {.name = "huge", .data = text, .method = 8, .zip64Local = true, .zip64Central = true,
          .zip64Sizes = std::pair<u64, u64>{3000, fiveGiB}},
         "ERR: Zip entry runs past the end of the archive: huge"},
        {"zip64 sizes past the end",
         {.name = "huge", .data = text, .method = 8, .zip64Local = true, .zip64Central = true,
          .zip64Sizes = std::pair<u64, u64>{3000, 0x7FFFFFF0}},
         "ERR: Zip entry runs past the end of the archive: huge"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        test::LogCapture log;
        ZipFixture bad(test::buildZip({c.entry, {.name = "ok", .data = "fine"}}));
        EXPECT_FALSE(bad.reader().openFileByName(stringw("huge")));
        EXPECT_EQ(open(bad.reader(), "ok"), "fine");
        EXPECT_TRUE(log.contains(c.logged)) << (log.lines().empty() ? "" : log.lines()[0]);
    }

    // Without a central directory to take the sizes from, the listing stops
    // at the entry, with a line that says why.
    test::LogCapture log;
    std::string cut = test::buildZip({{.name = "ok", .data = "fine"}, {.name = "-", .data = big, .method = 8, .zip64Local = true}});
    const std::string end = cut.substr(cut.size() - 22);
    // Drops the 30 bytes in front of the last 22 and keeps those 22, the length of a zip end
    // record without a comment. Of 200 bytes, 0 to 147 and 178 to 199 would remain, 170 in all.
    cut = cut.substr(0, cut.size() - 22 - 30) + end;
    ZipFixture truncated(cut);
    EXPECT_EQ(open(truncated.reader(), "ok"), "fine");
    EXPECT_FALSE(truncated.reader().openFileByName(stringw("-")));
    EXPECT_TRUE(log.hasLine("ERR: Zip entries after one with zip64 sizes are missing; the central directory "
                            "is unreadable in: test.zip"));
}

// An encrypted entry is refused as such on every opening, stored or
// deflated, and never reaches the CRC check; its neighbours read as usual.
TEST(ZipReaderTest, EncryptedEntriesAreRefusedWithTheirOwnLine) {
    ZipFixture zip(test::buildZip({
        {.name = "secret.txt", .data = "scrambled bytes", .method = 0, .encrypted = true},
        {.name = "secret.xml", .data = pattern(2000), .method = 8, .encrypted = true},
        {.name = "ok", .data = "fine"},
    }));
    // Begins once the reader is built, so the total of 2 below means one line per refused opening
    // and none for ok.
    test::LogCapture log;
    EXPECT_FALSE(zip.reader().openFileByName(stringw("secret.txt")));
    EXPECT_FALSE(zip.reader().openFileByName(stringw("secret.xml")));
    EXPECT_EQ(open(zip.reader(), "ok"), "fine");
    EXPECT_TRUE(log.hasLine("ERR: Zip entry is encrypted, which the reader does not support: secret.txt"));
    EXPECT_TRUE(log.hasLine("ERR: Zip entry is encrypted, which the reader does not support: secret.xml"));
    EXPECT_FALSE(log.contains("CRC"));
    EXPECT_EQ(log.entries().size(), 2u);
}

TEST(ZipReaderTest, NotAZipGivesAnEmptyReader) {
    ZipFixture zip("this is not an archive at all, only text");
    EXPECT_EQ(zip.reader().getFileCount(), 0u);
    EXPECT_EQ(zip.reader().findFile(stringw("x")), -1);
}

// Each damaged or hostile archive ends in a logged failure for the entry
// concerned (refused when listed, or null when opened), never a crash, a
// leak or an allocation of the declared size. Entries that are sound stay usable.
TEST(ZipReaderTest, HostileArchivesEndInLoggedFailures) {
    const std::string text = pattern(4000);
    // The victim must give null, whether it was refused at listing or at opening. The logged text
    // is searched for within the log, so a case may give only part of a line.
    struct Case {
        const char* what;
        std::vector<ZipEntrySpec> entries;
        const char* victim;    // the entry that must not be handed out
        const char* survivor;  // an entry that must still read correctly, or null
        const char* logged;
        size_t cutTail = 0;  // bytes cut from the end of the archive
    };
    // a/../../evil enters a, returns to the root and then climbs above it, so checking only the
    // start of the name would miss it. A size past the end is logged with the archive's name when
    // the local header declares it, and with the entry's when the central directory does. The tiny
    // entry declares 0x40000000 bytes, 1 GiB, while deflate yields at most about 1032 bytes for
    // each packed byte. The text is 4000 bytes long, so 3999 and 4001 miss by one on either side.
    const Case cases[] = {
        {"traversal name",
         {{.name = "../../etc/evil", .data = "x"}, {.name = "ok", .data = "fine"}},
         "../../etc/evil", "ok", "WRN: Refused a zip entry named outside the archive: ../../etc/evil"},
        {"absolute name",
         {{.name = "/etc/evil", .data = "x"}, {.name = "ok", .data = "fine"}},
         "/etc/evil", "ok", "WRN: Refused a zip entry named outside the archive: /etc/evil"},
        {"climbing in the middle",
         {{.name = "a/../../evil", .data = "x"}, {.name = "ok", .data = "fine"}},
         "a/../../evil", "ok", "Refused a zip entry named outside the archive"},
        {"overlapping entries",
         {{.name = "ok", .data = "fine", .dataDescriptor = true},
          {.name = "alias", .data = "other", .centralHeaderOf = 0}},
         "alias", "ok", "ERR: Zip entry overlaps another entry: alias"},
        {"data descriptor without a readable central directory",
         {{.name = "ok", .data = "fine"}, {.name = "streamed", .data = text, .method = 8, .dataDescriptor = true}},
         "streamed", "ok",
         "ERR: Zip entries after one with a data descriptor are missing; the central directory is "
         "unreadable in: test.zip",
         30},
        {"size past the end",
         {{.name = "ok", .data = "fine"}, {.name = "long", .data = "x", .compressedSize = 0x7FFFFFF0}},
         "long", "ok", "ERR: Zip entry runs past the end of the archive: test.zip"},
        {"size past the end in the central directory",
         {{.name = "long", .data = "x", .dataDescriptor = true, .compressedSize = 0xFFFFFFF0},
          {.name = "ok", .data = "fine"}},
         "long", "ok", "ERR: Zip entry runs past the end of the archive: long"},
        {"stored CRC mismatch",
         {{.name = "bad", .data = "payload", .crc = 0xDEADBEEF}, {.name = "ok", .data = "fine"}},
         "bad", "ok", "ERR: Zip entry fails its CRC check: bad"},
        {"deflated CRC mismatch",
         {{.name = "bad", .data = text, .method = 8, .crc = 0x12345678}},
         "bad", nullptr, "ERR: Zip entry fails its CRC check: bad"},
        {"declares 4 GB",
         {{.name = "bomb", .data = text, .method = 8, .uncompressedSize = 0xFFFFFFFF}},
         "bomb", nullptr, "ERR: Zip entry declares an impossible size: bomb"},
        {"declares more than deflate can give",
         {{.name = "bomb", .data = "tiny", .method = 8, .uncompressedSize = 0x40000000}},
         "bomb", nullptr, "ERR: Zip entry declares an impossible size: bomb"},
        {"truncated stream",
         {{.name = "cut", .data = text, .method = 8, .keepCompressedBytes = 40}},
         "cut", nullptr, "ERR: Zip entry holds damaged compressed data: cut"},
        {"stream longer than declared",
         {{.name = "long", .data = text, .method = 8, .uncompressedSize = 3999}},
         "long", nullptr, "ERR: Zip entry holds damaged compressed data: long"},
        {"stream shorter than declared",
         {{.name = "short", .data = text, .method = 8, .uncompressedSize = 4001}},
         "short", nullptr, "ERR: Zip entry holds damaged compressed data: short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Must exist before the reader is built, because entries can be refused while the archive
        // is listed, ahead of any opening.
        test::LogCapture log;
        std::string bytes = test::buildZip(c.entries);
        if (c.cutTail > 0) {
            // Keeps the end record's last 22 bytes, so that only the cut is damaged.
            const std::string end = bytes.substr(bytes.size() - 22);
            // Takes the bytes from just before the end record: with a cutTail of 30, the central
            // directory loses its tail while the end record stays in place.
            bytes = bytes.substr(0, bytes.size() - 22 - c.cutTail) + end;
        }
        ZipFixture zip(bytes);
        EXPECT_FALSE(zip.reader().openFileByName(stringw(c.victim)));
        if (c.survivor) {
            EXPECT_EQ(open(zip.reader(), c.survivor), "fine");
        }
        EXPECT_TRUE(log.contains(c.logged)) << (log.lines().empty() ? "" : log.lines()[0]);
    }
}

// An archive made by the standard tool, read entry by entry, gives back the
// source files byte for byte: deflated, stored, and written to a pipe (which
// makes the tool use data descriptors).
TEST(ZipReaderTest, ReadsArchivesMadeByTheZipTool) {
    // The shell's command -v gives a nonzero status when the tool is absent, and the test is then
    // skipped rather than failed.
    if (std::system("command -v zip >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "the zip tool is not installed (Debian package zip)";
    }
    test::TempDir dir;
    // The fixed seed makes the same noise on every run. Such bytes hardly compress, so noise.bin
    // covers packed data about as large as its source.
    std::mt19937 rng(7);
    std::string noise(70000, '\0');
    for (char& c : noise) c = static_cast<char>(rng());
    const std::vector<std::pair<std::string, std::string>> files = {
        {"src/readme.txt", "hello from the zip tool\n"},
        {"src/empty.dat", ""},
        {"src/levels/level1/Level.kscn", pattern(150000)},
        {"src/noise.bin", noise},
        {"src/sub dir/name with spaces.xml", "<a/>"},
    };
    for (const auto& [name, bytes] : files) dir.write(name, bytes);
    const std::string base = dir.path().string();
    // The commands run inside src, so entry names have no src/ in front, and they write to the
    // folder above, so an archive does not pack itself. Option -0 stores without compression and
    // -fz forces zip64 fields. In the piped variant the tool cannot go back in its output to fill
    // in the sizes.
    const struct {
        const char* archive;
        const char* command;
    } variants[] = {
        {"deflated.zip", "zip -q -r ../deflated.zip ."},
        {"stored.zip", "zip -q -0 -r ../stored.zip ."},
        {"piped.zip", "zip -q -r - . | cat > ../piped.zip"},
        {"zip64.zip", "zip -q -fz -r ../zip64.zip ."},
    };
    for (const auto& v : variants) {
        SCOPED_TRACE(v.archive);
        const std::string cmd = "cd '" + base + "/src' && " + v.command;
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        auto file = makeRef<DiskReadFile>(fromUtf8((base + "/" + v.archive).c_str()));
        ASSERT_TRUE(file->isOpen());
        auto reader = makeRef<CVirtualFilesReaderZip>(file.get());
        // Starts after the reader is built and ends with each turn of the loop, so the check for
        // an empty log covers this variant's openings and lookups only.
        test::LogCapture log;
        for (const auto& [name, bytes] : files) {
            // Drops the leading src/, which the archive does not hold: src/empty.dat is looked up
            // as empty.dat.
            const std::string inner = name.substr(4);
            SCOPED_TRACE(inner);
            auto entry = reader->openFileByName(fromUtf8(inner.c_str()));
            ASSERT_TRUE(entry);
            EXPECT_EQ(entry->getSize(), static_cast<s32>(bytes.size()));
            // Compared inside EXPECT_TRUE, so a mismatch does not print up to 150000 bytes of
            // content.
            EXPECT_TRUE(readAll(*entry) == bytes);
        }
        // The tool also lists the folders, as entries of size 0.
        EXPECT_GE(reader->findFile(stringw("levels/level1/")), 0);
        EXPECT_TRUE(log.entries().empty());
    }

    // A stream packed from standard input: the tool cannot know its size in
    // advance, so the local header carries zip64 sizes; and an archive
    // encrypted with a password, which is refused as such.
    const std::string level = files[2].second;
    // The tool names an entry read from standard input -, which is the name opened below. The &&
    // between the two zip runs lets one status cover both archives.
    const std::string streamed = "cd '" + base + "/src' && cat levels/level1/Level.kscn | zip -q ../streamed.zip - && " +
                                 "zip -q -P secret ../locked.zip readme.txt";
    ASSERT_EQ(std::system(streamed.c_str()), 0) << streamed;
    auto streamedFile = makeRef<DiskReadFile>(fromUtf8((base + "/streamed.zip").c_str()));
    auto streamedReader = makeRef<CVirtualFilesReaderZip>(streamedFile.get());
    ASSERT_EQ(streamedReader->getFileCount(), 1u);
    auto entry = streamedReader->openFileByName(stringw("-"));
    ASSERT_TRUE(entry);
    EXPECT_TRUE(readAll(*entry) == level);

    auto lockedFile = makeRef<DiskReadFile>(fromUtf8((base + "/locked.zip").c_str()));
    auto lockedReader = makeRef<CVirtualFilesReaderZip>(lockedFile.get());
    // Starts after the reader is built, so the line it finds must come from the opening, not from
    // the listing.
    test::LogCapture log;
    EXPECT_FALSE(lockedReader->openFileByName(stringw("readme.txt")));
    EXPECT_TRUE(log.hasLine("ERR: Zip entry is encrypted, which the reader does not support: readme.txt"));
}

}  // namespace
}  // namespace kyr

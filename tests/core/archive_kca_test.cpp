// The content archive: scrambling by position, listing and lookups, and
// damaged directories or entries that must end in a logged failure.
#include "engine/core/archive_kca.h"

#include "tests/support/archive_builder.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kyr {
namespace {

using test::KcaEntrySpec;

// Checks the reader for a content archive and the position-keyed scrambling beneath it, on
// archives held in memory. The reader tests pass bytes, mostly built by buildKca, to the fixture,
// which wraps them in a memory file and a reader; entries are then looked up and opened by name.
// The scrambling tests call the function directly on plain buffers. The fixture declares its
// members in order of dependence, so the reader is destroyed first and the bytes last. The
// password setting is shared state, which the last test puts back.
class KcaFixture {
public:
    KcaFixture(std::string bytes, const char* password) : bytes_(std::move(bytes)) {
        file_ = makeRef<MemoryFile>(bytes_.data(), static_cast<s32>(bytes_.size()),
                                    stringw("dir\\assets.kca"), false);
        reader_ = makeRef<CVirtualFilesReaderKca>(file_.get(), stringc(password));
    }
    CVirtualFilesReaderKca& reader() { return *reader_; }

private:
    std::string bytes_;
    RefHandle<MemoryFile> file_;
    RefHandle<CVirtualFilesReaderKca> reader_;
};

// Returns the whole content, or the marker "<null>" when the reader gives no file, so a failed
// opening cannot pass for an entry without content. A short read fails the test here.
std::string open(IVirtualFilesReader& reader, const stringw& name) {
    auto file = reader.openFileByName(name);
    if (!file) return "<null>";
    std::string out(static_cast<size_t>(file->getSize()), '\0');
    EXPECT_EQ(file->read(out.data(), file->getSize()), file->getSize());
    return out;
}

TEST(KcaReaderTest, GivesBackEveryEntryWithOrWithoutAPassword) {
    // The names are out of order, so finding a.png at index 0 shows that the reader sorts. The
    // a.png data needs its explicit length of 7: it has a zero byte at index 4, where a plain C
    // string would end.
    const std::vector<KcaEntrySpec> entries = {
        {.name = "scenes/b.kscn", .data = "<Scene/>"},
        {.name = "a.png", .data = std::string("\x89PNG\0\1\2", 7)},
        {.name = "strings/Dictionary.xml", .data = std::string(3000, 'd')},
    };
    for (const char* password : {"", "abc", kDefaultContentArchivePassword}) {
        SCOPED_TRACE(password);
        KcaFixture kca(test::buildKca(entries, password), password);
        CVirtualFilesReaderKca& reader = kca.reader();
        EXPECT_EQ(reader.getArchiveType(), stringc("kca"));
        EXPECT_EQ(reader.getArchiveName(), stringw("dir/assets.kca"));
        ASSERT_EQ(reader.getFileCount(), 3u);
        // Sorted by name.
        EXPECT_EQ(static_cast<const KcaEntry*>(reader.getFileInfo(0))->name, stringw("a.png"));
        EXPECT_EQ(static_cast<const KcaEntry*>(reader.getFileInfo(2))->name,
                  stringw("strings/Dictionary.xml"));
        EXPECT_EQ(reader.getFileInfo(3), nullptr);
        for (const auto& e : entries) {
            EXPECT_EQ(open(reader, stringw(e.name.c_str())), e.data) << e.name;
        }
        auto file = reader.openFileByName(stringw("a.png"));
        ASSERT_TRUE(file);
        EXPECT_EQ(file->getFileName(), stringw("a.png"));
    }
}

TEST(KcaScrambleTest, KeyPositionFollowsTheFileOffset) {
    // Password length 3, a byte at offset 20: key position (20 - 16) mod 3 = 1.
    u8 byte = 0;
    scrambleContentArchiveBytes(&byte, 1, 20, stringc("xyz"));
    EXPECT_EQ(byte, 'y');
    // The header is never scrambled, and the key wraps after its last character.
    u8 run[6] = {};
    // Offsets 14 and 15 lie in the 16-byte header and stay zero; 16, 17 and 18 take x, y and z,
    // and 19 starts again at x.
    scrambleContentArchiveBytes(run, 6, 14, stringc("xyz"));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(run), 6), std::string("\0\0xyzx", 6));
    u8 plain = 7;
    scrambleContentArchiveBytes(&plain, 1, 100, stringc());
    EXPECT_EQ(plain, 7);
}

// Long runs are descrambled a word at a time: every start offset, length
// and password length must give what the byte-by-byte rule gives.
TEST(KcaScrambleTest, LongRunsMatchTheByteByByteRule) {
    for (const char* password : {"abcdefgh", "xyz", "0123456789", kDefaultContentArchivePassword}) {
        const std::string key(password);
        // Offsets 0 and 5 start inside the header, so the first 16 or 11 bytes must stay as they
        // were. Offset 16 starts at the key's first character, 17 and 23 further in: 23 gives
        // position 7 of an 8-character key but 1 of a 3-character one.
        for (u64 offset : {u64{0}, u64{5}, u64{16}, u64{17}, u64{23}, u64{1000003}}) {
            // Counts of 31, 33 and 257 leave bytes over after the last whole word, which must
            // continue the key where the words stopped.
            for (u32 count : {31u, 32u, 33u, 64u, 257u}) {
                std::vector<u8> run(count);
                for (u32 i = 0; i < count; ++i) run[i] = static_cast<u8>(i * 37 + 11);
                std::vector<u8> expected = run;
                for (u32 i = 0; i < count; ++i) {
                    if (offset + i >= 16) expected[i] ^= static_cast<u8>(key[(offset + i - 16) % key.size()]);
                }
                scrambleContentArchiveBytes(run.data(), count, offset, stringc(password));
                EXPECT_EQ(run, expected) << password << " at " << offset << ", " << count << " bytes";
            }
        }
    }
}

TEST(KcaReaderTest, LookupsAreExactAndNamesAreLatin1) {
    KcaFixture kca(test::buildKca({{.name = "Scenes/a.kscn", .data = "A"},
                                   {.name = "caf\xE9", .data = "E"},
                                   {.name = "empty", .data = ""}},
                                  "pw"),
                   "pw");
    EXPECT_EQ(kca.reader().findFile(stringw("scenes/a.kscn")), -1);
    EXPECT_EQ(open(kca.reader(), stringw("Scenes/a.kscn")), "A");
    // Spelled in 16-bit units, so the lookup does not depend on how a narrow string is widened:
    // the name's byte E9 has to be listed as U+00E9.
    const c16 cafe[] = {u'c', u'a', u'f', 0x00E9, 0};
    EXPECT_EQ(open(kca.reader(), stringw(cafe)), "E");
    // Listed and found, but an entry of size 0 opens as nothing.
    EXPECT_GE(kca.reader().findFile(stringw("empty")), 0);
    EXPECT_FALSE(kca.reader().openFileByName(stringw("empty")));
}

TEST(KcaReaderTest, WrongPasswordOrNoMagicFindsNothing) {
    test::LogCapture log;
    KcaFixture wrong(test::buildKca({{.name = "a", .data = "x"}}, "right-password"), "wrong-password");
    EXPECT_EQ(wrong.reader().findFile(stringw("a")), -1);
    // Whatever is reported about the archive, the password never reaches the log.
    EXPECT_FALSE(log.contains("password"));
    KcaFixture text("plain text, not an archive", "");
    EXPECT_EQ(text.reader().getFileCount(), 0u);
}

// Damaged archives end in a logged failure, never a crash, a leak or an
// allocation beyond the archive's size.
TEST(KcaReaderTest, HostileArchivesEndInLoggedFailures) {
    struct Case {
        const char* what;
        std::vector<KcaEntrySpec> entries;
        test::KcaOptions options;
        const char* victim;  // an entry that must not be handed out, or null
        u32 listed;          // entries left in the directory
        const char* logged;
    };
    // The first three cases keep a readable directory: both entries stay listed and the logged
    // line names the entry. In the wrapping one, 0xFFFFFFF8 + 0x10 is 0x100000008, which cut to 32
    // bits is 8 and would look like an end within the file. The last three damage the directory
    // itself, so even the sound entry is gone and the line names the archive.
    const Case cases[] = {
        {"size past the end",
         {{.name = "big", .data = "abc", .dataSize = 0x7FFFFFF0}, {.name = "ok", .data = "fine"}},
         {}, "big", 2, "ERR: Content archive entry lies outside the archive: big"},
        {"offset past the end",
         {{.name = "far", .data = "abc", .dataOffset = 0x00100000}, {.name = "ok", .data = "fine"}},
         {}, "far", 2, "ERR: Content archive entry lies outside the archive: far"},
        {"wrapping offset",
         {{.name = "wrap", .data = "abc", .dataOffset = 0xFFFFFFF8, .dataSize = 0x10},
          {.name = "ok", .data = "fine"}},
         {}, "wrap", 2, "ERR: Content archive entry lies outside the archive: wrap"},
        {"entry count the file cannot hold",
         {{.name = "ok", .data = "fine"}}, {.entryCount = 0x40000000}, nullptr, 0,
         "ERR: Content archive has a damaged directory: dir/assets.kca"},
        {"directory cut short",
         {{.name = "ok", .data = "fine"}}, {.entryCount = 2}, nullptr, 0,
         "ERR: Content archive has a damaged directory: dir/assets.kca"},
        {"directory past the end",
         {{.name = "ok", .data = "fine"}}, {.directoryOffset = 0xFFFFFFF0}, nullptr, 0,
         "ERR: Content archive has a damaged directory: dir/assets.kca"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Captures from before the reader exists: the directory cases open no entry, so their line
        // must appear while the reader is built or counted.
        test::LogCapture log;
        KcaFixture kca(test::buildKca(c.entries, "key", c.options), "key");
        EXPECT_EQ(kca.reader().getFileCount(), c.listed);
        if (c.victim) {
            EXPECT_FALSE(kca.reader().openFileByName(stringw(c.victim)));
            EXPECT_EQ(open(kca.reader(), stringw("ok")), "fine");
        }
        EXPECT_TRUE(log.hasLine(c.logged)) << (log.lines().empty() ? "" : log.lines()[0]);
    }
}

TEST(KcaPasswordTest, IsASettingWithAFixedDefault) {
    EXPECT_EQ(getContentArchivePassword(), stringc(kDefaultContentArchivePassword));
    setContentArchivePassword(stringc("other"));
    EXPECT_EQ(getContentArchivePassword(), stringc("other"));
    // The setting outlives this test, so without this line later code in the same process would
    // see "other". The checks above are EXPECTs, which carry on after a failure, so the default is
    // restored either way.
    setContentArchivePassword(stringc(kDefaultContentArchivePassword));
}

}  // namespace
}  // namespace kyr

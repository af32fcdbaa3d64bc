// Memory, block-chain, disk and window files: positions, short reads and
// writes, seeking rules, growth, and opening on disk.
#include "engine/core/file_objects.h"

#include "engine/core/text_convert.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace kyr {
namespace {

stringw path(const test::TempDir& dir, const std::string& name) {
    return fromUtf8(dir.file(name).c_str());
}

// Rewinds first, so the caller's position does not matter. A short read trims the string to the
// bytes received, and a result of zero or less gives an empty string, so a failure shows up in the
// caller's comparison.
std::string readAll(IInputFile& file) {
    std::string out(static_cast<size_t>(file.getSize()), '\0');
    EXPECT_TRUE(file.seek(0, false));
    const s32 got = file.read(out.data(), file.getSize());
    out.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return out;
}

TEST(MemoryFileTest, ReadsAndWritesStopAtTheFixedSize) {
    char bytes[10] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
    // The last argument is the ownership flag. It must be false for this stack array: with true
    // the file would free it.
    auto file = makeRef<MemoryFile>(bytes, 10, stringw("m"), false);
    ASSERT_TRUE(file->seek(8, false));
    char out[5] = {};
    EXPECT_EQ(file->read(out, 5), 2);
    EXPECT_EQ(std::string(out, 2), "89");
    EXPECT_EQ(file->read(out, 5), 0);
    EXPECT_EQ(file->getPos(), 10);

    ASSERT_TRUE(file->seek(7, false));
    // Three bytes remain after position 7, so "abc" lands at 7 to 9 and "de" is dropped. The file
    // writes straight into the caller's array.
    EXPECT_EQ(file->write("abcde", 5), 3);
    EXPECT_EQ(std::string(bytes, 10), "0123456abc");
    EXPECT_EQ(file->write("x", 1), 0);
    EXPECT_EQ(file->read(out, -1), 0);
}

TEST(MemoryFileTest, OwnedBufferIsFreedWithTheFile) {
    // The leak checker is the assertion: the buffer goes with the last reference.
    auto file = makeRef<MemoryFile>(new u8[32], 32, stringw("owned"), true);
    EXPECT_EQ(file->getSize(), 32);
    EXPECT_EQ(file->getFileName(), stringw("owned"));
}

// Seeking: memory and block files refuse targets outside [0, size]; a
// window clamps them and always succeeds.
TEST(FileSeekTest, MemoryAndVirtualRefuseWhileSubrangeClamps) {
    // Memory and block files share memoryOk and memoryPos, and a refused seek must leave them at
    // start. The window needs just a position, since its seek has to succeed in every row.
    struct Case {
        s32 start;
        s32 offset;
        bool relative;
        bool memoryOk;
        s32 memoryPos;
        s32 subrangePos;
    };
    // With start 2 and offset -3 the target is -1: memory stays at 2, the window goes to 0. In the
    // last row 4 + 0x7FFFFFFF does not fit in s32; a wrapped, negative sum would put the window at
    // 0 instead of 10.
    const Case cases[] = {
        {0, 10, false, true, 10, 10},   // to the very end
        {0, 11, false, false, 0, 10},   // past the end
        {5, -3, true, true, 2, 2},      // back from the middle
        {2, -3, true, false, 2, 0},     // before the start
        {4, 0x7FFFFFFF, true, false, 4, 10},  // no overflow in the target
    };
    char bytes[10] = {};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " " << c.offset << " " << c.relative);
        auto memory = makeRef<MemoryFile>(bytes, 10, stringw("m"), false);
        ASSERT_TRUE(memory->seek(c.start, false));
        EXPECT_EQ(memory->seek(c.offset, c.relative), c.memoryOk);
        EXPECT_EQ(memory->getPos(), c.memoryPos);

        auto block = makeRef<CVirtualFile>(stringw("v"), 4);
        ASSERT_EQ(block->write(bytes, 10), 10);
        ASSERT_TRUE(block->seek(c.start, false));
        EXPECT_EQ(block->seek(c.offset, c.relative), c.memoryOk);
        EXPECT_EQ(block->getPos(), c.memoryPos);

        auto window = makeRef<SubrangeReadFile>(stringw("s"), memory.get(), 0, 10);
        EXPECT_TRUE(window->seek(c.start, false));
        EXPECT_TRUE(window->seek(c.offset, c.relative));
        EXPECT_EQ(window->getPos(), c.subrangePos);
    }
}

TEST(VirtualFileTest, GrowsByWholeBlocksAndOverwritesInPlace) {
    auto file = makeRef<CVirtualFile>(stringw("v"), 4);
    // A write ending exactly on a block boundary still adds a spare block.
    EXPECT_EQ(file->write("abcd", 4), 4);
    // Four bytes fill the first block of 4 and the spare makes two. getSize counts written bytes,
    // not block capacity.
    EXPECT_EQ(file->getBlockCount(), 2u);
    EXPECT_EQ(file->getSize(), 4);

    auto small = makeRef<CVirtualFile>(stringw("w"), 4);
    ASSERT_EQ(small->write("xyz", 3), 3);
    // Three bytes written at position 2 replace 'z', cross the block boundary at 4 and end at 2 +
    // 3 = 5, so one write both overwrites and grows.
    ASSERT_TRUE(small->seek(2, false));
    EXPECT_EQ(small->write("123", 3), 3);
    EXPECT_EQ(small->getSize(), 5);
    EXPECT_EQ(readAll(*small), "xy123");

    // Across several blocks, read back from the middle.
    auto big = makeRef<CVirtualFile>(stringw("b"), 3);
    const std::string text = "the quick brown fox jumps";
    ASSERT_EQ(big->write(text.data(), static_cast<s32>(text.size())), static_cast<s32>(text.size()));
    // Position 4 is the second byte of the second 3-byte block, so the read starts inside a block.
    // Of 25 bytes 21 are left, and the zero-filled buffer terminates the string.
    ASSERT_TRUE(big->seek(4, false));
    char out[64] = {};
    EXPECT_EQ(big->read(out, 64), static_cast<s32>(text.size()) - 4);
    EXPECT_EQ(std::string(out), text.substr(4));
    EXPECT_EQ(big->write(text.data(), 0), 0);
}

TEST(VirtualFileTest, RefusesToGrowBeyondTheSignedSize) {
    test::LogCapture log;
    auto file = makeRef<CVirtualFile>(stringw("huge"), 16);
    ASSERT_EQ(file->write("ab", 2), 2);
    ASSERT_TRUE(file->seek(1, false));
    // Nothing is allocated for a write that could never be described by getSize.
    EXPECT_EQ(file->write("x", 0x7FFFFFFF), 0);
    EXPECT_EQ(file->getSize(), 2);
    EXPECT_EQ(file->getPos(), 1);
    EXPECT_TRUE(log.hasLine("ERR: Not enough memory for write data in virtualFile huge"));
}

TEST(SubrangeReadFileTest, ReadsItsWindowOnlyAndSharesTheSource) {
    std::string bytes(105, '\0');
    // Each byte holds its own offset, so a value read back names the place it came from.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i);
    auto source = makeRef<MemoryFile>(bytes.data(), 105, stringw("src"), false);
    const s32 before = source->getReferenceCount();
    {
        // The window asks for 10 bytes at 100 but the source ends at 105: getSize still says 10,
        // while the read stops after 5.
        auto window = makeRef<SubrangeReadFile>(stringw("w"), source.get(), 100, 10);
        EXPECT_EQ(source->getReferenceCount(), before + 1);
        EXPECT_EQ(window->getSize(), 10);
        char out[10] = {};
        EXPECT_EQ(window->read(out, 10), 5);
        EXPECT_EQ(out[0], 100);
        EXPECT_EQ(window->getPos(), 5);

        // Two windows used in turn each find their own bytes.
        auto a = makeRef<SubrangeReadFile>(stringw("a"), source.get(), 10, 5);
        auto b = makeRef<SubrangeReadFile>(stringw("b"), source.get(), 50, 5);
        char x = 0, y = 0;
        ASSERT_EQ(a->read(&x, 1), 1);
        ASSERT_EQ(b->read(&y, 1), 1);
        // The read through b has moved the shared source in between. The window must return to its
        // own place, 10 + 1 = 11; reading on from the source's position would give 51.
        ASSERT_EQ(a->read(&x, 1), 1);
        EXPECT_EQ(x, 11);
        EXPECT_EQ(y, 50);
    }
    EXPECT_EQ(source->getReferenceCount(), before);

    auto empty = makeRef<SubrangeReadFile>(stringw("none"), nullptr, 0, 10);
    char out[4];
    EXPECT_EQ(empty->read(out, 4), 0);
}

TEST(DiskFileTest, WriteTruncatesOrAppendsAndReadMeasuresTheSize) {
    test::TempDir dir;
    dir.write("f.bin", "old contents");
    {
        // The scope releases the file before the result is read back. The old contents are longer
        // than "new", so leftover bytes would show if the file were not truncated.
        auto out = makeRef<DiskWriteFile>(path(dir, "f.bin"), false);
        ASSERT_TRUE(out->isOpen());
        EXPECT_EQ(out->write("new", 3), 3);
        EXPECT_EQ(out->getPos(), 3);
    }
    EXPECT_EQ(dir.read("f.bin"), "new");
    {
        auto out = makeRef<DiskWriteFile>(path(dir, "f.bin"), true);
        EXPECT_EQ(out->write("+more", 5), 5);
    }
    EXPECT_EQ(dir.read("f.bin"), "new+more");

    auto in = makeRef<DiskReadFile>(path(dir, "f.bin"));
    ASSERT_TRUE(in->isOpen());
    EXPECT_EQ(in->getSize(), 8);
    EXPECT_EQ(in->getPos(), 0);
    EXPECT_EQ(readAll(*in), "new+more");
    EXPECT_TRUE(in->seek(-4, true));
    EXPECT_EQ(in->getPos(), 4);
}

TEST(DiskFileTest, NothingOpensForEmptyMissingOrFolderNames) {
    test::TempDir dir;
    dir.write("sub/x", "x");
    // The folder "sub" exists because of the file written into it. It is a case of its own because
    // some platforms let a folder be opened like a file and fail on the first read.
    const stringw names[] = {stringw(), path(dir, "missing"), path(dir, "sub")};
    for (const stringw& name : names) {
        SCOPED_TRACE(toUtf8(name));
        auto in = makeRef<DiskReadFile>(name);
        EXPECT_FALSE(in->isOpen());
        char c;
        EXPECT_EQ(in->read(&c, 1), 0);
        EXPECT_FALSE(in->seek(0, false));
    }
    auto out = makeRef<DiskWriteFile>(stringw(), false);
    EXPECT_FALSE(out->isOpen());
    EXPECT_EQ(out->write("x", 1), 0);
}

}  // namespace
}  // namespace kyr

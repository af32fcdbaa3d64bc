// The memory, block-chain, disk and window files.
#include "engine/core/file_objects.h"

#include "engine/core/logger.h"
#include "engine/core/text_convert.h"

#include <sys/stat.h>

#include <climits>
#include <cstring>
#include <new>
#include <string>

namespace kyr {

namespace {

// Where a seek lands: relative to pos or from the start. Computed wide so
// that no argument can overflow.
s64 seekTarget(s64 pos, s32 offset, bool relative) {
    // The sum is done in 64 bits: position 10 and relative offset -15 give -5, which each caller
    // then rejects or clamps.
    return (relative ? pos : 0) + static_cast<s64>(offset);
}

// Shared by both refusals in CVirtualFile::write: the size limit and a failed block allocation.
void logNoMemory(const stringw& name) {
    getLogger()->write(stringw("Not enough memory for write data in virtualFile ") + name, 3);
}

}  // namespace

// Replacing byte by byte after the conversion cannot damage a non-ASCII character, because UTF-8
// builds those from bytes of 0x80 and above.
std::string toSystemPath(const stringw& path) {
    std::string text = toUtf8(path);
    for (char& c : text) {
        if (c == '\\') {
            c = '/';
        }
    }
    return text;
}

// --- MemoryFile -------------------------------------------------------------

MemoryFile::MemoryFile(void* data, s32 size, const stringw& name, bool deleteWhenDropped)
    : data_(static_cast<u8*>(data)),
      size_(size < 0 ? 0 : size),
      name_(name),
      deleteWhenDropped_(deleteWhenDropped) {}

MemoryFile::~MemoryFile() {
    if (deleteWhenDropped_) {
        delete[] data_;
    }
}

s32 MemoryFile::read(void* buffer, s32 count) {
    // Takes the smaller of the request and what is left: with size 10 and position 8, a request
    // for 5 gives 2. A negative count stays negative here and is turned into 0 below.
    const s32 n = count < size_ - position_ ? count : size_ - position_;
    if (n <= 0) {
        return 0;
    }
    std::memcpy(buffer, data_ + position_, static_cast<size_t>(n));
    position_ += n;
    return n;
}

s32 MemoryFile::write(const void* buffer, s32 count) {
    // The buffer cannot grow, so a write that does not fit is cut short. Callers must compare the
    // returned count with what they asked for.
    const s32 n = count < size_ - position_ ? count : size_ - position_;
    if (n <= 0) {
        return 0;
    }
    std::memcpy(data_ + position_, buffer, static_cast<size_t>(n));
    position_ += n;
    return n;
}

bool MemoryFile::seek(s32 position, bool relative) {
    const s64 target = seekTarget(position_, position, relative);
    // A target equal to the size is valid and means the end, where reads and writes return 0. A
    // refused seek leaves the position as it was.
    if (target < 0 || target > size_) {
        return false;
    }
    position_ = static_cast<s32>(target);
    return true;
}

// --- CVirtualFile -----------------------------------------------------------

CVirtualFile::CVirtualFile(const stringw& name, u32 blockSize)
    : blockSize_(blockSize == 0 ? 1 : blockSize), name_(name) {}

CVirtualFile::~CVirtualFile() {
    for (u8* block : blocks_) {
        delete[] block;
    }
}

// Splits the copy at block borders and leaves position_ alone; write must have added the blocks
// beforehand. With blocks of 8 and position 6, five bytes go as 2 into block 0 at offset 6, then 3
// into block 1 at offset 0.
void CVirtualFile::copyIn(const u8* from, u32 count) {
    u32 pos = position_;
    while (count > 0) {
        const u32 offset = pos % blockSize_;
        const u32 n = count < blockSize_ - offset ? count : blockSize_ - offset;
        std::memcpy(blocks_[pos / blockSize_] + offset, from, n);
        from += n;
        pos += n;
        count -= n;
    }
}

// The mirror of copyIn. It has no end check of its own, so read must first cut count to what the
// file holds.
void CVirtualFile::copyOut(u8* to, u32 count) const {
    u32 pos = position_;
    while (count > 0) {
        const u32 offset = pos % blockSize_;
        const u32 n = count < blockSize_ - offset ? count : blockSize_ - offset;
        std::memcpy(to, blocks_[pos / blockSize_] + offset, n);
        to += n;
        pos += n;
        count -= n;
    }
}

s32 CVirtualFile::write(const void* buffer, s32 count) {
    if (count <= 0) {
        return 0;
    }
    // The file's size must stay within what getSize can answer.
    const u64 end = static_cast<u64>(position_) + static_cast<u64>(count);
    if (end > static_cast<u64>(INT_MAX)) {
        logNoMemory(name_);
        return 0;
    }
    const u64 capacity = static_cast<u64>(blockSize_) * blocks_.size();
    if (end >= capacity) {
        // A write that ends exactly on a block boundary still adds a spare block.
        const u64 wanted = end / blockSize_ + 1;
        while (blocks_.size() < wanted) {
            // The non-throwing form lets a failed allocation be reported as 0 bytes written.
            u8* block = new (std::nothrow) u8[blockSize_];
            if (!block) {
                logNoMemory(name_);
                // Position and size are still unchanged here. Blocks added before the failure stay
                // in the chain, where a later write uses them and the destructor frees them.
                return 0;
            }
            blocks_.push_back(block);
        }
    }
    // copyIn starts at position_, so the position may be advanced after it, not before.
    copyIn(static_cast<const u8*>(buffer), static_cast<u32>(count));
    position_ = static_cast<u32>(end);
    // Overwriting earlier bytes leaves the size alone; it grows when the write passes the old end.
    if (position_ > size_) {
        size_ = position_;
    }
    return count;
}

s32 CVirtualFile::read(void* buffer, s32 count) {
    if (count <= 0 || position_ >= size_) {
        return 0;
    }
    const u32 n = static_cast<u32>(count) < size_ - position_ ? static_cast<u32>(count)
                                                                : size_ - position_;
    copyOut(static_cast<u8*>(buffer), n);
    position_ += n;
    return static_cast<s32>(n);
}

bool CVirtualFile::seek(s32 position, bool relative) {
    const s64 target = seekTarget(position_, position, relative);
    // Seeking past the end is refused, so a write cannot leave a gap of uninitialised block bytes
    // that a later read would return.
    if (target < 0 || target > static_cast<s64>(size_)) {
        return false;
    }
    position_ = static_cast<u32>(target);
    return true;
}

// --- DiskReadFile -----------------------------------------------------------

DiskReadFile::DiskReadFile(const stringw& name) : name_(name) { open(name); }

DiskReadFile::DiskReadFile(const stringw& path, const stringw& name) : name_(name) { open(path); }

DiskReadFile::~DiskReadFile() {
    if (handle_) {
        std::fclose(handle_);
    }
}

void DiskReadFile::open(const stringw& path) {
    if (path.size() == 0) {
        return;
    }
    std::FILE* f = std::fopen(toSystemPath(path).c_str(), "rb");
    if (!f) {
        return;
    }
    // fopen accepts a folder on this system; reading one is an error, so it
    // does not count as an open file. Larger files than a signed 32-bit size
    // cannot be described by the interface.
    struct stat info {};
    if (fstat(fileno(f), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_size > static_cast<off_t>(INT_MAX)) {
        // handle_ is not set yet, so the destructor would not close this file.
        std::fclose(f);
        return;
    }
    handle_ = f;
    // The size is taken once at opening; getSize does not follow later changes on disk.
    size_ = static_cast<s32>(info.st_size);
}

s32 DiskReadFile::read(void* buffer, s32 count) {
    // A negative count would turn into a huge one in the cast to size_t below.
    if (!handle_ || count <= 0) {
        return 0;
    }
    return static_cast<s32>(std::fread(buffer, 1, static_cast<size_t>(count), handle_));
}

bool DiskReadFile::seek(s32 position, bool relative) {
    if (!handle_) {
        return false;
    }
    // Unlike the memory files, fseek accepts a target beyond the end; a read there returns 0.
    return std::fseek(handle_, position, relative ? SEEK_CUR : SEEK_SET) == 0;
}

s32 DiskReadFile::getPos() const {
    return handle_ ? static_cast<s32>(std::ftell(handle_)) : 0;
}

// --- DiskWriteFile ----------------------------------------------------------

DiskWriteFile::DiskWriteFile(const stringw& name, bool append) : name_(name) {
    if (name.size() == 0) {
        return;
    }
    // In append mode the C library puts each write at the end of the file, wherever seek has moved
    // the position.
    handle_ = std::fopen(toSystemPath(name).c_str(), append ? "ab" : "wb");
}

DiskWriteFile::~DiskWriteFile() {
    if (handle_) {
        // Closing also flushes what stdio still buffers, so written data may reach the disk as
        // late as this.
        std::fclose(handle_);
    }
}

s32 DiskWriteFile::write(const void* buffer, s32 count) {
    if (!handle_ || count <= 0) {
        return 0;
    }
    return static_cast<s32>(std::fwrite(buffer, 1, static_cast<size_t>(count), handle_));
}

bool DiskWriteFile::seek(s32 position, bool relative) {
    if (!handle_) {
        return false;
    }
    return std::fseek(handle_, position, relative ? SEEK_CUR : SEEK_SET) == 0;
}

s32 DiskWriteFile::getPos() const {
    return handle_ ? static_cast<s32>(std::ftell(handle_)) : 0;
}

// --- SubrangeReadFile -------------------------------------------------------

SubrangeReadFile::SubrangeReadFile(const stringw& name, IInputFile* source, s32 start, s32 size)
    : name_(name),
      start_(start < 0 ? 0 : start),
      end_(start_ + (size < 0 ? 0 : (size > INT_MAX - start_ ? INT_MAX - start_ : size))),
      source_(RefHandle<IInputFile>::share(source)) {}

s32 SubrangeReadFile::read(void* buffer, s32 count) {
    if (!source_) {
        return 0;
    }
    // The constructor caps end_ at INT_MAX and seek keeps position_ within the window, so this sum
    // cannot overflow.
    const s32 absolute = start_ + position_;
    // For a window at 100 of size 50 and position 40, a request for 20 is cut to 10.
    const s32 n = count < end_ - absolute ? count : end_ - absolute;
    if (n <= 0) {
        return 0;
    }
    // Another user of the source may have moved it since the last read, so its position is set
    // again each time.
    if (!source_->seek(absolute, false)) {
        return 0;
    }
    const s32 got = source_->read(buffer, n);
    if (got > 0) {
        // Advances by what the source delivered, which may be less than n if the source ends
        // inside the window.
        position_ += got;
    }
    return got > 0 ? got : 0;
}

bool SubrangeReadFile::seek(s32 position, bool relative) {
    const s64 target = seekTarget(position_, position, relative);
    const s64 size = end_ - start_;
    // Clamps instead of failing, unlike the other files: in a window of 50 bytes, a seek to 80
    // lands on 50 and one to -5 on 0.
    position_ = static_cast<s32>(target < 0 ? 0 : (target > size ? size : target));
    return true;
}

}  // namespace kyr

// The engine's file objects: the two byte-stream interfaces every reader and
// writer goes through, and the memory, block-chain, disk and window files
// that implement them.
#pragma once

#include "engine/core/array.h"
#include "engine/core/ref_counted.h"
#include "engine/core/string_types.h"
#include "engine/core/types.h"

#include <cstdio>
#include <string>

namespace kyr {

// A path as the operating system takes it: UTF-8, with every '\' as '/'
// (paths from content may use either separator).
[[nodiscard]] std::string toSystemPath(const stringw& path);

// A readable stream of bytes with a size. Sizes and positions are signed
// 32-bit, so nothing larger than 2 GiB - 1 is ever handed out as one file.
class IInputFile : public virtual RefCounted {
public:
    // Copies up to count bytes to buffer and returns how many were copied:
    // 0 at the end, on error, or when nothing is open.
    [[nodiscard]] virtual s32 read(void* buffer, s32 count) = 0;
    // relative false: from the start; true: from the current position.
    [[nodiscard]] virtual bool seek(s32 position, bool relative = false) = 0;
    [[nodiscard]] virtual s32 getSize() const = 0;
    [[nodiscard]] virtual s32 getPos() const = 0;
    [[nodiscard]] virtual const stringw& getFileName() const = 0;

protected:
    ~IInputFile() override = default;
};

// A writable stream of bytes.
class IOutputFile : public virtual RefCounted {
public:
    // Writes count bytes at the position and returns how many were written.
    [[nodiscard]] virtual s32 write(const void* buffer, s32 count) = 0;
    [[nodiscard]] virtual bool seek(s32 position, bool relative = false) = 0;
    [[nodiscard]] virtual s32 getPos() const = 0;
    [[nodiscard]] virtual const stringw& getFileName() const = 0;

protected:
    ~IOutputFile() override = default;
};

// A fixed-size caller's buffer read and written in place; it never grows.
// With deleteWhenDropped the buffer must come from `new u8[]`: the file
// frees it with `delete[]` when it is destroyed.
class MemoryFile : public IInputFile, public IOutputFile {
public:
    MemoryFile(void* data, s32 size, const stringw& name, bool deleteWhenDropped);

    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    s32 read(void* buffer, s32 count) override;
    s32 write(const void* buffer, s32 count) override;
    bool seek(s32 position, bool relative = false) override;
    s32 getSize() const override { return size_; }
    s32 getPos() const override { return position_; }
    const stringw& getFileName() const override { return name_; }

protected:
    ~MemoryFile() override;

private:
    u8* data_;
    s32 size_;
    s32 position_ = 0;
    stringw name_;
    bool deleteWhenDropped_;
};

// A growable file in memory: a chain of equal blocks, so that growing never
// copies what was written. Readable through its input side as it stands.
class CVirtualFile : public IInputFile, public IOutputFile {
public:
    CVirtualFile(const stringw& name, u32 blockSize);

    CVirtualFile(const CVirtualFile&) = delete;
    CVirtualFile& operator=(const CVirtualFile&) = delete;

    s32 read(void* buffer, s32 count) override;
    s32 write(const void* buffer, s32 count) override;
    bool seek(s32 position, bool relative = false) override;
    s32 getSize() const override { return static_cast<s32>(size_); }
    s32 getPos() const override { return static_cast<s32>(position_); }
    const stringw& getFileName() const override { return name_; }

    [[nodiscard]] u32 getBlockCount() const { return blocks_.size(); }
    [[nodiscard]] u32 getBlockSize() const { return blockSize_; }

protected:
    ~CVirtualFile() override;

private:
    // Copies between the blocks and a flat buffer, from the current position.
    void copyIn(const u8* from, u32 count);
    void copyOut(u8* to, u32 count) const;

    array<u8*> blocks_;
    u32 blockSize_;
    u32 size_ = 0;
    u32 position_ = 0;
    stringw name_;
};

// A file on disk opened for reading when it is constructed. Only regular
// files open: a folder is not a readable file.
class DiskReadFile : public IInputFile {
public:
    explicit DiskReadFile(const stringw& name);

    DiskReadFile(const DiskReadFile&) = delete;
    DiskReadFile& operator=(const DiskReadFile&) = delete;

    s32 read(void* buffer, s32 count) override;
    bool seek(s32 position, bool relative = false) override;
    s32 getSize() const override { return size_; }
    s32 getPos() const override;
    const stringw& getFileName() const override { return name_; }
    [[nodiscard]] virtual bool isOpen() const { return handle_ != nullptr; }

protected:
    // Opens path but answers name (a folder mount's relative name).
    DiskReadFile(const stringw& path, const stringw& name);
    ~DiskReadFile() override;

private:
    void open(const stringw& path);

    stringw name_;
    std::FILE* handle_ = nullptr;
    s32 size_ = 0;
};

// A file on disk opened for writing when it is constructed: emptied first,
// or appended to.
class DiskWriteFile : public IOutputFile {
public:
    DiskWriteFile(const stringw& name, bool append);

    DiskWriteFile(const DiskWriteFile&) = delete;
    DiskWriteFile& operator=(const DiskWriteFile&) = delete;

    s32 write(const void* buffer, s32 count) override;
    bool seek(s32 position, bool relative = false) override;
    s32 getPos() const override;
    const stringw& getFileName() const override { return name_; }
    [[nodiscard]] bool isOpen() const { return handle_ != nullptr; }

protected:
    ~DiskWriteFile() override;

private:
    stringw name_;
    std::FILE* handle_ = nullptr;
};

// A read-only window [start, start + size) onto another input file. Every
// read seeks the source first, so several windows onto one archive file can
// be used in turn (on one thread).
class SubrangeReadFile : public IInputFile {
public:
    SubrangeReadFile(const stringw& name, IInputFile* source, s32 start, s32 size);

    SubrangeReadFile(const SubrangeReadFile&) = delete;
    SubrangeReadFile& operator=(const SubrangeReadFile&) = delete;

    s32 read(void* buffer, s32 count) override;
    bool seek(s32 position, bool relative = false) override;
    s32 getSize() const override { return end_ - start_; }
    s32 getPos() const override { return position_; }
    const stringw& getFileName() const override { return name_; }

protected:
    ~SubrangeReadFile() override = default;

private:
    stringw name_;
    s32 start_;
    s32 end_;
    s32 position_ = 0;
    RefHandle<IInputFile> source_;
};

}  // namespace kyr

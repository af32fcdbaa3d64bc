// Temporary-file-and-rename saving with a checked, flushed temporary file.
#include "engine/scene/file_replacement.h"

#include "engine/core/file_objects.h"
#include "engine/core/file_system.h"
#include "engine/core/logger.h"
#include "engine/core/text_convert.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/statvfs.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace kyr {

// Forwards to the temporary file and remembers whether every byte got there
// and how far the file reaches.
class FileReplacement::CheckedFile : public IOutputFile {
public:
    // Takes over the handle to the real file; name is what getFileName answers instead of the
    // temporary path.
    CheckedFile(RefHandle<IOutputFile> inner, const stringw& name) : inner_(std::move(inner)), name_(name) {}

    // The first short write makes failure permanent: later calls return 0 without touching the
    // inner file, so no bytes are written after a gap. A count of zero or less is no failure.
    s32 write(const void* buffer, s32 count) override {
        if (count <= 0) return 0;
        if (!inner_ || failed_) {
            failed_ = true;
            return 0;
        }
        // Cleared first so that a value found afterwards comes from this write and not from some
        // earlier call.
        errno = 0;
        const s32 written = inner_->write(buffer, count);
        if (written != count) {
            failed_ = true;
            if (error_ == 0) error_ = errno;
        }
        // A partial write still counts for what got through: 60 of 100 bytes written at position 0
        // leave position_ and end_ at 60.
        if (written > 0) {
            position_ += written;
            // end_ is the farthest point reached, not the sum of the writes. After 100 bytes, a
            // seek to 0 and a 4-byte patch, position_ is 4 and end_ is still 100, the size commit
            // expects on disk.
            if (position_ > end_) end_ = position_;
        }
        return written > 0 ? written : 0;
    }
    bool seek(s32 position, bool relative) override {
        if (!inner_ || !inner_->seek(position, relative)) return false;
        // Asked of the inner file because the seek may be relative. end_ stays as it is, since
        // seeking alone writes nothing.
        position_ = inner_->getPos();
        return true;
    }
    s32 getPos() const override { return position_; }
    const stringw& getFileName() const override { return name_; }

    bool failed() const { return failed_; }
    s64 end() const { return end_; }
    // The system's error number of the first write that came up short or
    // of the close; 0 when none was given.
    int error() const { return error_; }
    // Closes the temporary file (a disk file flushes its buffer here); later
    // writes fail.
    void close() {
        if (!inner_) return;
        errno = 0;
        // Releasing the handle returns no result, so errno is the only sign of trouble. It is
        // recorded without setting failed_; commit judges by the size found on disk.
        inner_ = nullptr;
        if (error_ == 0) error_ = errno;
    }

protected:
    ~CheckedFile() override = default;

private:
    RefHandle<IOutputFile> inner_;
    stringw name_;
    s32 position_ = 0;
    s64 end_ = 0;
    int error_ = 0;
    bool failed_ = false;
};

namespace {

// The file's size once it is forced to disk; -1 when it cannot be opened,
// examined or flushed.
s64 syncedFileSize(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat info{};
    s64 size = -1;
    // The size is taken only when all three checks pass. The -1 left otherwise can never equal an
    // expected size, which is at least 0.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::fsync(fd) == 0) size = info.st_size;
    ::close(fd);
    return size;
}

// Makes a rename in the folder last; a failure here loses nothing.
void syncFolderOf(const std::string& path) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // A bare file name has an empty parent path, which means the current folder.
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

// Whether the folder of path has fewer free bytes than wanted.
bool folderIsFull(const std::string& path, s64 wanted) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    struct statvfs info{};
    // When the free space cannot be read the answer is false, so a full disk is never reported on
    // a guess.
    if (::statvfs(folder.empty() ? "." : folder.c_str(), &info) != 0) return false;
    // Free blocks times block size: 10 free blocks of 4096 bytes give 40960, which is too few for
    // a wanted 50000.
    return static_cast<s64>(info.f_bavail) * static_cast<s64>(info.f_frsize) < wanted;
}

}  // namespace

// An exceeded quota and a file over the size limit count as a full disk too, because in each case
// no more bytes are accepted.
SaveFailureReason saveFailureFromError(int err) {
    switch (err) {
        case ENOSPC:
        case EDQUOT:
        case EFBIG: return {SaveFailure::DiskFull, stringw(u"the disk is full")};
        case EACCES:
        case EPERM:
        case EROFS: return {SaveFailure::NotWritable, stringw(u"the folder cannot be written to")};
        case 0: return {SaveFailure::Other, stringw(u"the file could not be written completely")};
        default: return {SaveFailure::Other, fromUtf8(std::strerror(err))};
    }
}

FileReplacement::FileReplacement(CFileSystem* fileSystem, const stringw& path, const stringw& answeredName)
    : fileSystem_(fileSystem),
      path_(path),
      answeredName_(answeredName.empty() ? path : answeredName),
      temporaryPath_(path + u".tmp") {}

// After a failed commit abandon has already run; running it again is harmless, because started_ is
// false and nothing is removed twice.
FileReplacement::~FileReplacement() {
    if (!committed_) abandon();
}

bool FileReplacement::begin() {
    // One attempt at a time: a second begin is refused while started_ is set, and it stays set
    // after a successful commit. Only abandon clears it.
    if (!fileSystem_ || started_ || path_.empty()) return false;
    errno = 0;
    RefHandle<IOutputFile> inner = fileSystem_->createWriteFile(temporaryPath_, false);
    if (!inner) {
        failure_ = saveFailureFromError(errno);
        return false;
    }
    file_ = makeRef<CheckedFile>(std::move(inner), answeredName_);
    started_ = true;
    return true;
}

IOutputFile* FileReplacement::file() const { return file_.get(); }

SaveFailureReason FileReplacement::failureReason() const {
    // Failures of begin and commit are stored in failure_, but a failed write is only known to the
    // file, so its reason is worked out here on request.
    if (failure_.kind == SaveFailure::None && file_ && file_->failed()) {
        SaveFailureReason reason = saveFailureFromError(file_->error());
        // Asking for one byte more than was accepted lets a disk with no free bytes count as full
        // even when nothing was written.
        if (file_->error() == 0 && folderIsFull(toSystemPath(path_), file_->end() + 1)) {
            reason = saveFailureFromError(ENOSPC);
        }
        return reason;
    }
    return failure_;
}

bool FileReplacement::hasWriteError() const { return !file_ || file_->failed(); }

bool FileReplacement::commit(bool keepBackup) {
    if (!started_ || committed_ || !file_) return false;
    // Must come before the size check, because buffered bytes may reach the disk only on closing.
    file_->close();
    const s64 expected = file_->end();
    if (file_->failed() || syncedFileSize(toSystemPath(temporaryPath_)) != expected) {
        const int err = file_->error();
        failure_ = saveFailureFromError(err);
        // A short file with no error said is most often a full disk.
        if (err == 0 && folderIsFull(toSystemPath(path_), expected)) failure_ = saveFailureFromError(ENOSPC);
        abandon();
        return false;
    }
    // Done before the rename, while path_ still names the old content. A failed backup is logged
    // and does not stop the save.
    if (keepBackup && fileSystem_->existFile(path_, false) && !keepFileCopy(path_, path_ + u".bak")) {
        getLogger()->write(u"Could not keep a backup of " + path_, 2);
    }
    errno = 0;
    if (!fileSystem_->renameFile(temporaryPath_, path_)) {
        // The reason is taken before abandon, whose file removal could change errno.
        failure_ = saveFailureFromError(errno);
        abandon();
        return false;
    }
    // From here on the destructor no longer calls abandon.
    committed_ = true;
    syncFolderOf(toSystemPath(path_));
    return true;
}

// Closes before removing. file_ itself is kept, so hasWriteError and failureReason can still
// answer afterwards.
void FileReplacement::abandon() {
    if (file_) file_->close();
    if (started_) (void)fileSystem_->removeFile(temporaryPath_);
    started_ = false;
}

bool keepFileCopy(const stringw& from, const stringw& to) {
    namespace fs = std::filesystem;
    const fs::path source(toSystemPath(from));
    const fs::path target(toSystemPath(to));
    fs::path staging = target;
    // For "a.dat.bak" this gives "a.dat.bak.tmp", which does not clash with the "a.dat.tmp" of a
    // running replacement.
    staging += ".tmp";
    std::error_code error;
    if (!fs::is_regular_file(source, error)) return false;
    // A leftover from an interrupted run would make creating the hard link fail.
    fs::remove(staging, error);
    error.clear();
    // The link gives the existing content a second name. When commit later renames the new file
    // over the source, only that name changes its content; the old bytes stay reachable through
    // the backup.
    fs::create_hard_link(source, staging, error);
    if (error) {
        error.clear();
        if (!fs::copy_file(source, staging, fs::copy_options::overwrite_existing, error) || error) {
            fs::remove(staging, error);
            return false;
        }
        // A copy consists of new bytes that must reach the disk before they replace an older
        // backup. A link shares the source's data and skips this.
        if (syncedFileSize(staging.string()) < 0) {
            fs::remove(staging, error);
            return false;
        }
    }
    // The old backup stays in place until this step, so every failure before it leaves that backup
    // untouched.
    fs::rename(staging, target, error);
    if (error) {
        fs::remove(staging, error);
        return false;
    }
    return true;
}

}  // namespace kyr

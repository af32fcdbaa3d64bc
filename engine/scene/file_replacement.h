// Saving a file so that a failure part-way never costs the old one: the new
// bytes go to a temporary file beside the target, which replaces the target
// only once every byte is known to be on disk.
#pragma once

#include "engine/core/file_objects.h"
#include "engine/core/ref_counted.h"
#include "engine/core/string_types.h"
#include "engine/core/types.h"

namespace kyr {

class CFileSystem;

// Why a save did not reach the disk, in the words a player can be shown.
enum class SaveFailure { None, DiskFull, NotWritable, Other };

struct SaveFailureReason {
    SaveFailure kind = SaveFailure::None;
    // The system's own words for kind Other; a short English phrase for
    // the others.
    stringw text;
};

// The reason for the system error number err (0: nothing said, the file
// just came out short).
[[nodiscard]] SaveFailureReason saveFailureFromError(int err);

// The temporary file is the target's path with ".tmp" appended; the backup
// kept by commit(true) is the target's path with ".bak" appended.
class FileReplacement {
public:
    // The file system is not held: it must outlive the replacement. The
    // file answers answeredName, or path when that is empty.
    FileReplacement(CFileSystem* fileSystem, const stringw& path, const stringw& answeredName = stringw());
    // Removes the temporary file unless commit succeeded.
    ~FileReplacement();

    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Creates the temporary file; false when it cannot be created.
    [[nodiscard]] bool begin();
    // Where the new content is written. It answers the target's name, so that
    // writers that resolve names against their file see the target's folder.
    // Null before begin succeeded.
    [[nodiscard]] IOutputFile* file() const;
    // True once some write came up short.
    [[nodiscard]] bool hasWriteError() const;

    // Closes the temporary file, checks that it holds every byte written,
    // forces it to disk and renames it over the target. With keepBackup, an
    // existing target is first kept as the backup. False (the target as it
    // was) when any step fails.
    [[nodiscard]] bool commit(bool keepBackup);
    // Drops the temporary file; the target stays as it was.
    void abandon();

    [[nodiscard]] const stringw& getTemporaryPath() const { return temporaryPath_; }
    // Why begin, a write or commit failed; kind None while nothing failed.
    [[nodiscard]] SaveFailureReason failureReason() const;

private:
    class CheckedFile;

    CFileSystem* fileSystem_;
    stringw path_;
    stringw answeredName_;
    stringw temporaryPath_;
    RefHandle<CheckedFile> file_;
    SaveFailureReason failure_;
    bool started_ = false;
    bool committed_ = false;
};

// Keeps a copy of the file at from under the name to, replacing what was
// there in one step (a hard link where the file system allows it). False
// when from does not exist or no copy could be made.
[[nodiscard]] bool keepFileCopy(const stringw& from, const stringw& to);

}  // namespace kyr

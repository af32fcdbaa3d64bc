// Settings and progress that outlive a run: machine-wide and per-user
// settings, one named profile per player with an active one, and the default
// sets that fill in what the files lack. They live in two "profile.dat" files
// (the user and the common data folder), optionally scrambled with a key and
// closed by a CRC-32 of the plain document.
#pragma once

#include "engine/core/array.h"
#include "engine/core/property_set.h"
#include "engine/core/ref_counted.h"
#include "engine/core/string_types.h"
#include "engine/core/types.h"
#include "engine/scene/file_replacement.h"

namespace kyr {

class CFileSystem;
class CVirtualFile;
class ProfileManager;
class XmlReader;
class XmlWriter;

// The key the game scrambles its profile files with unless it chooses
// another. Never logged.
inline constexpr const c8* kDefaultProfileScrambleKey = "Kyr:p7f3Qx92LmZa";

// The process-wide profile scramble key setting; starts at the default.
[[nodiscard]] const stringc& getProfileScrambleKey();
void setProfileScrambleKey(const stringc& key);

// A profile file larger than this is not read at all.
inline constexpr s32 kMaxProfileFileBytes = 16 * 1024 * 1024;

// A property set that knows which profile file it is stored in. Its XML
// element is "Parameters".
class ParameterSet : public PropertySet {
public:
    ParameterSet(ProfileManager* owner, const stringw& name) : name(name), owner(owner) {}

    // Reads from the reader's current element, whatever its name.
    bool readXml(XmlReader* reader);
    // The values wrapped in a "Parameters" element, without header.
    bool writeXml(XmlWriter* writer) const;
    // Saves the file that holds this set; the outcome of that save.
    [[nodiscard]] bool save();
    // Adds every entry of other whose name this set lacks, sharing its value.
    void mergeMissing(const ParameterSet& other);

    // The player's name for profiles; empty for the special sets.
    stringw name;
    // Not held: the manager outlives its sets.
    ProfileManager* owner;

protected:
    ~ParameterSet() override = default;
};

// What a load found in one profile file.
enum class ProfileFileState {
    Missing,          // no file: nothing to tell
    Intact,           // its check passed and its document read whole
    Repaired,         // its check failed but its document read whole: kept
    PartlyRecovered,  // cut short or broken: the records that read whole kept
    FromBackup,       // nothing usable in it; the backup was read instead
    Lost,             // neither it nor its backup gave anything
};

// What the last load recovered from damaged files, for the player to be told.
struct ProfileLoadReport {
    ProfileFileState user = ProfileFileState::Missing;
    ProfileFileState common = ProfileFileState::Missing;
    // The players read from a damaged user file or its backup.
    array<stringw> recoveredPlayers;
    // Player records of a damaged user file that did not read whole (the
    // backup may still have given some of them back).
    u32 unreadRecords = 0;

    [[nodiscard]] static bool isDamaged(ProfileFileState state) {
        return state != ProfileFileState::Missing && state != ProfileFileState::Intact;
    }
    [[nodiscard]] bool anyDamaged() const { return isDamaged(user) || isDamaged(common); }
};

class ProfileManager : public virtual RefCounted {
public:
    // The file system is not held; it must outlive the manager.
    explicit ProfileManager(CFileSystem* fileSystem);

    ProfileManager(const ProfileManager&) = delete;
    ProfileManager& operator=(const ProfileManager&) = delete;

    [[nodiscard]] ParameterSet* profileAt(u32 index) const;
    [[nodiscard]] ParameterSet* findProfile(const stringw& name) const;
    [[nodiscard]] u32 getProfileCount() const { return profiles.size(); }
    [[nodiscard]] bool selectProfile(u32 index);
    // A new empty profile with the profile defaults; false when the name is
    // taken. It does not become active.
    [[nodiscard]] bool addProfile(const stringw& name);
    // Afterwards no profile is active.
    void removeProfile(u32 index);

    // The user file, then the common file, then the common defaults merged
    // into the common profile. True.
    bool load();
    [[nodiscard]] bool loadUser();
    [[nodiscard]] bool loadCommon();
    // Each rewrites its whole file through a temporary file; false (the old
    // file untouched) when any step fails. The replaced file is kept as
    // "profile.dat.bak".
    [[nodiscard]] bool saveUser();
    [[nodiscard]] bool saveCommon();
    // The save of the file that holds set; false for the default sets.
    [[nodiscard]] bool saveSet(const ParameterSet* set);

    // False once a file that exists failed its check or did not read as a
    // profile document: the game warns the player.
    [[nodiscard]] bool isIntact() const { return userFileIntact_ && commonFileIntact_; }
    [[nodiscard]] const ProfileLoadReport& getLoadReport() const { return report_; }

    // Saves that failed: the next save of either file writes both again.
    // The reason of the latest failure, handed out once: kind None when no
    // save failed since the last call.
    [[nodiscard]] SaveFailureReason takeSaveFailure();
    [[nodiscard]] bool hasUnsavedChanges() const { return userUnsaved_ || commonUnsaved_; }

    // Limits the loading applies to player records (0: none). Players past
    // maxProfiles are not loaded and names longer than maxNameLength are
    // cut, each with a warning.
    u32 maxProfiles = 0;
    u32 maxNameLength = 0;

    // Read and written directly by the game. An empty key means plain files.
    stringc scrambleKey;
    CFileSystem* fileSystem;
    RefHandle<ParameterSet> globalProfile;
    RefHandle<ParameterSet> commonProfile;
    RefHandle<ParameterSet> commonDefaults;
    RefHandle<ParameterSet> profileDefaults;
    // One of profiles, or null.
    ParameterSet* activeProfile = nullptr;
    array<RefHandle<ParameterSet>> profiles;

protected:
    ~ProfileManager() override;

private:
    enum class FileKind { User, Common };

    // What one profile file on disk gave.
    struct FileRead {
        bool exists = false;
        bool checkPassed = false;
        // The document, read whole (its root closed); null otherwise.
        RefHandle<CVirtualFile> document;
        // What was read when it did not read whole (for the records that did).
        RefHandle<CVirtualFile> damaged;
    };
    // What applying a document gave.
    struct Applied {
        u32 records = 0;   // player records kept (or the global set, once)
        u32 unread = 0;    // records that did not read whole
    };

    [[nodiscard]] stringw filePath(FileKind kind);
    [[nodiscard]] RefHandle<CVirtualFile> readFile(const stringw& path, bool plain, bool* checkPassed);
    [[nodiscard]] FileRead readProfileFile(const stringw& path, FileKind kind);
    [[nodiscard]] bool loadFile(FileKind kind);
    Applied applyUser(CVirtualFile& document, bool reportPlayers);
    Applied applyCommon(CVirtualFile& document);
    Applied apply(FileKind kind, CVirtualFile& document, bool reportPlayers);
    [[nodiscard]] bool saveFile(FileKind kind);
    [[nodiscard]] bool writeFile(FileKind kind);
    void writeDocument(XmlWriter& writer, FileKind kind) const;

    bool userFileIntact_ = true;
    bool commonFileIntact_ = true;
    // False once the file on disk was found damaged: it must not become the
    // backup of the next save.
    bool userFileTrusted_ = true;
    bool commonFileTrusted_ = true;
    // Whether the file being loaded gave its shared set (a backup read after
    // it does not replace that).
    bool sharedSetRead_ = false;
    bool userUnsaved_ = false;
    bool commonUnsaved_ = false;
    SaveFailureReason saveFailure_;
    ProfileLoadReport report_;
};

// Lets every device made afterwards make its profile manager over its file
// system (getDevice()->getProfileManager()); the manager starts empty and
// unloaded, for the game to set the key, fill the defaults and load. Called
// once at start-up, before the device is made.
void registerProfileManagerFactory();

}  // namespace kyr

// Profile sets, the two profile files with their scrambled form and CRC, and
// the recovery from a damaged user file.
#include "engine/scene/profile_manager.h"

#include "engine/core/file_objects.h"
#include "engine/core/file_system.h"
#include "engine/core/logger.h"
#include "engine/core/text_convert.h"
#include "engine/core/xml_reader.h"
#include "engine/core/xml_writer.h"
#include "engine/device/engine_device.h"
#include "engine/scene/file_replacement.h"

#include <zlib.h>

namespace kyr {

namespace {

// The files are processed in blocks of this size; the scramble position runs
// on across blocks.
constexpr s32 kBlockSize = 4096;
// Handed to every in-memory document, both the one a file is read into and the one a save is built
// in.
constexpr u32 kMemoryBlockSize = 65536;
// A scrambled file ends with a 32-bit CRC, lowest byte first. The CRC itself is not scrambled, and
// a file written without a key has none.
constexpr s32 kCrcBytes = 4;

// Being a static inside a function, the setting is built on first use, so it is ready even for
// code that runs during static initialisation.
stringc& scrambleKeySetting() {
    static stringc key(kDefaultProfileScrambleKey);
    return key;
}

// Calls can be chained by passing the last result back in, which is how a file is summed block by
// block. With a null buffer zlib returns its starting value.
u32 crcOf(u32 crc, const u8* bytes, s32 count) {
    return static_cast<u32>(::crc32(crc, bytes, static_cast<uInt>(count)));
}

// XOR undoes itself, so the same call scrambles and unscrambles. The key must not be empty, since
// the position is taken modulo its length; both callers check that first. The position carries
// over between blocks: with a key of 3 characters, the second block of 4096 bytes begins at key
// index 4096 % 3 = 1, not 0.
void scramble(u8* bytes, s32 count, const stringc& key, u64& position) {
    const u64 length = key.size();
    for (s32 i = 0; i < count; ++i, ++position) {
        bytes[i] ^= static_cast<u8>(key[static_cast<u32>(position % length)]);
    }
}

// A profile document is complete when its "Profiles" root is closed; a
// damaged or foreign file never gets that far.
bool isProfileDocument(CFileSystem& fileSystem, CVirtualFile& document) {
    if (!document.seek(0)) return false;
    RefHandle<XmlReader> reader = fileSystem.createXmlReaderFromFile(&document);
    bool rootOpen = false;
    while (reader && reader->read()) {
        const XmlNodeType type = reader->getNodeType();
        if (type == XmlNodeType::Element && reader->getNodeName() == u"Profiles") {
            // An empty root has no closing tag to wait for, so it counts as a complete document
            // without profiles.
            if (reader->isEmptyElement()) return true;
            rootOpen = true;
        } else if (type == XmlNodeType::ElementEnd && rootOpen && reader->getNodeName() == u"Profiles") {
            return true;
        }
    }
    return false;
}

}  // namespace

const stringc& getProfileScrambleKey() { return scrambleKeySetting(); }
void setProfileScrambleKey(const stringc& key) { scrambleKeySetting() = key; }

void registerProfileManagerFactory() {
    // The device makes its profile manager through this hook, so it must be registered before the
    // device asks for one. The manager keeps the device's file system as given.
    deviceFactories().profileManager = [](EngineDevice& device) {
        return ComponentRef<ProfileManager>::adopt(new ProfileManager(device.getFileSystem()));
    };
}

// --- ParameterSet ------------------------------------------------------------

bool ParameterSet::readXml(XmlReader* reader) {
    if (!reader) return false;
    return PropertySet::readXml(reader, false, u"Parameters");
}

bool ParameterSet::writeXml(XmlWriter* writer) const { return PropertySet::writeXml(writer, false, u"Parameters", true); }

// A set does not know its file; the owner finds that out in saveSet. A set without an owner cannot
// be saved.
bool ParameterSet::save() { return owner && owner->saveSet(this); }

// Values already present win and only missing names are added. A set holding A=5, merged with
// defaults A=8 and B=1, ends with A=5 and B=1. Defaults must therefore be merged after the file
// has been read as well, or newer entries would be missing from older files.
void ParameterSet::mergeMissing(const ParameterSet& other) {
    for (u32 i = 0; i < other.getCount(); ++i) {
        const stringc& entryName = other.getName(i);
        if (indexOf(entryName) < 0) add(entryName, other.valueAt(i));
    }
}

// --- ProfileManager ----------------------------------------------------------

ProfileManager::ProfileManager(CFileSystem* fs)
    : fileSystem(fs),
      globalProfile(makeRef<ParameterSet>(this, stringw())),
      commonProfile(makeRef<ParameterSet>(this, stringw())),
      commonDefaults(makeRef<ParameterSet>(this, stringw())),
      profileDefaults(makeRef<ParameterSet>(this, stringw())) {}

ProfileManager::~ProfileManager() {
    // The active profile is a plain pointer into the list, so it is cleared before the list lets
    // its sets go.
    activeProfile = nullptr;
    profiles.clear();
}

ParameterSet* ProfileManager::profileAt(u32 index) const {
    return index < profiles.size() ? profiles[index].get() : nullptr;
}

// Names are compared exactly. The pointer returned is not a counted reference and holds only as
// long as the list keeps the profile.
ParameterSet* ProfileManager::findProfile(const stringw& name) const {
    for (const RefHandle<ParameterSet>& profile : profiles) {
        if (profile->name == name) return profile.get();
    }
    return nullptr;
}

// An index out of range leaves the current selection as it was.
bool ProfileManager::selectProfile(u32 index) {
    if (index >= profiles.size()) return false;
    activeProfile = profiles[index].get();
    return true;
}

// Keeps names unique, which the loader relies on to recognise players it already has. The new
// profile goes to the end of the list with the defaults filled in and is not made active. The
// limits on player count and name length are applied in applyUser, not here.
bool ProfileManager::addProfile(const stringw& name) {
    if (findProfile(name)) return false;
    RefHandle<ParameterSet> profile = makeRef<ParameterSet>(this, name);
    profile->mergeMissing(*profileDefaults);
    profiles.push_back(profile);
    return true;
}

void ProfileManager::removeProfile(u32 index) {
    if (index >= profiles.size()) return;
    // Removing any profile clears the selection, even when another one was active, so the caller
    // has to select again. Profiles behind the removed one move down by one index.
    activeProfile = nullptr;
    profiles.erase(index);
}

// Always gives true: a missing or damaged file is no failure here, and its outcome is left in
// report_. The shared defaults are merged last, so they only fill what the user file did not
// provide.
bool ProfileManager::load() {
    (void)loadUser();
    (void)loadCommon();
    commonProfile->mergeMissing(*commonDefaults);
    return true;
}

bool ProfileManager::loadUser() { return loadFile(FileKind::User); }
bool ProfileManager::loadCommon() { return loadFile(FileKind::Common); }
bool ProfileManager::saveUser() { return saveFile(FileKind::User); }
bool ProfileManager::saveCommon() { return saveFile(FileKind::Common); }

// The names cross over: commonProfile is stored in the user file beside the players, while
// globalProfile is the one in the common file. writeDocument and the two apply methods follow the
// same split. A set that is none of these, such as one of the default sets, gives false.
bool ProfileManager::saveSet(const ParameterSet* set) {
    if (!set) return false;
    if (set == commonProfile.get()) return saveUser();
    if (set == globalProfile.get()) return saveCommon();
    for (const RefHandle<ParameterSet>& profile : profiles) {
        if (profile.get() == set) return saveUser();
    }
    return false;
}

// Both files have the same name and differ only by folder. Without a file system the path is
// empty.
stringw ProfileManager::filePath(FileKind kind) {
    if (!fileSystem) return stringw();
    const stringw folder = kind == FileKind::User ? fileSystem->getUserDataFolder() : fileSystem->getCommonDataFolder();
    return folder + u"/profile.dat";
}

// Null means the file could not be opened or its size was refused. A failed check still returns
// whatever was read, so that the caller can try to save records from it. On a null return
// checkPassed is not written, so the caller must give it a value beforehand.
RefHandle<CVirtualFile> ProfileManager::readFile(const stringw& path, bool plain, bool* checkPassed) {
    RefHandle<IInputFile> file = fileSystem->openFile(path);
    if (!file) return nullptr;
    const s32 size = file->getSize();
    if (size < 0 || size > kMaxProfileFileBytes) {
        getLogger()->write(u"Profile file is too large to read: " + path, 3);
        return nullptr;
    }
    RefHandle<CVirtualFile> document = makeRef<CVirtualFile>(u"profile.dat", kMemoryBlockSize);
    u8 block[kBlockSize];
    if (!plain && !scrambleKey.empty()) {
        // The document, then its CRC unscrambled.
        const s32 documentSize = size - kCrcBytes;
        s32 total = 0;
        u64 position = 0;
        u32 crc = crcOf(0, nullptr, 0);
        while (total < documentSize) {
            // The last four bytes are kept out of the document. A file of 10000 bytes holds a
            // document of 9996, read as 4096, 4096 and 1804.
            const s32 wanted = documentSize - total < kBlockSize ? documentSize - total : kBlockSize;
            const s32 got = file->read(block, wanted);
            if (got <= 0) break;
            scramble(block, got, scrambleKey, position);
            // The CRC covers the plain text, so it is taken after unscrambling here and before
            // scrambling in writeFile. Changing the order on one side only would make every saved
            // file fail its check.
            crc = crcOf(crc, block, got);
            (void)document->write(block, got);
            total += got;
        }
        u8 stored[kCrcBytes] = {};
        // A file shorter than four bytes gives a negative document size and never counts as
        // complete. The stored CRC is read only when the whole document came before it.
        const bool complete = documentSize >= 0 && total == documentSize && file->read(stored, kCrcBytes) == kCrcBytes;
        // The bytes are put together lowest first whatever the machine's byte order: 78 56 34 12
        // in hex gives 0x12345678.
        const u32 storedCrc = static_cast<u32>(stored[0]) | static_cast<u32>(stored[1]) << 8 |
                              static_cast<u32>(stored[2]) << 16 | static_cast<u32>(stored[3]) << 24;
        if (checkPassed) *checkPassed = complete && storedCrc == crc;
    } else {
        s32 total = 0;
        for (s32 got; total < size && (got = file->read(block, kBlockSize)) > 0; total += got) {
            (void)document->write(block, got);
        }
        // This form carries no CRC, so there is nothing to compare, and only the closing root tag
        // shows whether the document is complete.
        if (checkPassed) *checkPassed = true;
    }
    (void)document->seek(0);
    return document;
}

ProfileManager::FileRead ProfileManager::readProfileFile(const stringw& path, FileKind kind) {
    FileRead result;
    // The profile files lie at absolute paths in the data folders, never in a
    // mounted archive: the mounts are not asked (a folder mount would refuse
    // the absolute name with a log line on every load).
    if (!fileSystem || !fileSystem->existFile(path, false)) return result;
    result.exists = true;
    bool checkPassed = false;
    RefHandle<CVirtualFile> document = readFile(path, false, &checkPassed);
    result.checkPassed = document && checkPassed;
    // A closed root is enough for the document to be used, even when the CRC differs. checkPassed
    // stays false then, and loadFile treats the file as repaired rather than intact.
    if (document && isProfileDocument(*fileSystem, *document)) {
        result.document = document;
        return result;
    }
    // What does not close its root is handed over separately, for loadFile to pick out the records
    // that are whole.
    result.damaged = document;
    // A user file that fails its check may be one written without a key.
    if (kind == FileKind::User && !scrambleKey.empty() && document && !checkPassed) {
        // The same bytes are read again without unscrambling. If that gives a complete document it
        // is used, but checkPassed stays false, so loadFile goes on to save it again in scrambled
        // form.
        RefHandle<CVirtualFile> plain = readFile(path, true, nullptr);
        if (plain && isProfileDocument(*fileSystem, *plain)) {
            result.document = plain;
            result.damaged = nullptr;
        }
    }
    return result;
}

namespace {

// Which records of a document read whole: each "Profile" element (in file
// order) and the shared set's element, when their closing tags were reached.
struct WholeRecords {
    array<bool> profiles;
    bool sharedSet = false;
};

// A first pass that only looks at tags, so that applyUser and applyCommon never load a record
// whose end is missing. If the file is cut inside its second player, profiles holds true, false:
// the first is loaded and the second is counted as unread.
WholeRecords findWholeRecords(CFileSystem& fileSystem, CVirtualFile& document, const c16* sharedName) {
    WholeRecords whole;
    if (!document.seek(0)) return whole;
    RefHandle<XmlReader> reader = fileSystem.createXmlReaderFromFile(&document);
    // Index of the "Profile" element waiting for its closing tag, or -1 when none is open.
    s32 open = -1;
    while (reader && reader->read()) {
        const XmlNodeType type = reader->getNodeType();
        const stringw& name = reader->getNodeName();
        if (type == XmlNodeType::Element && name == u"Profile") {
            whole.profiles.push_back(reader->isEmptyElement());
            open = reader->isEmptyElement() ? -1 : static_cast<s32>(whole.profiles.size()) - 1;
        } else if (type == XmlNodeType::ElementEnd && name == u"Profile" && open >= 0) {
            whole.profiles[static_cast<u32>(open)] = true;
            open = -1;
        } else if (name == sharedName && (type == XmlNodeType::ElementEnd ||
                                          (type == XmlNodeType::Element && reader->isEmptyElement()))) {
            whole.sharedSet = true;
        }
    }
    return whole;
}

stringw number(u32 value) { return fromUtf8(std::to_string(value).c_str()); }

// The default covers Missing and Intact, for which loadFile returns before its closing log line.
const c16* stateWords(ProfileFileState state) {
    switch (state) {
        case ProfileFileState::Repaired: return u"its check failed, but everything in it was read";
        case ProfileFileState::PartlyRecovered: return u"it was cut short; the records that read whole were kept";
        case ProfileFileState::FromBackup: return u"nothing in it could be read; its backup was used";
        case ProfileFileState::Lost: return u"nothing in it or its backup could be read";
        default: return u"";
    }
}

}  // namespace

// An intact file is applied and nothing is written. Any other existing file is first copied aside,
// then read as far as possible, topped up from its backup when its document is incomplete, and
// saved again. False means there was no file system, no file, or nothing to recover.
bool ProfileManager::loadFile(FileKind kind) {
    if (!fileSystem) return false;
    const stringw path = filePath(kind);
    FileRead read = readProfileFile(path, kind);
    // Cleared once per load and not again before the backup is read, so a shared set found in the
    // damaged file is not replaced by the older one.
    sharedSetRead_ = false;
    if (kind == FileKind::User) {
        report_.recoveredPlayers.clear();
        report_.unreadRecords = 0;
    }
    ProfileFileState& state = kind == FileKind::User ? report_.user : report_.common;
    if (!read.exists) {
        state = ProfileFileState::Missing;
        return false;
    }
    bool& intact = kind == FileKind::User ? userFileIntact_ : commonFileIntact_;
    bool& trusted = kind == FileKind::User ? userFileTrusted_ : commonFileTrusted_;
    // Both tests are needed: the CRC shows that the bytes are those written, and the closed root
    // shows that they form a profile document.
    intact = read.checkPassed && read.document;
    if (intact) {
        state = ProfileFileState::Intact;
        (void)apply(kind, *read.document, false);
        return true;
    }

    // Never lost to the next save: the file is kept aside as it is.
    trusted = false;
    const stringw aside = path + u".damaged";
    if (keepFileCopy(path, aside)) {
        getLogger()->write(u"Profile file failed its check and was kept as " + aside, 3);
    } else {
        getLogger()->write(u"Profile file failed its check: " + path, 3);
    }
    if (read.document) {
        state = ProfileFileState::Repaired;
        (void)apply(kind, *read.document, true);
    } else {
        const Applied fromDamaged = read.damaged ? apply(kind, *read.damaged, true) : Applied{};
        if (kind == FileKind::User) report_.unreadRecords += fromDamaged.unread;
        // What the damaged file lacks, its backup may still have: the players
        // it holds that were not read already, and the shared set.
        FileRead backup = readProfileFile(path + u".bak", kind);
        Applied fromBackup;
        if (backup.document) fromBackup = apply(kind, *backup.document, true);
        // Say the file is cut inside the third of three players. It gives two records and one
        // unread, and the backup then adds only the third, since the other two names are already
        // taken. The state is PartlyRecovered although the backup helped.
        if (fromDamaged.records > 0) {
            state = ProfileFileState::PartlyRecovered;
        } else if (backup.document) {
            state = ProfileFileState::FromBackup;
        } else {
            state = ProfileFileState::Lost;
        }
        if (backup.document) {
            getLogger()->write(u"Profiles restored from the backup " + path + u".bak", 2);
        } else {
            getLogger()->write(u"No usable backup of the profile file: " + path + u".bak", 3);
        }
    }
    getLogger()->write(u"Profile file " + path + u": " + stateWords(state), state == ProfileFileState::Lost ? 3 : 2);
    // Returning here leaves the file on disk as it is, instead of replacing it with an empty set
    // of profiles.
    if (state == ProfileFileState::Lost) return false;
    // What was recovered is written back at once, so that the next start
    // finds a sound file.
    if (!saveFile(kind)) getLogger()->write(u"The recovered profile file could not be written back: " + path, 3);
    // The backup stays the older sound file for one more save.
    trusted = false;
    return true;
}

ProfileManager::Applied ProfileManager::apply(FileKind kind, CVirtualFile& document, bool reportPlayers) {
    return kind == FileKind::User ? applyUser(document, reportPlayers) : applyCommon(document);
}

// Adds to the players already in memory and never replaces one. That lets loadFile apply the
// damaged file first and its backup second, with the first copy of each player winning.
ProfileManager::Applied ProfileManager::applyUser(CVirtualFile& document, bool reportPlayers) {
    Applied applied;
    const WholeRecords whole = findWholeRecords(*fileSystem, document, u"CommonProfile");
    // The pass over the tags has moved the position, so the document is rewound before it is read
    // for its content.
    if (!document.seek(0)) return applied;
    RefHandle<XmlReader> reader = fileSystem->createXmlReaderFromFile(&document);
    u32 record = 0;
    u32 overLimit = 0;
    while (reader && reader->read()) {
        const XmlNodeType type = reader->getNodeType();
        if (type == XmlNodeType::Element) {
            const stringw& name = reader->getNodeName();
            if (name == u"CommonProfile") {
                // Read once: a backup does not override what the file gave.
                if (!whole.sharedSet || sharedSetRead_) continue;
                (void)commonProfile->readXml(reader.get());
                sharedSetRead_ = true;
            } else if (name == u"Profile") {
                // Counted for every "Profile" element, before any of the checks below can skip it,
                // so that the index stays in step with the list findWholeRecords made.
                const u32 index = record++;
                if (index >= whole.profiles.size() || !whole.profiles[index]) {
                    ++applied.unread;
                    continue;
                }
                stringw profileName = reader->getAttributeValue(u"Name");
                const bool active = reader->getAttributeValue(u"Active") == u"true";
                // Players without a name and names already loaded are passed over without being
                // counted.
                if (profileName.empty() || findProfile(profileName)) continue;
                // A limit of 0 means no limit. With a limit of 8 and ten new players in the file,
                // the first eight are loaded and two are counted for the log line at the end.
                if (maxProfiles > 0 && profiles.size() >= maxProfiles) {
                    ++overLimit;
                    continue;
                }
                if (maxNameLength > 0 && profileName.size() > maxNameLength) {
                    getLogger()->write(u"A player's name of " + number(profileName.size()) +
                                           u" characters was cut to " + number(maxNameLength),
                                       2);
                    profileName = profileName.subString(0, maxNameLength);
                }
                // The name may have been shortened since it was looked up. With a limit of 4,
                // "abcdX" and "abcdY" both become "abcd", and the second is refused here.
                if (!addProfile(profileName)) continue;
                ParameterSet* profile = profiles[profiles.size() - 1].get();
                (void)profile->readXml(reader.get());
                // Fills in whatever defaults are absent once the file's own values have been read.
                profile->mergeMissing(*profileDefaults);
                // The first player marked active is taken, and a selection that already exists is
                // kept.
                if (active && !activeProfile) activeProfile = profile;
                ++applied.records;
                if (reportPlayers) report_.recoveredPlayers.push_back(profileName);
            }
        } else if (type == XmlNodeType::ElementEnd && reader->getNodeName() == u"Profiles") {
            break;
        }
    }
    if (overLimit > 0) {
        getLogger()->write(number(overLimit) + u" players past the limit of " +
                               number(maxProfiles) + u" were not loaded",
                           2);
    }
    return applied;
}

ProfileManager::Applied ProfileManager::applyCommon(CVirtualFile& document) {
    Applied applied;
    const WholeRecords whole = findWholeRecords(*fileSystem, document, u"GlobalProfile");
    // A shared set whose end is missing is not read at all, so globalProfile keeps the values it
    // had.
    if (!whole.sharedSet) {
        applied.unread = 1;
        return applied;
    }
    if (sharedSetRead_ || !document.seek(0)) return applied;
    RefHandle<XmlReader> reader = fileSystem->createXmlReaderFromFile(&document);
    while (reader && reader->read()) {
        const XmlNodeType type = reader->getNodeType();
        if (type == XmlNodeType::Element && reader->getNodeName() == u"GlobalProfile") {
            (void)globalProfile->readXml(reader.get());
            sharedSetRead_ = true;
            // One whole shared set is enough for loadFile to call a damaged common file partly
            // recovered.
            applied.records = 1;
        } else if (type == XmlNodeType::ElementEnd && reader->getNodeName() == u"Profiles") {
            break;
        }
    }
    return applied;
}

// The element names must match those the readers look for. The root is closed last of all, which
// is what lets isProfileDocument tell a finished file from one cut short.
void ProfileManager::writeDocument(XmlWriter& writer, FileKind kind) const {
    writer.writeXmlHeader();
    writer.writeElement(u"Profiles", false);
    writer.writeLineBreak();
    if (kind == FileKind::Common) {
        writer.writeElement(u"GlobalProfile", false);
        writer.writeLineBreak();
        (void)globalProfile->writeXml(&writer);
        writer.writeClosingTag(u"GlobalProfile");
        writer.writeLineBreak();
    } else {
        writer.writeElement(u"CommonProfile", false);
        writer.writeLineBreak();
        (void)commonProfile->writeXml(&writer);
        writer.writeClosingTag(u"CommonProfile");
        writer.writeLineBreak();
        for (const RefHandle<ParameterSet>& profile : profiles) {
            // Only the active profile gets the attribute; on loading, a profile without it counts
            // as not active.
            if (profile.get() == activeProfile) {
                writer.writeElement(u"Profile", false, u"Name", profile->name.c_str(), u"Active", u"true");
            } else {
                writer.writeElement(u"Profile", false, u"Name", profile->name.c_str());
            }
            writer.writeLineBreak();
            (void)profile->writeXml(&writer);
            writer.writeClosingTag(u"Profile");
            writer.writeLineBreak();
        }
    }
    writer.writeClosingTag(u"Profiles");
    writer.writeLineBreak();
}

// The document is built completely in memory before the file is touched, so an error while making
// the XML leaves the saved file alone. The bytes then go out through a FileReplacement, and only
// its commit completes the save.
bool ProfileManager::writeFile(FileKind kind) {
    if (!fileSystem) return false;
    RefHandle<CVirtualFile> document = makeRef<CVirtualFile>(u"profile.dat", kMemoryBlockSize);
    {
        // The inner scope lets go of the writer before the document is read back below.
        RefHandle<XmlWriter> writer = fileSystem->createXmlWriterFromFile(document.get());
        if (!writer) return false;
        writeDocument(*writer, kind);
        if (writer->hasWriteError()) return false;
    }
    const stringw path = filePath(kind);
    FileReplacement replacement(fileSystem, path);
    SaveFailureReason& failure = saveFailure_;
    // Every failure from here on leaves a reason for takeSaveFailure. When the replacement has
    // none of its own, a general one is used, so the stored reason is always filled in.
    auto fail = [&]() {
        SaveFailureReason reason = replacement.failureReason();
        if (reason.kind == SaveFailure::None) reason = saveFailureFromError(0);
        failure = reason;
        getLogger()->write(u"Could not save the profile file " + path + u": " + reason.text, 3);
        return false;
    };
    if (!replacement.begin() || !document->seek(0)) return fail();
    IOutputFile* out = replacement.file();
    const bool scrambled = !scrambleKey.empty();
    u8 block[kBlockSize];
    u64 position = 0;
    u32 crc = crcOf(0, nullptr, 0);
    for (s32 got; (got = document->read(block, kBlockSize)) > 0;) {
        if (scrambled) {
            crc = crcOf(crc, block, got);
            scramble(block, got, scrambleKey, position);
        }
        // A short write counts as a failure, so a partly written file is never committed.
        if (out->write(block, got) != got) return fail();
    }
    if (scrambled) {
        const u8 stored[kCrcBytes] = {static_cast<u8>(crc), static_cast<u8>(crc >> 8), static_cast<u8>(crc >> 16),
                                      static_cast<u8>(crc >> 24)};
        if (out->write(stored, kCrcBytes) != kCrcBytes) return fail();
    }
    bool& trusted = kind == FileKind::User ? userFileTrusted_ : commonFileTrusted_;
    // The flag tells the replacement whether the file now on disk was sound. loadFile clears it
    // after damage, so that the damaged file does not take the place of the good backup. Once a
    // commit succeeds, the file on disk is one written here and the flag is set.
    if (!replacement.commit(trusted)) return fail();
    trusted = true;
    return true;
}

bool ProfileManager::saveFile(FileKind kind) {
    bool& unsaved = kind == FileKind::User ? userUnsaved_ : commonUnsaved_;
    const bool saved = writeFile(kind);
    unsaved = !saved;
    // A file whose earlier save failed is tried again with this one.
    bool& other = kind == FileKind::User ? commonUnsaved_ : userUnsaved_;
    // If a user save failed earlier and a common save now succeeds, the user file is written once
    // more. This calls writeFile directly, so the two kinds cannot keep calling each other. The
    // result returned is that of the requested file alone.
    if (saved && other) other = !writeFile(kind == FileKind::User ? FileKind::Common : FileKind::User);
    return saved;
}

// Hands the reason over once; until another save fails, a further call gives an empty one.
SaveFailureReason ProfileManager::takeSaveFailure() {
    SaveFailureReason taken = saveFailure_;
    saveFailure_ = SaveFailureReason();
    return taken;
}

}  // namespace kyr

// Profile sets, the two profile files with their scrambled form and CRC, and
// the recovery from a damaged user file.
#include "engine/scene/profile_manager.h"

#include "engine/core/file_objects.h"
#include "engine/core/file_system.h"
#include "engine/core/logger.h"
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
constexpr u32 kMemoryBlockSize = 65536;
constexpr s32 kCrcBytes = 4;

stringc& scrambleKeySetting() {
    static stringc key(kDefaultProfileScrambleKey);
    return key;
}

u32 crcOf(u32 crc, const u8* bytes, s32 count) {
    return static_cast<u32>(::crc32(crc, bytes, static_cast<uInt>(count)));
}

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

bool ParameterSet::save() { return owner && owner->saveSet(this); }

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
    activeProfile = nullptr;
    profiles.clear();
}

ParameterSet* ProfileManager::profileAt(u32 index) const {
    return index < profiles.size() ? profiles[index].get() : nullptr;
}

ParameterSet* ProfileManager::findProfile(const stringw& name) const {
    for (const RefHandle<ParameterSet>& profile : profiles) {
        if (profile->name == name) return profile.get();
    }
    return nullptr;
}

bool ProfileManager::selectProfile(u32 index) {
    if (index >= profiles.size()) return false;
    activeProfile = profiles[index].get();
    return true;
}

bool ProfileManager::addProfile(const stringw& name) {
    if (findProfile(name)) return false;
    RefHandle<ParameterSet> profile = makeRef<ParameterSet>(this, name);
    profile->mergeMissing(*profileDefaults);
    profiles.push_back(profile);
    return true;
}

void ProfileManager::removeProfile(u32 index) {
    if (index >= profiles.size()) return;
    activeProfile = nullptr;
    profiles.erase(index);
}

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

bool ProfileManager::saveSet(const ParameterSet* set) {
    if (!set) return false;
    if (set == commonProfile.get()) return saveUser();
    if (set == globalProfile.get()) return saveCommon();
    for (const RefHandle<ParameterSet>& profile : profiles) {
        if (profile.get() == set) return saveUser();
    }
    return false;
}

stringw ProfileManager::filePath(FileKind kind) {
    if (!fileSystem) return stringw();
    const stringw folder = kind == FileKind::User ? fileSystem->getUserDataFolder() : fileSystem->getCommonDataFolder();
    return folder + u"/profile.dat";
}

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
            const s32 wanted = documentSize - total < kBlockSize ? documentSize - total : kBlockSize;
            const s32 got = file->read(block, wanted);
            if (got <= 0) break;
            scramble(block, got, scrambleKey, position);
            crc = crcOf(crc, block, got);
            (void)document->write(block, got);
            total += got;
        }
        u8 stored[kCrcBytes] = {};
        const bool complete = documentSize >= 0 && total == documentSize && file->read(stored, kCrcBytes) == kCrcBytes;
        const u32 storedCrc = static_cast<u32>(stored[0]) | static_cast<u32>(stored[1]) << 8 |
                              static_cast<u32>(stored[2]) << 16 | static_cast<u32>(stored[3]) << 24;
        if (checkPassed) *checkPassed = complete && storedCrc == crc;
    } else {
        s32 total = 0;
        for (s32 got; total < size && (got = file->read(block, kBlockSize)) > 0; total += got) {
            (void)document->write(block, got);
        }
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
    // A user file that fails its check may be one written without a key.
    if (kind == FileKind::User && !scrambleKey.empty() && document && !checkPassed) {
        document = readFile(path, true, nullptr);
    }
    if (document && isProfileDocument(*fileSystem, *document)) result.document = document;
    return result;
}

bool ProfileManager::loadFile(FileKind kind) {
    if (!fileSystem) return false;
    const stringw path = filePath(kind);
    FileRead read = readProfileFile(path, kind);
    if (!read.exists) return false;
    bool& intact = kind == FileKind::User ? userFileIntact_ : commonFileIntact_;
    bool& trusted = kind == FileKind::User ? userFileTrusted_ : commonFileTrusted_;
    intact = read.checkPassed && read.document;
    if (!intact) {
        // Never lost to the next save: the file is kept aside as it is.
        trusted = false;
        const stringw aside = path + u".damaged";
        if (keepFileCopy(path, aside)) {
            getLogger()->write(u"Profile file failed its check and was kept as " + aside, 3);
        } else {
            getLogger()->write(u"Profile file failed its check: " + path, 3);
        }
        if (!read.document) {
            read = readProfileFile(path + u".bak", kind);
            if (!read.document) {
                getLogger()->write(u"No usable backup of the profile file: " + path + u".bak", 3);
                return false;
            }
            getLogger()->write(u"Profiles restored from the backup " + path + u".bak", 2);
        }
    }
    if (kind == FileKind::User) {
        applyUser(*read.document);
    } else {
        applyCommon(*read.document);
    }
    return true;
}

void ProfileManager::applyUser(CVirtualFile& document) {
    if (!document.seek(0)) return;
    RefHandle<XmlReader> reader = fileSystem->createXmlReaderFromFile(&document);
    while (reader && reader->read()) {
        const XmlNodeType type = reader->getNodeType();
        if (type == XmlNodeType::Element) {
            const stringw& name = reader->getNodeName();
            if (name == u"CommonProfile") {
                (void)commonProfile->readXml(reader.get());
            } else if (name == u"Profile") {
                const stringw profileName = reader->getAttributeValue(u"Name");
                const bool active = reader->getAttributeValue(u"Active") == u"true";
                if (profileName.empty() || !addProfile(profileName)) continue;
                ParameterSet* profile = profiles[profiles.size() - 1].get();
                (void)profile->readXml(reader.get());
                profile->mergeMissing(*profileDefaults);
                if (active) activeProfile = profile;
            }
        } else if (type == XmlNodeType::ElementEnd && reader->getNodeName() == u"Profiles") {
            break;
        }
    }
}

void ProfileManager::applyCommon(CVirtualFile& document) {
    if (!document.seek(0)) return;
    RefHandle<XmlReader> reader = fileSystem->createXmlReaderFromFile(&document);
    while (reader && reader->read()) {
        const XmlNodeType type = reader->getNodeType();
        if (type == XmlNodeType::Element && reader->getNodeName() == u"GlobalProfile") {
            (void)globalProfile->readXml(reader.get());
        } else if (type == XmlNodeType::ElementEnd && reader->getNodeName() == u"Profiles") {
            break;
        }
    }
}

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

bool ProfileManager::saveFile(FileKind kind) {
    if (!fileSystem) return false;
    RefHandle<CVirtualFile> document = makeRef<CVirtualFile>(u"profile.dat", kMemoryBlockSize);
    {
        RefHandle<XmlWriter> writer = fileSystem->createXmlWriterFromFile(document.get());
        if (!writer) return false;
        writeDocument(*writer, kind);
        if (writer->hasWriteError()) return false;
    }
    const stringw path = filePath(kind);
    FileReplacement replacement(fileSystem, path);
    if (!replacement.begin() || !document->seek(0)) return false;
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
        if (out->write(block, got) != got) return false;
    }
    if (scrambled) {
        const u8 stored[kCrcBytes] = {static_cast<u8>(crc), static_cast<u8>(crc >> 8), static_cast<u8>(crc >> 16),
                                      static_cast<u8>(crc >> 24)};
        if (out->write(stored, kCrcBytes) != kCrcBytes) return false;
    }
    bool& trusted = kind == FileKind::User ? userFileTrusted_ : commonFileTrusted_;
    if (!replacement.commit(trusted)) return false;
    trusted = true;
    return true;
}

}  // namespace kyr

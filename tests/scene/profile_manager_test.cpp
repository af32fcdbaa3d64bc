// Profiles: the two files in their plain and scrambled forms, the profile
// list rules, recovery from a damaged user file, and saves that fail or are
// cut off part-way without costing the old file.
#include "engine/scene/profile_manager.h"

#include "engine/core/file_objects.h"
#include "engine/core/file_system.h"
#include "engine/core/property_data.h"
#include "engine/core/text_convert.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

namespace kyr {
namespace {

// Sixteen bytes, none of them zero, so an XOR with the key changes each byte of a document. The
// tests also search the captured log for this text, to show that a failed check does not print the
// key.
constexpr const char* kKey = "0123456789abcdef";

stringw wide(const std::string& text) { return fromUtf8(text.c_str()); }

// Fails every write past a budget of bytes per created file, as a full disk
// or a pulled drive would.
class CutOffFile : public IOutputFile {
public:
    // The budget counts bytes, not calls, and belongs to this one file. A budget of 0 makes even
    // the first write fail.
    CutOffFile(RefHandle<IOutputFile> inner, s64 budget) : inner_(std::move(inner)), budget_(budget) {}
    s32 write(const void* buffer, s32 count) override {
        // A write that crosses the budget is shortened, not refused. With 10 bytes left, a write
        // of 8 passes whole, the next write of 8 stores 2 and returns 2, and the one after returns
        // 0. The comparison runs in 64 bits, and the result is at most count, so the cast back
        // loses nothing.
        const s32 allowed = static_cast<s32>(count < budget_ ? count : budget_);
        if (allowed <= 0) return 0;
        budget_ -= allowed;
        return inner_->write(buffer, allowed);
    }
    // Seeking back does not refund the budget, so bytes written over earlier ones are charged
    // again.
    bool seek(s32 position, bool relative) override { return inner_->seek(position, relative); }
    s32 getPos() const override { return inner_->getPos(); }
    const stringw& getFileName() const override { return inner_->getFileName(); }

private:
    RefHandle<IOutputFile> inner_;
    s64 budget_;
};

class CutOffFileSystem : public CFileSystem {
public:
    // The real file is opened first, so a failed open reaches the caller as the same null handle
    // as without the limit. The budget is read at this moment and copied into the wrapper:
    // changing it later does not touch a file already open, and each new file starts with the full
    // amount.
    RefHandle<IOutputFile> createWriteFile(const stringw& name, bool append) override {
        RefHandle<IOutputFile> file = CFileSystem::createWriteFile(name, append);
        if (!file || budget < 0) return file;
        return RefHandle<IOutputFile>(makeRef<CutOffFile>(file, budget));
    }
    // -1: no limit.
    s64 budget = -1;
};

// Entries come out in index order, so comparing two of these texts checks the order of the values
// as well as their names and contents. A missing value object shows as a question mark instead of
// being dereferenced.
std::string describeSet(const ParameterSet& set) {
    std::string out;
    for (u32 i = 0; i < set.getCount(); ++i) {
        RefHandle<CPropertyData> value = set.valueAt(i);
        out += std::string(set.getName(i).c_str()) + "=" + (value ? toUtf8(value->toStringW()) : "?") + ";";
    }
    return out;
}

// Everything the files carry, in one comparable text.
std::string describe(const ProfileManager& manager) {
    std::string out = "common{" + describeSet(*manager.commonProfile) + "} global{" +
                      describeSet(*manager.globalProfile) + "}";
    for (u32 i = 0; i < manager.getProfileCount(); ++i) {
        const ParameterSet* profile = manager.profileAt(i);
        // The star marks the active profile by comparing pointers, not names. With a null
        // activeProfile no entry gets one, so the text also tells whether any selection exists.
        out += " " + toUtf8(profile->name) + (profile == manager.activeProfile ? "*" : "") + "{" +
               describeSet(*profile) + "}";
    }
    return out;
}

// Googletest builds a new fixture for each test, so each starts with its own temporary folder,
// empty data folders and no write limit. The folder member is declared before the file system, so
// the file system's handle is let go first on destruction.
class ProfilesTest : public ::testing::Test {
protected:
    // Both profile files are called profile.dat, and only the two separate folders keep them
    // apart. The folders are made here because a save into a missing folder fails.
    ProfilesTest() : fileSystem_(makeRef<CutOffFileSystem>()) {
        std::filesystem::create_directories(dir_.path() / "user");
        std::filesystem::create_directories(dir_.path() / "common");
        fileSystem_->setUserDataFolder(wide(dir_.file("user")));
        fileSystem_->setCommonDataFolder(wide(dir_.file("common")));
    }

    // A manager as the game sets it up: key and defaults first.
    RefHandle<ProfileManager> makeManager(const char* key) {
        RefHandle<ProfileManager> manager = makeRef<ProfileManager>(fileSystem_.get());
        manager->scrambleKey = key;
        manager->commonDefaults->setBool("SoundOn", true);
        manager->commonDefaults->setInt("MusicVolume", 80);
        manager->profileDefaults->setInt("LevelIndex", 0);
        manager->profileDefaults->setBool("HeroicMode", false);
        return manager;
    }

    // Two players, the second active, and values in every set.
    void fill(ProfileManager& manager, s32 level) {
        manager.commonProfile->setBool("SoundOn", false);
        // The merge adds only what is absent, so SoundOn keeps the false set just before and
        // MusicVolume arrives as 80.
        manager.commonProfile->mergeMissing(*manager.commonDefaults);
        // Despite the names, globalProfile is stored in the common folder's file, while
        // commonProfile goes into the user file beside the players.
        manager.globalProfile->setInt("VideoDriver", 2);
        EXPECT_TRUE(manager.addProfile(wide("Ann")));
        EXPECT_TRUE(manager.addProfile(wide("Bö & <Co>")));
        manager.profileAt(1)->setInt("LevelIndex", level);
        manager.profileAt(1)->setStringW("Title", wide("Ritter \"Blau\""));
        EXPECT_TRUE(manager.selectProfile(1));
    }

    std::string userFile() const { return dir_.read("user/profile.dat"); }
    std::string commonFile() const { return dir_.read("common/profile.dat"); }
    bool exists(const std::string& name) const { return std::filesystem::exists(dir_.path() / name); }

    test::TempDir dir_;
    RefHandle<CutOffFileSystem> fileSystem_;
};

// XOR with a repeating key is its own inverse, so the same call scrambles and unscrambles. Byte 0
// uses key[0], byte 16 of a 16-character key uses key[0] again; 0xFF against '0' (0x30) gives
// 0xCF, and 0xCF against it gives 0xFF back. The key must not be empty, because the index is taken
// modulo its size.
std::string scramble(std::string bytes, const std::string& key) {
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(bytes[i] ^ key[i % key.size()]);
    return bytes;
}

// The check value covers the plain document including its byte order mark, so it has to be
// computed before scrambling or after unscrambling.
u32 crcOf(const std::string& bytes) {
    return static_cast<u32>(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// Pins the exact bytes of the user file: tabs, CRLF line ends, attribute order and UTF-16. Only
// the selected player carries an Active attribute, and without a key no check value follows the
// text.
TEST_F(ProfilesTest, PlainDocumentHasTheFileFormat) {
    RefHandle<ProfileManager> manager = makeManager("");
    // The common defaults are not merged before this save, so MusicVolume must not show up in the
    // document. The players differ: adding them already filled in their defaults.
    manager->commonProfile->setBool("SoundOn", false);
    ASSERT_TRUE(manager->addProfile(wide("Ann")));
    ASSERT_TRUE(manager->addProfile(wide("Bob")));
    ASSERT_TRUE(manager->selectProfile(1));
    manager->profileAt(1)->setInt("LevelIndex", 5);
    ASSERT_TRUE(manager->saveUser());

    const std::string expected =
        "<?xml version=\"1.0\"?>\r\n"
        "<Profiles>\r\n"
        "\t<CommonProfile>\r\n"
        "\t\t<Parameters>\r\n"
        "\t\t\t<bool Name=\"SoundOn\" Value=\"false\" />\r\n"
        "\t\t</Parameters>\r\n"
        "\t</CommonProfile>\r\n"
        "\t<Profile Name=\"Ann\">\r\n"
        "\t\t<Parameters>\r\n"
        "\t\t\t<int Name=\"LevelIndex\" Value=\"0\" />\r\n"
        "\t\t\t<bool Name=\"HeroicMode\" Value=\"false\" />\r\n"
        "\t\t</Parameters>\r\n"
        "\t</Profile>\r\n"
        "\t<Profile Name=\"Bob\" Active=\"true\">\r\n"
        "\t\t<Parameters>\r\n"
        "\t\t\t<int Name=\"LevelIndex\" Value=\"5\" />\r\n"
        "\t\t\t<bool Name=\"HeroicMode\" Value=\"false\" />\r\n"
        "\t\t</Parameters>\r\n"
        "\t</Profile>\r\n"
        "</Profiles>\r\n";
    // These two bytes are the little-endian UTF-16 byte order mark. Each character then becomes
    // its own byte followed by a zero, which is right only while the expected text is pure ASCII.
    std::string utf16 = "\xFF\xFE";
    for (char c : expected) utf16 += std::string{c, '\0'};
    EXPECT_EQ(userFile(), utf16);
}

TEST_F(ProfilesTest, RoundTripWithAndWithoutAKey) {
    // The plain document, to compare the scrambled file with.
    std::string plainUser;
    std::string plainCommon;
    // The empty key has to come first, because its pass stores the plain files that the scrambled
    // ones of the second pass are compared with.
    for (const char* key : {"", kKey}) {
        SCOPED_TRACE(std::string("key \"") + key + "\"");
        RefHandle<ProfileManager> saved = makeManager(key);
        fill(*saved, 7);
        ASSERT_TRUE(saved->saveUser());
        ASSERT_TRUE(saved->saveCommon());
        if (*key == '\0') {
            plainUser = userFile();
            plainCommon = commonFile();
            EXPECT_EQ(plainUser.substr(0, 2), "\xFF\xFE");
        } else {
            for (const auto& [file, plain] : {std::pair{userFile(), plainUser}, std::pair{commonFile(), plainCommon}}) {
                // The scrambled file is the plain one plus four bytes of check value. Those four
                // are cut off before unscrambling, since they are stored as they are, with the
                // lowest byte first: 0x12345678 would end the file as 78 56 34 12.
                ASSERT_EQ(file.size(), plain.size() + 4);
                EXPECT_EQ(scramble(file.substr(0, plain.size()), key), plain);
                const u32 crc = crcOf(plain);
                const std::string tail{static_cast<char>(crc), static_cast<char>(crc >> 8),
                                       static_cast<char>(crc >> 16), static_cast<char>(crc >> 24)};
                EXPECT_EQ(file.substr(plain.size()), tail);
            }
        }

        RefHandle<ProfileManager> loaded = makeManager(key);
        EXPECT_TRUE(loaded->loadUser());
        EXPECT_TRUE(loaded->loadCommon());
        loaded->commonProfile->mergeMissing(*loaded->commonDefaults);
        EXPECT_TRUE(loaded->isIntact());
        EXPECT_EQ(describe(*loaded), describe(*saved));
        EXPECT_EQ(describe(*loaded),
                  "common{SoundOn=false;MusicVolume=80;} global{VideoDriver=2;} "
                  "Ann{LevelIndex=0;HeroicMode=false;} "
                  "Bö & <Co>*{LevelIndex=7;HeroicMode=false;Title=Ritter \"Blau\";}");
    }
}

// The game mounts its content folder before it loads the profiles; the
// profile files are not looked for among the mounts, so a healthy load and a
// first run without files say nothing.
TEST_F(ProfilesTest, AMountedContentFolderLeavesLoadingSilent) {
    std::filesystem::create_directories(dir_.path() / "content");
    ASSERT_NE(fileSystem_->addArchive(wide(dir_.file("content")), ""), nullptr);
    // Capturing starts after the mount, so only what the loads and saves say counts. The first
    // load finds no files at all and still has to return true.
    test::LogCapture log;
    RefHandle<ProfileManager> first = makeManager(kKey);
    EXPECT_TRUE(first->load());
    fill(*first, 3);
    ASSERT_TRUE(first->saveUser());
    ASSERT_TRUE(first->saveCommon());
    RefHandle<ProfileManager> loaded = makeManager(kKey);
    EXPECT_TRUE(loaded->load());
    EXPECT_EQ(describe(*loaded), describe(*first));
    EXPECT_TRUE(log.entries().empty()) << testing::PrintToString(log.lines());
}

// The outcome follows from which records are dropped. The second Ann goes together with her Active
// flag, the nameless record is skipped, and "yes" does not count as "true" for Cy, so two players
// remain and neither is active. MusicVolume precedes SoundOn because the file's value is read
// before the default is appended.
TEST_F(ProfilesTest, ProfileListRules) {
    // Two profiles of one name: only the first loads. A value missing from
    // the file comes from the defaults.
    const std::string document =
        "<Profiles><CommonProfile><Parameters><int Name=\"MusicVolume\" Value=\"10\"/></Parameters>"
        "</CommonProfile>"
        "<Profile Name=\"Ann\"><Parameters><int Name=\"LevelIndex\" Value=\"1\"/></Parameters></Profile>"
        "<Profile Name=\"Ann\" Active=\"true\"><Parameters><int Name=\"LevelIndex\" Value=\"2\"/></Parameters></Profile>"
        "<Profile Name=\"\"><Parameters/></Profile>"
        "<Profile Name=\"Cy\" Active=\"yes\"><Parameters/></Profile>"
        "</Profiles>";
    // Written as plain 8-bit text with no byte order mark or XML declaration, so this also shows
    // that such a document is accepted.
    dir_.write("user/profile.dat", document);
    RefHandle<ProfileManager> manager = makeManager("");
    EXPECT_TRUE(manager->load());
    EXPECT_EQ(describe(*manager),
              "common{MusicVolume=10;SoundOn=true;} global{} Ann{LevelIndex=1;HeroicMode=false;} "
              "Cy{LevelIndex=0;HeroicMode=false;}");

    EXPECT_FALSE(manager->addProfile(wide("Ann")));
    EXPECT_TRUE(manager->selectProfile(0));
    // Index 2 is one past Cy. The refused call also leaves no profile active, which is why
    // activeProfile is expected to be null below although Ann was selected just before.
    EXPECT_FALSE(manager->selectProfile(2));
    manager->removeProfile(1);  // not the active one: still none is active afterwards
    EXPECT_EQ(manager->activeProfile, nullptr);
    // An index out of range is ignored, so the one remaining player stays. The lookup after it
    // shows that names are compared with regard to case.
    manager->removeProfile(5);
    EXPECT_EQ(manager->getProfileCount(), 1u);
    EXPECT_EQ(manager->findProfile(wide("ann")), nullptr);

    // The default sets live in no file.
    EXPECT_FALSE(manager->saveSet(manager->profileDefaults.get()));
    EXPECT_FALSE(manager->profileDefaults->save());
    EXPECT_FALSE(exists("user/profile.dat.tmp"));
    EXPECT_TRUE(manager->profileAt(0)->save());
    EXPECT_TRUE(manager->globalProfile->save());
    EXPECT_TRUE(exists("common/profile.dat"));
}

// The UTF-16LE bytes of an ASCII text, as the documents hold it.
std::string utf16(const std::string& text) {
    std::string out;
    // No byte order mark is put in front, so the result can be searched for at any place inside a
    // document.
    for (char c : text) out += std::string{c, '\0'};
    return out;
}

// The plain document of a scrambled file, and a file sealed again around a
// plain document with a good check value.
std::string plainOf(const std::string& file) { return scramble(file.substr(0, file.size() - 4), kKey); }
std::string sealed(const std::string& plain) {
    const u32 crc = crcOf(plain);
    std::string out = scramble(plain, kKey);
    for (int i = 0; i < 4; ++i) out += static_cast<char>((crc >> (8 * i)) & 0xff);
    return out;
}

std::string names(const ProfileManager& manager) {
    std::string out;
    for (u32 i = 0; i < manager.getProfileCount(); ++i) {
        out += (out.empty() ? "" : ",") + toUtf8(manager.profileAt(i)->name);
    }
    return out;
}

// Each case saves level 1, then level 2, so the first save becomes the backup of the second. The
// level found after loading therefore names its source: 2 is the damaged file itself, 1 the
// backup, and 3 the digit changed by the flipped bit.
TEST_F(ProfilesTest, DamagedUserFileKeepsWhatReadsWholeAndIsWrittenBackSound) {
    enum class Damage { CheckValue, InsideAValue, CutInSecondPlayer, UnclosedRoot, Garbage };
    const struct {
        const char* what;
        Damage damage;
        bool withBackup;
        ProfileFileState state;
        // An empty level stands for cases in which the second player is gone; the comparison is
        // then skipped, because findProfile returns null.
        const char* players;    // what the load gives
        u32 unread;             // player records that did not read whole
        const char* level;      // the second player's "LevelIndex" after the load
    } cases[] = {
        {"flipped byte in the check value", Damage::CheckValue, false, ProfileFileState::Repaired, "Ann,Bö & <Co>", 0,
         "2"},
        {"flipped byte inside a value", Damage::InsideAValue, false, ProfileFileState::Repaired, "Ann,Bö & <Co>", 0,
         "3"},
        {"cut short in the second player", Damage::CutInSecondPlayer, false, ProfileFileState::PartlyRecovered, "Ann",
         1, ""},
        // The backup gives back the player the damaged file lost, as it was.
        {"cut short, backup", Damage::CutInSecondPlayer, true, ProfileFileState::PartlyRecovered, "Ann,Bö & <Co>", 1,
         "1"},
        {"good check, root never closed", Damage::UnclosedRoot, false, ProfileFileState::PartlyRecovered,
         "Ann,Bö & <Co>", 0, "2"},
        {"garbage, backup", Damage::Garbage, true, ProfileFileState::FromBackup, "Ann,Bö & <Co>", 0, "1"},
        {"garbage, no backup", Damage::Garbage, false, ProfileFileState::Lost, "", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starting from an empty user folder keeps the backup and the set-aside damaged copy of
        // one case from helping or confusing the next.
        std::filesystem::remove_all(dir_.path() / "user");
        std::filesystem::create_directories(dir_.path() / "user");
        RefHandle<ProfileManager> writer = makeManager(kKey);
        fill(*writer, 1);
        ASSERT_TRUE(writer->saveCommon());
        ASSERT_TRUE(writer->saveUser());
        const std::string olderBytes = userFile();
        writer->profileAt(1)->setInt("LevelIndex", 2);
        ASSERT_TRUE(writer->saveUser());
        if (!c.withBackup) std::filesystem::remove(dir_.path() / "user/profile.dat.bak");

        const std::string sound = userFile();
        std::string plain = plainOf(sound);
        std::string damaged = sound;
        // Scrambling keeps every byte in its place, so an offset found in the plain text is valid
        // in the scrambled file too. The search stops at the B because the letter after it is not
        // ASCII and utf16() handles only ASCII; that is enough to pass over Ann.
        const size_t second = plain.find(utf16("<Profile Name=\"B"));
        ASSERT_NE(second, std::string::npos);
        switch (c.damage) {
            // The last byte belongs to the check value, so the document itself is untouched and
            // both players must come back.
            case Damage::CheckValue: damaged.back() = static_cast<char>(damaged.back() ^ 0x01); break;
            case Damage::InsideAValue: {
                const size_t at = plain.find(utf16("Value=\"2\""), second);
                ASSERT_NE(at, std::string::npos);
                // The seven characters before the digit take 14 bytes in UTF-16, which puts this
                // on the digit's low byte. Flipping a bit in a scrambled byte flips the same bit
                // in the plain one, so 0x32 turns into 0x33.
                const size_t digit = at + utf16("Value=\"").size();
                damaged[digit] = static_cast<char>(damaged[digit] ^ 0x01);  // '2' becomes '3'
                break;
            }
            case Damage::CutInSecondPlayer: {
                // Inside its values: the record is begun but never ends.
                const size_t values = plain.find(utf16("<Parameters"), second);
                ASSERT_NE(values, std::string::npos);
                // Forty bytes are 20 characters: 12 for the opening tag, 2 for the line end, 3
                // tabs and the first 3 of the next tag. Neither a value nor the closing tag of the
                // record survives, and the check value is gone as well.
                damaged = damaged.substr(0, values + 40);
                break;
            }
            case Damage::UnclosedRoot:
                // Sealing the shortened text again gives it a matching check value, so here only
                // the missing end of the root element can reveal the damage.
                plain = plain.substr(0, plain.rfind(utf16("</Profiles>")));
                damaged = sealed(plain);
                break;
            case Damage::Garbage: damaged = std::string(sound.size(), '\x5a'); break;
        }
        dir_.write("user/profile.dat", damaged);

        test::LogCapture log;
        RefHandle<ProfileManager> loaded = makeManager(kKey);
        // Anything short of a total loss counts as a successful load. Callers learn about the
        // damage from isIntact() and the report, not from this result.
        EXPECT_EQ(loaded->loadUser(), c.state != ProfileFileState::Lost);
        EXPECT_TRUE(loaded->loadCommon());
        // The sound common file does not hide the user file's failure.
        EXPECT_FALSE(loaded->isIntact());
        const ProfileLoadReport& report = loaded->getLoadReport();
        EXPECT_EQ(report.user, c.state);
        EXPECT_EQ(report.common, ProfileFileState::Intact);
        EXPECT_EQ(names(*loaded), c.players);
        // Players taken from the backup are listed as recovered too, so the list is as long as the
        // profile list whichever file they came from.
        EXPECT_EQ(report.recoveredPlayers.size(), loaded->getProfileCount());
        EXPECT_EQ(report.unreadRecords, c.unread);
        if (const ParameterSet* b = loaded->findProfile(wide("Bö & <Co>"))) {
            EXPECT_EQ(std::to_string(b->getInt("LevelIndex")), c.level);
        }
        EXPECT_TRUE(log.contains("failed its check"));
        EXPECT_FALSE(log.contains(kKey));
        // The damaged bytes are set aside unchanged, although loading has by now written a sound
        // file in their place. That write must also leave the backup alone, or the damaged file
        // would push out the good one.
        EXPECT_EQ(dir_.read("user/profile.dat.damaged"), damaged);
        if (c.withBackup) {
            EXPECT_EQ(dir_.read("user/profile.dat.bak"), olderBytes);
        }
        // With nothing recovered there is nothing to write back, so the checks below do not apply.
        if (c.state == ProfileFileState::Lost) continue;

        // What was recovered was written back at once as a sound file.
        RefHandle<ProfileManager> again = makeManager(kKey);
        EXPECT_TRUE(again->loadUser());
        EXPECT_TRUE(again->isIntact());
        EXPECT_EQ(names(*again), c.players);
        // The next save replaces the damaged file but keeps the good backup.
        ASSERT_TRUE(loaded->saveUser());
        if (c.withBackup) {
            EXPECT_EQ(dir_.read("user/profile.dat.bak"), olderBytes);
        }
    }
}

// The limits are applied on loading and do not count as damage, so the file stays intact. Of the
// 15 players saved, 10 are loaded and 5 reported. The long name is the fifteenth and falls past
// the limit, so cutting a name needs a file of its own below.
TEST_F(ProfilesTest, PlayerRecordsAreHeldToTheLimitsGiven) {
    RefHandle<ProfileManager> writer = makeManager(kKey);
    for (int i = 0; i < 14; ++i) ASSERT_TRUE(writer->addProfile(wide("Player " + std::to_string(i))));
    ASSERT_TRUE(writer->addProfile(wide(std::string(20000, 'x'))));
    ASSERT_TRUE(writer->saveUser());

    test::LogCapture log;
    RefHandle<ProfileManager> loaded = makeManager(kKey);
    loaded->maxProfiles = 10;
    loaded->maxNameLength = 16;
    EXPECT_TRUE(loaded->loadUser());
    EXPECT_TRUE(loaded->isIntact());
    EXPECT_EQ(loaded->getProfileCount(), 10u);
    EXPECT_TRUE(log.contains("5 players past the limit of 10 were not loaded"));

    RefHandle<ProfileManager> longName = makeManager(kKey);
    ASSERT_TRUE(longName->addProfile(wide(std::string(20000, 'x'))));
    ASSERT_TRUE(longName->saveUser());
    RefHandle<ProfileManager> cut = makeManager(kKey);
    cut->maxNameLength = 16;
    EXPECT_TRUE(cut->loadUser());
    ASSERT_EQ(cut->getProfileCount(), 1u);
    EXPECT_EQ(cut->profileAt(0)->name, wide(std::string(16, 'x')));
    EXPECT_TRUE(log.contains("A player's name of 20000 characters was cut to 16"));
}

TEST_F(ProfilesTest, FileWithoutKeyStillLoadsOnceAKeyIsSet) {
    RefHandle<ProfileManager> plain = makeManager("");
    fill(*plain, 3);
    ASSERT_TRUE(plain->saveUser());

    test::LogCapture log;
    RefHandle<ProfileManager> keyed = makeManager(kKey);
    EXPECT_TRUE(keyed->loadUser());
    EXPECT_EQ(keyed->getProfileCount(), 2u);
    EXPECT_EQ(keyed->activeProfile, keyed->profileAt(1));
    // It failed the check all the same: the player is told.
    EXPECT_FALSE(keyed->isIntact());

    // Scrambled with another key, the file yields nothing usable.
    RefHandle<ProfileManager> other = makeManager("another key 1234");
    fill(*other, 4);
    ASSERT_TRUE(other->saveUser());
    // The save just made may have turned the earlier, readable file into the backup. Left in
    // place, it could give the players back and hide that the wrong key yields nothing.
    std::filesystem::remove(dir_.path() / "user/profile.dat.bak");
    RefHandle<ProfileManager> wrongKey = makeManager(kKey);
    EXPECT_FALSE(wrongKey->loadUser());
    EXPECT_EQ(wrongKey->getProfileCount(), 0u);
}

// Tries each possible length of a partial write, from nothing to one byte short of the whole file.
// After each failure the old file must be unchanged and the temporary file gone.
TEST_F(ProfilesTest, SaveCutOffAtAnyByteLeavesTheOldFile) {
    for (const char* key : {"", kKey}) {
        SCOPED_TRACE(std::string("key \"") + key + "\"");
        std::filesystem::remove_all(dir_.path() / "user");
        std::filesystem::create_directories(dir_.path() / "user");
        RefHandle<ProfileManager> manager = makeManager(key);
        fill(*manager, 1);
        ASSERT_TRUE(manager->saveUser());
        const std::string old = userFile();

        manager->profileAt(0)->setInt("LevelIndex", 99);
        manager->profileAt(1)->setStringW("Title", wide("a longer title than before"));
        fileSystem_->budget = -1;
        ASSERT_TRUE(manager->saveUser());
        const std::string fresh = userFile();
        ASSERT_NE(fresh, old);
        // Back to the old file for the cut-off saves.
        dir_.write("user/profile.dat", old);

        for (s64 budget = 0; budget < static_cast<s64>(fresh.size()); ++budget) {
            fileSystem_->budget = budget;
            ASSERT_FALSE(manager->saveUser()) << budget;
            // Saving through a single profile must fail the same way. It opens a new file and so
            // gets the same budget again, not what the save before left over.
            ASSERT_FALSE(manager->profileAt(0)->save()) << budget;
            ASSERT_EQ(userFile(), old) << budget;
            ASSERT_FALSE(exists("user/profile.dat.tmp")) << budget;
        }
        // Exactly the file's size must be enough, which shows that a save writes no more bytes
        // than the finished file holds. One byte less was the last failure in the loop.
        fileSystem_->budget = static_cast<s64>(fresh.size());
        EXPECT_TRUE(manager->profileAt(0)->save());
        EXPECT_EQ(userFile(), fresh);
        EXPECT_EQ(dir_.read("user/profile.dat.bak"), old);
        // The second key's pass starts with a save that has to succeed, so the limit is lifted
        // again here.
        fileSystem_->budget = -1;
    }
}

TEST_F(ProfilesTest, TheScrambleKeySettingHasAFixedDefaultThatIsNeverLogged) {
    // The setting lives outside the fixture and outlasts this test, so the value found here is
    // kept and put back at the end for the tests that follow.
    const stringc defaultKey = getProfileScrambleKey();
    EXPECT_EQ(defaultKey, stringc(kDefaultProfileScrambleKey));
    EXPECT_EQ(defaultKey.size(), 16u) << "the files' key is 16 characters";

    test::LogCapture log;
    RefHandle<ProfileManager> writer = makeManager(getProfileScrambleKey().c_str());
    fill(*writer, 5);
    ASSERT_TRUE(writer->saveUser());
    const std::string bytes = userFile();
    std::string plainName;  // "Profiles" as the document's UTF-16LE
    for (char c : std::string("Profiles")) plainName += std::string{c, '\0'};
    EXPECT_EQ(bytes.find(plainName), std::string::npos) << "written scrambled";
    // Damaged, so that every log line of a failed check is written.
    std::string damaged = bytes;
    // The middle byte lies well inside the document, far from the check value at its end. What can
    // still be read after the flip does not matter here, so the load result is ignored and only
    // the failed check is asserted.
    damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0x01);
    dir_.write("user/profile.dat", damaged);
    RefHandle<ProfileManager> reader = makeManager(getProfileScrambleKey().c_str());
    (void)reader->loadUser();
    EXPECT_FALSE(reader->isIntact());
    EXPECT_FALSE(log.contains(kDefaultProfileScrambleKey));

    setProfileScrambleKey("another key 5678");
    EXPECT_EQ(getProfileScrambleKey(), stringc("another key 5678"));
    setProfileScrambleKey(defaultKey);
    EXPECT_EQ(getProfileScrambleKey(), stringc(kDefaultProfileScrambleKey));
}

// A save does not create the missing folders; it reports failure, and a load from the same place
// then fails as well.
TEST_F(ProfilesTest, SaveIntoAMissingFolderFails) {
    fileSystem_->setUserDataFolder(wide(dir_.file("no/such/folder")));
    RefHandle<ProfileManager> manager = makeManager(kKey);
    fill(*manager, 1);
    EXPECT_FALSE(manager->saveUser());
    EXPECT_FALSE(manager->loadUser());
}

// A folder with no room left, made by a file-size limit on a child
// process: the save fails with the reason and costs nothing already saved,
// and once there is room again the next save of either file writes it.
TEST_F(ProfilesTest, SaveIntoAFullFolderFailsWithItsReasonAndTheNextSaveWritesIt) {
    {
        RefHandle<ProfileManager> first = makeManager(kKey);
        fill(*first, 1);
        ASSERT_TRUE(first->saveCommon());
        ASSERT_TRUE(first->saveUser());
    }
    const std::string saved = userFile();
    // The limit applies to a whole process, so it is set in a child, which works on the same
    // folder as the parent. Assertions made in the child would not reach the parent's result; the
    // exit code carries them instead.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Each failed check is one bit of the exit code.
        int failures = 0;
        RefHandle<ProfileManager> manager = makeManager(kKey);
        if (!manager->loadUser()) failures |= 1;
        // Forty more players make the document far larger than the 200 bytes of room granted
        // below, so the save is bound to hit the limit.
        for (int i = 0; i < 40; ++i) (void)manager->addProfile(wide("A new player with a long name " + std::to_string(i)));
        // Writing past the limit fails with EFBIG instead of ending the
        // process, as a full disk fails with ENOSPC.
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        // Only the soft limit is lowered. The hard one stays, which is what lets the child raise
        // the soft limit again later without special rights.
        struct rlimit small = limit;
        small.rlim_cur = static_cast<rlim_t>(saved.size() + 200);
        if (setrlimit(RLIMIT_FSIZE, &small) != 0) _exit(100);
        if (manager->saveUser()) failures |= 2;
        // Taking the reason also clears it, so the second call must report none. The unsaved state
        // is separate and lasts until a save succeeds.
        const SaveFailureReason reason = manager->takeSaveFailure();
        if (reason.kind != SaveFailure::DiskFull) failures |= 4;
        if (manager->takeSaveFailure().kind != SaveFailure::None) failures |= 8;  // handed out once
        if (!manager->hasUnsavedChanges()) failures |= 16;
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(101);
        // A save of the other file retries the one that failed.
        if (!manager->saveCommon()) failures |= 32;
        if (manager->hasUnsavedChanges()) failures |= 64;
        // Leaves without running destructors or the rest of the test, which would otherwise act a
        // second time on the folder the parent still uses.
        _exit(failures);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 100) << "no file-size limit could be set here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "failed checks, one bit each";
    EXPECT_FALSE(exists("user/profile.dat.tmp"));
    RefHandle<ProfileManager> after = makeManager(kKey);
    ASSERT_TRUE(after->loadUser());
    EXPECT_TRUE(after->isIntact());
    // The 2 players of the first save and the 40 added in the child. They can only be here if
    // saving the common file also wrote the user file that had failed before.
    EXPECT_EQ(after->getProfileCount(), 42u) << "written by the save after the failed one";
    EXPECT_EQ(dir_.read("user/profile.dat.bak"), saved) << "what was saved before is the backup";
}

TEST_F(ProfilesTest, AFailedSaveIsLoggedWithItsReason) {
    RefHandle<ProfileManager> manager = makeManager(kKey);
    fill(*manager, 1);
    // Without write permission on the folder no file can be created in it, while the files already
    // there can still be read.
    std::filesystem::permissions(dir_.path() / "user", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    test::LogCapture log;
    const bool saved = manager->saveUser();
    // Permissions are restored before any check can leave the test, so the folder can be cleaned
    // up. Root is not held back by them, hence the skip when the save went through.
    std::filesystem::permissions(dir_.path() / "user", std::filesystem::perms::owner_all);
    if (saved) GTEST_SKIP() << "this user writes into read-only folders (root)";
    EXPECT_TRUE(log.contains("Could not save the profile file"));
    EXPECT_TRUE(log.contains("the folder cannot be written to"));
    EXPECT_EQ(manager->takeSaveFailure().kind, SaveFailure::NotWritable);
}

// The saving process is killed at random moments; whatever it leaves must be
// the last profile it saved or the one it was saving.
TEST_F(ProfilesTest, KilledWhileSavingLeavesTheOldOrTheNewProfile) {
    constexpr s32 kSavesPerChild = 200;
    constexpr auto kTimeBudget = std::chrono::seconds(3);
    {
        RefHandle<ProfileManager> first = makeManager(kKey);
        fill(*first, 0);
        ASSERT_TRUE(first->saveUser());
    }
    // How long a whole series of saves takes here, so that the kills spread
    // over all of it rather than only its first few saves.
    std::chrono::microseconds seriesTime{0};
    {
        RefHandle<ProfileManager> timed = makeManager(kKey);
        ASSERT_TRUE(timed->loadUser());
        const auto begin = std::chrono::steady_clock::now();
        for (s32 i = 1; i <= kSavesPerChild; ++i) {
            timed->profileAt(1)->setInt("LevelIndex", i);
            ASSERT_TRUE(timed->saveUser());
        }
        seriesTime = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - begin);
    }
    // The extra millisecond keeps the modulo below from dividing by zero and lets a kill land a
    // little after the measured series as well.
    const u64 killWindowUs = static_cast<u64>(seriesTime.count()) + 1000;
    // A fixed seed repeats the same sequence of random numbers on each run; where the kills land
    // still depends on the machine's timing.
    std::mt19937 random(20261227);
    const auto start = std::chrono::steady_clock::now();
    s32 rounds = 0;
    s32 killedMidway = 0;
    s32 killedAfterSomeSaves = 0;
    // A few rounds even on a loaded machine, where one series takes long.
    constexpr s32 kMinRounds = 8;
    while (rounds < kMinRounds || std::chrono::steady_clock::now() - start < kTimeBudget) {
        ++rounds;
        RefHandle<ProfileManager> current = makeManager(kKey);
        // Each round goes on from what the last kill left, so the level keeps growing and is
        // measured against this round's base.
        ASSERT_TRUE(current->loadUser());
        ASSERT_TRUE(current->isIntact());
        ASSERT_EQ(current->getProfileCount(), 2u);
        const s32 base = current->profileAt(1)->getInt("LevelIndex");

        // The child reports each finished save through the pipe. What it has written stays
        // readable after it is killed, so the parent learns how far it came.
        int pipeEnds[2];
        ASSERT_EQ(pipe(pipeEnds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(pipeEnds[0]);
            for (s32 i = 1; i <= kSavesPerChild; ++i) {
                current->profileAt(1)->setInt("LevelIndex", base + i);
                if (!current->saveUser()) _exit(1);
                // Sent only after the save has returned, so a number in the pipe proves that this
                // save was complete. A kill between the two steps leaves the file one ahead of the
                // pipe.
                if (write(pipeEnds[1], &i, sizeof i) != sizeof i) _exit(2);
            }
            _exit(0);
        }
        // The parent must give up its own write end, or the read loop below would wait forever
        // instead of seeing the end of the data once the child is gone.
        close(pipeEnds[1]);
        std::this_thread::sleep_for(std::chrono::microseconds(random() % killWindowUs));
        // A child that has already finished stays in the process table until waitpid collects it,
        // so the signal cannot hit another process that took over its number.
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        if (WIFSIGNALED(status)) ++killedMidway;
        ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0));
        s32 completed = 0;
        // Reads to the end and keeps the last number; it stays 0 if the child was killed before
        // its first report.
        for (s32 value; read(pipeEnds[0], &value, sizeof value) == sizeof value;) completed = value;
        close(pipeEnds[0]);

        RefHandle<ProfileManager> after = makeManager(kKey);
        ASSERT_TRUE(after->loadUser()) << "round " << rounds;
        ASSERT_TRUE(after->isIntact()) << "round " << rounds;
        ASSERT_EQ(after->getProfileCount(), 2u);
        const s32 level = after->profileAt(1)->getInt("LevelIndex") - base;
        // With a base of 200 and 37 saves reported, the file must hold 237 or 238. A lower level
        // would mean a finished save was lost.
        ASSERT_TRUE(level == completed || level == completed + 1) << level << " after " << completed;
        // Counts only kills that came after the first reported save and before the last. The final
        // checks need at least one such kill, or the rounds would have passed without testing an
        // interrupted series.
        if (WIFSIGNALED(status) && completed > 0 && completed < kSavesPerChild) ++killedAfterSomeSaves;
    }
    EXPECT_GT(killedMidway, 0);
    EXPECT_GT(killedAfterSomeSaves, 0) << "no kill landed inside a series, after " << rounds << " rounds";
    RecordProperty("rounds", rounds);
    RecordProperty("killedInsideASeries", killedAfterSomeSaves);
}

}  // namespace
}  // namespace kyr

// Profile values read back from a real file are held to their ranges with
// one warning each.
#include "game/base/player_notices.h"

#include "engine/core/file_system.h"
#include "engine/core/text_convert.h"
#include "engine/scene/profile_manager.h"
#include "game/base/profile_keys.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>

namespace game {
namespace {

// Checks how clampProfileValues repairs a loaded profile set. One ProfileManager writes a player
// "Ann" and the shared settings into a temporary folder, and a second one, given the same scramble
// key, loads them, so the checked values have passed through the saved file. The clamp is then run
// on the second manager, and its return value, the values left behind and the captured log lines
// are compared with a table. The helper counts the log lines that hold a given fragment, which
// lets the test tell one warning from none or several.
u32 linesWith(const kyr::test::LogCapture& log, const std::string& fragment) {
    u32 count = 0;
    for (const kyr::test::LogCapture::Entry& entry : log.entries()) {
        if (entry.line.find(fragment) != std::string::npos) ++count;
    }
    return count;
}

TEST(ProfileValuesTest, ValuesOutsideTheirRangesAreHeldToThemWithOneWarningEach) {
    kyr::test::TempDir folder;
    std::filesystem::create_directories(folder.path() / "user");
    RefHandle<CFileSystem> files = makeRef<CFileSystem>();
    files->setUserDataFolder(kyr::fromUtf8(folder.file("user").c_str()));
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    // Both numbers are f64 so that one table can carry float and integer cases: 2147483647 is
    // exact in f64 but not in f32. The flag picks the setter and getter, and the numbers are cast
    // to that type on use.
    const struct {
        const char* key;
        bool isFloat;
        f64 stored;
        f64 read;  // after the check
    } cases[] = {
        {ProfileKey::SoundVolume, true, 1e38, 100.0},
        {ProfileKey::MusicVolume, true, -500.0, 0.0},
        {ProfileKey::LevelIndex, false, -7.0, -1.0},
        {ProfileKey::MaxUnlockedLevelIndex, false, 2147483647.0, 29.0},
        {ProfileKey::FirstPassedLevelNum, false, 31.0, 30.0},
    };
    {
        // The inner scope drops this handle before the reader is made, so the two managers share
        // the files and not a live object.
        RefHandle<ProfileManager> writer = makeRef<ProfileManager>(files.get());
        writer->scrambleKey = getProfileScrambleKey();
        ASSERT_TRUE(writer->addProfile(stringw(u"Ann")));
        ParameterSet& ann = *writer->profileAt(0);
        for (const auto& c : cases) {
            if (c.isFloat) {
                ann.setFloat(c.key, static_cast<f32>(c.stored));
            } else {
                ann.setInt(c.key, static_cast<s32>(c.stored));
            }
        }
        // In range: left alone, and no line about it.
        writer->commonProfile->setFloat(ProfileKey::SoundVolume, 55.0f);
        // Above the range, so this is the sixth value to be corrected, next to the five of the
        // table.
        writer->commonProfile->setFloat(ProfileKey::MusicVolume, 250.0f);
        ASSERT_TRUE(writer->saveUser());
    }
    RefHandle<ProfileManager> reader = makeRef<ProfileManager>(files.get());
    reader->scrambleKey = getProfileScrambleKey();
    // A default of 40 differs from both ends of the range, so the last check can tell a fall back
    // to the default from a clamp to 0 or 100.
    reader->profileDefaults->setFloat(ProfileKey::MusicVolume, 40.0f);
    ASSERT_TRUE(reader->loadUser());
    kyr::test::LogCapture log;
    // Six corrections are the five table rows plus the shared MusicVolume. The 29 is the highest
    // level index: MaxUnlockedLevelIndex is held to 29, while FirstPassedLevelNum may reach one
    // more, so 31 becomes 30.
    EXPECT_EQ(clampProfileValues(*reader, 29), 6u);
    const ParameterSet& ann = *reader->profileAt(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        if (c.isFloat) {
            EXPECT_FLOAT_EQ(ann.getFloat(c.key), static_cast<f32>(c.read));
        } else {
            EXPECT_EQ(ann.getInt(c.key), static_cast<s32>(c.read));
        }
        // The player's name is part of the fragment because the shared settings use the same keys:
        // MusicVolume is corrected in both places.
        EXPECT_EQ(linesWith(log, std::string("Profile value ") + c.key + " of player \"Ann\""), 1u);
    }
    EXPECT_FLOAT_EQ(reader->commonProfile->getFloat(ProfileKey::SoundVolume), 55.0f);
    EXPECT_FLOAT_EQ(reader->commonProfile->getFloat(ProfileKey::MusicVolume), 100.0f);
    EXPECT_EQ(linesWith(log, "Profile value SoundVolume of the shared settings"), 0u);
    // Held once, nothing is said again.
    EXPECT_EQ(clampProfileValues(*reader, 29), 0u);
    // A value that is no number at all (the file form cannot carry one, a
    // set changed in memory can) becomes the default.
    reader->commonProfile->setFloat(ProfileKey::MusicVolume, nan);
    EXPECT_EQ(clampProfileValues(*reader, 29), 1u);
    EXPECT_FLOAT_EQ(reader->commonProfile->getFloat(ProfileKey::MusicVolume), 40.0f);
}

}  // namespace
}  // namespace game

// The global configuration and the logos list.
#include "game/config/global_config.h"

#include "engine/core/text_convert.h"
#include "game/config/level_description.h"
#include "game/config/logos_config.h"
#include "tests/support/game_context.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xml_buffer.h"

#include <gtest/gtest.h>

#include <string>

namespace game {
namespace {

// Loads small XML texts into GGlobalConfig and GLogosConfig and checks the fields that result. The
// helper wraps a body in the root element and returns the loaded object, so each test states just
// the elements it cares about. Some tests also write level files into a temporary folder and start
// a game context on it, because loading the global configuration counts the stages of the level
// files as well. The context has to be running before the helper is called.
RefHandle<GGlobalConfig> loadConfig(const std::string& body) {
    RefHandle<GGlobalConfig> config = makeRef<GGlobalConfig>();
    RefHandle<XmlReader> reader = kyr::test::xmlReaderFor("<GlobalConfig>" + body + "</GlobalConfig>");
    config->load(*reader);
    return config;
}

// An absent element keeps its default, which differs from an element without "Value": that one
// stores 0. The 30 stage counts follow from the default maximum index 29, as indices start at 0.
TEST(GlobalConfigTest, DefaultsStayForMissingElements) {
    RefHandle<GGlobalConfig> config = loadConfig("");
    EXPECT_EQ(config->maxLevelIndex, 29);
    EXPECT_EQ(config->autoPickUpTime, 5000);
    EXPECT_EQ(config->clickCountForPersonageHint, -1);
    EXPECT_EQ(config->distanceImpendingPointPath, 30.0f);
    EXPECT_EQ(config->questHintShowTime, 8000);
    EXPECT_EQ(config->stageCompleteHintTime, -1);
    EXPECT_EQ(config->workerRestTime, 5000);
    EXPECT_EQ(config->questDialogueMusicThrottleValue, 1.0f);
    // Without a device file system every level counts 0 stages.
    EXPECT_EQ(config->stageCounts.size(), 30u);
}

TEST(GlobalConfigTest, ReadsValuesAndClampsTheThrottles) {
    struct Case {
        const char* value;
        f32 stored;
    };
    // The range is 0 to 1 with both ends included. The "nan" row matters because a NaN fails every
    // ordered comparison and could slip through a plain minimum and maximum; here it must come out
    // as 0.
    for (const Case& c : {Case{"1.7", 1.0f}, Case{"-0.2", 0.0f}, Case{"0.25", 0.25f}, Case{"nan", 0.0f}}) {
        SCOPED_TRACE(c.value);
        RefHandle<GGlobalConfig> config = loadConfig(std::string("<QuestDialogueSoundsThrottleValue Value=\"") +
                                                     c.value + "\"/><QuestDialogueMusicThrottleValue Value=\"" +
                                                     c.value + "\"/>");
        EXPECT_EQ(config->questDialogueSoundsThrottleValue, c.stored);
        EXPECT_EQ(config->questDialogueMusicThrottleValue, c.stored);
    }
    RefHandle<GGlobalConfig> config = loadConfig(R"(
        <CraftTime Value="4500"/><AutoPickUpTime/><DistanceImpendingPointPath Value="12.5"/>
        <QuestHint RandomTimeRange="10000;20000" ShowTime="6000"/>
        <NoPlaySoundWithTutorial Value="A; ;B"/>)");
    EXPECT_EQ(config->craftTime, 4500);
    // The element is present but has no "Value", so 0 replaces the default of 5000.
    EXPECT_EQ(config->autoPickUpTime, 0);
    EXPECT_EQ(config->distanceImpendingPointPath, 12.5f);
    EXPECT_EQ(config->questHintTimeRange, (IntRange{10000, 20000}));
    EXPECT_EQ(config->questHintShowTime, 6000);
    // The list "A; ;B" has a blank middle part, which is dropped, so B sits at index 1 and not 2.
    ASSERT_EQ(config->noSoundWithTutorial.size(), 2u);
    EXPECT_EQ(config->noSoundWithTutorial[1], NameId("B"));
}

TEST(GlobalConfigTest, ReadsHintsAndEndStageModifiers) {
    RefHandle<GGlobalConfig> config = loadConfig(R"(
        <Hints>
            <StageComplete Time="3000"><Text Value="%Hint1%"/><Text Value="%Hint2%"/></StageComplete>
            <NeedPersonage Name="CharacterTroll1" Value="%NeedTroll%"/>
            <NeedPersonage Name="" Value="%Nobody%"/>
        </Hints>
        <EndStageComplete>
            <Action Type="LevelModifierRequest" Modifier="BuildTimeM" Value="0.5"/>
            <Action Type="LevelModifierRequest" Modifier="GoldM"/>
            <Action Type="LevelModifierRequest" Modifier="NoSuchModifier" Value="2"/>
            <Action Type="ShowHint" Modifier="GoldM" Value="3"/>
        </EndStageComplete>)");
    EXPECT_EQ(config->stageCompleteHintTime, 3000);
    ASSERT_EQ(config->stageCompleteTexts.size(), 2u);
    EXPECT_EQ(toUtf8(config->stageCompleteTexts[1]), "%Hint2%");
    // The entry with the empty name is skipped, which leaves the troll's text alone in the map.
    ASSERT_EQ(config->needPersonageTexts.size(), 1u);
    EXPECT_EQ(toUtf8(config->needPersonageTexts.find(NameId("CharacterTroll1"))->value), "%NeedTroll%");
    // Two of the four actions survive: "NoSuchModifier" names no known modifier, and "ShowHint" is
    // another action type even though its modifier name is valid. GoldM has no "Value" here and
    // gets 1, the neutral factor for a multiplier.
    ASSERT_EQ(config->endStageModifiers.size(), 2u);
    EXPECT_EQ(config->endStageModifiers[0]->type(), LevelModifierType::BuildTimeM);
    EXPECT_EQ(config->endStageModifiers[0]->value, 0.5f);
    EXPECT_EQ(config->endStageModifiers[1]->value, 1.0f);
}

TEST(GlobalConfigTest, SettingsLookupTakesTheFirstMatchingEntry) {
    RefHandle<GGlobalConfig> config = loadConfig(R"(
        <Settings><Setting Index="9" Name="Old"><Levels Start="1" End="30"/></Setting></Settings>
        <Settings>
            <Setting Index="1" Name="Spring"><Levels Start="1" End="3"/><Levels Start="10" End="10"/></Setting>
            <Setting Index="2" Name="Summer"><Levels Start="3" End="6"/></Setting>
            <Setting Index="5" Name="Never"/>
        </Settings>
        <MusicSettings><Setting Index="3"><Levels Start="2" End="2"/></Setting></MusicSettings>)");
    // The second <Settings> block replaces the first instead of adding to it: index 9 is gone and
    // three entries remain, one of them without any levels.
    ASSERT_EQ(config->settings.size(), 3u);
    EXPECT_EQ(config->settings[1].name, NameId("Summer"));
    EXPECT_EQ(config->settings[1].nameText, "Summer");
    struct Case {
        s32 level;
        s32 setting;
        s32 music;
    };
    // Level 3 lies in both 1 to 3 and 3 to 6, and the earlier setting wins. Level 10 is found
    // through the second range of setting 1. Level 11 gives 0, meaning no match; the replaced
    // block covered 1 to 30 and would have given 9.
    for (const Case& c : {Case{1, 1, 0}, Case{2, 1, 3}, Case{3, 1, 0}, Case{4, 2, 0}, Case{10, 1, 0}, Case{11, 0, 0},
                          Case{0, 0, 0}}) {
        SCOPED_TRACE(c.level);
        EXPECT_EQ(config->settingIndex(c.level), c.setting);
        EXPECT_EQ(config->musicSettingIndex(c.level), c.music);
    }
}

// Containers written as empty elements end at once: what follows them is read.
TEST(GlobalConfigTest, EmptyContainersDoNotSwallowTheRest) {
    RefHandle<GGlobalConfig> config = loadConfig(R"(
        <Hints/><EndStageComplete/><Settings/><MusicSettings/>
        <Settings><Setting Index="4"/><Setting Index="6"><Levels Start="1" End="1"/></Setting></Settings>
        <CraftTime Value="1234"/>)");
    EXPECT_EQ(config->craftTime, 1234);
    // Both settings are stored, the one written as an empty element too. It has no level range and
    // so matches nothing, and the lookup for level 1 goes on to the setting with index 6.
    ASSERT_EQ(config->settings.size(), 2u);
    EXPECT_EQ(config->settingIndex(1), 6);
}

// Gives each test its own folder of level files. Tests write the files first and then start a game
// context with the folder as its root.
class GlobalConfigFilesTest : public ::testing::Test {
protected:
    // The number is the one in the folder name and starts at 1, while stageCount takes an index
    // that starts at 0: level1 is read back as stageCount(0).
    void writeLevel(int number, const std::string& body) {
        folder_.write("levels/level" + std::to_string(number) + "/LevelConfiguration.xml", "<Level>" + body + "</Level>");
    }
    kyr::test::TempDir folder_;
};

TEST_F(GlobalConfigFilesTest, CountsStagesOfEveryLevelUpToTheMaximum) {
    writeLevel(1, R"(<Stage Time="1"><Objectives/></Stage><Stage Time="2"/><Stage/>)");
    // The <Stage/> after </Level> lies outside the level and must not be counted, and <Other/> is
    // no stage, so this file counts 1.
    writeLevel(2, R"(<Stage/><Other/></Level><Stage/>)");
    // Level 4 has index 3, beyond the maximum of 2 set below, so its stage must not show up in the
    // counts.
    writeLevel(4, R"(<Stage/>)");
    test::GameTestContext context(folder_.path().string());
    ASSERT_TRUE(context.ready());
    RefHandle<GGlobalConfig> config = loadConfig(R"(<MaxLevelIndex Value="2"/>)");
    ASSERT_EQ(config->stageCounts.size(), 3u);
    EXPECT_EQ(config->stageCount(0), 3);
    EXPECT_EQ(config->stageCount(1), 1);
    // Index 2 is level 3, which has no file here; it counts 0 and the load carries on.
    EXPECT_EQ(config->stageCount(2), 0);
    // Indices on either side of the list give 0 instead of reading outside it. The list has three
    // entries, so 3 is the first index past its end.
    EXPECT_EQ(config->stageCount(-1), 0);
    EXPECT_EQ(config->stageCount(3), 0);

    // An element without "Value" sets 0: only level 1 is counted.
    RefHandle<GGlobalConfig> first = loadConfig("<MaxLevelIndex/>");
    EXPECT_EQ(first->maxLevelIndex, 0);
    ASSERT_EQ(first->stageCounts.size(), 1u);
    EXPECT_EQ(first->stageCount(0), 3);
}

TEST_F(GlobalConfigFilesTest, AHugeLevelIndexIsCountedOnlySoFar) {
    test::GameTestContext context(folder_.path().string());
    ASSERT_TRUE(context.ready());
    // The capture is in place before the load, since the warning is expected while the
    // configuration is being read.
    kyr::test::LogCapture log;
    RefHandle<GGlobalConfig> config = loadConfig(R"(<MaxLevelIndex Value="2000000000"/>)");
    // The value itself is kept as written; the cap applies to the number of levels that are
    // counted. Without it the load would try two billion level files and a list of that length.
    EXPECT_EQ(config->maxLevelIndex, 2000000000);
    EXPECT_EQ(config->stageCounts.size(), static_cast<u32>(kMaxCountedLevels));
    EXPECT_TRUE(log.contains("MaxLevelIndex 2000000000"));
    RefHandle<GGlobalConfig> negative = loadConfig(R"(<MaxLevelIndex Value="-4"/>)");
    // An index of -4 leaves no level to count, not even the one at index 0.
    EXPECT_TRUE(negative->stageCounts.empty());
}

TEST(LogosConfigTest, ReadsLogosAndMainMenuLogos) {
    RefHandle<GLogosConfig> logos = makeRef<GLogosConfig>();
    // The text goes on after </Logos> with another <Logo>, which must not be added: reading stops
    // at the end of the list. <Other> inside the list is passed over, and <MMLogo> goes to a list
    // of its own.
    RefHandle<XmlReader> reader = kyr::test::xmlReaderFor(R"(<Logos>
        <Logo Image="logos/One.png" Time="3000" Skippable="true" Stretched="true" BgColor="FF102030"/>
        <Logo Image="logos/Two.png" Skippable="True" BgColor="123456789"/>
        <Other Image="x"/>
        <MMLogo Image="logos/Small.png" Pos="12, -7" URL="none"/>
    </Logos><Logo Image="after"/>)");
    logos->load(*reader);
    ASSERT_EQ(logos->logos.size(), 2u);
    EXPECT_EQ(logos->logos[0].image, "logos/One.png");
    EXPECT_EQ(logos->logos[0].timeMs, 3000);
    EXPECT_TRUE(logos->logos[0].skippable);
    EXPECT_TRUE(logos->logos[0].stretched);
    EXPECT_EQ(logos->logos[0].bgColor, 0xFF102030u);
    EXPECT_EQ(logos->logos[1].timeMs, 0);
    // "True" with a capital does not count as true, so the second logo is not skippable.
    EXPECT_FALSE(logos->logos[1].skippable);
    EXPECT_FALSE(logos->logos[1].stretched);
    // "123456789" has nine digits, one too many for a 32-bit colour in hexadecimal, and the result
    // is opaque white rather than a cut-off value.
    EXPECT_EQ(logos->logos[1].bgColor, 0xFFFFFFFFu);
    ASSERT_EQ(logos->mainMenuLogos.size(), 1u);
    EXPECT_EQ(logos->mainMenuLogos[0].position.X, 12.0f);
    // The space after the comma in "12, -7" does not stop the second number from being read, and
    // its sign is kept.
    EXPECT_EQ(logos->mainMenuLogos[0].position.Y, -7.0f);
    EXPECT_EQ(logos->mainMenuLogos[0].url, "none");
}

}  // namespace
}  // namespace game

namespace game {
namespace {

// A logo's time at the 32-bit ends (or past a minute) is held to its range
// with one warning naming the file's element and the value, so that the
// countdown of the logos scene cannot overflow.
TEST(LogosConfigTest, LogoTimesAreHeldToTheirRange) {
    struct Case {
        const char* time;
        s32 expected;
        bool warned;
    };
    // The range is 0 to 60000 ms. The row with 0 shows that the lower end itself brings no
    // warning, and 99999999999 covers a number that does not fit 32 bits at all.
    const Case cases[] = {
        {"-2147483648", 0, true}, {"2147483647", 60000, true}, {"-1", 0, true},
        {"99999999999", 60000, true}, {"0", 0, false}, {"2600", 2600, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        kyr::test::LogCapture log;
        RefHandle<GLogosConfig> logos = makeRef<GLogosConfig>();
        RefHandle<XmlReader> reader =
            kyr::test::xmlReaderFor(std::string("<Logos><Logo Image=\"a.png\" Time=\"") + c.time + "\"/></Logos>");
        logos->load(*reader);
        ASSERT_EQ(logos->logos.size(), 1u);
        EXPECT_EQ(logos->logos[0].timeMs, c.expected);
        // The warning has to quote the value as the file wrote it, so for 99999999999 the text
        // must hold all eleven digits and not the limit it was held to. For values in range the
        // same text must be missing.
        EXPECT_EQ(log.contains(std::string("<Logo> Time ") + c.time + " is out of range"), c.warned);
    }
}

}  // namespace
}  // namespace game

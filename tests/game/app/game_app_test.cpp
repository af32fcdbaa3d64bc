// The application's start-up rules, screen alignment, sound settings, keys
// and close request, on a windowless device with fake video drivers.
#include "game/app/game_app.h"

#include "engine/audio/sound_manager.h"
#include "engine/core/archive_kca.h"
#include "engine/core/file_system.h"
#include "engine/core/text_convert.h"
#include "engine/core/xml_reader.h"
#include "engine/device/engine_services.h"
#include "engine/platform/d3d_modules.h"
#include "engine/platform/module_services.h"
#include "engine/platform/test_control.h"
#include "engine/scene/dictionary.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/scene_node.h"
#include "game/app/game_node_classes.h"
#include "game/config/global_config.h"
#include "game/config/logos_config.h"
#include "game/play/game_play_scene.h"
#include "tests/game/app/app_fixture.h"
#include "tests/support/archive_builder.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace game {
namespace {

using test::AppFixture;

// Makes the working directory a folder for the test's span.
class WorkingDirectory {
public:
    // The old folder is saved in the initialiser, before the body changes it. The working
    // directory belongs to the whole process, so two of these may only be nested.
    explicit WorkingDirectory(const std::filesystem::path& path) : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(path);
    }
    // Runs after a failed ASSERT as well. The tests declare their temporary folder before this
    // object, so the working directory has left that folder by the time the folder object is
    // destroyed.
    ~WorkingDirectory() { std::filesystem::current_path(previous_); }

private:
    std::filesystem::path previous_;
};

// Makes the platform's Direct3D modules present or absent for a test's span.
class Direct3DModules {
public:
    // Saves the earlier state in the order of the loop, module 9 and then module 8; the destructor
    // relies on these two positions.
    explicit Direct3DModules(bool present) {
        for (const char* name : {platform::kD3D9ModuleName, platform::kD3D8ModuleName}) {
            previous_.push_back(platform::isModulePresent(name));
            platform::setModulePresent(name, present);
        }
    }
    // Puts back what was found, not simply "absent", so an object made while another is alive
    // leaves the outer one's setting in place.
    ~Direct3DModules() {
        platform::setModulePresent(platform::kD3D9ModuleName, previous_[0]);
        platform::setModulePresent(platform::kD3D8ModuleName, previous_[1]);
    }

private:
    std::vector<bool> previous_;
};

TEST(GameAppVideoTest, DriverChoiceAndFallback) {
    struct Case {
        s32 stored;
        std::set<s32> failing;
        std::vector<s32> attempts;
        bool made;
        s32 finalType;
    };
    // Stored values outside 1 to 3 become 2. After a failure 1 and then 3 are tried without
    // skipping a type that has already failed, so stored 1 with 1 failing gives 1, 1, 3. When
    // nothing can be made, the record keeps the last type tried, 3.
    const Case cases[] = {
        {0, {}, {2}, true, 2},
        {4, {}, {2}, true, 2},
        {99, {}, {2}, true, 2},
        {1, {}, {1}, true, 1},
        {3, {}, {3}, true, 3},
        {2, {2}, {2, 1}, true, 1},
        {2, {2, 1}, {2, 1, 3}, true, 3},
        {1, {1}, {1, 1, 3}, true, 3},
        {99, {1, 2, 3}, {2, 1, 3}, false, 3},
    };
    // Needed for the whole loop: with the modules absent the stored 1 and 2 would go straight to
    // 3, and no fallback would be seen.
    const Direct3DModules present(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "stored " << c.stored);
        AppFixture fixture(1280, 1024, c.failing);
        fixture.profiles()->commonProfile->setInt("VideoDriver", c.stored);
        // Turns the stored number into the creation record that createVideoDriver then works from,
        // so the profile has to be set before it and the driver made after it.
        fixture.app()->chooseVideoMode();
        EXPECT_EQ(fixture.app()->createVideoDriver(), c.made);
        EXPECT_EQ(fixture.drivers().attempts, c.attempts);
        EXPECT_EQ(fixture.app()->creationRecord().driverType, c.finalType);
        // The fallback among video drivers leaves the audio type alone: it is 1 in each case.
        EXPECT_EQ(fixture.app()->creationRecord().audioType, 1);
    }
}

// Where the platform has no Direct3D modules, the choice goes to OpenGL
// without trying them: one information line, no error line.
TEST(GameAppVideoTest, WithoutDirect3DModulesTheChoiceIsOpenGLInOneLine) {
    struct Case {
        s32 stored;
        std::set<s32> failing;
        std::vector<s32> attempts;
        bool made;
        const char* line;
    };
    // In the last case 3 is the first choice and also fails. It is tried once, not again as a
    // fallback, and the information line no longer names a driver, since none was made.
    const Case cases[] = {
        {2, {}, {3}, true, "INF: Direct3D is not built in: the video driver is OpenGL"},
        {1, {}, {3}, true, "INF: Direct3D is not built in: the video driver is OpenGL"},
        {3, {}, {3}, true, nullptr},
        {2, {3}, {3}, false, "INF: Direct3D is not built in"},
    };
    // Only the failure of the one driver tried is an error.
    const char* const openGLFailed = "ERR: Could not create OpenGL driver.";
    const Direct3DModules absent(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "stored " << c.stored);
        AppFixture fixture(1280, 1024, c.failing);
        fixture.profiles()->commonProfile->setInt("VideoDriver", c.stored);
        fixture.app()->chooseVideoMode();
        // Begins after chooseVideoMode, so only the lines that createVideoDriver writes are
        // compared.
        kyr::test::LogCapture log;
        EXPECT_EQ(fixture.app()->createVideoDriver(), c.made);
        EXPECT_EQ(fixture.drivers().attempts, c.attempts);
        std::vector<std::string> lines;
        for (const kyr::test::LogCapture::Entry& entry : log.entries()) {
            // A line is kept for its text or for its level, so an unexpected error that does not
            // mention Direct3D also breaks the comparison.
            if (entry.line.find("Direct3D") != std::string::npos || entry.level >= 3) lines.push_back(entry.line);
        }
        std::vector<std::string> expected;
        // The vectors are compared in order: the driver's error is written before the information
        // line that sums up the choice.
        if (!c.made) expected.push_back(openGLFailed);
        if (c.line) expected.push_back(c.line);
        EXPECT_EQ(lines, expected);
    }
}

TEST(GameAppVideoTest, WideWindowOnlyOnDesktopsWiderThan1248) {
    struct Case {
        s32 desktopWidth;
        bool autoWide;
        s32 width;
    };
    // 1248 is still too narrow and 1249 is enough, which pins the limit as "greater than"; the
    // third case shows that a wide desktop alone does not do it when the setting is off.
    for (const Case& c : {Case{1248, true, 1024}, Case{1249, true, 1228}, Case{1920, false, 1024}}) {
        SCOPED_TRACE(c.desktopWidth);
        AppFixture fixture(c.desktopWidth, 1080);
        // Put in the defaults because no player is selected and nothing else sets the value.
        fixture.profiles()->profileDefaults->setBool("AutoWideMode", c.autoWide);
        fixture.app()->chooseVideoMode();
        // The size the application reports and the size the driver will be created with have to
        // agree; only the width changes with wide mode, the height stays 768.
        EXPECT_EQ(fixture.app()->screenSize(), (IntSize{c.width, 768}));
        EXPECT_EQ(fixture.app()->creationRecord().width, c.width);
        EXPECT_EQ(fixture.app()->creationRecord().height, 768);
        EXPECT_EQ(fixture.app()->creationRecord().bits, 32);
        EXPECT_EQ(fixture.app()->creationRecord().useDesktopResolution, 1);
    }
}

// Three ways lead to a window: start-up, setFullScreen(false) and applyPlayerVideoMode. Each is
// tried one pixel to either side of the limit, and between them the application is put back to
// full screen.
TEST(GameAppVideoTest, AWindowNeedsADesktopHigherThan850) {
    for (s32 height : {850, 851}) {
        SCOPED_TRACE(height);
        AppFixture fixture(1280, height);
        fixture.profiles()->profileDefaults->setBool("FullScreen", false);
        kyr::test::LogCapture log;
        fixture.app()->chooseVideoMode();
        const bool forced = height <= 850;
        EXPECT_EQ(fixture.app()->creationRecord().fullscreen != 0, forced);
        EXPECT_EQ(log.hasLine("INF: run only in fullscreen mode"), forced);
        // The outcome is stored as well: on the 850 desktop the common profile reads true although
        // the defaults ask for a window.
        EXPECT_EQ(fixture.profiles()->commonProfile->getBool("FullScreen"), forced);

        // Switching to a window and the player's video mode use the same rule.
        ASSERT_TRUE(fixture.profiles()->addProfile(stringw(u"Ann")));
        // Selecting needs the profile added just before; activeProfile is used from here on.
        ASSERT_TRUE(fixture.profiles()->selectProfile(0));
        fixture.profiles()->activeProfile->setBool("FullScreen", true);
        // On the 851 desktop the application is in a window by now, so it goes to full screen
        // first; otherwise the next call would have nothing to change.
        fixture.app()->setFullScreen(true);
        ASSERT_TRUE(fixture.app()->creationRecord().fullscreen);
        fixture.app()->setFullScreen(false);
        EXPECT_EQ(fixture.app()->creationRecord().fullscreen != 0, forced);
        // Full screen once more, so that a window seen at the end can only come from
        // applyPlayerVideoMode.
        fixture.app()->setFullScreen(true);
        fixture.profiles()->activeProfile->setBool("FullScreen", false);
        fixture.app()->applyPlayerVideoMode();
        EXPECT_EQ(fixture.app()->creationRecord().fullscreen != 0, forced);
    }
}

TEST(GameAppVideoTest, WithoutAPlayerTheDefaultsDecide) {
    AppFixture fixture(1920, 1080);
    // The defaults start-up installs: full screen and wide mode on.
    fixture.profiles()->profileDefaults->setBool("FullScreen", true);
    fixture.profiles()->profileDefaults->setBool("AutoWideMode", true);
    // No profile was added or selected, so both answers must come from the defaults; the desktop
    // of 1920 is over the 1248 limit and gives the width 1228.
    fixture.app()->chooseVideoMode();
    EXPECT_TRUE(fixture.app()->creationRecord().fullscreen);
    EXPECT_EQ(fixture.app()->screenSize(), (IntSize{1228, 768}));
}

TEST(GameAppContentTest, ArchiveAndCheatsDecideTheDeveloperMode) {
    struct Case {
        bool archive;
        bool cheats;
        bool developer;
        bool mounted;
    };
    // A "cheats" file has two effects: without an archive it turns developer mode on, and beside
    // an archive it only keeps archiveMounted false. An empty folder gives neither.
    for (const Case& c : {Case{true, false, false, true}, Case{true, true, false, false}, Case{false, true, true, false},
                          Case{false, false, false, false}}) {
        SCOPED_TRACE(testing::Message() << "archive " << c.archive << " cheats " << c.cheats);
        kyr::test::TempDir folder;
        if (c.archive) {
            folder.write("assets.kca", kyr::test::buildKca({{"logos/Logos.xml", "<Logos/>"}},
                                                           getContentArchivePassword().c_str()));
        }
        if (c.cheats) folder.write("cheats", "");
        // The empty root passed to mountContentRoots leaves the working directory as the place to
        // look in, so it has to be this folder by then.
        WorkingDirectory here(folder.path());
        AppFixture fixture;
        fixture.app()->mountContentRoots(stringw());
        EXPECT_EQ(developerMode, c.developer);
        EXPECT_EQ(archiveMounted, c.mounted);
        // This includes the case with "cheats", where archiveMounted is false: the flag does not
        // say whether the archive's files can be read, and here they can.
        if (c.archive) {
            EXPECT_TRUE(fixture.device()->getFileSystem()->existFile(stringw(u"logos/Logos.xml"), true));
        }
    }
}

// The data folder found away from the working folder: its archive, its
// "cheats" and its developer dictionaries, wherever the game was started.
TEST(GameAppContentTest, ADataFolderAwayFromTheWorkingFolder) {
    struct Case {
        bool cheats;
        bool dictionariesBeside;  // the build tree's layout, else the installed one
    };
    for (const Case& c : {Case{false, true}, Case{true, false}}) {
        SCOPED_TRACE(testing::Message() << "cheats " << c.cheats << " beside " << c.dictionariesBeside);
        kyr::test::TempDir tree;
        tree.write("data/assets.kca", kyr::test::buildKca({{"logos/Logos.xml", "<Logos/>"}},
                                                          getContentArchivePassword().c_str()));
        if (c.cheats) tree.write("data/cheats", "");
        // The dictionaries lie either next to the data folder or inside it;
        // developerDictionaryPath has to find them in both layouts.
        const std::string dictionaries = c.dictionariesBeside ? "assets_ru" : "data/assets_ru";
        tree.write(dictionaries + "/strings/Dictionary.xml", "<Dictionary/>");
        // The file only serves to create the folder, which becomes the working directory and holds
        // no content of its own.
        tree.write("elsewhere/.keep", "");
        WorkingDirectory here(tree.path() / "elsewhere");
        AppFixture fixture;
        const stringw folder = kyr::fromUtf8((tree.path() / "data").string().c_str());
        // Must come before mountContentRoots, which with an empty root would otherwise have only
        // the empty working directory to go by.
        fixture.app()->setContentFolder(folder);
        fixture.app()->mountContentRoots(stringw());
        EXPECT_TRUE(fixture.device()->getFileSystem()->existFile(stringw(u"logos/Logos.xml"), true));
        // Read from data/cheats, not from the working directory. Developer mode stays off in both
        // cases, since an archive is there.
        EXPECT_EQ(archiveMounted, !c.cheats);
        EXPECT_FALSE(developerMode);
        const stringw path = fixture.app()->developerDictionaryPath(1);
        // Opening the file proves more than comparing paths: the path has to work from a working
        // directory outside the data folder.
        EXPECT_TRUE(fixture.device()->getFileSystem()->createXmlReader(path)) << kyr::toUtf8(path);
    }
}

TEST(GameAppScreenTest, AlignsTheInterfaceToTheScreen) {
    struct Case {
        s32 width;
        s32 height;
        f32 x;
        f32 y;
        f32 scaleX;
        f32 scaleY;
        IntRect first;
        IntRect second;
    };
    // At 1920x1080 the scale is 1080 / 768 = 1.40625, so 1024 units cover 1440 pixels and (1920 -
    // 1440) / 2 = 240 is the offset. The bars start further out, where a picture 1228 units wide
    // ends: 1726.875 pixels leave about 96.6 on each side, and the bar is 97. At 1280x1024 each
    // axis has its own scale and the picture fills the screen, so the bars have no width.
    const Case cases[] = {
        {1280, 1024, 0.0f, 0.0f, 1.25f, 1024.0f / 768.0f, {0, 0, 0, 1024}, {1280, 0, 1280, 1024}},
        {1920, 1080, 240.0f, 0.0f, 1.40625f, 1.40625f, {0, 0, 97, 1080}, {1823, 0, 1920, 1080}},
        {1024, 768, 0.0f, 0.0f, 1.0f, 1.0f, {0, 0, 0, 768}, {1024, 0, 1024, 768}},
        {1280, 768, 128.0f, 0.0f, 1.0f, 1.0f, {0, 0, 27, 768}, {1253, 0, 1280, 768}},
        {1680, 1050, 140.0f, 0.0f, 1.3671875f, 1.3671875f, {0, 0, 1, 1050}, {1679, 0, 1680, 1050}},
        {1024, 1024, 0.0f, 128.5f, 1.0f, 1.0f, {0, 0, 1024, 128}, {0, 895, 1024, 1024}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        // The last argument asks for the engine objects, which the fixture leaves out by default.
        // The desktop is the same for all cases and is not what they measure.
        AppFixture fixture(1920, 1080, {}, std::string(), true);
        DeviceCreationRecord record;
        record.driverType = 0;
        record.width = c.width;
        record.height = c.height;
        // The size is set by hand instead of through chooseVideoMode, which gives a height of 768
        // and so could not produce most of these screens.
        ASSERT_TRUE(fixture.device()->setCreationRecord(record));
        fixture.app()->alignGameScreen();
        SceneManager* ui = fixture.app()->uiScene();
        // Compared exactly, offsets and scales alike; the expected 1024.0f / 768.0f is therefore
        // written as a division and not as a rounded decimal.
        EXPECT_EQ(ui->getPosition().X, c.x);
        EXPECT_EQ(ui->getPosition().Y, c.y);
        EXPECT_EQ(ui->getScale().X, c.scaleX);
        EXPECT_EQ(ui->getScale().Y, c.scaleY);
        EXPECT_EQ(fixture.app()->barLeftTop(), c.first);
        EXPECT_EQ(fixture.app()->barRightBottom(), c.second);
    }
}

// The caller owns the returned event. The constructor takes one more flag between ctrl and alt,
// fixed at false here; leaving it out would move alt into the wrong place.
CEventInputKeyDown* keyDown(u16 character, u32 key, bool shift = false, bool ctrl = false, bool alt = false) {
    return new CEventInputKeyDown(character, key, shift, ctrl, false, alt);
}

// Adopts the new event, so it is released on return. It also expects that the application does not
// swallow the press, which holds for every shortcut sent through it, even those the application
// acts on.
void pressKey(GGameApp& app, u16 character, u32 key, bool shift = false, bool ctrl = false, bool alt = false) {
    RefHandle<CEventInputKeyDown> event = RefHandle<CEventInputKeyDown>::adopt(keyDown(character, key, shift, ctrl, alt));
    EXPECT_FALSE(app.handleEvent(event.get()));
}

// Sends presses only, with no releases between them, and passes the character as the key code too.
void typeText(GGameApp& app, const std::string& text) {
    for (char c : text) pressKey(app, static_cast<u16>(c), static_cast<u32>(c));
}

TEST(GameAppKeysTest, TheDeveloperCodeIsTypedInLowerCaseOverTheLastEightCharacters) {
    const std::string code = getDeveloperAccessCode().c_str();
    ASSERT_EQ(code.size(), 8u);
    std::string upper = code;
    // Shifts letters from a-z to A-Z; a code with any other character in it would be turned into
    // something else.
    for (char& c : upper) c = static_cast<char>(c - 'a' + 'A');
    struct Case {
        std::string typed;
        bool archive;
        bool developer;
    };
    // The first case is nine characters long and matches on its last eight. Capitals are accepted,
    // seven characters are not enough, and with an archive mounted even the full code does
    // nothing.
    const Case cases[] = {
        {"x" + code, false, true},
        {upper, false, true},
        {code.substr(0, 7), false, false},
        {code, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        AppFixture fixture;
        // Set directly, in place of mounting an archive; it is a variable outside the fixture, so
        // every case sets it, to false as well.
        archiveMounted = c.archive;
        typeText(*fixture.app(), c.typed);
        EXPECT_EQ(developerMode, c.developer);
        if (c.developer) {
            // A match clears the typed text, so the next character cannot complete the same code
            // again.
            EXPECT_TRUE(fixture.app()->typedCode().empty());
        }
        // Holds after nine characters too: older ones drop off the front.
        EXPECT_LE(fixture.app()->typedCode().size(), 8u);
    }
}

// Alt+Enter switches the screen and nothing else: the release of its
// Enter, with Alt still down or let go first, stays with the application;
// the next Enter is the scenes' again.
TEST(GameAppKeysTest, TheReleaseOfAltEnterReachesNoScene) {
    struct Case {
        const char* what;
        bool altDown;          // Alt+Enter pressed first
        bool altOnRelease;     // Alt still held when Enter is let go
        bool firstSwallowed;
    };
    const Case cases[] = {
        {"Alt let go last", true, true, true},
        {"Alt let go first", true, false, true},
        {"a plain Enter", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AppFixture fixture;
        // The expected state is taken relative to this one, so the test does not depend on whether
        // the application starts in full screen.
        const bool before = fixture.app()->creationRecord().fullscreen != 0;
        if (c.altDown) pressKey(*fixture.app(), 13, 13, false, false, true);
        EXPECT_EQ(fixture.app()->creationRecord().fullscreen != 0, c.altDown ? !before : before);
        RefHandle<CEventInputKeyUp> up = makeRef<CEventInputKeyUp>(13, 13, false, false, false, c.altOnRelease);
        // True means swallowed. In the second case the release carries no Alt and is swallowed all
        // the same, so the application must remember the press and not look at the release.
        EXPECT_EQ(fixture.app()->handleEvent(up.get()), c.firstSwallowed);
        RefHandle<CEventInputKeyUp> again = makeRef<CEventInputKeyUp>(13, 13, false, false, false, false);
        // The first release used up that memory; if it stayed set, the scenes would lose each
        // later Enter.
        EXPECT_FALSE(fixture.app()->handleEvent(again.get()));
    }
    // A release lost while the window was made again: the next Enter, pressed
    // without Alt, is the scenes' again.
    AppFixture fixture;
    pressKey(*fixture.app(), 13, 13, false, false, true);
    // The first press has no release. This plain press has to clear what the application
    // remembered, or the release below would be swallowed.
    pressKey(*fixture.app(), 13, 13);
    RefHandle<CEventInputKeyUp> up = makeRef<CEventInputKeyUp>(13, 13, false, false, false, false);
    EXPECT_FALSE(fixture.app()->handleEvent(up.get()));
}

// The first press shows that outside developer mode nothing changes; the rest depends on
// developerMode being set after it.
TEST(GameAppKeysTest, GameSpeedOnlyInDeveloperMode) {
    AppFixture fixture;
    pressKey(*fixture.app(), '@', '2', true);
    EXPECT_EQ(fixture.device()->updateRepeat, 1u);
    developerMode = true;
    // The character is what Shift makes of the key: '@' on 2 and '$' on 4. Shift alone gives 2
    // updates, Shift and Ctrl with 4 give 4.
    pressKey(*fixture.app(), '@', '2', true);
    EXPECT_EQ(fixture.device()->updateRepeat, 2u);
    pressKey(*fixture.app(), '$', '4', true, true);
    EXPECT_EQ(fixture.device()->updateRepeat, 4u);
    pressKey(*fixture.app(), 0, 'K', true, true);
    EXPECT_EQ(fixture.app()->clearColor(), 0xFFFFFFFFu);
    // The same key switches back: the clear colour goes from 0 to white and to 0 again.
    pressKey(*fixture.app(), 0, 'K', true, true);
    EXPECT_EQ(fixture.app()->clearColor(), 0u);
}

TEST(GameAppKeysTest, TransparentScreenshotsAreNumberedInTheUserDataFolder) {
    AppFixture fixture(1280, 1024, {}, std::string(), true);
    developerMode = true;
    fixture.app()->chooseVideoMode();
    // The screenshot comes from the video driver, here the ScreenshotDriver of the fixture, so one
    // has to be made before the key is pressed.
    ASSERT_TRUE(fixture.app()->createVideoDriver());
    pressKey(*fixture.app(), 0, 'S', true, true);
    // The second press must take the next number and leave the first file alone; the check for
    // number 2 shows that each press writes one file.
    pressKey(*fixture.app(), 0, 'S', true, true);
    const kyr::test::TempDir& folder = fixture.profileFolder();
    EXPECT_TRUE(std::filesystem::exists(folder.file("user/screenshot0.png")));
    EXPECT_TRUE(std::filesystem::exists(folder.file("user/screenshot1.png")));
    EXPECT_FALSE(std::filesystem::exists(folder.file("user/screenshot2.png")));
    // The picture the second key saved: background transparent, the drawn
    // pixel opaque; white stays behind afterwards.
    EXPECT_EQ(fixture.app()->clearColor(), 0xFFFFFFFFu);
    RefHandle<Resource> saved = fixture.app()->content()->get(kContentImage,
                                                              kyr::fromUtf8(folder.file("user/screenshot1.png").c_str()), false);
    // Stops the test here if the file could not be read, since the cast below needs an object; an
    // image is what was asked for, so the cast fits.
    ASSERT_TRUE(saved);
    Image* picture = static_cast<Image*>(saved.get());
    // The driver fills its picture with the current clear colour except for the red pixel at (1,
    // 1). What follows the clear colour comes out with alpha 0, and what stays the same over any
    // background comes out opaque.
    EXPECT_EQ(picture->getPixel(0, 0).getAlpha(), 0u);
    EXPECT_EQ(picture->getPixel(1, 1).value, 0xFFFF0000u);
}

// A scene that counts the language changes reaching it.
class LanguageScene : public SceneNode {
public:
    using SceneNode::SceneNode;
    // Returns false, so the event is counted without being claimed as handled.
    bool onLanguageChanged(CEventSceneLanguageChanged*) override {
        ++changes;
        return false;
    }
    int changes = 0;
};

TEST(GameAppKeysTest, F3AlternatesTheDeveloperDictionaries) {
    kyr::test::TempDir root;
    root.write("assets_en/strings/Dictionary.xml",
               R"(<texts><phrase tag="Hello" text="Hello"/><phrase tag="ThousandsDelimiter" text=","/></texts>)");
    root.write("assets_ru/strings/Dictionary.xml",
               R"(<texts><phrase tag="Hello" text="Privet"/><phrase tag="ThousandsDelimiter" text=" "/></texts>)");
    std::filesystem::create_directories(root.path() / "play");
    // The dictionaries lie one level above the working directory, beside "play", so the developer
    // paths have to climb out of it to reach them.
    WorkingDirectory here(root.path() / "play");
    AppFixture fixture(1280, 1024, {}, std::string(), true);
    RefHandle<LanguageScene> ui = makeRef<LanguageScene>(ResourceKey());
    RefHandle<LanguageScene> world = makeRef<LanguageScene>(ResourceKey());
    // Each scene manager gets its own counting scene, to show that the change reaches the world as
    // well as the interface.
    ASSERT_TRUE(fixture.app()->uiScene()->setRootScene(ui.get()));
    ASSERT_TRUE(fixture.app()->worldScene()->setRootScene(world.get()));
    CDictionary* dictionary = getServices().getDictionary();
    // The switch is made on the release of the key, so a key-up event is sent; the same event
    // object serves all three times.
    RefHandle<CEventInputKeyUp> f3 = makeRef<CEventInputKeyUp>(0, 114, false, false, false, false);

    EXPECT_FALSE(fixture.app()->handleEvent(f3.get()));  // not in developer mode
    developerMode = true;
    EXPECT_TRUE(fixture.app()->handleEvent(f3.get()));
    EXPECT_EQ(toUtf8(dictionary->lookup("Hello")), "Privet");
    // The delimiter is a variable apart from the dictionary and has to be updated from the
    // ThousandsDelimiter phrase each time a dictionary is loaded.
    EXPECT_EQ(thousandsDelimiter, u' ');
    EXPECT_TRUE(fixture.app()->handleEvent(f3.get()));
    EXPECT_EQ(toUtf8(dictionary->lookup("Hello")), "Hello");
    EXPECT_EQ(thousandsDelimiter, u',');
    // Two and not three: the release sent before developer mode was on reached neither scene as a
    // language change.
    EXPECT_EQ(ui->changes, 2);
    EXPECT_EQ(world->changes, 2);
    (void)fixture.app()->uiScene()->setRootScene(nullptr);
    (void)fixture.app()->worldScene()->setRootScene(nullptr);
}

TEST(GameAppSoundTest, FadesAndSoundSettings) {
    AppFixture fixture(1280, 1024, {}, std::string(), true);
    SoundManager* sounds = fixture.device()->getSoundManager();
    ASSERT_NE(sounds, nullptr);
    GGameApp& app = *fixture.app();
    // The application moves its fades along from the events the device sends it, so without this
    // the volumes would stay put during run().
    ASSERT_TRUE(fixture.device()->addListener(&app, 0));

    // A fade to the volume the group has leaves no fade.
    app.fadeGroupVolume(sounds->getGroupVolume(0), 0, 500);
    // Nothing is left to do for such a fade, so none is kept.
    EXPECT_TRUE(app.fades().empty());
    app.fadeGroupVolume(0.5f, 0, 500);
    ASSERT_EQ(app.fades().size(), 1u);
    // No time has passed, so the volume is still the one the group started with: asking for it now
    // must remove the waiting fade to 0.5.
    app.fadeGroupVolume(sounds->getGroupVolume(0), 0, 500);
    EXPECT_TRUE(app.fades().empty());

    // The settings: 40 % sound, music off, faded over 500 ms.
    fixture.profiles()->commonProfile->setBool("SoundOn", true);
    fixture.profiles()->commonProfile->setBool("MusicOn", false);
    fixture.profiles()->commonProfile->setFloat("SoundVolume", 40.0f);
    fixture.profiles()->commonProfile->setFloat("MusicVolume", 80.0f);
    app.applySoundSettings(false);
    // One fade for each of the groups 0 to 3, all with a volume to move to.
    EXPECT_EQ(app.fades().size(), 4u);
    fixture.context().run(250, 50);
    // Half of the 500 ms has passed, so the volume is midway between 1.0 and 0.4; the tolerance
    // allows for the steps of 50 ms.
    EXPECT_NEAR(sounds->getGroupVolume(0), 0.7f, 0.01f);
    // Now 550 ms in all, past the end: the fades are gone and the volumes sit on their targets,
    // not near them.
    fixture.context().run(300, 50);
    EXPECT_TRUE(app.fades().empty());
    EXPECT_FLOAT_EQ(sounds->getGroupVolume(0), 0.4f);
    EXPECT_FLOAT_EQ(sounds->getGroupVolume(2), 0.4f);
    EXPECT_FLOAT_EQ(sounds->getGroupVolume(3), 0.4f);
    // Music is off, so its group goes to 0 and the stored 80 % does not count.
    EXPECT_FLOAT_EQ(sounds->getGroupVolume(1), 0.0f);

    // While speech plays effects and music are turned down, speech is not.
    app.globalConfig()->questDialogueSoundsThrottleValue = 0.5f;
    app.globalConfig()->questDialogueMusicThrottleValue = 0.25f;
    fixture.profiles()->commonProfile->setBool("MusicOn", true);
    // With speech playing, group 0 gets 0.4 * 0.5 = 0.2 and music 0.8 * 0.25 = 0.2, while speech
    // in group 3 keeps its full 0.4.
    app.applySoundSettings(true);
    // These targets are reached within 200 ms, which the 500 ms fade used before would not have
    // managed.
    fixture.context().run(200, 50);
    EXPECT_FLOAT_EQ(sounds->getGroupVolume(0), 0.2f);
    EXPECT_FLOAT_EQ(sounds->getGroupVolume(3), 0.4f);
    EXPECT_FLOAT_EQ(sounds->getGroupVolume(1), 0.2f);

    // Sound off: the effect and speech groups go to 0.
    fixture.profiles()->commonProfile->setBool("SoundOn", false);
    // SoundVolume is still 40 here: the switch overrides the volume and does not change it.
    app.applySoundSettings(false);
    fixture.context().run(600, 50);
    EXPECT_FLOAT_EQ(sounds->getGroupVolume(0), 0.0f);
    EXPECT_FLOAT_EQ(sounds->getGroupVolume(2), 0.0f);
    EXPECT_FLOAT_EQ(sounds->getGroupVolume(3), 0.0f);

    // Losing the focus pauses music and group 0 only.
    RefHandle<CEventSystemWindowFocus> lost = makeRef<CEventSystemWindowFocus>(false);
    kyr::test::LogCapture log;
    // The event is acted on but not swallowed, so others can see it too.
    EXPECT_FALSE(app.handleEvent(lost.get()));
    EXPECT_TRUE(log.hasLine("INF: Window focusfalse"));
    EXPECT_TRUE(sounds->getGroup(1).paused);
    EXPECT_TRUE(sounds->getGroup(0).paused);
    EXPECT_FALSE(sounds->getGroup(2).paused);
    EXPECT_FALSE(sounds->getGroup(3).paused);
}

TEST(GameAppHelpersTest, HintTimesAndResourceKinds) {
    // The time grows by 1000 ms for 12 characters and is never under 4000: 47 would give about
    // 3917 and is raised, 48 gives exactly 4000, and 60 gives 5000.
    for (auto [length, ms] : std::vector<std::pair<s32, s32>>{{0, 4000}, {47, 4000}, {48, 4000}, {60, 5000}, {120, 10000}}) {
        EXPECT_EQ(hintDisplayTime(length), ms) << length;
    }
    for (const char* name : {"Materials", "Gold", "Workers", "Stone", "Food"}) EXPECT_TRUE(isResourceKind(NameId(name)));
    // Capitals count in these names, and an empty name is no resource.
    EXPECT_FALSE(isResourceKind(NameId("gold")));
    EXPECT_FALSE(isResourceKind(NameId()));
}

TEST(GameAppCloseTest, TheQuitConfirmationOpensOnlyDuringALevel) {
    kyr::test::TempDir content;
    content.write("scenes/QuitConfirmationScene.kscn", R"(<SceneNode Type="GQuitConfirmationScene"></SceneNode>)");
    AppFixture fixture(1280, 1024, {}, content.path().string(), true);
    // The scene file names its class as text, so the class has to be registered before the close
    // request makes the application load it.
    registerStartupNodeClasses();
    SceneManager* ui = fixture.app()->uiScene();
    RefHandle<CEventSystemFlowCloseRequest> close = makeRef<CEventSystemFlowCloseRequest>();

    RefHandle<SceneNode> menu = makeRef<SceneNode>(ResourceKey());
    ASSERT_TRUE(ui->setRootScene(menu.get()));
    // With a plain scene as the root the request is not handled, and no confirmation is opened.
    EXPECT_FALSE(fixture.app()->handleEvent(close.get()));

    // Only the class of the root scene differs from the step before, which shows what the
    // application decides by.
    RefHandle<GGamePlayScene> level = makeRef<GGamePlayScene>(ResourceKey());
    ASSERT_TRUE(ui->setRootScene(level.get()));
    EXPECT_TRUE(fixture.app()->handleEvent(close.get()));
    ASSERT_NE(ui->getActiveScene(), nullptr);
    EXPECT_TRUE(ui->getActiveScene()->isKindOf(GameTypeId::QuitConfirmationScene));
    // A second close while it is open is swallowed, and opens nothing more.
    const u32 scenes = ui->getChildren().size();
    EXPECT_TRUE(fixture.app()->handleEvent(close.get()));
    EXPECT_EQ(ui->getChildren().size(), scenes);
    (void)ui->setRootScene(nullptr);
}

TEST(GameAppInitTest, StartsUpWithTheLogosScene) {
    kyr::test::TempDir content;
    content.write("scenes/LogosScene.kscn", R"(<SceneNode Type="GLogosScene"></SceneNode>)");
    content.write("levels/common/GlobalConfig.xml", R"(<GlobalConfig><MaxLevelIndex Value="0"/></GlobalConfig>)");
    content.write("logos/Logos.xml", R"(<Logos><Logo Image="logos/None.png" Time="100"/></Logos>)");
    // With Direct3D at hand, its 9 failing, its 8 comes in.
    const Direct3DModules present(true);
    // Only type 2 fails, so start-up has to go through one fallback and still finish.
    AppFixture fixture(1920, 1080, {2});
    kyr::test::LogCapture log;
    // Runs the whole start-up at once; everything below reads what it left behind, so a failure
    // here ends the test.
    ASSERT_TRUE(fixture.app()->init(kyr::fromUtf8(content.path().string().c_str())));
    GGameApp& app = *fixture.app();
    PropertySet* settings = fixture.device()->getSettings();
    EXPECT_EQ(toUtf8(settings->getTextW("PublisherName")), "TressikEntertainment");
    EXPECT_EQ(toUtf8(settings->getTextW("StudioName")), "TressikHarrowgate");
    EXPECT_EQ(toUtf8(settings->getTextW("TitleName")), "Wendmire");
    EXPECT_EQ(fixture.profiles()->scrambleKey, getProfileScrambleKey());
    // The stored choice is still 2 although 1 is the driver in use: a fallback does not overwrite
    // what the profile asks for.
    EXPECT_EQ(fixture.profiles()->commonProfile->getInt("VideoDriver"), 2);
    EXPECT_EQ(fixture.profiles()->profileDefaults->getInt("MaxUnlockedLevelIndex"), -1);
    EXPECT_TRUE(fixture.profiles()->profileDefaults->getBool("PlayFirstLevel"));
    EXPECT_EQ(fixture.drivers().attempts, (std::vector<s32>{2, 1}));
    EXPECT_EQ(app.creationRecord().driverType, 1);
    EXPECT_EQ(fixture.device()->minUpdateStep, 10u);
    EXPECT_EQ(fixture.device()->maxUpdateStep, 200u);
    EXPECT_EQ(app.globalConfig()->maxLevelIndex, 0);
    // The picture this entry names was not written to the folder; reading the list does not depend
    // on it.
    EXPECT_EQ(app.logosConfig()->logos.size(), 1u);
    SoundManager* sounds = fixture.device()->getSoundManager();
    ASSERT_NE(sounds, nullptr);
    // Group 1 plays one sound at a time and fades in over two seconds, while group 2 allows
    // sixteen at once.
    EXPECT_EQ(sounds->getGroup(1).maxConcurrent, 1u);
    EXPECT_EQ(sounds->getGroup(1).defaultFadeInMs, 2000);
    EXPECT_EQ(sounds->getGroup(2).maxConcurrent, 16u);
    EXPECT_EQ(sounds->getGroup(3).policy, GroupFullPolicy::StopOldest);
    ASSERT_NE(app.uiScene()->getActiveScene(), nullptr);
    EXPECT_TRUE(app.uiScene()->getActiveScene()->isKindOf(GameTypeId::LogosScene));
    // This test registers no classes itself, so a node can be made only if start-up did so.
    EXPECT_NE(getServices().getNodeFactory()->createNode(stringw(u"GQuitConfirmationScene"), ResourceKey()), nullptr);
    EXPECT_TRUE(log.contains("Game screen aligned"));
    // Neither the key nor the password is ever written out.
    for (const std::string& line : log.lines()) {
        EXPECT_EQ(line.find(getProfileScrambleKey().c_str()), std::string::npos);
        EXPECT_EQ(line.find(getContentArchivePassword().c_str()), std::string::npos);
    }
}

TEST(GameAppInitTest, FailsWithoutTheLogosSceneOrAnyDriver) {
    {
        // There is no content folder here and the root is empty, so the logos scene cannot be
        // found and start-up has to report failure.
        AppFixture fixture;
        EXPECT_FALSE(fixture.app()->init(stringw()));
    }
    {
        kyr::test::TempDir content;
        content.write("scenes/LogosScene.kscn", R"(<SceneNode Type="GLogosScene"></SceneNode>)");
        const Direct3DModules present(true);
        // The content is complete this time, which leaves the three failing drivers as the reason
        // for the failure.
        AppFixture fixture(1280, 1024, {1, 2, 3});
        EXPECT_FALSE(fixture.app()->init(kyr::fromUtf8(content.path().string().c_str())));
        // Shows that start-up got as far as the drivers and tried each of them before giving up.
        EXPECT_EQ(fixture.drivers().attempts, (std::vector<s32>{2, 1, 3}));
    }
}

}  // namespace
}  // namespace game

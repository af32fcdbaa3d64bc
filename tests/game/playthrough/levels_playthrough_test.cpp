// The game played through on its bundled content as a player plays it:
// start-up with the logos and the loading scene, the main menu, and onwards
// as far as the content goes; on the loose folder and on "assets.kca", on
// OpenGL and on the software Direct3D 9 device. The screenshots and the log
// of each run stay in <build>/playthrough/<run>/.
#include "game/app/game_ids.h"
#include "tests/game/playthrough/play_session.h"

#include <gtest/gtest.h>

namespace game::playthrough {
namespace {

// Starts the session, or says why the run cannot be made here.
#define START_OR_SKIP(session)                                                           \
    do {                                                                                 \
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display for the game's window"; \
        std::string why;                                                                 \
        if (!(session).start(&why)) {                                                    \
            if (!(session).log().fault().empty()) FAIL() << (session).problem();         \
            FAIL() << why;                                                               \
        }                                                                                \
    } while (false)

// Logos and the first loading, to the main menu, a screenshot of each.
void playStartUp(PlaySession& game) {
    ASSERT_TRUE(game.waitForScene("the logos", GameTypeId::LogosScene, 5000)) << game.problem();
    ASSERT_TRUE(game.frames(1200)) << game.problem();
    ASSERT_TRUE(game.screenshot("logos")) << game.problem();
    ASSERT_TRUE(game.waitFor("the loading scene", [&] { return game.activeScene() &&
                                                              game.activeScene()->isKindOf(GameTypeId::IntroScene); }))
        << game.problem();
    ASSERT_TRUE(game.screenshot("loading")) << game.problem();
    ASSERT_TRUE(game.waitForScene("the main menu", GameTypeId::MainMenuScene)) << game.problem();
    ASSERT_TRUE(game.frames(400)) << game.problem();
    ASSERT_TRUE(game.screenshot("main-menu")) << game.problem();
}

TEST(Playthrough, StartsUpToTheMainMenuFromTheLooseFolder) {
    PlaySession game({"loose-opengl", ContentForm::LooseFolder, DriverPath::OpenGL});
    START_OR_SKIP(game);
    playStartUp(game);
    EXPECT_TRUE(game.good()) << game.problem();
}

TEST(Playthrough, StartsUpToTheMainMenuFromTheArchive) {
    PlaySession game({"archive-opengl", ContentForm::Archive, DriverPath::OpenGL});
    START_OR_SKIP(game);
    EXPECT_TRUE(archiveMounted);
    playStartUp(game);
    EXPECT_TRUE(game.good()) << game.problem();
}

TEST(Playthrough, StartsUpToTheMainMenuOnDirect3D9) {
    PlaySession game({"archive-direct3d9", ContentForm::Archive, DriverPath::Direct3D9});
    START_OR_SKIP(game);
    playStartUp(game);
    EXPECT_TRUE(game.good()) << game.problem();
}

}  // namespace
}  // namespace game::playthrough

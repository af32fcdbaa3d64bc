// The front end as a player uses it, with input through the platform layer
// and the live scene tree read back: Alt+Enter that only switches the
// screen, the name field that takes typing at once, the player list with
// one selected row and a delete question that names the player, the
// options that say what the screen is, the credits one page at a time, the
// menu sliding away under its dialogs, the loading scene put away under
// the menu and the map, and the map's markers beyond the configured levels.
//
// It needs the built content tree (the kyr_content target) and an X display.
#include "engine/device/timer_manager.h"
#include "engine/nodes/button_node.h"
#include "engine/nodes/list_node.h"
#include "engine/nodes/message_box_node.h"
#include "engine/nodes/sprite_node.h"
#include "engine/nodes/text_node.h"
#include "engine/scene/image_texture.h"
#include "engine/scene/dictionary.h"
#include "game/base/profile_keys.h"
#include "game/config/global_config.h"
#include "game/scenes/main_menu_scene.h"
#include "game/scenes/options_scene.h"
#include "game/scenes/select_player_scene.h"
#include "tests/game/scenes/front_end_rig.h"
#include "tests/game/scenes/game_run.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace game {
namespace {

namespace fs = std::filesystem;
using test::contentTree;
using test::GameRun;

// A node's point in the design coordinates the run's pointer takes.
vector2d designPoint(GameRun& run, BaseNode* node, f32 x, f32 y) {
    run.ui()->updateIfDirty();
    vector3d at(x, y, 0.0f);
    node->getWorldMatrix().transformVect(at);
    const vector3d& position = run.ui()->getPosition();
    const vector3d& scale = run.ui()->getScale();
    return vector2d((at.X - position.X) / scale.X, (at.Y - position.Y) / scale.Y);
}

void clickNode(GameRun& run, BaseNode* node, u32 settle = 600) {
    const vector3d& bounds = node->getBounds();
    const vector2d at = designPoint(run, node, bounds.X * 0.5f, bounds.Y * 0.5f);
    run.click(at.X, at.Y, settle);
}

BaseNode* child(BaseNode* node, const char* name) { return node ? node->findChild(NameId(name), 8) : nullptr; }

bool activeIs(GameRun& run, s32 type) { return run.active() && run.active()->isKindOf(type); }

// The loading scene the active scene was opened from: put away, neither
// drawn nor ticking.
void expectLoadingScenePutAway(GameRun& run) {
    SceneNode* below = run.active() ? run.active()->getPreviousScene() : nullptr;
    ASSERT_NE(below, nullptr);
    ASSERT_TRUE(below->isKindOf(GameTypeId::IntroScene));
    EXPECT_FALSE(below->isVisible());
    ASSERT_NE(below->getTimerManager(), nullptr);
    EXPECT_FALSE(below->getTimerManager()->isRunning());
}

// The rows of the player list that show the selected look.
int rowsLookingSelected(ListNode* list) {
    int rows = 0;
    for (s32 slot = 0; slot < list->getElementCount(); ++slot) {
        BaseNode* element = list->getElementNode(slot);
        auto* face = static_cast<SpriteNode*>(child(element, "Face"));
        if (!element->isVisible() || !face || !face->getAtlasTexture()) continue;
        const std::string name = kyr::toUtf8(face->getAtlasTexture()->getResourceKey().name());
        if (name.find("ListElementFocus") != std::string::npos) ++rows;
    }
    return rows;
}

class FrontEndInput : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string lacking = test::whatARunLacks(); !lacking.empty()) GTEST_SKIP() << lacking;
    }

    kyr::test::TempDir data_;
    kyr::test::TempDir root_;
};

TEST_F(FrontEndInput, APlayerGoesThroughTheFrontEndByKeysAndPointer) {
    GameRun run(data_.path(), root_.path());
    ASSERT_TRUE(run.started());
    run.frames(9000);

    // The name entry of a first start: Alt+Enter switches the screen and
    // accepts nothing, whichever key is let go first.
    ASSERT_TRUE(activeIs(run, GameTypeId::SelectPlayerInputNameScene));
    auto* entry = static_cast<GSelectPlayerInputNameScene*>(run.active());
    // The run goes on in a window: without a window manager the X window
    // keeps its size when the game goes full screen, so every switch to
    // full screen is followed by one back before the pointer is used.
    ASSERT_NE(run.app()->creationRecord().fullscreen, 0);
    run.altEnter(false);
    EXPECT_EQ(run.app()->creationRecord().fullscreen, 0);
    ASSERT_TRUE(activeIs(run, GameTypeId::SelectPlayerInputNameScene));
    run.altEnter(true);
    EXPECT_NE(run.app()->creationRecord().fullscreen, 0);
    run.altEnter(false);
    EXPECT_EQ(run.app()->creationRecord().fullscreen, 0);
    ASSERT_TRUE(activeIs(run, GameTypeId::SelectPlayerInputNameScene));
    EXPECT_EQ(getDevice()->getProfileManager()->getProfileCount(), 0u);
    // The field has the keys, and the proposed name goes with the first.
    EXPECT_TRUE(entry->nameEdit()->isFocused());
    EXPECT_EQ(kyr::toUtf8(entry->nameEdit()->text()), "Traveller");
    EXPECT_TRUE(run.picture("input-name-entry-proposed"));
    run.type(u"Ada");
    EXPECT_EQ(kyr::toUtf8(entry->nameEdit()->text()), "Ada");
    run.key(SDLK_RETURN, 900);
    ASSERT_TRUE(activeIs(run, GameTypeId::MainMenuScene));
    ASSERT_NE(run.player(), nullptr);
    EXPECT_EQ(kyr::toUtf8(run.player()->name), "Ada");
    expectLoadingScenePutAway(run);

    // The quit confirmation stays over Alt+Enter. Ada's own setting took
    // the game full screen; the first switch brings the window back.
    run.key(SDLK_ESCAPE, 900);
    ASSERT_TRUE(activeIs(run, GameTypeId::QuitConfirmationScene));
    ASSERT_NE(run.app()->creationRecord().fullscreen, 0);
    run.altEnter(false);
    run.altEnter(true);
    run.altEnter(false);
    EXPECT_EQ(run.app()->creationRecord().fullscreen, 0);
    EXPECT_FALSE(run.ended());
    EXPECT_TRUE(activeIs(run, GameTypeId::QuitConfirmationScene));
    run.key(SDLK_ESCAPE, 900);
    ASSERT_TRUE(activeIs(run, GameTypeId::MainMenuScene));

    // The options: the menu's face slides away under them and back after.
    BaseNode* menu = run.active();
    BaseNode* newGame = child(menu, "NewGameButton");
    ASSERT_NE(newGame, nullptr);
    const vector3d home = newGame->getPosition();
    clickNode(run, child(menu, "OptionsButton"), 900);
    ASSERT_TRUE(activeIs(run, GameTypeId::OptionsScene));
    EXPECT_LT(newGame->getPosition().X + newGame->getBounds().X, 0.0f);
    EXPECT_TRUE(run.picture("input-options-over-the-menu"));
    run.altEnter(false);
    EXPECT_TRUE(activeIs(run, GameTypeId::OptionsScene));
    run.altEnter(true);
    EXPECT_TRUE(activeIs(run, GameTypeId::OptionsScene));

    // The credits, one page at a time.
    // The button's press plays before the credits open.
    clickNode(run, child(run.active(), "CreditsButton"), 400);
    ASSERT_TRUE(activeIs(run, GameTypeId::CreditsScene));
    BaseNode* pages = child(run.active(), "CreditsPages");
    ASSERT_NE(pages, nullptr);
    int mostShown = 0;
    std::string seen;
    for (u32 t = 0; t < 9000; t += test::kFrameMs) {
        run.frames(test::kFrameMs);
        int shown = 0;
        std::string now;
        for (const char* name : {"Page1", "Page2", "Page3", "Page4"}) {
            auto* page = static_cast<TextNode*>(child(pages, name));
            ASSERT_NE(page, nullptr);
            if (page->getTintColor().getAlpha() > 0) {
                ++shown;
                now += name[4];
            }
        }
        mostShown = std::max(mostShown, shown);
        if (!now.empty() && (seen.empty() || seen.back() != now.back())) seen += now.back();
        if (t == 2000) {
            EXPECT_EQ(now, "1") << "only the first page well into it";
        }
    }
    // A page fades in as the one before fades out; no other shows.
    EXPECT_LE(mostShown, 2);
    EXPECT_EQ(seen.substr(0, 3), "123");
    run.key(SDLK_ESCAPE, 900);
    ASSERT_TRUE(activeIs(run, GameTypeId::OptionsScene));
    run.key(SDLK_ESCAPE, 900);
    ASSERT_TRUE(activeIs(run, GameTypeId::MainMenuScene));
    EXPECT_EQ(newGame->getPosition(), home);

    // The player list: a second player named at once, then a click on the
    // first leaves one row looking selected.
    clickNode(run, child(menu, "ChangePlayerButton"), 900);
    ASSERT_TRUE(activeIs(run, GameTypeId::SelectPlayerScene));
    auto* list = static_cast<ListNode*>(child(run.active(), "PlayersList"));
    ASSERT_NE(list, nullptr);
    clickNode(run, child(run.active(), "NewPlayerButton"), 900);
    ASSERT_TRUE(activeIs(run, GameTypeId::SelectPlayerInputNameScene));
    run.type(u"Bob");
    run.key(SDLK_RETURN, 900);
    ASSERT_TRUE(activeIs(run, GameTypeId::SelectPlayerScene));
    ASSERT_EQ(getDevice()->getProfileManager()->getProfileCount(), 2u);
    EXPECT_EQ(list->getSelectedItem(), 1);
    clickNode(run, list->getElementNode(0), 600);
    EXPECT_EQ(list->getSelectedItem(), 0);
    EXPECT_EQ(rowsLookingSelected(list), 1);
    EXPECT_TRUE(run.picture("input-player-list-after-a-click"));

    // The window, Ada's choice (her Alt+Enter stored it); then Ada deleted,
    // and the question names her.
    ASSERT_EQ(run.app()->creationRecord().fullscreen, 0);
    EXPECT_FALSE(getDevice()->getProfileManager()->profileAt(0)->getBool(ProfileKey::FullScreen));
    ASSERT_TRUE(activeIs(run, GameTypeId::SelectPlayerScene));
    clickNode(run, child(run.active(), "DeletePlayerButton"), 900);
    MessageBoxNode* box = test::shownMessageBox(run.ui());
    ASSERT_NE(box, nullptr);
    const std::string question = kyr::toUtf8(getServices().getDictionary()->expand(box->getBodyText()));
    EXPECT_NE(question.find("Ada"), std::string::npos) << question;
    EXPECT_TRUE(run.picture("input-delete-question"));
    ASSERT_FALSE(box->getButtons().empty());
    clickNode(run, box->getButtons()[0].get(), 900);
    ASSERT_EQ(getDevice()->getProfileManager()->getProfileCount(), 1u);
    EXPECT_EQ(run.player(), nullptr);
    // Esc makes Bob the player, his setting of full screen unapplied: the
    // options say the game runs in a window, as it does.
    run.key(SDLK_ESCAPE, 900);
    ASSERT_TRUE(activeIs(run, GameTypeId::MainMenuScene));
    ASSERT_NE(run.player(), nullptr);
    EXPECT_EQ(kyr::toUtf8(run.player()->name), "Bob");
    clickNode(run, child(menu, "OptionsButton"), 900);
    ASSERT_TRUE(activeIs(run, GameTypeId::OptionsScene));
    auto* options = static_cast<GOptionsScene*>(run.active());
    EXPECT_EQ(run.app()->creationRecord().fullscreen, 0);
    EXPECT_FALSE(GOptionsScene::isToggleOn(options->fullScreenToggle()));
    EXPECT_TRUE(run.picture("input-options-in-a-window"));
    run.key(SDLK_ESCAPE, 900);
    ASSERT_TRUE(activeIs(run, GameTypeId::MainMenuScene));

    // The map: the markers beyond the game's levels are hidden.
    run.player()->setBool(ProfileKey::PlayFirstLevel, false);
    run.player()->setInt(ProfileKey::MaxUnlockedLevelIndex, 20);
    clickNode(run, child(run.active(), "NewGameButton"), 4000);
    ASSERT_TRUE(activeIs(run, GameTypeId::MapScene));
    expectLoadingScenePutAway(run);
    auto* map = static_cast<GMapScene*>(run.active());
    BaseNode* holder = child(map, "LocationButtons");
    ASSERT_NE(holder, nullptr);
    u32 shown = 0;
    for (BaseNode* marker : holder->getChildren()) {
        if (!marker->isKindOf(GameTypeId::MapLocationButton)) continue;
        if (marker->isVisible()) ++shown;
        if (map->buttonIndex(marker) < 0) {
            EXPECT_FALSE(marker->isVisible());
            EXPECT_FALSE(static_cast<ControlNode*>(marker)->isEnabled());
        }
    }
    // The markers of the configured levels, and of those only the levels
    // whose files the content holds are shown.
    GGlobalConfig* config = run.app()->globalConfig();
    EXPECT_EQ(static_cast<s32>(map->buttonCount()), config->maxLevelIndex + 1);
    u32 present = 0;
    for (u32 k = 0; k < map->buttonCount(); ++k) present += config->stageCount(static_cast<s32>(k)) > 0 ? 1u : 0u;
    EXPECT_GE(present, 2u);
    EXPECT_EQ(shown, present);
    EXPECT_TRUE(run.picture("input-map-of-the-levels"));
}

}  // namespace
}  // namespace game

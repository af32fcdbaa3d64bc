// A level played through from the files on the hand-stepped clock: the
// first click starts it, the stagecoach brings the player, orders on the
// mill and the site complete the first stage's goals, "NextStageButton"
// ends each stage, the player leaves in the stagecoach, and 4096 stores
// the results before the level-completed scene. It needs the office and the
// on-road locations of the level world.
#include "game/config/building_config.h"
#include "game/level/objects/dilizhans_node.h"
#include "tests/game/play/play_rig.h"

#include <functional>
#include <string>
#include <vector>

namespace game::test {
namespace {

// Records the objective events and the level's completion on their way up
// from the level.
class ObjectiveLog : public EventReceiver {
public:
    ObjectiveLog() : EventReceiver(EventCategory::Game) {}
    bool handleEvent(CEvent* event) override {
        if (event->typeId() == GameEventId::ObjectiveComplete) {
            completed.push_back(static_cast<GEventObjectiveComplete*>(event)->name.str().c_str());
        }
        if (event->typeId() == GameEventId::LevelComplete) ++levelComplete;
        return false;
    }
    std::vector<std::string> completed;
    s32 levelComplete = 0;

protected:
    ~ObjectiveLog() override = default;
};

bool runUntil(PlayRig& rig, const std::function<bool()>& done, u32 limitMs = 120000) {
    for (u32 t = 0; t < limitMs; t += 20) {
        if (done()) return true;
        rig.context().step(20);
    }
    return done();
}

GBuildingNode* place(PlayRig& rig, const char* name) {
    for (GBuildingNode* p : rig.level->layout().places()) {
        if (p->getName() == NameId(name)) return p;
    }
    return nullptr;
}

TEST(ScriptedLevelTest, ALevelPlayedFromTheFirstClickToTheLevelCompletedScene) {
    if (!PlayRig::levelWorldPlayable()) GTEST_SKIP() << "the office and the on-road locations are not built yet";
    PlayRig rig(0);
    ASSERT_TRUE(rig.ready());
    // A player who has completed no level yet.
    rig.player()->setInt(ProfileKey::MaxUnlockedLevelIndex, -1);
    ASSERT_TRUE(rig.loadAll());
    RefHandle<ObjectiveLog> log = makeRef<ObjectiveLog>();
    rig.scene->addPreHandler(log.get());
    rig.enter();
    GGamePlayScene* scene = rig.scene.get();
    GGameLevelScene* level = rig.level.get();

    // The first click starts the level.
    rig.click(scene->startLevelButton());
    ASSERT_TRUE(runUntil(rig, [&] { return scene->isLevelStarted(); }));
    EXPECT_FALSE(scene->startLevelButton()->isVisible());

    // The stagecoach brings the player; then the places take orders.
    ASSERT_TRUE(runUntil(rig, [&] { return level->clock().isInputEnabled() && !level->isPaused(); }));
    GMajorOfficeNode* office = level->currentMajorOffice();
    ASSERT_NE(office, nullptr);
    ASSERT_TRUE(runUntil(rig, [&] { return !office->isArrivalPending() && office->availableWorkers(NameId("Worker1")) >= 3; }));

    GBuildingNode* mill = place(rig, "Mill");
    GBuildingNode* site = place(rig, "Site");
    ASSERT_TRUE(mill && site);
    // The mill is foreign: the first order captures it, the next upgrades it.
    ASSERT_EQ(mill->state(), BuildingState::Foreign);
    rig.click(mill);
    EXPECT_EQ(mill->state(), BuildingState::Busy);
    ASSERT_TRUE(runUntil(rig, [&] { return mill->state() == BuildingState::Idle; }));
    rig.click(mill);
    EXPECT_EQ(mill->state(), BuildingState::Busy);
    rig.click(site);
    ASSERT_TRUE(runUntil(rig, [&] { return level->clock().isCompletionPhase(); }));
    EXPECT_EQ(mill->config()->name(), NameId("Mill2"));

    // The stage waits for the player to end it.
    rig.click(scene->nextStageButton());
    ASSERT_TRUE(runUntil(rig, [&] { return level->clock().stageIndex() == 1 && level->clock().isCompletionPhase(); }));
    rig.click(scene->nextStageButton());

    // The player leaves in the stagecoach: the level is complete.
    ASSERT_TRUE(runUntil(rig, [&] { return log->levelComplete > 0; }));
    EXPECT_EQ(log->levelComplete, 1);
    std::vector<std::string> goals;
    for (const std::string& name : log->completed) {
        if (name == "UpgradeMill" || name == "ClearSite" || name == "Hire") goals.push_back(name);
    }
    ASSERT_EQ(goals.size(), 3u);
    EXPECT_EQ(goals[2], "Hire");

    ParameterSet* player = rig.player();
    EXPECT_EQ(player->getInt(ProfileKey::MaxUnlockedLevelIndex), 0);
    EXPECT_EQ(player->getInt(ProfileKey::LevelIndex), 1);
    EXPECT_EQ(player->getInt(ProfileKey::FirstPassedLevelNum), 0);
    EXPECT_STREQ(player->getText(ProfileKey::LevelsRanksAdventure).c_str(), "2");
    EXPECT_STREQ(player->getText(ProfileKey::LevelsStages).c_str(), "3");
    rig.context().step(20);
    ASSERT_NE(rig.ui()->getActiveScene(), nullptr);
    EXPECT_TRUE(rig.ui()->getActiveScene()->isKindOf(GameTypeId::LevelCompletedScene));
}

}  // namespace
}  // namespace game::test

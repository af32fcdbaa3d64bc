// game/scenes (over play): the front-end scenes, logos to map, menus and videos.
// The loading scene: every large change of the game's state (to the main
// menu, the map, a level) passes through it. It loads what the next screen
// needs in weighted steps, one per timer tick, moves its progress bar after
// each, and ends by navigating to the next screen; it stays in the scene
// chain under that screen, holding the content it loaded.
#pragma once

#include "engine/core/string_types.h"
#include "engine/core/types.h"
#include "game/nodes/base_scene_node.h"

namespace kyr {
class SpriteNode;
}

namespace game {

using namespace ::kyr;

class GGameLevelScene;
class GGamePlayScene;
class GVideoScene;

// One piece of loading work.
enum class LoadingStep : u32 {
    LoadSoundPack,
    LoadCommonAtlas,
    LoadMainMenuAtlases,
    LoadMapAtlases,
    LoadCharactersAtlas,
    LoadBuildingsAtlas,
    LoadEnvironmentAtlases,
    LoadGameMenuAtlas,
    LoadLevelAtlas,
    LoadLevelSounds,
    LoadObjectsConfiguration,
    LoadMenuTemplates,
    LoadMapTemplates,
    LoadUiTemplates,
    LoadLevelTemplates,
    LoadLevelScene,
    LoadGamePlayScene,
    PrepareIntroVideo,
    StartLevel,
    OpenMainMenu,
    OpenMap,
    LoadTargetScene,
    OpenTargetScene,
};

// A step and its relative cost.
struct LoadingStepEntry {
    LoadingStep step;
    f32 weight;
};

// The six step tables.
enum class LoadingTable : u32 { FirstMenu, Menu, Map, Level, LevelRestart, GivenScene };

// The steps of a table, in order, and their count.
[[nodiscard]] const LoadingStepEntry* loadingTableSteps(LoadingTable table, u32* count);

class GIntroScene : public GBaseSceneNode, public LoadingSceneJob {
    KYR_NODE_CLASS(GIntroScene, GBaseSceneNode, GameTypeId::IntroScene, "GIntroScene")

public:
    GIntroScene(const ResourceKey& key, BaseNode* parent = nullptr, BaseNode* sceneManager = nullptr);

    // The job: mode (LoadingMode), the scene file of mode 3 and the
    // keep-previous flag of the final navigation.
    void setMode(s32 mode, const stringw& targetScenePath, bool keepPrevious) override;

    // Binds "ProgressBg", "Progress" and "Bg" under "Scene" and builds the
    // level paths from the active player's "LevelIndex".
    void afterLoad() override;
    // Chooses the step table and resets the bar.
    bool onNavigationStarted(CEventSceneNavigationStarted* event) override;
    // Empties the world scene and drops the UI templates on a fresh entry.
    bool onNavigationFinished(CEventSceneNavigationFinished* event) override;
    bool onControlClicked(CEventSceneControlClicked* event) override;
    // Runs the next step every tick that is more than 10 ms after the last.
    bool onTimer(u32 elapsedMs) override;

    [[nodiscard]] s32 mode() const { return mode_; }
    [[nodiscard]] LoadingTable table() const { return table_; }
    [[nodiscard]] u32 nextStep() const { return nextStep_; }
    [[nodiscard]] u32 stepCount() const { return stepCount_; }
    [[nodiscard]] f32 doneWeight() const { return doneWeight_; }
    [[nodiscard]] f32 totalWeight() const { return totalWeight_; }
    [[nodiscard]] const stringw& levelFolder() const { return levelFolder_; }
    [[nodiscard]] const stringw& levelAtlasPath() const { return levelAtlasPath_; }
    [[nodiscard]] const stringw& levelTemplatesPath() const { return levelTemplatesPath_; }
    [[nodiscard]] const stringw& levelSoundPackPath() const { return levelSoundPackPath_; }

    // The first mode-0 load of the run uses the first-menu table; tests
    // start each run afresh.
    static void resetFirstMenuLoad();

protected:
    ~GIntroScene() override;

    // Does one step; tests replace it to record the steps.
    virtual void runStep(LoadingStep step);
    // The bar's fill as the done share of the total, then a frame drawn.
    void updateLoadingProgress();

private:
    void selectTable(LoadingTable table);
    [[nodiscard]] RefHandle<Resource> getContent(u32 type, const stringw& path) const;
    void getAndHold(u32 type, const c16* path);
    void loadParticleCollection();
    void loadTemplatesInto(SceneManager* manager, const stringw& first, const stringw& second);
    void registerSoundPack(const stringw& path);
    void navigateTo(SceneNode* scene, bool keepPrevious);
    void openFile(const c16* path);
    void loadLevelScene();
    void loadGamePlayScene();
    void prepareIntroVideo();
    void startLevel();
    void showIntroVideo();

    BaseNode* progressArea_ = nullptr;
    BaseNode* progressFill_ = nullptr;
    SpriteNode* background_ = nullptr;
    f32 doneWeight_ = 0.0f;
    f32 totalWeight_ = 0.0f;
    const LoadingStepEntry* steps_ = nullptr;
    LoadingTable table_ = LoadingTable::Menu;
    u32 stepCount_ = 0;
    u32 nextStep_ = 0;
    s32 elapsed_ = 0;
    s32 mode_ = 0;
    stringw targetScenePath_;
    bool keepPrevious_ = false;
    RefHandle<GGameLevelScene> levelScene_;
    RefHandle<GGamePlayScene> gamePlayScene_;
    RefHandle<GVideoScene> introVideoScene_;
    RefHandle<SceneNode> targetScene_;
    stringw levelFolder_;
    stringw levelAtlasPath_;
    stringw levelTemplatesPath_;
    stringw levelSoundPackPath_;
    // A step asked for a new loading scene for the map: it comes once the
    // step has returned, and this scene runs no further step.
    bool mapFallbackPending_ = false;
    bool abandoned_ = false;
};

}  // namespace game

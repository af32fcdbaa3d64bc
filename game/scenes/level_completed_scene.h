// The result screen over a won level ("scenes/LevelCompletedScene.kscn"): a
// time bar passes the level's stage checkpoints one by one, marking each
// stage passed in time or not, counts the stages passed, shows a rank, plays
// a spoken commentary chosen by the verdict (Master, Expert or Gamer), and
// leads on to the map, or after the last level to the main menu and the
// final credits.
#pragma once

#include "engine/core/array.h"
#include "engine/core/ref_counted.h"
#include "engine/nodes/button_node.h"
#include "engine/nodes/text_node.h"
#include "engine/scene/typed_node_ref.h"
#include "game/nodes/base_scene_node.h"
#include "game/play/level_end_scenes.h"

namespace kyr {
class XmlReader;
}

namespace game {

using namespace ::kyr;

class GGameLevelScene;
class GProgressBarWithCheckpointsNode;
class TutorialController;

// The verdict on a level: its commentary file and the scene's state.
struct LevelVerdict {
    const c16* commentaryFile;  // "Master.xml", "Expert.xml" or "Gamer.xml"
    NameId state;               // "Star" or "Fail"
};

// All stages passed: Master; fewer than half of them (rounded up): Gamer;
// else Expert. A level without stages is a Master's.
[[nodiscard]] LevelVerdict levelVerdict(u32 stages, u32 passed);
// The rank text by the same rule: "%Rang_Master%", "%Rang_Gamer%" or
// "%Rang%".
[[nodiscard]] const c16* rankText(u32 stages, u32 passed);
// Each stage's share of the level's time; equal shares when the stages
// have no time at all.
[[nodiscard]] array<f32> stageFractions(const array<s32>& stageSeconds, s32 totalSeconds);

class GLevelCompletedScene : public GBaseSceneNode, public LevelResultsScene {
    KYR_NODE_CLASS(GLevelCompletedScene, GBaseSceneNode, GameTypeId::LevelCompletedScene, "GLevelCompletedScene")

public:
    // The bar's run from 0 to 1 before the configuration gives its own.
    static constexpr s32 kDefaultDurationMs = 7000;
    // A click anywhere but OK speeds the bar up this much.
    static constexpr s32 kFastSpeed = 20;

    GLevelCompletedScene(const ResourceKey& key, BaseNode* parent = nullptr, BaseNode* sceneManager = nullptr);

    // The finished level (null allowed).
    void setLevel(GGameLevelScene* level) override;
    // Picks the verdict, enters its state and starts its commentary.
    void showVerdict();
    // To the map, or after the last level to the main menu.
    void continueToNext();
    void stopCommentary(bool resumeSounds);

    void afterLoad() override;
    // Esc and Enter lead on, also while OK is still disabled.
    bool onKeyUp(CEventInputKeyUp* event) override;
    // Prepares the texts, the bar and its checkpoints.
    bool onNavigationStarted(CEventSceneNavigationStarted* event) override;
    // OK leads on; any other click speeds the bar up and enables OK.
    bool onControlClicked(CEventSceneControlClicked* event) override;
    // Moves the bar; one stage is judged per tick at most.
    bool onTimer(u32 elapsedMs) override;

    [[nodiscard]] GGameLevelScene* level() const { return level_.get(); }
    [[nodiscard]] const array<f32>& checkpoints() const { return checkpoints_; }
    [[nodiscard]] const array<u8>& passedFlags() const { return passedFlags_; }
    [[nodiscard]] s32 duration() const { return durationMs_; }
    [[nodiscard]] s32 elapsed() const { return elapsedMs_; }
    [[nodiscard]] s32 stageIndex() const { return stageIndex_; }
    [[nodiscard]] s32 passedSoFar() const { return passedSoFar_; }
    [[nodiscard]] s32 passedTotal() const { return passedTotal_; }
    [[nodiscard]] s32 speed() const { return speed_; }
    [[nodiscard]] TutorialController* commentary() const { return commentary_.get(); }
    [[nodiscard]] GProgressBarWithCheckpointsNode* timeBar() const;
    [[nodiscard]] ButtonNode* okButton() const { return okButton_.get(); }

protected:
    ~GLevelCompletedScene() override;

private:
    // The verdict's commentary script, or null when there is none.
    [[nodiscard]] RefHandle<XmlReader> openCommentary(const c16* file) const;
    // "TutorialHolder" under "Scene", made above the screen's controls when
    // the scene file has none.
    [[nodiscard]] BaseNode* commentaryHolder();
    void judgeNextStage();

    array<f32> checkpoints_;
    array<u8> passedFlags_;
    s32 durationMs_ = kDefaultDurationMs;
    s32 elapsedMs_ = 0;
    s32 stageIndex_ = 0;
    s32 passedSoFar_ = 0;
    s32 passedTotal_ = 0;
    RefHandle<GGameLevelScene> level_;
    TypedNodeRef<GProgressBarWithCheckpointsNode, GameTypeId::ProgressBarWithCheckpointsNode> timeBar_;
    BaseNodeRef scene_;
    BaseNodeRef numbers_;
    BaseNodeRef commentaryHolder_;
    TypedNodeRef<TextNode, NodeTypeId::Text> titleText_;
    TypedNodeRef<TextNode, NodeTypeId::Text> numberText_;
    TypedNodeRef<TextNode, NodeTypeId::Text> rankText_;
    TypedNodeRef<ButtonNode, NodeTypeId::Button> okButton_;
    s32 speed_ = 1;
    RefHandle<TutorialController> commentary_;
};

}  // namespace game

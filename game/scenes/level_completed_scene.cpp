// The level-completed screen: the bar and its checkpoints, the judging of
// the stages, the verdict and its commentary, and the way on.
#include "game/scenes/level_completed_scene.h"

#include "engine/audio/sound_manager.h"
#include "engine/core/file_system.h"
#include "engine/core/xml_reader.h"
#include "engine/device/engine_device.h"
#include "engine/device/engine_services.h"
#include "engine/scene/content_manager.h"
#include "engine/scene/control_node.h"
#include "engine/scene/dictionary.h"
#include "engine/scene/profile_manager.h"
#include "engine/scene/scene_manager.h"
#include "game/base/game_globals.h"
#include "game/base/game_names.h"
#include "game/base/node_binding.h"
#include "game/base/profile_keys.h"
#include "game/config/game_services.h"
#include "game/config/global_config.h"
#include "game/level/game_level_scene.h"
#include "game/nodes/progress_bar_with_checkpoints_node.h"
#include "game/rules/level_objective.h"
#include "game/tutorial/tutorial_controller.h"

namespace game {

namespace {

constexpr u32 kKeyEnter = 13;
constexpr u32 kKeyEscape = 27;
// The sound group that falls silent while the commentary runs: showVerdict() pauses it and
// stopCommentary(true) lets it play again.
constexpr s32 kEffectsGroup = 2;
// The commentary's advisor and window lie above every part of the result
// screen, its OK button included.
constexpr f32 kCommentaryDepth = 3000.0f;

void pauseEffects(bool paused) {
    EngineDevice* device = getDevice();
    if (SoundManager* sounds = device ? device->getSoundManager() : nullptr) sounds->setGroupPaused(paused, kEffectsGroup);
}

// Fills only the first of the entry's four parameters. Without a dictionary the result is an empty
// string, so the text node is blanked and does not keep its old text.
stringw formatted(const char* key, const stringw& parameter) {
    CDictionary* dictionary = getServices().getDictionary();
    return dictionary ? dictionary->format(key, parameter, stringw(), stringw(), stringw()) : stringw();
}

// "passed/stages".
stringw stageCountText(s32 passed, u32 stages) {
    stringw text;
    text.appendInt(passed);
    text.append(u"/");
    text.appendInt(static_cast<s32>(stages));
    return text;
}

// Fewer than half the stages, half rounded up.
bool fewerThanHalf(u32 stages, u32 passed) { return passed < stages / 2 + stages % 2; }

}  // namespace

// With 5 stages, half rounded up is 3: 5 passed is Master, 3 or 4 is Expert, 2 or fewer is Gamer.
// The equality test comes first, which is what makes 0 of 0 a Master.
LevelVerdict levelVerdict(u32 stages, u32 passed) {
    if (passed == stages) return {u"Master.xml", names::Star()};
    if (fewerThanHalf(stages, passed)) return {u"Gamer.xml", names::Fail()};
    return {u"Expert.xml", names::Star()};
}

// Shares fewerThanHalf() and the order of the tests with levelVerdict(). A threshold changed in
// only one of the two would show a rank that contradicts the spoken commentary.
const c16* rankText(u32 stages, u32 passed) {
    if (passed == stages) return u"%Rang_Master%";
    if (fewerThanHalf(stages, passed)) return u"%Rang_Gamer%";
    return u"%Rang%";
}

// Stage times of 30, 60 and 30 seconds with a total of 120 give 0.25, 0.5 and 0.25; four stages
// with a total of 0 give 0.25 each. An empty list skips the loop, so the division by the stage
// count never meets a zero.
array<f32> stageFractions(const array<s32>& stageSeconds, s32 totalSeconds) {
    array<f32> fractions;
    const u32 stages = stageSeconds.size();
    for (u32 i = 0; i < stages; ++i) {
        // Stages without any time share the bar equally.
        fractions.push_back(totalSeconds != 0
                                ? static_cast<f32>(stageSeconds[i]) / static_cast<f32>(totalSeconds)
                                : 1.0f / static_cast<f32>(stages));
    }
    return fractions;
}

GLevelCompletedScene::GLevelCompletedScene(const ResourceKey& key, BaseNode* parent, BaseNode* sceneManager)
    : GBaseSceneNode(key, parent, sceneManager) {}

// Stopping the commentary here also resumes the effects group, which would otherwise stay paused
// after the screen is gone.
GLevelCompletedScene::~GLevelCompletedScene() {
    level_ = nullptr;
    stopCommentary(true);
    checkpoints_.clear();
    passedFlags_.clear();
}

GProgressBarWithCheckpointsNode* GLevelCompletedScene::timeBar() const {
    return timeBar_.get();
}

// Has to come before the navigation to this scene: onNavigationStarted() reads the objective and
// the stage results from the level, and without one it prepares nothing.
void GLevelCompletedScene::setLevel(GGameLevelScene* level) { level_ = RefHandle<GGameLevelScene>::share(level); }

// The result of the binding is ignored, so the other methods test each node for null before they
// use it.
void GLevelCompletedScene::afterLoad() {
    GBaseSceneNode::afterLoad();
    const NameId scene = names::Scene();
    // The holder of the advisor's windows is made when the scene lacks one.
    (void)bindNodes(this, {
                              {scene_, {scene}, NodeNeed::Required},
                              {timeBar_, {scene, names::TimeProgressBar()}, NodeNeed::Required},
                              {titleText_, {scene, names::TitleText()}, NodeNeed::Required},
                              {okButton_, {scene, names::OkButton()}, NodeNeed::Required},
                              {numbers_, {scene, names::NumbersControl()}, NodeNeed::Required},
                              {numberText_, {scene, names::NumbersControl(), names::Nomber()}, NodeNeed::Required},
                              {rankText_, {scene, names::ArrowControl(), names::RangText()}, NodeNeed::Required},
                              {commentaryHolder_, {scene, names::TutorialHolder()}, NodeNeed::Optional},
                          });
}

// Sets up the whole run that onTimer() then plays: the texts, the cumulative checkpoints and the
// pass flags, and last the verdict. It returns false even after doing its work, so the event is
// not reported as consumed.
bool GLevelCompletedScene::onNavigationStarted(CEventSceneNavigationStarted* event) {
    if (GBaseSceneNode::onNavigationStarted(event)) return true;
    if (event->to != this) return false;
    GProgressBarWithCheckpointsNode* bar = timeBar();
    GLevelObjective* objective = level_ ? level_->levelObjective() : nullptr;
    if (!bar || !objective) return false;
    // OK stays disabled until judgeNextStage() has used up the last checkpoint or a click
    // elsewhere enables it.
    if (ButtonNode* ok = okButton_.get()) ok->setEnabled(false);
    const u32 stages = objective->stageCount();
    stringw number;
    number.appendInt(level_->levelNumber());
    if (TextNode* title = titleText_.get()) title->setText(formatted("Level_End", number));
    if (TextNode* count = numberText_.get()) count->setText(formatted("number_etaps", stageCountText(0, stages)));
    bar->setMinValue(0.0f);
    bar->setMaxValue(1.0f);
    bar->clearCheckpoints();
    GameServices* app = theApp();
    if (app && app->globalConfig()) durationMs_ = app->globalConfig()->levelCompletedProgressBarTime;
    checkpoints_.clear();
    f32 sum = 0.0f;
    // Turns the shares into positions on the bar: 0.25, 0.5 and 0.25 become checkpoints at 0.25,
    // 0.75 and 1.0. The bar itself is given the separate shares, not the sums.
    for (f32 fraction : stageFractions(objective->stageTimesSeconds, objective->totalTimeSeconds)) {
        sum += fraction;
        checkpoints_.push_back(sum);
        bar->fractions.push_back(fraction);
    }
    stageIndex_ = 0;
    passedFlags_.clear();
    // The passed stages are counted in full here because the verdict is chosen on entry, while
    // passedSoFar_ grows only as the bar reaches each stage.
    for (bool passed : level_->clock().stageResults()) {
        passedFlags_.push_back(passed ? 1 : 0);
        if (passed) passedTotal_ += 1;
    }
    bar->layoutCheckpoints();
    for (u32 i = 0; i < stages; ++i) (void)bar->setCheckpointWithoutTime(i, objective->isStageWithoutTime(i));
    bar->setValue(0.0f);
    // Comes after the loop over the results, since the verdict is taken from passedTotal_.
    showVerdict();
    return false;
}

// For level 3 and "Master.xml" the path is "levels/level3/TutorialMaster.xml"; "Tutorial" is a
// prefix of the file name, not a folder.
RefHandle<XmlReader> GLevelCompletedScene::openCommentary(const c16* file) const {
    EngineDevice* device = getDevice();
    CFileSystem* files = device ? device->getFileSystem() : nullptr;
    if (!files || !level_) return nullptr;
    stringw folder(u"levels/level");
    folder.appendInt(level_->levelNumber());
    folder.append(u"/Tutorial");
    folder.append(file);
    // Through the content roots first (packed content included), then where
    // an unpacked tree keeps it beside the program.
    if (files->existFile(folder, true)) {
        // A file that exists but yields no reader falls through to the copy under "assets/".
        if (RefHandle<XmlReader> reader = files->createXmlReader(folder)) return reader;
    }
    const stringw literal = stringw(u"assets/") + folder;
    if (!files->existFile(literal, false)) return nullptr;
    return files->createXmlReader(literal);
}

// The scene enters its "Star" or "Fail" state even when there is no commentary to play; the script
// is looked for only afterwards.
void GLevelCompletedScene::showVerdict() {
    BaseNode* scene = scene_.get();
    GLevelObjective* objective = level_ ? level_->levelObjective() : nullptr;
    if (!scene || !objective) return;
    const LevelVerdict verdict = levelVerdict(objective->stageCount(), static_cast<u32>(passedTotal_));
    scene->setChildrenState(verdict.state, nullptr, 1);
    RefHandle<XmlReader> reader = openCommentary(verdict.commentaryFile);
    if (!reader) return;
    // Takes a commentary that is still running off the pre-handlers before its handle is
    // overwritten. This also resumes the effects, so the pause has to come at the very end of the
    // method.
    stopCommentary(true);
    GameServices* app = theApp();
    SceneManager* ui = app ? app->uiScene() : nullptr;
    commentary_ = makeRef<TutorialController>(commentaryHolder(), ui ? ui->getTemplateCollection() : nullptr,
                                              app ? app->content() : nullptr, level_.get(), nullptr);
    commentary_->load(reader.get(), level_.get());
    commentary_->skipButtonVisible = true;
    commentary_->voiceEnabled = true;
    commentary_->autoAdvance = true;
    commentary_->setSkipEnabled(false);
    commentary_->setSkipButtonText(stringw(u"%GamePlay_TutorialClickToContinue%"));
    // Paired with removePreHandler() in stopCommentary(), which is therefore the way to end a
    // commentary; clearing commentary_ alone would leave the registration behind.
    addPreHandler(commentary_.get());
    commentary_->start(0);
    reader = nullptr;
    pauseEffects(true);
}

BaseNode* GLevelCompletedScene::commentaryHolder() {
    BaseNode* scene = scene_.get();
    if (!scene) return nullptr;
    if (BaseNode* holder = commentaryHolder_.get()) return holder;
    // The windows keep the depths of their templates; under "Scene" itself
    // they would lie below the OK button, which covered the advisor.
    RefHandle<ControlNode> made = makeRef<ControlNode>(ResourceKey(), scene, getSceneManager());
    made->setName(names::TutorialHolder());
    made->setPosition(vector3d(0.0f, 0.0f, kCommentaryDepth));
    // Remembered so that a later call returns this holder and does not make a second one.
    commentaryHolder_ = made.get();
    return made.get();
}

// Does nothing when no commentary is running, not even to the sounds, so it can be called
// repeatedly.
void GLevelCompletedScene::stopCommentary(bool resumeSounds) {
    if (!commentary_) return;
    // A second handle keeps the controller alive through stop(), even if commentary_ is cleared in
    // the meantime.
    RefHandle<TutorialController> running = commentary_;
    removePreHandler(running.get());
    running->stop();
    commentary_ = nullptr;
    if (resumeSounds) pauseEffects(false);
}

// Expects checkpoints_ not to be empty, which onTimer() checks before calling. The list shrinks
// from the front while passedFlags_ keeps its length, so stageIndex_ tells which flag belongs to
// the checkpoint just reached.
void GLevelCompletedScene::judgeNextStage() {
    GProgressBarWithCheckpointsNode* bar = timeBar();
    GLevelObjective* objective = level_ ? level_->levelObjective() : nullptr;
    BaseNode* scene = scene_.get();
    if (bar && stageIndex_ < static_cast<s32>(passedFlags_.size())) {
        BaseNode* numbers = numbers_.get();
        const u32 index = static_cast<u32>(stageIndex_);
        if (passedFlags_[index] != 0) {
            passedSoFar_ += 1;
            (void)bar->passCheckpoint(index);
            if (numbers) numbers->setChildrenState(names::PassedOk(), nullptr, 1);
            TextNode* count = numberText_.get();
            if (count && objective) {
                count->setText(formatted("number_etaps", stageCountText(passedSoFar_, objective->stageCount())));
            }
        } else {
            (void)bar->failCheckpoint(index);
            if (numbers) numbers->setChildrenState(names::PassedFail(), nullptr, 1);
        }
    }
    // Runs even when there is no flag for this stage or no bar, so the list still empties and the
    // rank and the OK button are reached.
    stageIndex_ += 1;
    checkpoints_.erase(0);
    if (!checkpoints_.empty()) return;
    // The last checkpoint: the rank, by the verdict's rule on the stages
    // passed so far.
    TextNode* rank = rankText_.get();
    if (rank && objective) rank->setText(stringw(rankText(objective->stageCount(), static_cast<u32>(passedSoFar_))));
    if (scene) scene->setChildrenState(names::Rank(), nullptr, 1);
    if (ButtonNode* ok = okButton_.get()) ok->setEnabled(true);
}

bool GLevelCompletedScene::onTimer(u32 elapsedMs) {
    (void)GBaseSceneNode::onTimer(elapsedMs);
    // Only the bar's clock is sped up: at speed 20 a tick of 16 ms counts as 320 ms, and a bar of
    // 7000 ms runs out in about 350 ms. The commentary below gets the plain tick time.
    elapsedMs_ += static_cast<s32>(elapsedMs) * speed_;
    if (RefHandle<TutorialController> running = commentary_) {
        if (!running->update(static_cast<s32>(elapsedMs))) stopCommentary(true);
    }
    // Once every stage is judged the bar stops where it is, while the commentary above goes on
    // being updated.
    if (checkpoints_.empty()) return true;
    // A duration of 0 would divide by zero: the bar is then full at once.
    const f32 value =
        durationMs_ > 0 ? static_cast<f32>(elapsedMs_) / static_cast<f32>(durationMs_) : 1.0f;
    if (GProgressBarWithCheckpointsNode* bar = timeBar()) bar->setValue(value);
    // The value is not capped at 1, so the last checkpoint is reached even if rounding has put the
    // sum of the shares slightly above 1. Checkpoints crossed together in one long tick are judged
    // on the ticks that follow.
    if (checkpoints_[0] <= value) judgeNextStage();
    return true;
}

bool GLevelCompletedScene::onControlClicked(CEventSceneControlClicked* event) {
    if (GBaseSceneNode::onControlClicked(event)) return true;
    ButtonNode* ok = okButton_.get();
    // The null test keeps a missing button from matching an event whose control is null.
    if (ok && event->control == ok) {
        continueToNext();
        return true;
    }
    speed_ = kFastSpeed;
    if (ok) ok->setEnabled(true);
    return false;
}

bool GLevelCompletedScene::onKeyUp(CEventInputKeyUp* event) {
    if (GBaseSceneNode::onKeyUp(event)) return true;
    if (event->virtualKey != kKeyEscape && event->virtualKey != kKeyEnter) return false;
    continueToNext();
    return true;
}

// Without an active player nothing happens and the screen stays open.
void GLevelCompletedScene::continueToNext() {
    ParameterSet* player = activePlayerSettings();
    if (!player) return;
    const s32 maxUnlocked = player->getInt(ProfileKey::MaxUnlockedLevelIndex);
    s32 level = player->getInt(ProfileKey::LevelIndex);
    // The index may already stand one past the highest unlocked level. With 9 unlocked and an
    // index of 10, the comparison with the last level uses 9. Only the local copy changes, not the
    // profile.
    if (level > maxUnlocked) level -= 1;
    GameServices* app = theApp();
    // Without a configuration the last level counts as 0, so only index 0 would lead to the
    // credits.
    const s32 last = app && app->globalConfig() ? app->globalConfig()->maxLevelIndex : 0;
    if (level == last) {
        // The main menu shows the final credits once.
        player->setBool(ProfileKey::ShowFinalCredits, true);
        (void)goToLoadingScene(LoadingMode::MainMenu, stringw(), false);
        return;
    }
    (void)player->save();
    (void)goToLoadingScene(LoadingMode::Map, stringw(), false);
}

}  // namespace game

// The rules level played through from the files on the hand-stepped clock:
// three stages without a tutorial, the last in a building group without an
// office, and a breakdown of the first stage's goals that repeats. Every
// stage must start from its prompt, its places must work after the one
// click the prompt asks for, the first group's breakdowns end with the
// group, the time-over cue sounds once for the stage that ran late, and the
// level reaches its end.
#include "game/config/building_config.h"
#include "game/level/objects/worker_node.h"
#include "tests/game/play/play_rig.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <string>

namespace game::test {
namespace {

constexpr const c16* kRulesFolder = u"levels/rules/";

class Counter : public EventReceiver {
public:
    explicit Counter(u32 id) : EventReceiver(EventCategory::Game), id_(id) {}
    bool handleEvent(CEvent* event) override {
        if (event->typeId() == id_) ++count;
        return false;
    }
    s32 count = 0;

protected:
    ~Counter() override = default;

private:
    u32 id_;
};

bool runUntil(PlayRig& rig, const std::function<bool()>& done, u32 limitMs = 60000) {
    for (u32 t = 0; t < limitMs; t += 20) {
        if (done()) return true;
        rig.context().step(20);
    }
    return done();
}

void runFor(PlayRig& rig, u32 ms) {
    for (u32 t = 0; t < ms; t += 20) rig.context().step(20);
}

GBuildingNode* place(PlayRig& rig, const char* name) {
    for (GBuildingNode* p : rig.level->layout().places()) {
        if (p->getName() == NameId(name)) return p;
    }
    return nullptr;
}

// The bakery is the player's from the start (places start foreign, and the
// bakery has no capture work).
void ownBakery(PlayRig& rig) {
    if (GBuildingNode* bakery = place(rig, "Bakery")) bakery->setState(BuildingState::Idle, nullptr);
}

// Waits for the stage to be running (the level not paused, orders taken)
// and checks that its prompt came and that one click on it lets the places
// work.
void startStageFromPrompt(PlayRig& rig, s32 stage) {
    SCOPED_TRACE(stage);
    GGameLevelScene* level = rig.level.get();
    ASSERT_TRUE(runUntil(rig, [&] { return level->clock().stageIndex() == stage; }));
    ASSERT_TRUE(runUntil(rig, [&] { return !level->isPaused() && level->clock().isInputEnabled(); }, 20000))
        << "the stage stays paused";
    BaseNode* prompt = rig.scene->tutorials().pressClickPrompt();
    ASSERT_NE(prompt, nullptr);
    ASSERT_TRUE(runUntil(rig, [&] { return prompt->isVisible(); }, 5000)) << "no press-to-continue prompt";
    rig.click(prompt);
    EXPECT_FALSE(prompt->isVisible()) << "a click on the plate does not close it";
}

TEST(RulesLevelTest, EveryStageStartsFromItsPromptAndTheLevelEnds) {
    if (!PlayRig::levelWorldPlayable()) GTEST_SKIP() << "the office and the on-road locations are not built yet";
    PlayRig rig(0);
    ASSERT_TRUE(rig.ready());
    ASSERT_TRUE(rig.loadAll(kRulesFolder));
    rig.countCue("TimeOver");
    RefHandle<Counter> breakdowns = makeRef<Counter>(GameEventId::BrokenBuildingRequest);
    RefHandle<Counter> completed = makeRef<Counter>(GameEventId::LevelComplete);
    rig.level->addPreHandler(breakdowns.get());
    rig.scene->addPreHandler(completed.get());
    ownBakery(rig);
    rig.enter();
    GGamePlayScene* scene = rig.scene.get();
    GGameLevelScene* level = rig.level.get();
    auto prompt = [scene] { return scene->tutorials().pressClickPrompt(); };

    rig.click(scene->startLevelButton());
    ASSERT_TRUE(runUntil(rig, [&] { return scene->isLevelStarted(); }));
    ASSERT_TRUE(runUntil(rig, [&] { return level->clock().isInputEnabled() && !level->isPaused(); }));
    GMajorOfficeNode* office = level->currentMajorOffice();
    ASSERT_NE(office, nullptr);
    ASSERT_TRUE(runUntil(rig, [&] { return !office->isArrivalPending() && office->availableWorkers(NameId("Worker1")) >= 3; }));

    // Stage 1 (2 s) runs late while its site is cleared and the mill keeps
    // being asked to break.
    GBuildingNode* site = place(rig, "Site");
    GBuildingNode* site2 = place(rig, "Site2");
    GBuildingNode* bakery = place(rig, "Bakery");
    ASSERT_TRUE(site && site2 && bakery);
    ASSERT_EQ(bakery->state(), BuildingState::Idle);
    runFor(rig, 2600);
    rig.click(site);
    ASSERT_TRUE(runUntil(rig, [&] { return level->clock().isCompletionPhase(); }));
    runFor(rig, 3000);
    EXPECT_GE(breakdowns->count, 2) << "the breakdown does not repeat";
    EXPECT_EQ(rig.plays("TimeOver"), 1) << "the stage's time ran out once";
    const s32 firstStageBreakdowns = breakdowns->count;
    rig.click(scene->nextStageButton());

    // Stage 2 has no tutorial: the prompt still comes, and the bakery bakes.
    startStageFromPrompt(rig, 1);
    if (HasFatalFailure()) return;
    EXPECT_TRUE(bakery->isTickEnabled());
    runFor(rig, 1000);
    EXPECT_GT(bakery->production().elapsed(), 0) << "the places do not work";
    EXPECT_EQ(level->getStock(names::Gold()), 30);
    // Another state end on the scene node repeats the stage's start signal:
    // the stage is not set up again and its prompt stays closed.
    level->addResource(names::Gold(), 7);
    level->worldRoot()->setState(NameId("Stage2"), nullptr, NameId());
    runFor(rig, 200);
    EXPECT_FALSE(prompt()->isVisible()) << "the closed prompt came back";
    EXPECT_EQ(level->getStock(names::Gold()), 37);
    rig.click(site2);
    ASSERT_TRUE(runUntil(rig, [&] { return level->clock().isCompletionPhase(); }));
    runFor(rig, 3000);
    EXPECT_EQ(breakdowns->count, firstStageBreakdowns) << "the first group's breakdowns outlive it";
    EXPECT_EQ(rig.plays("TimeOver"), 1);
    rig.click(scene->nextStageButton());

    // Stage 3's group has no office: nobody comes, the stage starts at once.
    startStageFromPrompt(rig, 2);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(runUntil(rig, [&] { return level->clock().isCompletionPhase(); }));
    rig.click(scene->nextStageButton());
    ASSERT_TRUE(runUntil(rig, [&] { return completed->count > 0; }));
    EXPECT_EQ(completed->count, 1);
    EXPECT_EQ(breakdowns->count, firstStageBreakdowns);
    EXPECT_EQ(rig.plays("TimeOver"), 1);
}

// ---- Determinism ----

class Fnv {
public:
    void bytes(const void* data, size_t n) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < n; ++i) {
            hash_ ^= p[i];
            hash_ *= 1099511628211ull;
        }
    }
    void s32v(s32 v) { bytes(&v, sizeof v); }
    // Positions to a quarter pixel: the hash reads where things are, not
    // the last bits of a float.
    void position(const vector3d& at) {
        s32v(static_cast<s32>(std::lround(at.X * 4.0f)));
        s32v(static_cast<s32>(std::lround(at.Y * 4.0f)));
    }
    void name(NameId n) { bytes(n.str().c_str(), n.str().size()); }
    [[nodiscard]] unsigned long long value() const { return hash_; }

private:
    unsigned long long hash_ = 1469598103934665603ull;
};

// A minute of the rules level in 20 ms frames, played as a player would:
// the first click, each stage's site as soon as orders are taken, the prompt
// of each later stage and the stage's end once its goals are done. The
// office sends the workers, the group's breakdown and the bakery run on
// their own timers, and the stagecoach brings and takes the player. The
// hash covers the stage, the stock, the places, the workers, the piles and
// the history; names go in by their text.
unsigned long long playScriptedMinute(u32 seed) {
    PlayRig rig(0, seed);
    if (!rig.ready() || !rig.loadAll(kRulesFolder)) {
        ADD_FAILURE() << "the rules level did not load";
        return 0;
    }
    RefHandle<Counter> breakdowns = makeRef<Counter>(GameEventId::BrokenBuildingRequest);
    rig.level->addPreHandler(breakdowns.get());
    ownBakery(rig);
    rig.enter();
    GGamePlayScene* scene = rig.scene.get();
    GGameLevelScene* level = rig.level.get();
    BaseNode* prompt = scene->tutorials().pressClickPrompt();
    const char* sites[] = {"Site", "Site2", nullptr};
    s32 ordered = -1;
    s32 ended = -1;
    rig.click(scene->startLevelButton());
    for (s32 frame = 0; frame < 3000; ++frame) {
        const s32 stage = level->clock().stageIndex();
        const bool running = stage >= 0 && level->clock().isInputEnabled() && !level->isPaused();
        if (running && prompt && prompt->isVisible()) rig.click(prompt);
        if (running && ordered < stage && !level->clock().isCompletionPhase()) {
            ordered = stage;
            if (stage < 2 && sites[stage]) rig.click(place(rig, sites[stage]));
        }
        if (running && ended < stage && level->clock().isCompletionPhase()) {
            ended = stage;
            rig.click(scene->nextStageButton());
        }
        rig.context().step(20);
    }

    Fnv h;
    h.s32v(level->clock().stageIndex());
    h.s32v(level->clock().totalTime());
    h.s32v(breakdowns->count);
    std::map<std::string, s32> stock;
    for (auto it = level->stock().amounts().begin(); it != level->stock().amounts().end(); ++it) stock[it->key.str().c_str()] = it->value;
    for (const auto& [resource, amount] : stock) {
        h.bytes(resource.data(), resource.size());
        h.s32v(amount);
    }
    for (GBuildingNode* p : level->layout().places()) {
        h.name(p->getName());
        h.s32v(p->state());
        h.s32v(p->production().elapsed());
    }
    if (BaseNode* layer = level->effectsLayer()) {
        for (BaseNode* child : layer->getChildren()) {
            if (!child->isKindOf(GameTypeId::WorkerNode)) continue;
            h.name(static_cast<GWorkerNode*>(child)->kind());
            h.position(child->getPosition());
        }
    }
    for (GOnRoadLocationNode* pile : level->layout().resourcePiles()) h.position(pile->getPosition());
    for (const HistoryRecord& record : level->stock().history()) {
        h.s32v(record.action);
        h.name(record.placeName);
        h.s32v(record.amount);
    }
    rig.level->removePreHandler(breakdowns.get());
    return h.value();
}

TEST(RulesLevelTest, AScriptedMinuteAtAFixedSeedEndsInAKnownState) {
    if (!PlayRig::levelWorldPlayable()) GTEST_SKIP() << "the office and the on-road locations are not built yet";
    const unsigned long long first = playScriptedMinute(20240517u);
    const unsigned long long again = playScriptedMinute(20240517u);
    const unsigned long long other = playScriptedMinute(7u);
    std::printf("rules level minute: seed 20240517 %016llx, seed 7 %016llx\n", first, other);
    EXPECT_EQ(first, again);
    // The value the game gave when this test was written; a change of the
    // rules or of the draws shows here.
    EXPECT_EQ(first, 0x84aeb08a40cce47dull);
    EXPECT_NE(other, first) << "another seed plays the same minute";
}

}  // namespace
}  // namespace game::test

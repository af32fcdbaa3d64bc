// The bundled first level from the content tree the build makes: its tree
// binds (grid, roads, groups, places and their records), its roads carry a
// path from end to end, its templates and records are there, and a scripted
// session of it (two workers at the mill, one carrying the dropped food
// home) played twice from one seed ends in the same stock, positions and
// history, hashed.
#include "engine/scene/node_state.h"
#include "game/app/game_node_classes.h"
#include "game/base/game_names.h"
#include "game/level/objects/on_road_location_node.h"
#include "game/level/wgrid_node.h"
#include "game/rules/history_record.h"
#include "tests/game/level/bundled_level.h"
#include "tests/support/game_context.h"
#include "tests/support/recording_driver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <map>
#include <sstream>

namespace game::test {
namespace {

f32 distance(const vector2d& d) { return std::sqrt(d.X * d.X + d.Y * d.Y); }

class BundledLevelSession {
public:
    explicit BundledLevelSession(u32 seed)
        : context_(bundledAssetsFolder(), seed),
          bundle_(context_.app() ? context_.app()->content() : nullptr,
                  context_.app() ? context_.app()->worldScene() : nullptr,
                  context_.device() ? context_.device()->getFileSystem() : nullptr) {
        // A driver that makes textures, so that the atlases place their pieces.
        driver_ = makeRef<kyr::test::RecordingDriver>(Dimension2D{1024, 768});
        if (context_.ready()) context_.useVideoDriver(driver_.get());
        registerGameTestClasses();
    }

    GameTestContext& context() { return context_; }
    BundledLevel& bundle() { return bundle_; }

private:
    GameTestContext context_;
    RefHandle<kyr::test::RecordingDriver> driver_;
    BundledLevel bundle_;
};

#define SKIP_WITHOUT_CONTENT()                                                                   \
    if (!bundledContentBuilt()) GTEST_SKIP() << "The content tree is not built (" << bundledAssetsFolder() << ")"

TEST(BundledLevelTest, TheLevelBindsItsTreeAndItsRoadsCarryAPathFromEndToEnd) {
    SKIP_WITHOUT_CONTENT();
    BundledLevelSession session(12345);
    ASSERT_TRUE(session.context().ready());
    BundledLevel& b = session.bundle();
    ASSERT_TRUE(b.load());
    ASSERT_TRUE(b.prepare());
    GGameLevelScene* level = b.level.get();

    // The walk grid: 1024 x 768 in cells of 32, roads marked along both splines.
    GWGridNode* grid = level->layout().walkGrid();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->columns(), 32);
    EXPECT_EQ(grid->rows(), 24);
    u32 roadCells = 0;
    for (u8 cell : grid->roadMask()) roadCells += cell == GWGridNode::kRoadCell ? 1u : 0u;
    EXPECT_GT(roadCells, 40u);
    EXPECT_LT(roadCells, 200u);
    ASSERT_NE(level->layout().effectsRoot(), nullptr);
    ASSERT_NE(level->hints().root(), nullptr);
    ASSERT_NE(level->layout().onRoadLocationsRoot(), nullptr);

    // From the west end of the first road to its east end (the path comes
    // destination first), and up the second: 23 cells.
    array<vector2d> path;
    ASSERT_TRUE(level->paths().findPath(vector2d(40, 600), vector2d(990, 470), path, true));
    ASSERT_GE(path.size(), 2u);
    EXPECT_LT(distance(path[0] - vector2d(990, 470)), 24.0f);
    EXPECT_LT(distance(path[path.size() - 1] - vector2d(40, 600)), 24.0f);
    EXPECT_GT(level->paths().pathLength(vector2d(40, 600), vector2d(620, 330)), 15);

    // The first stage's group with its office, and the group both stages
    // share with the mill, a place and the two destination points, each
    // with its record.
    for (const auto& [name, count] : {std::pair{"Stage1", 1u}, std::pair{"Common", 4u}}) {
        const auto group = level->layout().buildingGroups().find(NameId(name));
        ASSERT_FALSE(group.atEnd()) << name;
        EXPECT_EQ(group->value.size(), count) << name;
        for (GBuildingNode* building : group->value) {
            ASSERT_NE(building->config(), nullptr) << building->getName().str().c_str();
            EXPECT_TRUE(building->isVisible()) << building->getName().str().c_str();
            EXPECT_NE(building->getTemplateRoot(), nullptr);
        }
    }
    EXPECT_EQ(b.office->config()->name(), NameId("MajorOffice"));
    EXPECT_NE(b.office->findChild(NameId("SourcePoint"), 1), nullptr);
    EXPECT_EQ(b.mill->config()->name(), NameId("Mill1"));
    EXPECT_EQ(b.mill->nextLevelConfig()->name(), NameId("Mill2"));
    EXPECT_EQ(b.mill->containerCount(), 5);
    EXPECT_EQ(b.mill->dropCount(), 2);
    EXPECT_NE(b.mill->production().spawnSpline(), nullptr);
    EXPECT_NE(b.mill->look().producePlate(), nullptr);
    EXPECT_NE(b.mill->production().plate().bar(), nullptr);
    EXPECT_EQ(b.mill->markers().arrivalPositions().size(), 2u);
    // The mill's arrival point lies on the road that reaches it.
    const vector2d arrival = b.mill->arrivalPointFor(NameId("Worker1"), -1);
    EXPECT_TRUE(level->paths().findPath(b.office->arrivalPointFor(NameId("Worker1"), -1), arrival, path, false));

    // The records and templates the level names.
    ObjectsConfiguration& objects = *b.objects;
    for (const char* pile : {"OnRoadGold", "OnRoadFood", "OnRoadMaterials", "OnRoadStone", "BuildingPlace",
                             "DestinationPoint"}) {
        EXPECT_NE(objects.findBuilding(NameId(pile)), nullptr) << pile;
    }
    ASSERT_NE(objects.findWorker(NameId("Worker1")), nullptr);
    EXPECT_EQ(objects.findWorker(NameId("Worker1"))->velocity(), 120);
    EXPECT_NE(objects.findWorker(NameId("Player1")), nullptr);
    EXPECT_NE(objects.workerStateTimes(NameId("Worker1"), stringc("Hammer")), nullptr);
    TemplateCollectionNode* templates = session.context().app()->worldScene()->getTemplateCollection();
    ASSERT_NE(templates, nullptr);
    for (const char* name : {"PathPoint", "Worker1", "Player1", "Dilizhans1", "ProducePlate", "BuildStateIcon",
                             "FightCloud", "ProduceProgressBar", "OnRoadFood"}) {
        EXPECT_NE(templates->findTemplate(NameId(name)), nullptr) << name;
    }

    // The level's description and its one stage.
    EXPECT_EQ(b.description->workerKind(), NameId("Worker1"));
    EXPECT_EQ(b.description->workerCount(), 3);
    EXPECT_EQ(b.description->playerKind(), NameId("Player1"));
    EXPECT_TRUE(b.description->isClockOn());
    EXPECT_EQ(level->getStock(names::Gold()), 30);
    EXPECT_EQ(level->getStock(names::Materials()), 20);
    EXPECT_EQ(b.objective->firstStageBuildingsGroup(), NameId("Stage1"));
    ASSERT_NE(level->levelObjective(), nullptr);
}

// The game's state icon is copied from the templates once: a place that
// takes its template again keeps the one it has.
TEST(BundledLevelTest, APlaceKeepsOneStateIconThroughItsTemplateApplications) {
    SKIP_WITHOUT_CONTENT();
    BundledLevelSession session(12345);
    BundledLevel& b = session.bundle();
    ASSERT_TRUE(b.load() && b.prepare());
    auto icons = [](BaseNode* place) {
        s32 n = 0;
        for (BaseNode* child : place->getChildren()) n += child->getName() == NameId("BuildStateIcon") ? 1 : 0;
        if (BaseNode* root = static_cast<ControlNode*>(place)->getTemplateRoot()) {
            for (BaseNode* child : root->getChildren()) n += child->getName() == NameId("BuildStateIcon") ? 1 : 0;
        }
        return n;
    };
    const s32 first = icons(b.mill);
    ASSERT_EQ(first, 1);
    for (s32 i = 0; i < 3; ++i) b.mill->applyTemplate();
    EXPECT_EQ(icons(b.mill), 1);
    b.release();
}

// A worker walking with its template turns through the walking states.
TEST(BundledLevelTest, AWorkerWithItsTemplateWalksToTheMillAndWorksThere) {
    SKIP_WITHOUT_CONTENT();
    BundledLevelSession session(12345);
    BundledLevel& b = session.bundle();
    ASSERT_TRUE(b.load());
    ASSERT_TRUE(b.prepare());
    RefHandle<GWorkerNode> w = b.addWorker();
    ASSERT_NE(w->body(), nullptr);
    // Sent from where it stands, as the office sends a worker out.
    w->goTo(b.mill, true);
    EXPECT_EQ(w->workerState(), WorkerState::Waiting);
    for (s32 i = 0; i < 200 && w->workerState() == WorkerState::Waiting; ++i) session.context().step(20);
    ASSERT_EQ(w->workerState(), WorkerState::Walking);
    EXPECT_GT(w->path().size(), 2u);
    ASSERT_FALSE(w->currentDirectionState().empty());
    EXPECT_EQ(w->currentDirectionState().str().subString(0, 4), stringc("Move"));
    for (s32 i = 0; i < 1500 && w->workerState() != WorkerState::Arrived; ++i) session.context().step(20);
    ASSERT_EQ(w->workerState(), WorkerState::Arrived);
    const vector2d at(w->getPosition().X, w->getPosition().Y);
    EXPECT_LT(distance(at - b.mill->arrivalPointFor(NameId("Worker1"), w->arrivalIndex())), 1.0f);
    w->enterWorkState();
    BaseNode* picture = w->body()->findChild(NameId("Picture"), 1);
    ASSERT_NE(picture, nullptr);
    ASSERT_NE(picture->getCurrentState(), nullptr);
    EXPECT_EQ(picture->getCurrentState()->getNameId().str().subString(0, 4), stringc("Work"));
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
    void f32v(f32 v) {
        u32 bits;
        std::memcpy(&bits, &v, sizeof bits);
        bytes(&bits, sizeof bits);
    }
    void s32v(s32 v) { bytes(&v, sizeof v); }
    void name(NameId n) { bytes(n.str().c_str(), n.str().size()); }
    [[nodiscard]] unsigned long long value() const { return hash_; }

private:
    unsigned long long hash_ = 1469598103934665603ull;
};

struct SessionResult {
    unsigned long long hash = 0;
    s32 food = 0;
    u32 historyEntries = 0;
    u32 pilesCollected = 0;
    std::string summary;
};

// Two workers go to the mill at once and are sent home after 12 s; the
// third carries each pile the mill drops home as soon as it lies on the
// road, and the carry goes into the history as the office's errand would
// put it. A minute of 20 ms frames.
SessionResult playScriptedSession(u32 seed) {
    SessionResult result;
    BundledLevelSession session(seed);
    BundledLevel& b = session.bundle();
    if (!b.load() || !b.prepare()) {
        ADD_FAILURE() << "The bundled level did not load";
        return result;
    }
    GGameLevelScene* level = b.level.get();
    // The piles wait for the carrier rather than pick themselves up.
    auto [builders, carrier] = b.startMill();

    constexpr s32 kFrames = 3000;
    constexpr s32 kReleaseFrame = 600;
    GOnRoadLocationNode* fetching = nullptr;
    for (s32 frame = 0; frame < kFrames; ++frame) {
        if (frame == kReleaseFrame) b.mill->releaseWorkers(false);
        for (RefHandle<GWorkerNode>& w : builders) {
            if (w->workerState() == WorkerState::Arrived && w->target() == b.mill && w->workState().empty() == false) {
                w->enterWorkState();
            }
        }
        if (!fetching && carrier->workerState() == WorkerState::Standing && !b.mill->production().piles().empty()) {
            fetching = b.mill->production().piles()[0];
            carrier->goTo(fetching, true);
        }
        if (fetching && carrier->workerState() == WorkerState::Arrived && carrier->target() == fetching) {
            s32 amount = 0;
            for (auto it = fetching->resources().begin(); it != fetching->resources().end(); ++it) amount += it->value;
            level->stock().appendHistory(HistoryAction::TakeOnRoadMaterials, fetching->config() ? fetching->config()->name() : NameId(),
                                 fetching->getName(), amount);
            fetching->collect();
            fetching = nullptr;
            ++result.pilesCollected;
        }
        session.context().step(20);
    }

    Fnv h;
    std::ostringstream text;
    // By name, so that the hash does not depend on the order names were
    // first met in the process.
    std::map<std::string, s32> stock;
    for (auto it = level->stock().amounts().begin(); it != level->stock().amounts().end(); ++it) stock[it->key.str().c_str()] = it->value;
    for (const auto& [name, amount] : stock) {
        h.bytes(name.data(), name.size());
        h.s32v(amount);
        text << name << "=" << amount << " ";
    }
    for (const RefHandle<GWorkerNode>& w : b.workers) {
        h.f32v(w->getPosition().X);
        h.f32v(w->getPosition().Y);
        h.f32v(w->getPosition().Z);
        h.s32v(w->workerState());
        text << "(" << w->getPosition().X << "," << w->getPosition().Y << " s" << w->workerState() << ") ";
    }
    for (GOnRoadLocationNode* pile : level->layout().resourcePiles()) {
        h.f32v(pile->getPosition().X);
        h.f32v(pile->getPosition().Y);
        std::map<std::string, s32> held;
        for (auto it = pile->resources().begin(); it != pile->resources().end(); ++it) held[it->key.str().c_str()] = it->value;
        for (const auto& [name, amount] : held) {
            h.bytes(name.data(), name.size());
            h.s32v(amount);
        }
    }
    for (const HistoryRecord& record : level->stock().history()) {
        h.s32v(record.action);
        h.name(record.buildingType);
        h.name(record.placeName);
        h.s32v(record.amount);
    }
    h.s32v(b.mill->production().elapsed());
    text << "piles on the road " << level->layout().resourcePiles().size() << ", history " << level->stock().history().size();
    result.hash = h.value();
    result.food = level->getStock(names::Food());
    result.historyEntries = level->stock().history().size();
    result.summary = text.str();
    b.release();
    return result;
}

TEST(BundledLevelTest, AScriptedSessionPlayedTwiceFromOneSeedEndsTheSame) {
    SKIP_WITHOUT_CONTENT();
    const SessionResult first = playScriptedSession(20240517u);
    const SessionResult second = playScriptedSession(20240517u);
    std::cout << "Bundled level session, seed 20240517: hash " << std::hex << std::setw(16) << std::setfill('0')
              << first.hash << std::dec << "; " << first.summary << "\n";
    EXPECT_EQ(first.hash, second.hash);
    EXPECT_EQ(first.summary, second.summary);
    // The session did something: piles were carried home and recorded.
    EXPECT_GT(first.pilesCollected, 0u);
    EXPECT_GT(first.food, 0);
    EXPECT_EQ(first.historyEntries, first.pilesCollected);
    // Another seed draws other drop points and cycle times.
    const SessionResult other = playScriptedSession(7u);
    std::cout << "Bundled level session, seed 7: hash " << std::hex << std::setw(16) << std::setfill('0') << other.hash
              << std::dec << "; " << other.summary << "\n";
}

}  // namespace
}  // namespace game::test

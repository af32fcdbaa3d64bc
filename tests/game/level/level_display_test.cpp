// The bundled first level drawn for real by the OpenGL driver in a window:
// the level with the walk grid's overlay and a character with the worker's
// template walking a found path from the west end of the road to the east
// end; then the mill producing, its piles dropping along its spawn spline
// onto the road and workers walking to the mill and to a pile. The frames
// are written beside the test's binary (level1_*.png) to be looked at.
#include "engine/core/engine_events.h"
#include "engine/device/timer_manager.h"
#include "engine/nodes/progress_bar_node.h"
#include "game/app/game_app.h"
#include "game/base/game_names.h"
#include "game/level/objects/character_node.h"
#include "game/level/objects/on_road_location_node.h"
#include "tests/game/level/bundled_level.h"
#include "tests/support/engine_window.h"
#include "tests/support/kept_pictures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <set>
#include <string>

namespace game::test {
namespace {

using kyr::test::displayAvailable;
using kyr::test::EngineRig;
using kyr::test::windowRecord;

constexpr s32 kFrameWidth = 1024;
constexpr s32 kFrameHeight = 768;
const color kClearColour(0xFF000000u);
// The level's clock runs this many times faster than the wall clock, so
// that a walk across the map takes a second or two.
constexpr f32 kClockSpeed = 4.0f;

std::string savePng(const Image* image, const std::string& fileName) {
    const std::string path = std::string(KYR_BINARY_DIR) + "/" + fileName;
    EXPECT_TRUE(kyr::test::savePngFile(image, path)) << path;
    return path;
}

// The next frame's picture.
Image* takeFrame(EngineRig& rig) {
    rig.drawer()->retakePicture();
    if (!rig.runFrames(rig.drawer()->frames() + 1)) return nullptr;
    return rig.drawer()->picture();
}

// Frames until done() holds or the wall-clock time runs out.
template <class Done>
bool runUntil(EngineRig& rig, Done done, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        if (!rig.runFrames(rig.drawer()->frames() + 1, timeoutMs)) return false;
    }
    return true;
}

u32 distinctColours(const Image* image) {
    std::set<u32> seen;
    const Dimension2D& size = image->getDimension();
    for (u32 y = 0; y < size.height; y += 4) {
        for (u32 x = 0; x < size.width; x += 4) seen.insert(image->getPixel(x, y).value & 0x00FFFFFFu);
    }
    return static_cast<u32>(seen.size());
}

// Most of a small square differs between two frames.
u32 changedPixels(const Image* a, const Image* b, s32 cx, s32 cy, s32 half) {
    u32 changed = 0;
    for (s32 y = cy - half; y <= cy + half; ++y) {
        for (s32 x = cx - half; x <= cx + half; ++x) {
            if (x < 0 || y < 0 || x >= kFrameWidth || y >= kFrameHeight) continue;
            const color p = a->getPixel(static_cast<u32>(x), static_cast<u32>(y));
            const color q = b->getPixel(static_cast<u32>(x), static_cast<u32>(y));
            const s32 d = std::abs(static_cast<s32>(p.getRed()) - static_cast<s32>(q.getRed())) +
                          std::abs(static_cast<s32>(p.getGreen()) - static_cast<s32>(q.getGreen())) +
                          std::abs(static_cast<s32>(p.getBlue()) - static_cast<s32>(q.getBlue()));
            if (d > 30) ++changed;
        }
    }
    return changed;
}

#define START_RIG(rig)                                                                                   \
    std::string why;                                                                                     \
    if (!displayAvailable(&why)) GTEST_SKIP() << "No display to open the engine's window on: " << why;   \
    if (!bundledContentBuilt()) GTEST_SKIP() << "The content tree is not built: " << bundledAssetsFolder(); \
    EngineRig rig;                                                                                       \
    KYR_START_ENGINE_WINDOW(rig, windowRecord(kFrameWidth, kFrameHeight), bundledAssetsFolder(),         \
                            kClearColour);                                                               \
    ASSERT_EQ(rig.driver()->getDriverType(), VideoDriverType::OpenGL);                                   \
    registerGameTestClasses()

TEST(LevelPictureTest, TheLevelWithItsGridOverlayAndAWorkerWalkingFromRoadEndToRoadEnd) {
    START_RIG(rig);
    Image* frame = nullptr;
    std::string startPath, endPath;
    vector2d arrivedAt;
    {
        BundledLevel b(rig.content(), rig.scenes(), rig.device()->getFileSystem());
        ASSERT_TRUE(b.load());
        ASSERT_TRUE(b.prepare());
        GGameLevelScene* level = b.level.get();
        CTimerManager* clock = level->SceneNode::getTimerManager();
        ASSERT_NE(clock, nullptr);
        clock->setSpeed(kClockSpeed);
        // Held while the start is drawn, so that the walker is seen where
        // it starts.
        clock->setRunning(false);

        // The developer's grid overlay (F1), switched on and off.
        auto toggleGrid = [level] {
            developerMode = true;
            RefHandle<CEventInputKeyUp> f1 =
                makeRef<CEventInputKeyUp>(0, GGameLevelScene::kGridOverlayKey, false, false, false, false);
            EXPECT_TRUE(level->onKeyUp(f1.get()));
            developerMode = false;
        };
        toggleGrid();

        // A character dressed by the worker's template, on a path found from
        // the west end of the main road to its east end.
        RefHandle<GCharacterNode> walker =
            makeRef<GCharacterNode>(ResourceKey(), level->effectsLayer(), rig.scenes());
        walker->setTemplateName(NameId("Worker1"));
        walker->applyTemplate();
        walker->setLevelScene(level);
        ASSERT_NE(walker->body(), nullptr);
        ASSERT_TRUE(walker->moveTo(vector2d(40, 600), vector2d(990, 470), true));
        EXPECT_GT(walker->path().size(), 3u);
        EXPECT_EQ(walker->currentDirectionState().str().subString(0, 4), stringc("Move"));

        // The start with the overlay, then the same moment without it: the
        // overlay's road cells are opaque and hide the walker.
        frame = takeFrame(rig);
        ASSERT_NE(frame, nullptr);
        EXPECT_GT(distinctColours(frame), 60u);
        startPath = savePng(frame, "level1_grid_walk_start.png");
        toggleGrid();
        frame = takeFrame(rig);
        ASSERT_NE(frame, nullptr);
        (void)savePng(frame, "level1_walk_start.png");
        RefHandle<Image> start = RefHandle<Image>::share(frame);
        toggleGrid();
        clock->setRunning(true);

        ASSERT_TRUE(runUntil(rig, [&] { return walker->path().size() <= 1; }, 20000))
            << "The walker did not arrive; it stands at " << walker->getPosition().X << ", " << walker->getPosition().Y;
        arrivedAt = vector2d(walker->getPosition().X, walker->getPosition().Y);
        frame = takeFrame(rig);
        ASSERT_NE(frame, nullptr);
        endPath = savePng(frame, "level1_grid_walk_end.png");
        toggleGrid();
        frame = takeFrame(rig);
        ASSERT_NE(frame, nullptr);
        (void)savePng(frame, "level1_walk_end.png");
        // The walker left the west end and stands at the east end.
        EXPECT_GT(changedPixels(start.get(), frame, 40, 585, 8), 20u);
        EXPECT_GT(changedPixels(start.get(), frame, 990, 455, 8), 20u);
        walker->stopWalking();
        (void)walker->getParent()->removeChild(walker.get());
    }
    EXPECT_LT(std::fabs(arrivedAt.X - 990.0f), 24.0f);
    EXPECT_LT(std::fabs(arrivedAt.Y - 470.0f), 24.0f);
    std::cout << "Frames: " << startPath << ", " << endPath << "\n";
}

TEST(LevelPictureTest, TheMillProducesItsPilesDropOnTheRoadAndWorkersWalkToThem) {
    START_RIG(rig);
    std::string dropPath, walkPath;
    {
        BundledLevel b(rig.content(), rig.scenes(), rig.device()->getFileSystem());
        ASSERT_TRUE(b.load());
        ASSERT_TRUE(b.prepare());
        GGameLevelScene* level = b.level.get();
        level->SceneNode::getTimerManager()->setSpeed(kClockSpeed);
        // The piles wait for the carrier rather than pick themselves up.
        auto [builders, carrier] = b.startMill();

        // The mill fills its plate and drops its first piles on the road.
        auto work = [&] {
            for (RefHandle<GWorkerNode>& w : builders) {
                if (w->workerState() == WorkerState::Arrived && w->target() == b.mill) w->enterWorkState();
            }
        };
        ASSERT_TRUE(runUntil(rig, [&] { work(); return !b.mill->production().piles().empty(); }, 20000))
            << "The mill dropped nothing; elapsed " << b.mill->production().elapsed() << " of " << b.mill->production().time();
        GOnRoadLocationNode* pile = b.mill->production().piles()[0];
        EXPECT_TRUE(pile->isVisible());
        EXPECT_EQ(pile->getName(), NameId("OnRoadFood"));
        carrier->goTo(pile, true);
        b.mill->showProducePlate(true, false);
        // A moment later: the piles have landed, the builders work at the
        // mill and the carrier is on its way.
        ASSERT_TRUE(runUntil(rig, [&] { return carrier->workerState() == WorkerState::Walking && carrier->path().size() > 2; },
                             10000));
        for (s32 i = 0; i < 6; ++i) ASSERT_TRUE(rig.runFrames(rig.drawer()->frames() + 1));
        Image* frame = takeFrame(rig);
        ASSERT_NE(frame, nullptr);
        EXPECT_GT(distinctColours(frame), 60u);
        dropPath = savePng(frame, "level1_mill_drop.png");
        // The production plate with its pie (full between the first two drop
        // steps, empty from the second on, by when the frame comes depends
        // on the machine's speed).
        ASSERT_NE(b.mill->production().plate().bar(), nullptr);
        EXPECT_TRUE(b.mill->production().plate().node()->isVisible());
        for (RefHandle<GWorkerNode>& w : builders) {
            EXPECT_TRUE(w->workerState() == WorkerState::Arrived || w->workerState() == WorkerState::Walking);
        }

        ASSERT_TRUE(runUntil(rig, [&] { return carrier->workerState() == WorkerState::Arrived; }, 20000));
        const vector2d at(carrier->getPosition().X, carrier->getPosition().Y);
        const vector2d goal = pile->arrivalPointFor(NameId("Worker1"), -1);
        EXPECT_LT(std::fabs(at.X - goal.X) + std::fabs(at.Y - goal.Y), 2.0f);
        frame = takeFrame(rig);
        ASSERT_NE(frame, nullptr);
        walkPath = savePng(frame, "level1_mill_pile_reached.png");
        // The first worker there takes the pile's yield; it reaches the stock
        // when the carrier is home.
        const s32 food = level->getStock(names::Food());
        auto carried = carrier->resources().find(names::Food());
        EXPECT_TRUE(!carried.atEnd() && carried->value > 0);
        pile->collect();
        EXPECT_TRUE(runUntil(rig, [&] { return level->getStock(names::Food()) > food; }, 20000));
    }
    std::cout << "Frames: " << dropPath << ", " << walkPath << "\n";
}

}  // namespace
}  // namespace game::test

// The level's micro-tutorial read from a level's scene file: the holes'
// objects and history actions, the hole image chosen for each, the overlay
// cut from the hole images where holes are still needed, its release when
// none is, its looks, and its rebuilding when the driver comes back.
#include "engine/core/logger.h"
#include "game/base/game_limits.h"
#include "tests/game/nodes/hint_content.h"
#include "tests/support/log_capture.h"

#include <string>

namespace game::test {
namespace {

std::string hole(const char* name, const char* position, const char* bounds, const char* objects,
                 const char* building, const char* actions) {
    std::string xml = "  <SceneNode Type=\"GHoleNode\"><Properties>\n"
                      "   <string Name=\"Name\" Value=\"" + std::string(name) + "\"/>\n"
                      "   <vector3d Name=\"Position\" Value=\"" + position + "\"/>\n"
                      "   <vector3d Name=\"Bounds\" Value=\"" + bounds + "\"/>\n"
                      "   <int Name=\"ImageStretchX\" Value=\"0\"/>\n";
    if (*objects) xml += "   <string Name=\"ObjectsList\" Value=\"" + std::string(objects) + "\"/>\n";
    if (*building) xml += "   <string Name=\"BuildingName\" Value=\"" + std::string(building) + "\"/>\n";
    if (*actions) xml += "   <string Name=\"BuildingActions\" Value=\"" + std::string(actions) + "\"/>\n";
    return xml + "  </Properties></SceneNode>\n";
}

std::string levelScene(const char* overlayBounds, const std::string& holes) {
    return "<SceneNode Type=\"SceneNode\"><Properties><string Name=\"Name\" Value=\"Level\"/>"
           "<vector3d Name=\"Bounds\" Value=\"800, 600, 0\"/></Properties>\n"
           " <SceneNode Type=\"BaseNode\"><Properties><string Name=\"Name\" Value=\"MicroTutorial\"/></Properties>\n"
           "  <SceneNode Type=\"GMultipleHolesNode\"><Properties>\n"
           "   <string Name=\"Name\" Value=\"Hint1\"/>\n"
           "   <vector3d Name=\"Bounds\" Value=\"" + std::string(overlayBounds) + "\"/>\n"
           "  </Properties>\n"
           "  <States>"
           "<State Name=\"Appear\"><Animator Type=\"KeyFrame\"><Properties><bool Name=\"DebugDataVisible\" "
           "Value=\"false\"/></Properties><KeyFrame t=\"0\" Value0=\"false\"/><KeyFrame t=\"600000\" "
           "Value0=\"false\"/></Animator></State>"
           "<State Name=\"Hide\"><Animator Type=\"KeyFrame\"><Properties><bool Name=\"DebugDataVisible\" "
           "Value=\"false\"/></Properties><KeyFrame t=\"0\" Value0=\"false\"/><KeyFrame t=\"600000\" "
           "Value0=\"false\"/></Animator></State>"
           "</States>\n" +
           holes + "  </SceneNode>\n </SceneNode>\n</SceneNode>\n";
}

class MicroTutorialTest : public ::testing::Test {
protected:
    void start(const std::string& scene) {
        writeHoleImages(rig_.dir, "levels/common/MicroTutorial/");
        rig_.dir.write("levels/level1/Level.kscn", scene);
        ASSERT_TRUE(rig_.start());
        root_ = rig_.load("levels/level1/Level.kscn");
        ASSERT_TRUE(root_);
        overlay_ = static_cast<GMultipleHolesNode*>(childPath(root_.get(), {"MicroTutorial", "Hint1"}));
        ASSERT_NE(overlay_, nullptr);
        ASSERT_TRUE(overlay_->isKindOf(GameTypeId::MultipleHolesNode));
    }
    GHoleNode* holeNamed(const char* name) const {
        return static_cast<GHoleNode*>(childPath(overlay_, {name}));
    }
    u32 alphaAt(u32 x, u32 y) const { return overlay_->getOverlayImage()->getPixel(x, y).getAlpha(); }

    NodesRig rig_;
    RefHandle<BaseNode> root_;
    GMultipleHolesNode* overlay_ = nullptr;
    FakeLevel level_;
};

TEST_F(MicroTutorialTest, EachHoleTakesTheImageNearestItsDiagonalAtItsCorner) {
    start(levelScene("600, 400, 0",
                     hole("A", "20, 30, 0", "120, 120, 0", "", "", "") +
                         hole("B", "300, 10, 0", "160, 160, 0", "", "", "") +
                         hole("C", "10, 200, 0", "290, 290, 0", "", "", "") +
                         hole("D", "400, 300, 0", "1e12, 1e12, 0", "", "", "")));
    // The content manager hands out a copy of the level it cached; the copy
    // still finds the images the file's folder names.
    ASSERT_EQ(overlay_->getHoleImages().size(), 4u);
    const array<GMultipleHolesNode::HoleEntry>& holes = overlay_->getHoles();
    ASSERT_EQ(holes.size(), 4u);
    // 120 x 120 (169.7) is nearer 110 (155.6) than 155 (219.2); 160 x 160
    // (226.3) nearer 155; 290 x 290 nearest 200; a hole far beyond every
    // image gets none.
    const u32 sides[] = {110, 155, 200, 0};
    for (u32 i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(holes[i].image ? holes[i].image->getWidth() : 0u, sides[i]);
        EXPECT_EQ(holes[i].hole.get(), overlay_->getChildren()[i]);
    }
    EXPECT_EQ(holes[0].x, 20);
    EXPECT_EQ(holes[0].y, 30);
    EXPECT_EQ(holes[0].width, 120);
    EXPECT_EQ(holes[3].width, 2147483647);

    // Without a level every hole is needed: the image is cut in at the
    // hole's corner, unscaled; outside it the darkening has alpha 100.
    ASSERT_NE(overlay_->getOverlayImage(), nullptr);
    EXPECT_EQ(overlay_->getOverlayImage()->getDimension(), (Dimension2D{600, 400}));
    EXPECT_EQ(alphaAt(20 + 55, 30 + 55), 0u);
    EXPECT_EQ(alphaAt(20, 30), 100u);
    EXPECT_EQ(alphaAt(590, 10), 100u);
    // The texture got the same pixels.
    IDriverTexture* texture = overlay_->getOverlayTexture()->getImageTexture()->getDriverTexture();
    auto* memory = static_cast<kyr::test::MemoryTexture*>(texture);
    EXPECT_EQ(memory->pixels()->getPixel(75, 85).getAlpha(), 0u);
    EXPECT_EQ(memory->pixels()->getPixel(590, 10).getAlpha(), 100u);
    EXPECT_EQ(overlay_->getTextureRectangle(), rect(0, 0, 1, 1));
    EXPECT_EQ(overlay_->getAtlasTexture(), overlay_->getOverlayTexture());
}

TEST_F(MicroTutorialTest, OverlappingHolesMultiplyTheirAlphas) {
    start(levelScene("400, 300, 0",
                     hole("A", "0, 0, 0", "110, 110, 0", "", "", "") + hole("B", "40, 0, 0", "110, 110, 0", "", "", "")));
    const RefHandle<Image> image = makeHoleImage(110);
    // Where both soft edges cover the pixel, each hole takes its share.
    for (u32 x = 70; x < 110; ++x) {
        const u32 a = image->getPixel(x, 55).getAlpha();
        const u32 b = image->getPixel(x - 40, 55).getAlpha();
        if (a > 250 || b > 250) continue;
        EXPECT_EQ(alphaAt(x, 55), (100 * a / 256) * b / 256) << x;
    }
    // Alone, a hole pixel above the threshold leaves the darkening.
    EXPECT_EQ(alphaAt(150, 2), 100u);
    EXPECT_EQ(alphaAt(2, 2), 100u);
}

TEST_F(MicroTutorialTest, AHoleIsNeededWhileItsObjectsAreOpenOrItsActionsAreNotInTheHistory) {
    start(levelScene("400, 300, 0",
                     hole("Objects", "0, 0, 0", "110, 110, 0", "Road:Rock;:Tree", "", "") +
                         hole("Actions", "200, 0, 0", "110, 110, 0", "", "Mill", "Build;Repair")));
    GHoleNode* objects = holeNamed("Objects");
    GHoleNode* actions = holeNamed("Actions");
    // Two pieces: the road's rock, and a tree in any group.
    ASSERT_EQ(objects->getObjectsByGroup().size(), 2u);
    EXPECT_EQ(objects->getObjectsByGroup().find(NameId("Road"))->value[0], NameId("Rock"));
    EXPECT_EQ(objects->getObjectsByGroup().find(NameId())->value[0], NameId("Tree"));
    EXPECT_EQ(actions->getActions().size(), 2u);

    // The level's on-road locations: a rock on another road first, then the
    // road's own rock, and a tree.
    RefHandle<BaseNode> road = makeRef<BaseNode>(ResourceKey(), nullptr, nullptr);
    road->setName(NameId("Road"));
    RefHandle<BaseNode> other = makeRef<BaseNode>(ResourceKey(), nullptr, nullptr);
    other->setName(NameId("Other"));
    auto location = [](BaseNode* parent, const char* name) {
        RefHandle<ControlNode> node = makeRef<ControlNode>(ResourceKey(), parent, nullptr);
        node->setName(NameId(name));
        return node.get();
    };
    ControlNode* foreignRock = location(other.get(), "Rock");
    ControlNode* rock = location(road.get(), "Rock");
    ControlNode* tree = location(other.get(), "Tree");
    level_.onRoadLocations.push_back(foreignRock);
    level_.onRoadLocations.push_back(rock);
    level_.onRoadLocations.push_back(tree);
    overlay_->setLevelScene(&level_);

    auto record = [](s32 action, const char* place) {
        HistoryRecord r;
        r.action = action;
        r.placeName = NameId(place);
        return r;
    };
    // All open: both needed.
    EXPECT_TRUE(overlay_->isHoleActive(*objects));
    EXPECT_TRUE(overlay_->isHoleActive(*actions));
    // The road's rock completed; the tree is the open one.
    level_.states[rock] = kBuildingStateCompleted;
    EXPECT_TRUE(overlay_->isHoleActive(*objects));
    // A disabled tree is not open either.
    tree->setEnabled(false);
    EXPECT_FALSE(overlay_->isHoleActive(*objects));
    // The foreign rock never counted.
    level_.states[foreignRock] = kBuildingStateCompleted;
    EXPECT_FALSE(overlay_->isHoleActive(*objects));

    // Two builds do not stand for a build and a repair.
    level_.history.push_back(record(0, "Mill"));
    level_.history.push_back(record(0, "Mill"));
    level_.history.push_back(record(1, "Barn"));
    EXPECT_TRUE(overlay_->isHoleActive(*actions));
    level_.history.push_back(record(1, "Mill"));
    EXPECT_FALSE(overlay_->isHoleActive(*actions));

    // Nothing needed any more: the overlay goes for good, and the holes are
    // hidden.
    overlay_->updateOverlay();
    EXPECT_EQ(overlay_->getOverlayImage(), nullptr);
    EXPECT_EQ(overlay_->getOverlayTexture(), nullptr);
    EXPECT_EQ(overlay_->getAtlasTexture(), nullptr);
    EXPECT_FALSE(objects->isVisible());
    EXPECT_FALSE(actions->isVisible());
    level_.history.clear();
    overlay_->updateOverlay();
    EXPECT_EQ(overlay_->getOverlayImage(), nullptr);
    overlay_->setVisible(true);
    overlay_->appear();
    EXPECT_FALSE(overlay_->isVisible());
}

TEST_F(MicroTutorialTest, AppearAndHideEnterTheirStatesOnce) {
    start(levelScene("400, 300, 0", hole("A", "0, 0, 0", "110, 110, 0", "", "", "")));
    RefHandle<SceneNode> scene = RefHandle<SceneNode>::share(static_cast<SceneNode*>(root_.get()));
    ASSERT_TRUE(rig_.scenes()->setRootScene(scene.get()));
    rig_.step(20);
    overlay_->appear();
    ASSERT_NE(overlay_->getCurrentState(), nullptr);
    const NodeState* appearing = overlay_->getCurrentState();
    EXPECT_EQ(appearing->getNameId(), NameId("Appear"));
    overlay_->appear();
    EXPECT_EQ(overlay_->getCurrentState(), appearing);
    overlay_->hide();
    EXPECT_EQ(overlay_->getCurrentState()->getNameId(), NameId("Hide"));
    EXPECT_TRUE(overlay_->isVisible());
}

TEST_F(MicroTutorialTest, ALostDriverTakesTheTextureAndANewOneGetsItBackFromTheKeptImage) {
    start(levelScene("400, 300, 0", hole("A", "0, 0, 0", "110, 110, 0", "", "", "")));
    // The level's scene manager passes the device's events down its tree.
    RefHandle<SceneNode> scene = RefHandle<SceneNode>::share(static_cast<SceneNode*>(root_.get()));
    ASSERT_TRUE(rig_.scenes()->setRootScene(scene.get()));
    rig_.step(20);
    Image* kept = overlay_->getOverlayImage();
    ASSERT_NE(kept, nullptr);

    RefHandle<RecordingDriver> next = makeRef<RecordingDriver>(Dimension2D{800, 600});
    rig_.context()->useVideoDriver(next.get());
    EXPECT_EQ(overlay_->getOverlayImage(), kept);
    ASSERT_NE(overlay_->getOverlayTexture(), nullptr);
    EXPECT_EQ(overlay_->getAtlasTexture(), overlay_->getOverlayTexture());
    auto* memory = static_cast<kyr::test::MemoryTexture*>(
        overlay_->getOverlayTexture()->getImageTexture()->getDriverTexture());
    EXPECT_EQ(memory->pixels()->getPixel(55, 55).getAlpha(), 0u);
    EXPECT_EQ(memory->pixels()->getPixel(300, 200).getAlpha(), 100u);
}

TEST_F(MicroTutorialTest, BoundsUnderAPixelOrBeyondTheLimitMakeNoOverlay) {
    for (const char* bounds : {"0.5, 300, 0", "300, -4, 0", "9000, 300, 0"}) {
        SCOPED_TRACE(bounds);
        NodesRig rig;
        writeHoleImages(rig.dir, "levels/common/MicroTutorial/");
        rig.dir.write("levels/level1/Level.kscn", levelScene(bounds, hole("A", "0, 0, 0", "110, 110, 0", "", "", "")));
        ASSERT_TRUE(rig.start());
        RefHandle<BaseNode> root = rig.load("levels/level1/Level.kscn");
        auto* overlay = static_cast<GMultipleHolesNode*>(childPath(root.get(), {"MicroTutorial", "Hint1"}));
        ASSERT_NE(overlay, nullptr);
        EXPECT_EQ(overlay->getOverlayImage(), nullptr);
        overlay->appear();
        EXPECT_FALSE(overlay->isVisible());
    }
}

TEST_F(MicroTutorialTest, MissingHoleImagesAreLoggedAndLeaveNoHoles) {
    rig_.dir.write("levels/level1/Level.kscn", levelScene("400, 300, 0", hole("A", "0, 0, 0", "110, 110, 0", "", "", "")));
    ASSERT_TRUE(rig_.start());
    kyr::test::LogCapture log;
    RefHandle<BaseNode> root = rig_.load("levels/level1/Level.kscn");
    auto* overlay = static_cast<GMultipleHolesNode*>(childPath(root.get(), {"MicroTutorial", "Hint1"}));
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->getHoleImages().size(), 0u);
    EXPECT_EQ(overlay->getHoles().size(), 0u);
    EXPECT_TRUE(log.contains("Micro-tutorial hole image missing: levels/common/MicroTutorial/Hole110x110.png"));
}

TEST(HoleNodeTest, ListsSplitAtTheirSeparatorsAndAreWrittenBackAsStored) {
    NodesRig rig;
    ASSERT_TRUE(rig.start());
    RefHandle<GHoleNode> hole = makeRef<GHoleNode>(ResourceKey(), nullptr, nullptr);
    RefHandle<PropertySet> set = makeRef<PropertySet>();
    set->setText("ObjectsList", "G:A;:B;NoColon;X:Y:Z;");
    set->setText("BuildingName", "Mill");
    set->setText("BuildingActions", "Build;;Repair;Dance");
    hole->readProperties(*set);
    EXPECT_EQ(hole->getObjectsEntries().size(), 5u);
    ASSERT_EQ(hole->getObjectsByGroup().size(), 2u);
    EXPECT_EQ(hole->getObjectsByGroup().find(NameId("G"))->value.size(), 1u);
    EXPECT_EQ(hole->getObjectsByGroup().find(NameId())->value[0], NameId("B"));
    ASSERT_EQ(hole->getActions().size(), 3u);
    EXPECT_EQ(hole->getActions()[0], 0);
    EXPECT_EQ(hole->getActions()[1], 1);
    EXPECT_EQ(hole->getActions()[2], -1);

    RefHandle<PropertySet> written = makeRef<PropertySet>();
    hole->writeProperties(*written);
    EXPECT_EQ(written->getText("ObjectsList"), stringc("G:A;:B;NoColon;X:Y:Z;"));
    EXPECT_EQ(written->getText("BuildingActions"), stringc("Build;;Repair;Dance"));
    // Through the table the text is only stored.
    hole->setProperty("BuildingActions", CPropertyDataString::create(stringc("PutOutFire")));
    EXPECT_EQ(hole->getBuildingActions(), stringc("PutOutFire"));
    EXPECT_EQ(hole->getActions().size(), 3u);
    RefHandle<BaseNode> copy = hole->clone(nullptr);
    EXPECT_EQ(static_cast<GHoleNode*>(copy.get())->getActions().size(), 3u);
    EXPECT_EQ(static_cast<GHoleNode*>(copy.get())->getObjectsByGroup().size(), 2u);
}

}  // namespace
}  // namespace game::test

namespace game::test {
namespace {

// Overlays are a budget: a small scene file asking for many large overlays
// gets what fits in the overlay-pixel budget and the overlay count, with
// one warning, and loads at once; a side past the limit makes none.
TEST(MicroTutorialBudgetTest, OverlaysPastTheBudgetAreRefusedWithOneWarning) {
    std::string overlays;
    // The content cache keeps the file's first reading, whose overlays hold
    // their share of the budget beside the copy handed out: ten overlays
    // twice pass the overlay count.
    const s32 asked = 10;
    for (s32 i = 0; i < asked; ++i) {
        overlays += "  <SceneNode Type=\"GMultipleHolesNode\"><Properties><string Name=\"Name\" Value=\"H" +
                    std::to_string(i) + "\"/><vector3d Name=\"Bounds\" Value=\"400, 300, 0\"/></Properties>\n" +
                    hole("A", "0, 0, 0", "110, 110, 0", "", "", "") + "  </SceneNode>\n";
    }
    overlays += "  <SceneNode Type=\"GMultipleHolesNode\"><Properties><string Name=\"Name\" Value=\"Wide\"/>"
                "<vector3d Name=\"Bounds\" Value=\"5000, 16, 0\"/></Properties></SceneNode>\n";
    const std::string scene =
        "<SceneNode Type=\"SceneNode\"><Properties><string Name=\"Name\" Value=\"Level\"/></Properties>\n"
        " <SceneNode Type=\"BaseNode\"><Properties><string Name=\"Name\" Value=\"MicroTutorial\"/></Properties>\n" +
        overlays + " </SceneNode>\n</SceneNode>\n";
    {
    NodesRig rig;
    writeHoleImages(rig.dir, "levels/common/MicroTutorial/");
    rig.dir.write("levels/level1/Level.kscn", scene);
    ASSERT_TRUE(rig.start());
    kyr::test::LogCapture log;
    RefHandle<BaseNode> root = rig.load("levels/level1/Level.kscn");
    ASSERT_TRUE(root);
    BaseNode* group = childPath(root.get(), {"MicroTutorial"});
    ASSERT_NE(group, nullptr);
    u64 pixels = 0;
    s32 made = 0;
    for (BaseNode* child : group->getChildren()) {
        if (!child->isKindOf(GameTypeId::MultipleHolesNode)) continue;
        const Image* image = static_cast<GMultipleHolesNode*>(child)->getOverlayImage();
        if (!image) continue;
        ++made;
        pixels += static_cast<u64>(image->getWidth()) * image->getHeight();
        EXPECT_LE(image->getWidth(), limits::kMaxOverlaySide);
    }
    EXPECT_GT(made, 0);
    EXPECT_LT(made, asked);
    EXPECT_LE(made, limits::kMaxOverlays);
    EXPECT_LE(pixels, limits::kMaxOverlayPixels);
    EXPECT_LE(GMultipleHolesNode::overlayPixelsInUse(), limits::kMaxOverlayPixels);
    s32 warnings = 0;
    for (const std::string& line : log.lines()) warnings += line.find("would pass the budget") != std::string::npos;
    EXPECT_EQ(warnings, 1);
    }
    // Gone with their nodes: the budget is free again.
    EXPECT_EQ(GMultipleHolesNode::overlayPixelsInUse(), 0u);
}

}  // namespace
}  // namespace game::test

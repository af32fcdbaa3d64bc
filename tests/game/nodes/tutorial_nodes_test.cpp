// The tutorial's visuals read from scene files: the darkening with a hole
// (its inverted hit test, the hole as the nine-grid's centre cell, the enter
// and leave events through the queue, the hit shift's limit), the marker's
// fixed anchor and the dialog's parts and clicks.
#include "engine/nodes/button_node.h"
#include "game/base/game_events.h"
#include "tests/game/nodes/hint_content.h"

#include <string>
#include <vector>

namespace game::test {
namespace {

// Writes down the game and click events a node is offered.
class EventLog : public EventReceiver {
public:
    EventLog() : EventReceiver(0xFFFFFFFFu) {}
    // The answer is false for each event, logged or not, so watching never takes an event away
    // from the nodes behind the log. The tests that expect input() to return false depend on this.
    bool handleEvent(CEvent* event) override {
        const u32 id = event->typeId();
        // The type id picks the cast: static_cast checks nothing at run time, so each branch may
        // only cast to the event class that belongs to its id.
        if (id == GameEventId::HoleDarkeningEntered) {
            lines.push_back("entered " + nameOf(static_cast<GEventHoleDarkeningEntered*>(event)->hole));
        } else if (id == GameEventId::HoleDarkeningLeft) {
            lines.push_back("left " + nameOf(static_cast<GEventHoleDarkeningLeft*>(event)->hole));
        } else if (id == EventId::SceneControlClicked) {
            lines.push_back("clicked " + nameOf(static_cast<CEventSceneControlClicked*>(event)->control));
        }
        return false;
    }
    // A null node is written as "-", so an event without a node still leaves a readable line. The
    // characters are copied into the returned string before the expression ends, so it does not
    // matter if getName() hands out a temporary.
    static std::string nameOf(const BaseNode* node) { return node ? node->getName().str().c_str() : "-"; }
    std::vector<std::string> take() {
        std::vector<std::string> out;
        // Swapping with an empty vector hands over the lines and clears the log in one step, so
        // each take() reports only what came since the one before. A test that skips a take()
        // finds the older lines in its next comparison.
        out.swap(lines);
        return out;
    }
    std::vector<std::string> lines;

protected:
    // Protected, so a log cannot live on the stack or be deleted directly; it is made with makeRef
    // and held by a RefHandle.
    ~EventLog() override = default;
};

// Several values here are chosen to be overruled. HitShiftTopLeft is 150, above the limit of 100
// that setProperty applies, and the marker's bounds, pivot, CanBeHit and TemplateName all differ
// from what the marker must end up with. HitShiftBottomRight is left out, so it keeps its default.
// The hole spans (100, 100) to (300, 200), and the expected numbers in the tests are worked out
// from that.
const char* const kDarkeningScene =
    "<SceneNode Type=\"SceneNode\">\n"
    " <Uses><AtlasTextureCollection Value=\"art/icons.xml\"/></Uses>\n"
    " <Properties><string Name=\"Name\" Value=\"Tutorial\"/><vector3d Name=\"Bounds\" Value=\"800, 600, 0\"/>"
    "</Properties>\n"
    " <SceneNode Type=\"GNineGridHoleNode\"><Properties>\n"
    "  <string Name=\"Name\" Value=\"Darkening\"/>\n"
    "  <vector3d Name=\"Bounds\" Value=\"800, 600, 0\"/>\n"
    "  <atlasTexture Name=\"AtlasTexture\" Value=\"frame.png\"/>\n"
    "  <vector2d Name=\"TopLeftDelta\" Value=\"8, 8\"/>\n"
    "  <vector2d Name=\"BottomRightDelta\" Value=\"8, 8\"/>\n"
    "  <vector2d Name=\"HoleTopLeft\" Value=\"100, 100\"/>\n"
    "  <vector2d Name=\"HoleBottomRight\" Value=\"300, 200\"/>\n"
    "  <vector2d Name=\"HitShiftTopLeft\" Value=\"150, 150\"/>\n"
    " </Properties></SceneNode>\n"
    " <SceneNode Type=\"GMarkerNode\"><Properties>\n"
    "  <string Name=\"Name\" Value=\"Place\"/>\n"
    "  <vector3d Name=\"Position\" Value=\"300, 200, 0\"/>\n"
    "  <vector3d Name=\"Bounds\" Value=\"50, 50, 0\"/>\n"
    "  <vector2d Name=\"PivotPoint\" Value=\"0, 0\"/>\n"
    "  <bool Name=\"CanBeHit\" Value=\"true\"/>\n"
    "  <bool Name=\"Visible\" Value=\"true\"/>\n"
    "  <string Name=\"TemplateName\" Value=\"Other\"/>\n"
    " </Properties></SceneNode>\n"
    "</SceneNode>\n";

// The child's position of (40, 40, 3) is deliberately off the anchor's centre: the marker test
// expects x and y to be replaced by 9 and the depth of 3 to survive.
const char* const kTutorialTemplates =
    "<SceneNode Type=\"TemplateCollectionNode\">\n"
    " <SceneNode Type=\"BaseNode\"><Properties><string Name=\"Name\" Value=\"CenterMarker\"/></Properties>\n"
    "  <SceneNode Type=\"BaseNode\"><Properties><string Name=\"Name\" Value=\"Marker\"/>"
    "<vector3d Name=\"Position\" Value=\"40, 40, 3\"/></Properties></SceneNode>\n"
    " </SceneNode>\n"
    "</SceneNode>\n";

class TutorialNodesTest : public ::testing::Test {
protected:
    // The order matters: the files are written before the rig starts, and the templates are loaded
    // before the scene is entered, because the scene's marker builds its child from the
    // "CenterMarker" template.
    void SetUp() override {
        writeIconAtlas(rig_.dir);
        writeMonoFont(rig_.dir);
        rig_.dir.write("tutorial.kscn", kDarkeningScene);
        rig_.dir.write("templates.kscn", kTutorialTemplates);
        ASSERT_TRUE(rig_.start());
        ASSERT_TRUE(rig_.useTemplates("templates.kscn"));
        scene_ = rig_.enter("tutorial.kscn");
        ASSERT_TRUE(scene_);
        // The cast is unchecked, so the null test and the two isKindOf tests follow at once. The
        // second one also pins that the darkening counts as a nine-grid sprite, whose quads a test
        // reads.
        darkening_ = static_cast<GNineGridHoleNode*>(childPath(scene_.get(), {"Darkening"}));
        ASSERT_NE(darkening_, nullptr);
        ASSERT_TRUE(darkening_->isKindOf(GameTypeId::NineGridHoleNode));
        ASSERT_TRUE(darkening_->isKindOf(NodeTypeId::NineGridSprite));
        log_ = makeRef<EventLog>();
        scene_->addPreHandler(log_.get());
    }
    void TearDown() override {
        // TearDown also runs when an assertion in SetUp has failed, and then there may be no scene
        // to take the log from.
        if (scene_) scene_->removePreHandler(log_.get());
    }

    // Input as the device hands it to the scene manager, then the queue.
    bool input(const RefHandle<CEvent>& event) {
        // Hit tests need current world matrices, and a test may have changed nodes since the last
        // step, so the transforms are brought up to date before the event is routed.
        rig_.scenes()->updateWorldTransform();
        const bool handled = rig_.scenes()->route(RouteMode::SelfThenChildren, event.get());
        // Entered and left events are posted, not sent at once, so the log sees them only after
        // this step has run the queue. The result returned is the one from routing the input
        // itself.
        rig_.step(20);
        return handled;
    }

    NodesRig rig_;
    RefHandle<SceneNode> scene_;
    GNineGridHoleNode* darkening_ = nullptr;
    RefHandle<EventLog> log_;
};

TEST_F(TutorialNodesTest, TheDarkeningIsHitEverywhereButInsideTheClickThroughRectangle) {
    // The shifts count in percent of the hole's size, not in pixels: 10 moves the left edge in by
    // 20 of 200, from 100 to 120, and the top edge by 10 of 100, from 100 to 110.
    darkening_->setHitShiftTopLeft(vector2d(10, 10));
    darkening_->setHitShiftBottomRight(vector2d(10, 10));
    // The hole is 200 x 100: the click-through rectangle is (120, 110) to
    // (280, 190), its edges belonging to the darkening.
    const struct {
        f32 x, y;
        // The point (115, 150) lies inside the visible hole but left of 120, so it is still a hit;
        // (120, 150) and (200, 190) lie exactly on an edge of the rectangle.
        bool hit;
    } points[] = {{200, 150, false}, {121, 111, false}, {279, 189, false}, {115, 150, true},
                  {120, 150, true},  {200, 190, true},  {50, 50, true},    {700, 500, true}};
    for (const auto& p : points) {
        SCOPED_TRACE(std::to_string(p.x) + ", " + std::to_string(p.y));
        EXPECT_EQ(darkening_->hitSelf(vector2d(p.x, p.y)), p.hit);
    }
    // The hole is the nine-grid's centre cell.
    darkening_->layoutGrid();
    const QuadRecord& centre = darkening_->getQuads()[4];
    EXPECT_EQ(centre.vertices[0].pos.X, 100.0f);
    EXPECT_EQ(centre.vertices[0].pos.Y, 100.0f);
    EXPECT_EQ(centre.vertices[2].pos.X, 300.0f);
    EXPECT_EQ(centre.vertices[2].pos.Y, 200.0f);

    // Hole corners at (0, 0): everything is darkening.
    darkening_->setHoleTopLeft(vector2d(0, 0));
    darkening_->setHoleBottomRight(vector2d(0, 0));
    EXPECT_TRUE(darkening_->hitSelf(vector2d(0, 0)));
    EXPECT_TRUE(darkening_->hitSelf(vector2d(400, 300)));
}

TEST_F(TutorialNodesTest, AFadedHiddenOrUnhittableDarkeningSwallowsNothing) {
    // This point is outside the hole, so the shift of 150 read from the file has no say in the
    // results. Each condition is put back before the next one is tried, so each refusal has a
    // single cause.
    const vector2d outside(50, 50);
    ASSERT_TRUE(darkening_->hitSelf(outside));
    // The first component is the alpha. The limit lies between these two values: at 20 the
    // darkening is no longer hit, at 21 it is.
    darkening_->setTintColor(color(20, 255, 255, 255));
    EXPECT_FALSE(darkening_->hitSelf(outside));
    darkening_->setTintColor(color(21, 255, 255, 255));
    EXPECT_TRUE(darkening_->hitSelf(outside));
    darkening_->setVisible(false);
    EXPECT_FALSE(darkening_->hitSelf(outside));
    darkening_->setVisible(true);
    darkening_->setCanBeHit(false);
    EXPECT_FALSE(darkening_->hitSelf(outside));
    darkening_->setCanBeHit(true);
    darkening_->setAtlasTexture(nullptr);
    EXPECT_FALSE(darkening_->hitSelf(outside));
}

TEST_F(TutorialNodesTest, EnteringAndLeavingTheDarkeningArePostedOnceEachThroughTheQueue) {
    // The whole hole must let the pointer through here. With the file's 150 percent the left edge
    // would move to 100 + 300 = 400, beyond the hole's right edge at 300, and (200, 150) would not
    // be a way out.
    darkening_->setHitShiftTopLeft(vector2d(0, 0));
    // Onto the darkening: entered, and the move is taken.
    EXPECT_TRUE(input(makeRef<CEventInputMouseMove>(50, 50)));
    EXPECT_EQ(log_->take(), (std::vector<std::string>{"entered Darkening"}));
    EXPECT_TRUE(darkening_->isInside());
    // The darkening remembers that the pointer is inside, so a second move over it is still taken
    // but posts no further event.
    EXPECT_TRUE(input(makeRef<CEventInputMouseMove>(60, 60)));
    EXPECT_TRUE(log_->take().empty());
    // Into the hole: left once; the move goes on to what lies under it.
    EXPECT_FALSE(input(makeRef<CEventInputMouseMove>(200, 150)));
    EXPECT_EQ(log_->take(), (std::vector<std::string>{"left Darkening"}));
    EXPECT_FALSE(input(makeRef<CEventInputMouseMove>(210, 150)));
    EXPECT_TRUE(log_->take().empty());
    EXPECT_TRUE(input(makeRef<CEventInputMouseMove>(50, 50)));
    EXPECT_EQ(log_->take(), (std::vector<std::string>{"entered Darkening"}));

    // Presses: swallowed on the darkening, passed on inside the hole.
    EXPECT_TRUE(input(makeRef<CEventInputMouseLeftDown>(50, 50)));
    EXPECT_TRUE(input(makeRef<CEventInputMouseLeftUp>(50, 50)));
    EXPECT_FALSE(input(makeRef<CEventInputMouseLeftDown>(200, 150)));
    EXPECT_FALSE(input(makeRef<CEventInputMouseLeftUp>(200, 150)));

    // Fading out leaves the darkening at the next move.
    darkening_->setTintColor(color(10, 255, 255, 255));
    EXPECT_FALSE(input(makeRef<CEventInputMouseMove>(50, 50)));
    EXPECT_EQ(log_->take(), (std::vector<std::string>{"left Darkening"}));
}

TEST_F(TutorialNodesTest, TheHitShiftIsLimitedThroughTheTableButReadFromAFileAsItIs) {
    EXPECT_EQ(darkening_->getHitShiftTopLeft(), vector2d(150, 150));
    // The limit works on each component by itself and only from above: 150 becomes 100 while 40
    // stays, and below, 250 becomes 100 while -5 is kept.
    darkening_->setProperty("HitShiftTopLeft", CPropertyDataVector2d::create(vector2d(150, 40)));
    EXPECT_EQ(darkening_->getHitShiftTopLeft(), vector2d(100, 40));
    darkening_->setProperty("HitShiftBottomRight", CPropertyDataVector2d::create(vector2d(-5, 250)));
    EXPECT_EQ(darkening_->getHitShiftBottomRight(), vector2d(-5, 100));

    // The copy takes all four, and the writer writes those that are set.
    RefHandle<BaseNode> copy = darkening_->clone(nullptr);
    auto* hole = static_cast<GNineGridHoleNode*>(copy.get());
    EXPECT_EQ(hole->getHoleTopLeft(), vector2d(100, 100));
    EXPECT_EQ(hole->getHoleBottomRight(), vector2d(300, 200));
    EXPECT_EQ(hole->getHitShiftTopLeft(), vector2d(100, 40));
    // Whether the pointer is inside belongs to the running node, and a copy starts outside.
    EXPECT_FALSE(hole->isInside());
    RefHandle<PropertySet> set = makeRef<PropertySet>();
    hole->writeProperties(*set);
    EXPECT_GE(set->indexOf("HoleTopLeft"), 0);
    EXPECT_GE(set->indexOf("HitShiftBottomRight"), 0);
    // Zero is the default and is not written, so the name must be missing, which indexOf reports
    // as a negative number. A second, empty set is needed, since the first one still holds the
    // earlier entry.
    hole->setHitShiftBottomRight(vector2d(0, 0));
    RefHandle<PropertySet> again = makeRef<PropertySet>();
    hole->writeProperties(*again);
    EXPECT_LT(again->indexOf("HitShiftBottomRight"), 0);
}

TEST_F(TutorialNodesTest, TheMarkerIsAnUnhittable18PixelAnchorCentredOnItsPosition) {
    auto* marker = static_cast<GMarkerNode*>(childPath(scene_.get(), {"Place"}));
    ASSERT_NE(marker, nullptr);
    // Whatever the file says about its size, pivot and hits.
    EXPECT_EQ(marker->getBounds(), vector3d(18, 18, 100));
    EXPECT_EQ(marker->getPivotPoint(), vector2d(9, 9));
    EXPECT_FALSE(marker->getCanBeHit());
    EXPECT_TRUE(marker->isVisible());
    // The template is always the marker's own.
    EXPECT_EQ(marker->getTemplateName(), NameId("CenterMarker"));
    scene_->updateWorldTransform();
    // Elements 12 and 13 hold the translation. The pivot of (9, 9) is taken off the position of
    // (300, 200), giving 291 and 191, so the centre of the 18 pixel square falls on the position.
    EXPECT_EQ(marker->getWorldMatrix().M[12], 291.0f);
    EXPECT_EQ(marker->getWorldMatrix().M[13], 191.0f);
    BaseNode* child = marker->getMarker();
    ASSERT_NE(child, nullptr);
    // The "Marker" child sits at the anchor's centre, its depth kept, in
    // the marker's colour.
    marker->setMarkerColor(color(0xFF00FF00u));
    // The child's place and colour are looked at only after a transform update, so the test does
    // not demand that the setter alone brings them up to date.
    marker->updateWorldTransform();
    EXPECT_EQ(child->getPosition(), vector3d(9, 9, 3));
    EXPECT_EQ(child->getTintColor(), color(0xFF00FF00u));
    marker->setMarkerVisible(false);
    EXPECT_FALSE(child->isVisible());

    // The copy is made after the colour and the hidden state were changed, so both values checked
    // below differ from those the scene started with.
    RefHandle<BaseNode> copy = marker->clone(scene_.get());
    auto* copied = static_cast<GMarkerNode*>(copy.get());
    EXPECT_FALSE(copied->isMarkerVisible());
    EXPECT_EQ(copied->getMarkerColor(), color(0xFF00FF00u));

    // A new marker starts hidden; one without a "Marker" child still
    // anchors.
    RefHandle<GMarkerNode> bare = makeRef<GMarkerNode>(ResourceKey(), nullptr, nullptr);
    EXPECT_FALSE(bare->isVisible());
    // This node is not read from a file, so the step that follows loading is called by hand.
    // Without templates there is no child to find, yet the pivot still applies: 10 - 9 = 1.
    bare->afterLoad();
    bare->setPosition(vector3d(10, 10, 0));
    bare->updateWorldTransform();
    EXPECT_EQ(bare->getMarker(), nullptr);
    EXPECT_EQ(bare->getWorldMatrix().M[12], 1.0f);
}

// ---- The dialog ----

std::string dialogScene(const char* skipType, const char* textType, bool window) {
    // These three parts are in each variant of the dialog. The window flag drops the whole
    // "HintWindow" branch with its background, text and button, while the two type arguments keep
    // the names and change only the classes, which separates binding by name from binding by
    // class.
    std::string parts =
        "  <SceneNode Type=\"BaseNode\"><Properties><string Name=\"Name\" Value=\"Darkening\"/></Properties>"
        "</SceneNode>\n"
        "  <SceneNode Type=\"BaseNode\"><Properties><string Name=\"Name\" Value=\"TARVIN\"/></Properties>"
        "</SceneNode>\n"
        "  <SceneNode Type=\"BaseNode\"><Properties><string Name=\"Name\" Value=\"Character\"/></Properties>"
        "</SceneNode>\n";
    if (window) {
        parts += "  <SceneNode Type=\"ControlNode\"><Properties><string Name=\"Name\" Value=\"HintWindow\"/></Properties>\n"
                 "   <SceneNode Type=\"BaseNode\"><Properties><string Name=\"Name\" Value=\"Bg\"/></Properties>"
                 "</SceneNode>\n"
                 "   <SceneNode Type=\"" +
                 std::string(textType) +
                 "\"><Properties><string Name=\"Name\" Value=\"Text\"/></Properties></SceneNode>\n"
                 "   <SceneNode Type=\"" +
                 std::string(skipType) +
                 "\"><Properties><string Name=\"Name\" Value=\"SkipTutorialButton\"/>"
                 "<vector3d Name=\"Bounds\" Value=\"50, 20, 0\"/></Properties></SceneNode>\n"
                 "  </SceneNode>\n";
    }
    return "<SceneNode Type=\"SceneNode\"><Properties><string Name=\"Name\" Value=\"Hints\"/></Properties>\n"
           " <SceneNode Type=\"GDialogNode\"><Properties><string Name=\"Name\" Value=\"TutorialWindow\"/>"
           "<vector3d Name=\"Bounds\" Value=\"400, 300, 0\"/></Properties>\n" +
           parts + " </SceneNode>\n</SceneNode>\n";
}

TEST(DialogNodeTest, BindsItsPartsByNameAndClassAndPassesClicksOn) {
    NodesRig rig;
    rig.dir.write("dialog.kscn", dialogScene("ButtonNode", "TextNode", true));
    // Both names are present in this file, but the button is a plain BaseNode and the text a
    // SpriteNode, so only a class check can refuse them.
    rig.dir.write("wrong.kscn", dialogScene("BaseNode", "SpriteNode", true));
    rig.dir.write("bare.kscn", dialogScene("ButtonNode", "TextNode", false));
    ASSERT_TRUE(rig.start());
    RefHandle<SceneNode> scene = rig.enter("dialog.kscn");
    ASSERT_TRUE(scene);
    auto* dialog = static_cast<GDialogNode*>(childPath(scene.get(), {"TutorialWindow"}));
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->isKindOf(GameTypeId::DialogNode));
    EXPECT_NE(dialog->getDarkening(), nullptr);
    EXPECT_NE(dialog->getHeroImage(), nullptr);
    EXPECT_NE(dialog->getCharacter(), nullptr);
    EXPECT_NE(dialog->getHintWindow(), nullptr);
    EXPECT_NE(dialog->getWindowBackground(), nullptr);
    ASSERT_NE(dialog->getWindowText(), nullptr);
    ButtonNode* skip = dialog->getSkipButton();
    ASSERT_NE(skip, nullptr);

    // The switches are called on the dialog and checked on the button, which shows that they reach
    // the bound part rather than a state of the dialog's own.
    dialog->setSkipButtonEnabled(false);
    EXPECT_FALSE(skip->isEnabled());
    dialog->setSkipButtonVisible(false);
    EXPECT_FALSE(skip->isVisible());
    dialog->setSkipButtonText(stringw(u"%GamePlay_SkipTutorialBtn%"));
    EXPECT_EQ(skip->getText(), stringw(u"%GamePlay_SkipTutorialBtn%"));
    dialog->setDarkeningVisible(false);
    EXPECT_FALSE(dialog->getDarkening()->isVisible());

    // The skip button's click climbs through the dialog unchanged; the
    // dialog's own activation raises nothing.
    RefHandle<EventLog> log = makeRef<EventLog>();
    scene->addPreHandler(log.get());
    // The event starts at the button and climbs to the scene, where the log waits. The logged name
    // must still be the button's, so a dialog that put itself in as the control would fail the
    // comparison below.
    RefHandle<CEvent> clicked = makeRef<CEventSceneControlClicked>(skip);
    (void)skip->route(RouteMode::SelfThenUp, clicked.get());
    RefHandle<CEvent> activated = makeRef<CEventSceneControlActivate>(dialog);
    EXPECT_FALSE(dialog->handleEvent(activated.get()));
    // Were the dialog to post a click for its activation, it would sit in the queue until this
    // step and then show as a second line, so the exact list is compared only afterwards.
    rig.step(20);
    EXPECT_EQ(log->take(), (std::vector<std::string>{"clicked SkipTutorialButton"}));
    // The log's handle was made after the scene's and is therefore released first, so the log is
    // taken off the scene beforehand.
    scene->removePreHandler(log.get());

    // Parts of the wrong class, or no window at all, are not bound, and the
    // switches then do nothing.
    RefHandle<BaseNode> wrong = rig.load("wrong.kscn");
    auto* wrongDialog = static_cast<GDialogNode*>(childPath(wrong.get(), {"TutorialWindow"}));
    ASSERT_NE(wrongDialog, nullptr);
    EXPECT_EQ(wrongDialog->getWindowText(), nullptr);
    EXPECT_EQ(wrongDialog->getSkipButton(), nullptr);
    // The background has the right class in the same window, so one refused part does not keep its
    // neighbours from being bound.
    EXPECT_NE(wrongDialog->getWindowBackground(), nullptr);
    RefHandle<BaseNode> bare = rig.load("bare.kscn");
    auto* bareDialog = static_cast<GDialogNode*>(childPath(bare.get(), {"TutorialWindow"}));
    ASSERT_NE(bareDialog, nullptr);
    EXPECT_EQ(bareDialog->getHintWindow(), nullptr);
    EXPECT_EQ(bareDialog->getWindowBackground(), nullptr);
    EXPECT_EQ(bareDialog->getSkipButton(), nullptr);
    // With no button bound, these calls have to return without touching one; the test passes by
    // getting through them.
    bareDialog->setSkipButtonEnabled(false);
    bareDialog->setSkipButtonText(stringw(u"x"));
}

}  // namespace
}  // namespace game::test

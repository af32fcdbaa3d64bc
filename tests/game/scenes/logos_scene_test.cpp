// The logos scene: placing a logo, the sequence with its two slots, skipping,
// the dictionary, the title and the digit-group separator, and the way on
// to the loading scene.
#include "game/scenes/logos_scene.h"

#include "engine/device/engine_services.h"
#include "engine/scene/image_texture.h"
#include "engine/scene/node_factory.h"
#include "game/config/logos_config.h"
#include "tests/support/scene_fixture.h"
#include "tests/support/image_files.h"

#include <gtest/gtest.h>

namespace game {
namespace {

// A stretched logo takes the smaller of the two screen-to-image ratios, so it keeps its shape and
// the spare room is split evenly. The last case gets min(1024/2048, 768/768) = 0.5, is drawn 1024
// x 384 and starts at y = (768 - 384) / 2 = 192.
TEST(LogoPlacementTest, StretchedLogosFillTheScreenAsTheirShapeAllows) {
    struct Case {
        f32 w;
        f32 h;
        f32 x;
        f32 y;
        f32 drawnW;
        f32 drawnH;
    };
    // 800 x 600: scale 1.28; 600 x 800: 0.96; 500 x 500: 1.536.
    for (const Case& c : {Case{800, 600, 0, 0, 1024, 768}, Case{600, 800, 224, 0, 576, 768},
                          Case{500, 500, 128, 0, 768, 768}, Case{2048, 768, 0, 192, 1024, 384}}) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        const LogoPlacement placed = placeLogo(true, c.w, c.h, vector3d(1024, 768, 0));
        EXPECT_FLOAT_EQ(placed.size.X, c.drawnW);
        EXPECT_FLOAT_EQ(placed.size.Y, c.drawnH);
        EXPECT_FLOAT_EQ(placed.position.X, c.x);
        EXPECT_FLOAT_EQ(placed.position.Y, c.y);
        EXPECT_EQ(placed.stretchMode, ImageStretch::Stretch);
    }
    // An unstretched logo is centred at its own size: (1024 - 100) / 2 = 462 and (768 - 50) / 2 =
    // 359. Its size stays 0 x 0 because FitNodeToImage leaves the node to take its size from the
    // picture.
    const LogoPlacement plain = placeLogo(false, 100, 50, vector3d(1024, 768, 0));
    EXPECT_EQ(plain.position, vector2d(462, 359));
    EXPECT_EQ(plain.size, vector2d(0, 0));
    EXPECT_EQ(plain.stretchMode, ImageStretch::FitNodeToImage);
}

// The XML for one slot. The child names "Bg" and "Logo" and their node types must stay in step
// with bg() and sprite(), which look them up by name and cast without a check. The name goes into
// the markup unescaped.
std::string slot(const char* name) {
    return std::string(R"(<SceneNode Type="BaseNode"><Properties><string Name="Name" Value=")") + name +
           R"("/><vector3d Name="Bounds" Value="1024, 768, 0"/></Properties>
        <SceneNode Type="GRectangleNode"><Properties><string Name="Name" Value="Bg"/></Properties></SceneNode>
        <SceneNode Type="SpriteNode"><Properties><string Name="Name" Value="Logo"/></Properties></SceneNode>
      </SceneNode>)";
}

class LogosSceneTest : public ::testing::Test {
protected:
    // Only writes files; the fixture is started in enter(). That leaves a test room to add a
    // dictionary or change the fixture's settings first.
    void SetUp() override {
        RefHandle<Image> wide = kyr::test::makeGreyImage(800, 600, 90, false);
        RefHandle<Image> small = kyr::test::makeGreyImage(100, 50, 160, false);
        fixture_.write("logos/First.png", kyr::test::encodePng(wide.get()));
        fixture_.write("logos/Second.png", kyr::test::encodePng(small.get()));
        // The second entry names a picture that is not written above, to exercise the missing-file
        // path. Only the first entry is marked skippable, which the Esc and click checks depend
        // on.
        fixture_.write("logos/Logos.xml", R"(<Logos>
            <Logo Image="logos/First.png" Time="200" Skippable="true" Stretched="true" BgColor="FF112233"/>
            <Logo Image="logos/Missing.png" Time="500"/>
            <Logo Image="logos/Second.png" Time="300" BgColor="FF445566"/>
        </Logos>)");
        fixture_.write("scenes/LogosScene.kscn", std::string(R"(<SceneNode Type="GLogosScene">
            <SceneNode Type="BaseNode"><Properties><string Name="Name" Value="Scene"/></Properties>)") +
                                                      slot("Logo1") + slot("Logo2") + "</SceneNode></SceneNode>");
        fixture_.write("scenes/IntroScene.kscn", R"(<SceneNode Type="GIntroScene"></SceneNode>)");
    }

    // Returns void because the ASSERT_ macros need that. The configurations are loaded before the
    // scene becomes the root, and the short run at the end gets the first logo on screen while
    // most of its 200 is still to go.
    void enter() {
        fixture_.start();
        fixture_.app()->loadConfigurations();
        logos_ = fixture_.load<GLogosScene>("scenes/LogosScene.kscn");
        ASSERT_TRUE(logos_);
        ASSERT_TRUE(fixture_.ui()->setRootScene(logos_.get()));
        fixture_.run(20);
        BaseNode* scene = logos_->findChild(NameId("Scene"), 1);
        ASSERT_NE(scene, nullptr);
        // Plain pointers into the tree that logos_ holds, so they are good only as long as that
        // scene keeps its children.
        logo1_ = scene->findChild(NameId("Logo1"), 1);
        logo2_ = scene->findChild(NameId("Logo2"), 1);
    }

    SpriteNode* sprite(BaseNode* logo) const { return static_cast<SpriteNode*>(logo->findChild(NameId("Logo"), 1)); }
    GRectangleNode* bg(BaseNode* logo) const { return static_cast<GRectangleNode*>(logo->findChild(NameId("Bg"), 1)); }
    // The picture's resource name, or "-" for a node without a texture, so an empty slot can be
    // compared like a filled one.
    static std::string pictureOf(SpriteNode* node) {
        return node->getAtlasTexture() ? toUtf8(node->getAtlasTexture()->getResourceKey().name()) : "-";
    }

    // Declared before the scene handle: members are destroyed in reverse order, so logos_ is
    // released while the fixture still exists.
    test::SceneFixture fixture_;
    RefHandle<GLogosScene> logos_;
    BaseNode* logo1_ = nullptr;
    BaseNode* logo2_ = nullptr;
};

// The runs add up along the logo times: enter() takes 20 and the next run brings it to 280, past
// the first logo's 200. The third logo's 300 then ends near 500, and 280 + 320 = 600 is beyond
// that.
TEST_F(LogosSceneTest, ShowsTheLogosInTurnAndGoesToTheLoadingScene) {
    enter();
    // The first logo in slot 2, stretched over the screen.
    EXPECT_EQ(pictureOf(sprite(logo2_)), "logos/First.png");
    EXPECT_EQ(sprite(logo2_)->getBounds(), vector3d(1024, 768, 0));
    EXPECT_EQ(sprite(logo2_)->getImageStretchX(), ImageStretch::Stretch);
    EXPECT_EQ(bg(logo2_)->getFillColor().value, 0xFF112233u);
    EXPECT_EQ(pictureOf(sprite(logo1_)), "-");

    // The missing picture is passed at once; the third logo comes with the
    // first one moved to slot 1 on the way.
    fixture_.run(260);
    EXPECT_EQ(pictureOf(sprite(logo2_)), "logos/Second.png");
    EXPECT_EQ(sprite(logo2_)->getPosition().X, 462.0f);
    EXPECT_EQ(sprite(logo2_)->getPosition().Y, 359.0f);
    EXPECT_EQ(sprite(logo2_)->getImageStretchX(), ImageStretch::FitNodeToImage);
    EXPECT_EQ(bg(logo2_)->getFillColor().value, 0xFF445566u);
    // The third logo is the last entry, but the sequence counts as finished only once its time has
    // run out.
    EXPECT_FALSE(logos_->isFinished());

    // After the last one: slot 2 empties and its ground fades to clear.
    fixture_.run(320);
    EXPECT_TRUE(logos_->isFinished());
    // The last logo moves to slot 1 with its ground colour as the earlier one did, though no new
    // picture takes slot 2.
    EXPECT_EQ(pictureOf(sprite(logo1_)), "logos/Second.png");
    EXPECT_EQ(sprite(logo2_)->getAtlasTexture(), nullptr);
    // The alpha byte is 0, so whatever slot 1 shows is no longer covered.
    EXPECT_EQ(bg(logo2_)->getFillColor().value, 0x00FFFFFFu);
    EXPECT_EQ(bg(logo1_)->getFillColor().value, 0xFF445566u);

    fixture_.run(1100);
    // Exactly one live scene means the logos scene has gone, not merely been covered. The
    // assertion also guards the index on the next line.
    ASSERT_EQ(fixture_.liveScenes().size(), 1u);
    EXPECT_TRUE(fixture_.liveScenes()[0]->isKindOf(GameTypeId::IntroScene));
}

TEST_F(LogosSceneTest, EscOrAClickSkipsOnlyASkippableLogo) {
    enter();
    RefHandle<CEventInputKeyUp> esc = makeRef<CEventInputKeyUp>(0, 27, false, false, false, false);
    EXPECT_TRUE(logos_->handleEvent(esc.get()));
    // Skipping sets the remaining time to 0; the next picture is looked for only after the scene
    // has run on.
    EXPECT_EQ(logos_->logoTimeLeft(), 0);
    fixture_.run(60);
    EXPECT_EQ(pictureOf(sprite(logo2_)), "logos/Second.png");
    // The third logo may not be skipped: a click goes no further either.
    const s32 left = logos_->logoTimeLeft();
    RefHandle<CEventInputMouseLeftDown> click = makeRef<CEventInputMouseLeftDown>(500, 400);
    // The click is reported as handled even though it skips nothing. No time is run between the
    // two readings, so any difference could come only from the click.
    EXPECT_TRUE(logos_->routeToChildren(RouteMode::SelfThenChildren, click.get()));
    EXPECT_EQ(logos_->logoTimeLeft(), left);
    RefHandle<CEventInputKeyUp> enterKey = makeRef<CEventInputKeyUp>(0, 13, false, false, false, false);
    // Key 13 is not one the scene reacts to, so the event is left unhandled for others.
    EXPECT_FALSE(logos_->handleEvent(enterKey.get()));
}

TEST_F(LogosSceneTest, EnteringRegistersTheClassesAndReadsTheDictionary) {
    fixture_.write("strings/Dictionary.xml",
                   R"(<texts><phrase tag="TitleName" text="Wendmire Test"/><phrase tag="ThousandsDelimiter" text=" "/></texts>)");
    // Turned off before enter(), so that finding GMainMenuScene registered is owed to the scene
    // and not to the fixture.
    fixture_.registerAllClasses = false;
    enter();
    EXPECT_TRUE(getServices().getNodeFactory()->isNodeRegistered(stringw(u"GMainMenuScene")));
    EXPECT_EQ(toUtf8(fixture_.context().device()->getSettings()->getTextW("TitleCaption")), "Wendmire Test");
    EXPECT_EQ(thousandsDelimiter, u' ');
}

TEST(LogosDictionaryTest, SeparatorAndTitleRules) {
    struct Case {
        const char* dictionary;
        c16 separator;
        const char* title;
    };
    // Only the first character of the separator text counts, and a newline becomes a space:
    // "&#10;x" gives ' '. Where the dictionary has no TitleName, the title is the key itself
    // between percent signs.
    const Case cases[] = {
        {"", u',', "%TitleName%"},
        {R"(<texts><phrase tag="ThousandsDelimiter" text=""/><phrase tag="TitleName" text=""/></texts>)", 0,
         "Wendmire"},
        {R"(<texts><phrase tag="ThousandsDelimiter" text="&#10;x"/></texts>)", u' ', "%TitleName%"},
        {R"(<texts><phrase tag="ThousandsDelimiter" text="."/></texts>)", u'.', "%TitleName%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dictionary);
        // A new fixture for each case, so no case reads the dictionary written for the one before.
        test::SceneFixture fixture;
        if (c.dictionary[0]) fixture.write("strings/Dictionary.xml", c.dictionary);
        fixture.start();
        RefHandle<GLogosScene> logos = makeRef<GLogosScene>(ResourceKey());
        // Called directly, without entering the scene, so the logo sequence plays no part in the
        // result.
        logos->loadDictionaryAndTitle();
        EXPECT_EQ(thousandsDelimiter, c.separator);
        EXPECT_EQ(toUtf8(fixture.context().device()->getSettings()->getTextW("TitleCaption")), c.title);
    }
}

}  // namespace
}  // namespace game

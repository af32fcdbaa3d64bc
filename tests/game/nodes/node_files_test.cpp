// A scene file with a node of each of these game classes, every one with
// settings other than its defaults: read, written, read again and written
// again, the two written files are the same, and the values read back are
// the ones the first file held.
#include "game/nodes/spline_movable_node.h"
#include "tests/game/nodes/hint_content.h"

#include <string>

namespace game::test {
namespace {

// Takes one scene, held here as text, through two rounds of reading and writing in a temporary
// content folder. The text becomes a node tree, the tree a file, that file a second tree, and the
// second tree another file. The two written files are compared byte for byte, which shows that
// writing is stable but not that the values are right: a setting lost in the first read would be
// absent from both. So the second tree is also checked node by node against the literals in this
// text. A value changed here has to be changed in those checks too.
const char* const kAllClasses =
    "<SceneNode Type=\"SceneNode\">\n"
    " <Uses><AtlasTextureCollection Value=\"../art/icons.xml\"/></Uses>\n"
    " <Properties><string Name=\"Name\" Value=\"All\"/></Properties>\n"
    " <SceneNode Type=\"GHintNode\"><Properties><string Name=\"Name\" Value=\"Hint\"/>"
    "<string Name=\"TemplateName\" Value=\"HintTemplate\"/></Properties></SceneNode>\n"
    " <SceneNode Type=\"GDialogNode\"><Properties><string Name=\"Name\" Value=\"Dialog\"/></Properties></SceneNode>\n"
    " <SceneNode Type=\"GNineGridHoleNode\"><Properties><string Name=\"Name\" Value=\"Darkening\"/>\n"
    "  <atlasTexture Name=\"AtlasTexture\" Value=\"../frame.png\"/>\n"
    "  <vector2d Name=\"HoleTopLeft\" Value=\"10, 20\"/><vector2d Name=\"HoleBottomRight\" Value=\"30, 40\"/>\n"
    "  <vector2d Name=\"HitShiftTopLeft\" Value=\"150, 150\"/><vector2d Name=\"HitShiftBottomRight\" Value=\"5, 6\"/>\n"
    " </Properties></SceneNode>\n"
    " <SceneNode Type=\"GMultipleHolesNode\"><Properties><string Name=\"Name\" Value=\"Overlay\"/>"
    "<vector3d Name=\"Bounds\" Value=\"64, 48, 0\"/></Properties>\n"
    "  <SceneNode Type=\"GHoleNode\"><Properties><string Name=\"Name\" Value=\"Hole\"/>\n"
    "   <string Name=\"ObjectsList\" Value=\"Road:Rock;:Tree\"/><string Name=\"BuildingName\" Value=\"Mill\"/>\n"
    "   <string Name=\"BuildingActions\" Value=\"Build;Repair\"/>\n"
    "  </Properties></SceneNode>\n"
    " </SceneNode>\n"
    " <SceneNode Type=\"GMarkerNode\"><Properties><string Name=\"Name\" Value=\"Marker\"/>"
    "<vector3d Name=\"Position\" Value=\"300, 200, 0\"/></Properties></SceneNode>\n"
    " <SceneNode Type=\"GSplineMovableNode\"><Properties><string Name=\"Name\" Value=\"Cart\"/>\n"
    "  <string Name=\"Vertices\" Value=\"0;0,50;25,100;0\"/><bool Name=\"AlignByTangent\" Value=\"true\"/>\n"
    "  <bool Name=\"Looped\" Value=\"true\"/><int Name=\"TimeShift\" Value=\"-1\"/>\n"
    "  <int Name=\"StartDelay\" Value=\"250\"/><int Name=\"MovingTime\" Value=\"1500\"/>\n"
    " </Properties></SceneNode>\n"
    " <SceneNode Type=\"GDistortionSpriteNode\"><Properties><string Name=\"Name\" Value=\"Flag\"/>\n"
    "  <bool Name=\"FlipX\" Value=\"true\"/><bool Name=\"FlipY\" Value=\"true\"/>\n"
    "  <bool Name=\"AdditiveBlending\" Value=\"true\"/><atlasTexture Name=\"AtlasTexture\" Value=\"../gold.png\"/>\n"
    "  <vector2d Name=\"GridSize\" Value=\"7, 4\"/><vector2d Name=\"UpperLeftPoint\" Value=\"1, 2\"/>\n"
    "  <vector2d Name=\"UpperRightPoint\" Value=\"90, 3\"/><vector2d Name=\"LowerLeftPoint\" Value=\"4, 80\"/>\n"
    "  <vector2d Name=\"LowerRightPoint\" Value=\"95, 85\"/><bool Name=\"Perspective\" Value=\"true\"/>\n"
    "  <bool Name=\"RenderBackSide\" Value=\"true\"/>\n"
    " </Properties></SceneNode>\n"
    " <SceneNode Type=\"GMultiTexturedSpriteNode\"><Properties><string Name=\"Name\" Value=\"Water\"/>\n"
    "  <int Name=\"BlendType\" Value=\"2\"/><int Name=\"MainImageStretchX\" Value=\"1\"/>\n"
    "  <int Name=\"MainImageStretchY\" Value=\"3\"/><int Name=\"MainImageWrapType\" Value=\"0\"/>\n"
    "  <bool Name=\"MainImageFlipX\" Value=\"true\"/><bool Name=\"MainImageFlipY\" Value=\"true\"/>\n"
    "  <atlasTexture Name=\"MainImageTexture\" Value=\"../stone.png\"/>\n"
    "  <int Name=\"SecondaryImageWrapType\" Value=\"4\"/><bool Name=\"SecondaryImageFlipX\" Value=\"true\"/>\n"
    "  <bool Name=\"SecondaryImageFlipY\" Value=\"true\"/>\n"
    "  <atlasTexture Name=\"SecondaryImageTexture\" Value=\"../food.png\"/>\n"
    " </Properties></SceneNode>\n"
    " <SceneNode Type=\"GEllipseMovableNode\"><Properties><string Name=\"Name\" Value=\"Orbit\"/>\n"
    "  <int Name=\"EllipseSizeX\" Value=\"0\"/><int Name=\"EllipseSizeY\" Value=\"40\"/>\n"
    "  <int Name=\"AngularVelocity\" Value=\"0\"/><int Name=\"InitialAngleMin\" Value=\"-20\"/>\n"
    "  <int Name=\"InitialAngleMax\" Value=\"400\"/>\n"
    " </Properties></SceneNode>\n"
    " <SceneNode Type=\"GOptimizedViewNode\"><Properties><string Name=\"Name\" Value=\"View\"/></Properties>"
    "</SceneNode>\n"
    " <SceneNode Type=\"GSelfDestructNode\"><Properties><string Name=\"Name\" Value=\"Burst\"/>\n"
    "  <bool Name=\"ListenToChildrens\" Value=\"false\"/><string Name=\"DestructStateName\" Value=\"Fade\"/>\n"
    " </Properties></SceneNode>\n"
    " <SceneNode Type=\"GSpriteBatchingNode\"><Properties><string Name=\"Name\" Value=\"Batch\"/>"
    "<bool Name=\"UseBatchingForChildren\" Value=\"false\"/></Properties></SceneNode>\n"
    " <SceneNode Type=\"GSpriteProxyNode\"><Properties><string Name=\"Name\" Value=\"Proxy\"/>"
    "<filePath Name=\"ProxyAtlasTexture\" Value=\"../axe.png\"/></Properties></SceneNode>\n"
    "</SceneNode>\n";

TEST(NodeFilesTest, EveryClassIsWrittenAndReadBackEqual) {
    NodesRig rig;
    // The scene takes its pictures from this atlas: frame.png, gold.png, stone.png, food.png and
    // axe.png are entries in it, not files of their own.
    writeIconAtlas(rig.dir);
    writeMonoFont(rig.dir);
    writeHoleImages(rig.dir, "common/MicroTutorial/");
    // The folder matters: from levels/ the "../art/icons.xml" under Uses leads to the atlas
    // written above.
    rig.dir.write("levels/all.kscn", kAllClasses);
    // The rig has no content manager until start() has made the context, and the node classes are
    // registered there as well, so nothing can be loaded before this.
    ASSERT_TRUE(rig.start());
    RefHandle<BaseNode> first = rig.load("levels/all.kscn");
    ASSERT_TRUE(first);
    // Only direct children count: the GHoleNode sits one level down, inside Overlay. A node
    // dropped by the reader would be missing from both written files alike, and their comparison
    // could not show it.
    ASSERT_EQ(first->getChildren().size(), 13u);
    // Written beside the first file, so that the names inside it (images,
    // atlas entries) mean the same.
    ASSERT_TRUE(rig.content()->save(kContentSceneNode, first.get(), fromUtf8(rig.dir.file("levels/written.kscn").c_str()),
                                    nullptr));
    // Loaded under its new name, so this tree is built from the writer's output and not from the
    // text above.
    RefHandle<BaseNode> second = rig.load("levels/written.kscn");
    ASSERT_TRUE(second);
    // A third name keeps written.kscn as it was, for the comparison below.
    ASSERT_TRUE(rig.content()->save(kContentSceneNode, second.get(), fromUtf8(rig.dir.file("levels/again.kscn").c_str()),
                                    nullptr));
    const std::string written = rig.dir.read("levels/written.kscn");
    // The writer writes 16-bit text.
    std::string narrow;
    // Dropping the zero bytes turns 16-bit ASCII into plain characters whichever byte comes first:
    // '<' is stored as 3C and 00, and only 3C stays. This is good enough for searching ASCII text,
    // but would garble other characters.
    for (char c : written) {
        if (c != '\0') narrow += c;
    }
    // Equality alone would also hold for two empty files, so one node's opening tag is looked for
    // first.
    EXPECT_NE(narrow.find("<SceneNode Type=\"GSplineMovableNode\">"), std::string::npos);
    // The raw bytes are compared, not the narrowed text, so the encoding has to match too. A
    // mismatch does not end the test, and the checks below can then show which setting differs.
    EXPECT_EQ(rig.dir.read("levels/again.kscn"), written);

    // Each node is of its class again and has its settings.
    const struct {
        const char* name;
        u32 type;
    } classes[] = {{"Hint", GameTypeId::HintNode},
                   {"Dialog", GameTypeId::DialogNode},
                   {"Darkening", GameTypeId::NineGridHoleNode},
                   {"Overlay", GameTypeId::MultipleHolesNode},
                   {"Marker", GameTypeId::MarkerNode},
                   {"Cart", GameTypeId::SplineMovableNode},
                   {"Flag", GameTypeId::DistortionSpriteNode},
                   {"Water", GameTypeId::MultiTexturedSpriteNode},
                   {"Orbit", GameTypeId::EllipseMovableNode},
                   {"View", GameTypeId::OptimizedViewNode},
                   {"Burst", GameTypeId::SelfDestructNode},
                   {"Batch", GameTypeId::SpriteBatchingNode},
                   {"Proxy", GameTypeId::SpriteProxyNode}};
    for (const auto& c : classes) {
        // Adds the node's name to a failure message, which otherwise would not tell which row of
        // the table failed.
        SCOPED_TRACE(c.name);
        BaseNode* node = childPath(second.get(), {c.name});
        // Ends the test on a missing node, since the next line and the checks after the loop call
        // methods on it.
        ASSERT_NE(node, nullptr);
        // The static_casts of these nodes further down do no checking themselves; they count on
        // the types compared here.
        EXPECT_EQ(node->typeId(), c.type);
    }
    auto* darkening = static_cast<GNineGridHoleNode*>(childPath(second.get(), {"Darkening"}));
    EXPECT_EQ(darkening->getHitShiftTopLeft(), vector2d(150, 150));
    EXPECT_EQ(darkening->getHoleBottomRight(), vector2d(30, 40));
    // The path has two names because each step looks only among the direct children of the node
    // before it.
    auto* hole = static_cast<GHoleNode*>(childPath(second.get(), {"Overlay", "Hole"}));
    // The list is kept as one string, with its separators and the entry that starts with a colon
    // unchanged.
    EXPECT_EQ(hole->getObjectsList(), stringc("Road:Rock;:Tree"));
    // "Build;Repair" is split at the semicolon into two actions.
    EXPECT_EQ(hole->getActions().size(), 2u);
    auto* cart = static_cast<GSplineMovableNode*>(childPath(second.get(), {"Cart"}));
    EXPECT_TRUE(cart->getAlignByTangent() && cart->getLooped());
    // A negative value has to keep its sign through the text.
    EXPECT_EQ(cart->getTimeShift(), -1);
    EXPECT_EQ(cart->getStartDelay(), 250);
    EXPECT_EQ(cart->getMovingTime(), 1500);
    // Commas separate the points and semicolons the coordinates: "0;0,50;25,100;0" gives (0, 0),
    // (50, 25) and (100, 0). Looped is on, yet no closing point is added to the count.
    EXPECT_EQ(cart->spline().pointCount(), 3u);
    auto* flag = static_cast<GDistortionSpriteNode*>(childPath(second.get(), {"Flag"}));
    EXPECT_TRUE(flag->getFlipX() && flag->getFlipY() && flag->getAdditiveBlending());
    EXPECT_TRUE(flag->getPerspective() && flag->getRenderBackSide());
    EXPECT_EQ(flag->getGridSize(), vector2d(7, 4));
    EXPECT_EQ(flag->getLowerRightPoint(), vector2d(95, 85));
    // The texture is looked up again from the path in the written file, so a path spoiled by the
    // writer would give null here.
    ASSERT_NE(flag->getAtlasTexture(), nullptr);
    auto* water = static_cast<GMultiTexturedSpriteNode*>(childPath(second.get(), {"Water"}));
    EXPECT_EQ(water->getBlendType(), 2);
    EXPECT_EQ(water->getMainImageStretchX(), 1);
    EXPECT_EQ(water->getMainImageStretchY(), 3);
    // Zero is a real setting here. A writer that took it for "not set" and left it out would bring
    // the default back.
    EXPECT_EQ(water->getMainImageWrapType(), 0);
    EXPECT_EQ(water->getSecondaryImageWrapType(), 4);
    EXPECT_TRUE(water->getMainImageFlipY() && water->getSecondaryImageFlipX());
    EXPECT_NE(water->getImage(1), nullptr);
    auto* orbit = static_cast<GEllipseMovableNode*>(childPath(second.get(), {"Orbit"}));
    EXPECT_EQ(orbit->getEllipseSizeX(), 0);
    EXPECT_EQ(orbit->getEllipseSizeY(), 40);
    EXPECT_EQ(orbit->getAngularVelocity(), 0);
    // Both angles lie outside 0 to 360 and must come back as they were, neither wrapped nor
    // clamped: -20 does not become 340, nor 400 become 40.
    EXPECT_EQ(orbit->getInitialAngleMin(), -20);
    EXPECT_EQ(orbit->getInitialAngleMax(), 400);
    auto* burst = static_cast<GSelfDestructNode*>(childPath(second.get(), {"Burst"}));
    // The property in the file is spelled "ListenToChildrens", unlike the getter. The spelling
    // belongs to the file format, so correcting it on one side only would lose the setting.
    EXPECT_FALSE(burst->getListenToChildren());
    EXPECT_EQ(burst->getDestructStateName(), NameId("Fade"));
    EXPECT_FALSE(static_cast<GSpriteBatchingNode*>(childPath(second.get(), {"Batch"}))->getUseBatchingForChildren());
    auto* proxy = static_cast<GSpriteProxyNode*>(childPath(second.get(), {"Proxy"}));
    // This node names its picture with a filePath property, where the others use atlasTexture, but
    // it too must end up with a texture.
    ASSERT_NE(proxy->getAtlasTexture(), nullptr);
    // The axe.png entry spans (0, 32) to (20, 52), which is 20 by 20. No other icon in the atlas
    // has that size, so this also shows that the right entry was found.
    EXPECT_EQ(proxy->getAtlasTexture()->getSize(), vector2d(20, 20));
}

}  // namespace
}  // namespace game::test

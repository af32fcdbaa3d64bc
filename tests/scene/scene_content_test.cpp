// What scene files name, through real files: atlas collections kept across a
// save and a fresh run, one warning for each name that finds nothing, '\' in
// names of loose files and archive entries, types without a processor, and
// controls placed where no input reaches them.
#include "engine/core/file_system.h"
#include "engine/core/property_data.h"
#include "engine/core/text_convert.h"
#include "engine/core/archive_kca.h"
#include "engine/scene/base_node.h"
#include "engine/scene/bitmap_font.h"
#include "engine/scene/content_manager.h"
#include "engine/scene/content_processor.h"
#include "engine/scene/control_node.h"
#include "engine/scene/image_processors.h"
#include "engine/scene/image_texture.h"
#include "engine/scene/node_factory.h"
#include "engine/scene/node_state.h"
#include "engine/scene/scene_ids.h"
#include "engine/scene/set_animators.h"
#include "engine/video/image/image.h"
#include "tests/support/archive_builder.h"
#include "tests/support/image_files.h"
#include "tests/support/log_capture.h"
#include "tests/support/recording_driver.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace kyr {
namespace {

stringw wide(const std::string& text) { return fromUtf8(text.c_str()); }
std::string utf8(const stringw& text) { return toUtf8(text); }

// A file the engine wrote (UTF-16 with a byte-order mark) as UTF-8.
std::string writtenText(const std::string& bytes) {
    std::u16string units;
    // Starts at 2 to step over the two bytes of the mark, then joins pairs with the low byte
    // first: 41 00 becomes u'A'. The bound i + 1 < size() drops a lone last byte and makes an
    // empty or mark-only text come out empty.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
        // Each byte goes through u8 before the shift because char may be signed: a byte such as E9
        // would otherwise widen to a negative int and set the whole upper half of the unit.
        units.push_back(static_cast<char16_t>(static_cast<u8>(bytes[i]) | (static_cast<u8>(bytes[i + 1]) << 8)));
    }
    return utf8(stringw(units.c_str()));
}

// Gives null for an empty handle, for a property of another type, and for a texture that is not an
// AtlasTexture. The typeId() test has to come first, since the static_cast after it checks
// nothing. The result is a bare pointer that takes no reference, so a caller that keeps it must
// share it, as readProperties() does.
AtlasTexture* atlasOf(const RefHandle<CPropertyData>& value) {
    if (!value || value->typeId() != kPropertyTypeAtlasTexture) return nullptr;
    return dynamic_cast<AtlasTexture*>(static_cast<CPropertyDataAtlasTexture*>(value.get())->getTexture());
}

// A node that shows one atlas texture, named in its "AtlasTexture" property.
class PictureNode : public BaseNode {
public:
    using BaseNode::BaseNode;
    const stringw& className() const override {
        static const stringw name(u"PictureNode");
        return name;
    }
    RefHandle<BaseNode> cloneNode(BaseNode* parent, BaseNode* sceneManager) const override {
        return cloneAs<PictureNode>(parent, sceneManager);
    }
    // A scene handed out by the manager is a clone of a cached tree, so the texture read from the
    // file reaches the caller's node through here. The clone shares the texture object and does
    // not copy it. A source of another class leaves the texture as it was.
    void copyFrom(const BaseNode* source, BaseNode* sceneManager) override {
        BaseNode::copyFrom(source, sceneManager);
        if (auto* picture = dynamic_cast<const PictureNode*>(source)) texture = picture->texture;
    }
    void writeProperties(PropertySet& set) const override {
        BaseNode::writeProperties(set);
        // A node without a texture writes no "AtlasTexture" entry at all, so reading it back finds
        // no name to look up.
        if (texture) {
            // adopt() is for the property just made with new, which has no other owner yet;
            // share() is for the texture, which this node goes on holding.
            set.add("AtlasTexture", RefHandle<CPropertyData>::adopt(new CPropertyDataAtlasTexture(
                                        RefHandle<FramedTexture>::share(texture.get()))));
        }
    }
    void readProperties(const PropertySet& set) override {
        BaseNode::readProperties(set);
        // When the property is absent or its name found no atlas texture, atlasOf() gives null and
        // the node keeps the texture it had. The tests then see the failed lookup as an empty
        // handle on a freshly made node.
        if (AtlasTexture* atlas = atlasOf(set.get("AtlasTexture"))) texture = RefHandle<AtlasTexture>::share(atlas);
    }

    RefHandle<AtlasTexture> texture;

protected:
    // Protected, so a node can be neither put on the stack nor deleted by a test; it goes away
    // when its last handle lets go.
    ~PictureNode() override = default;
};

// One run of the program: its own file system over the content folder, its
// own processors, cache and node classes.
struct ProgramRun {
    // The order matters: the registry is handed the file system and the node factory, and the
    // manager is handed the registry. The makers of the stock processors must be installed before
    // this runs, because the registry takes them when it is made; a fixture that installs them
    // later would load no atlases.
    explicit ProgramRun(const std::string& folder, test::RecordingDriver* driver) {
        fileSystem = makeRef<CFileSystem>();
        // EXPECT and not ASSERT, since a fatal assertion returns from the function it stands in
        // and does not compile in a constructor. A folder that fails to mount therefore shows up
        // as a failure here and again in the loads that follow.
        EXPECT_NE(fileSystem->addArchive(wide(folder), ""), nullptr);
        factory = makeRef<NodeFactory>();
        factory->registerNode(u"PictureNode", &createNodeOf<PictureNode>);
        processors = makeRef<CContentProcessorsManager>(driver, nullptr, fileSystem.get(), factory.get());
        manager = makeRef<CContentManager>(driver, fileSystem.get(), processors.get());
    }

    // Comes back empty both when the load fails and when the content is not a node, so callers
    // test the handle before use. The local handle keeps the resource alive until share() has
    // taken a reference for the result.
    RefHandle<BaseNode> scene(const std::string& name) {
        RefHandle<Resource> content = manager->get(kContentSceneNode, wide(name), false);
        return RefHandle<BaseNode>::share(dynamic_cast<BaseNode*>(content.get()));
    }
    // Takes the name a texture has inside its collection, not the name of a collection file. The
    // collection must already be loaded in this run: the save test asks for "icons/star.png" after
    // the menu, whose "Uses" lists art/icons.xml.
    RefHandle<AtlasTexture> atlas(const std::string& name) {
        RefHandle<Resource> content = manager->get(kContentAtlasTexture, wide(name), false);
        return RefHandle<AtlasTexture>::share(dynamic_cast<AtlasTexture*>(content.get()));
    }

    // Members are destroyed in reverse order, so the manager's handle is let go first and the file
    // system's last, the opposite of how they were built on one another.
    RefHandle<CFileSystem> fileSystem;
    RefHandle<NodeFactory> factory;
    RefHandle<CContentProcessorsManager> processors;
    RefHandle<CContentManager> manager;
};

class SceneContentTest : public ::testing::Test {
protected:
    SceneContentTest() {
        // Installs makers that outlive the fixture object, which is why the destructor resets
        // them. It stands here, ahead of any test body, so that each ProgramRun made there finds
        // the image processors.
        installImageContentProcessors();
        const std::string sheet = test::encodePng(test::makePatternImage(ColorFormat::R8G8B8, 32, 16).get());
        dir_.write("art/ui.png", sheet);
        dir_.write("art/icons.png", sheet);
        // The sheet is 32 by 16 and the rectangles give left, top, right, bottom: "0,0,16,16" is
        // its left half and "16,0,32,16" its right half. Read as a width, the 32 would run past
        // the edge of the sheet.
        dir_.write("art/ui.xml",
                   "<AtlasTextureCollection><a f=\"ui.png\"/>"
                   "<t n=\"ui/button.png\" i=\"0\" r=\"0,0,16,16\"/>"
                   "<t n=\"ui/panel.png\" i=\"0\" r=\"16,0,32,16\"/></AtlasTextureCollection>");
        dir_.write("art/icons.xml",
                   "<AtlasTextureCollection><a f=\"icons.png\"/>"
                   "<t n=\"icons/star.png\" i=\"0\" r=\"0,0,8,8\"/></AtlasTextureCollection>");
    }
    // Puts the makers back so that image processors installed here do not leak into tests of other
    // fixtures in the same process.
    ~SceneContentTest() override { resetStockProcessorMakers(); }

    std::string folder() const { return dir_.path().string(); }

    test::TempDir dir_;
    RefHandle<test::RecordingDriver> driver_ = makeRef<test::RecordingDriver>();
};

// Works in two runs. The first loads a scene, adds a state that uses another texture and saves the
// tree; the second starts with an empty cache. There the textures can be found only if the saved
// file itself names the collections they belong to.
TEST_F(SceneContentTest, SavedTreeReadsBackWithItsAtlasesInAFreshRun) {
    // Names are relative to the scene's own folder: "../art/ui.xml" in scenes/ means art/ui.xml.
    // The texture names follow the same rule, so "../ui/button.png" means "ui/button.png", an
    // entry of the collection and not a file in the content folder.
    dir_.write("scenes/menu.kscn",
               "<SceneNode Type=\"BaseNode\">"
               "<Uses><AtlasTextureCollection Value=\"../art/ui.xml\"/>"
               "<AtlasTextureCollection Value=\"../art/icons.xml\"/></Uses>"
               "<SceneNode Type=\"PictureNode\"><Properties>"
               "<string Name=\"Name\" Value=\"ok\"/><atlasTexture Name=\"AtlasTexture\" Value=\"../ui/button.png\"/>"
               "</Properties></SceneNode>"
               "<SceneNode Type=\"BaseNode\"><SceneNode Type=\"PictureNode\"><Properties>"
               "<string Name=\"Name\" Value=\"back\"/><atlasTexture Name=\"AtlasTexture\" Value=\"../ui/panel.png\"/>"
               "</Properties></SceneNode></SceneNode>"
               "</SceneNode>");
    std::string written;
    {
        // The block ends the first run before the second begins, so no loaded collection is
        // carried over. The saved text is kept outside it for the checks at the end.
        ProgramRun first(folder(), driver_.get());
        RefHandle<BaseNode> menu = first.scene("scenes/menu.kscn");
        ASSERT_TRUE(menu);
        ASSERT_EQ(menu->getChildren().size(), 2u);
        auto* ok = dynamic_cast<PictureNode*>(menu->getChildren()[0]);
        ASSERT_TRUE(ok && ok->texture);
        // A state that sets a texture of the other collection.
        RefHandle<NodeState> press = makeRef<NodeState>(NameId("Press"));
        RefHandle<SetProps> setter = makeRef<SetProps>();
        RefHandle<PropertySet> values = makeRef<PropertySet>(first.manager.get());
        // The two picture nodes show textures of art/ui.xml; this star is the one texture in the
        // tree that comes from art/icons.xml. It sits inside an animator of a state, not in a
        // property of a node.
        values->add("AtlasTexture", RefHandle<CPropertyData>::adopt(new CPropertyDataAtlasTexture(
                                        RefHandle<FramedTexture>::share(first.atlas("icons/star.png").get()))));
        setter->setProperties(values);
        press->addStartAnimator(setter.get());
        ok->addState(press.get());
        // Saved beside the file it came from.
        ASSERT_TRUE(first.manager->save(kContentSceneNode, menu.get(), wide(dir_.file("scenes/saved.kscn")), nullptr));
        written = writtenText(dir_.read("scenes/saved.kscn"));
    }
    SCOPED_TRACE(written);

    // Capture starts before the fresh run is made, so a warning from mounting or from any name in
    // the saved file makes the check for an empty log fail.
    test::LogCapture log;
    ProgramRun fresh(folder(), driver_.get());
    RefHandle<BaseNode> back = fresh.scene("scenes/saved.kscn");
    ASSERT_TRUE(back);
    EXPECT_TRUE(log.entries().empty()) << testing::PrintToString(log.lines());
    ASSERT_EQ(back->getChildren().size(), 2u);
    auto* ok = dynamic_cast<PictureNode*>(back->getChildren()[0]);
    ASSERT_NE(ok, nullptr);
    ASSERT_TRUE(ok->texture);
    // The key holds the name as the collection lists it, without the "../" that the scene file
    // needed, and the collection name is counted from the content root.
    EXPECT_EQ(utf8(ok->texture->getResourceKey().name()), "ui/button.png");
    EXPECT_EQ(utf8(ok->texture->getCollectionName()), "art/ui.xml");
    ASSERT_EQ(back->getChildren()[1]->getChildren().size(), 1u);
    auto* panel = dynamic_cast<PictureNode*>(back->getChildren()[1]->getChildren()[0]);
    ASSERT_TRUE(panel && panel->texture);
    EXPECT_EQ(utf8(panel->texture->getResourceKey().name()), "ui/panel.png");
    NodeState* press = ok->getState(NameId("Press"));
    ASSERT_NE(press, nullptr);
    ASSERT_EQ(press->getStartAnimators().size(), 1u);
    auto* setter = dynamic_cast<SetProps*>(press->getStartAnimators()[0].get());
    ASSERT_TRUE(setter && setter->getProperties());
    // The star is reached through the state's start animator, which shows that property values
    // nested in states are resolved on load like those of nodes.
    AtlasTexture* star = atlasOf(setter->getProperties()->get("AtlasTexture"));
    ASSERT_NE(star, nullptr);
    EXPECT_EQ(utf8(star->getResourceKey().name()), "icons/star.png");

    // "Uses" once, on the root, each collection once, relative to the file.
    EXPECT_NE(written.find("<Uses>"), std::string::npos);
    // The first and the last match are at the same place only when there is a single one. Both
    // searches would also agree on npos when there is none, so the line above has to rule that out
    // first.
    EXPECT_EQ(written.find("<Uses>"), written.rfind("<Uses>"));
    EXPECT_NE(written.find("Value=\"../art/ui.xml\""), std::string::npos);
    EXPECT_EQ(written.find("Value=\"../art/ui.xml\""), written.rfind("Value=\"../art/ui.xml\""));
    EXPECT_NE(written.find("Value=\"../art/icons.xml\""), std::string::npos);
}

// Each name that finds nothing gives exactly one warning, naming the file
// that asked for it; a name the content holds in another letter case says
// which.
TEST_F(SceneContentTest, EveryNameThatFindsNothingIsWarnedOnceWithTheFileThatNamedIt) {
    // Each of the faulty files holds a single fault, which lets the loop below ask for exactly one
    // log line. "gone.kscn" is named from scenes/ and so is reported as "scenes/gone.kscn".
    dir_.write("scenes/include.kscn", "<SceneNode Type=\"BaseNode\"><SceneNode File=\"gone.kscn\"/></SceneNode>");
    dir_.write("scenes/uses.kscn",
               "<SceneNode Type=\"BaseNode\"><Uses><AtlasTextureCollection Value=\"../art/gone.xml\"/></Uses>"
               "</SceneNode>");
    dir_.write("art/lost.xml", "<AtlasTextureCollection><a f=\"lost.png\"/><t n=\"x.png\" i=\"0\" r=\"0,0,1,1\"/>"
                               "</AtlasTextureCollection>");
    dir_.write("fonts/font.xml", "<Font Type=\"Bitmap\"><Texture Filename=\"gone.png\"/><c c=\"A\" r=\"0,0,4,4\"/></Font>");
    dir_.write("scenes/picture.kscn",
               "<SceneNode Type=\"PictureNode\"><Properties>"
               "<atlasTexture Name=\"AtlasTexture\" Value=\"../ui/gone.png\"/></Properties></SceneNode>");
    // A root of an unknown class is not replaced by a BaseNode the way a child is, so the load
    // stops at the root. Its valid child adds no second line.
    dir_.write("scenes/unknown.kscn", "<SceneNode Type=\"Nope\"><SceneNode Type=\"BaseNode\"/></SceneNode>");
    // The inner element is closed and the outer one is not, so the text runs out one level deep.
    dir_.write("scenes/cut.kscn", "<SceneNode Type=\"BaseNode\"><SceneNode Type=\"BaseNode\"></SceneNode>");
    dir_.write("scenes/part.kscn", "<SceneNode Type=\"BaseNode\"/>");
    dir_.write("scenes/case.kscn", "<SceneNode Type=\"BaseNode\"><SceneNode File=\"Part.kscn\"/></SceneNode>");
    // Here it is the folder that differs in case, not the file, so the hint has to give the whole
    // path with "parts" as the content spells it.
    dir_.write("scenes/folder.kscn", "<SceneNode Type=\"BaseNode\"><SceneNode File=\"PARTS/x.kscn\"/></SceneNode>");
    dir_.write("scenes/parts/x.kscn", "<SceneNode Type=\"BaseNode\"/>");

    const struct {
        u32 type;
        const char* name;
        const char* warning;
    } cases[] = {
        {kContentSceneNode, "scenes/nowhere.kscn", "WRN: Missing file \"scenes/nowhere.kscn\""},
        {kContentSceneNode, "scenes/include.kscn",
         "WRN: Missing file \"scenes/gone.kscn\" named in \"scenes/include.kscn\""},
        {kContentSceneNode, "scenes/uses.kscn", "WRN: Missing file \"art/gone.xml\" named in \"scenes/uses.kscn\""},
        {kContentAtlasTextureCollection, "art/lost.xml",
         "WRN: Missing file \"art/lost.png\" named in \"art/lost.xml\""},
        {kContentFont, "fonts/font.xml", "WRN: Missing file \"fonts/gone.png\" named in \"fonts/font.xml\""},
        {kContentSceneNode, "scenes/picture.kscn",
         "WRN: Missing file \"ui/gone.png\" named in \"scenes/picture.kscn\""},
        {kContentSceneNode, "scenes/unknown.kscn",
         "WRN: Scene file \"scenes/unknown.kscn\" has a root of an unknown class: \"Nope\""},
        {kContentSceneNode, "scenes/cut.kscn", "WRN: XML text ends inside an element: scenes/cut.kscn"},
        {kContentSceneNode, "scenes/case.kscn",
         "WRN: Missing file \"scenes/Part.kscn\" named in \"scenes/case.kscn\": it differs in case from "
         "\"scenes/part.kscn\""},
        {kContentSceneNode, "scenes/folder.kscn",
         "WRN: Missing file \"scenes/PARTS/x.kscn\" named in \"scenes/folder.kscn\": it differs in case from "
         "\"scenes/parts/x.kscn\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new run for each case, so that nothing cached or already reported by an earlier case
        // can hide the expected warning.
        ProgramRun run(folder(), driver_.get());
        // Made after the run, so messages from setting it up are not counted among the entries.
        test::LogCapture log;
        (void)run.manager->get(c.type, wide(c.name), false);
        EXPECT_TRUE(log.hasLine(c.warning)) << testing::PrintToString(log.lines());
        // Together with the line above this means the expected warning and no other: an extra line
        // would pass hasLine() but not the count.
        EXPECT_EQ(log.entries().size(), 1u) << testing::PrintToString(log.lines());
        // Asked for again, a missing name is not reported again.
        if (std::string(c.warning).find("Missing file") != std::string::npos) {
            // Emptying the cache forces the second get() to look for the file again. The silence
            // that follows therefore comes from the record of reported names, which outlives
            // clear(), and not from a cached result.
            run.manager->clear();
            (void)run.manager->get(c.type, wide(c.name), false);
            EXPECT_EQ(log.entries().size(), 1u) << testing::PrintToString(log.lines());
        }
    }

    // In an archive too, the name in another case is found.
    test::TempDir archives;
    // The content "x" is no picture, but it is not reached: the lookup of "gfx/icon.png" fails on
    // the name first.
    archives.write("content.zip", test::buildZip({{"gfx/Icon.png", "x"}}));
    ProgramRun run(folder(), driver_.get());
    ASSERT_NE(run.fileSystem->addArchive(wide(archives.file("content.zip")), ""), nullptr);
    test::LogCapture log;
    // Asked for directly and not from within a file, so the warning has no "named in" part.
    EXPECT_FALSE(run.manager->get(kContentImage, u"gfx/icon.png", false));
    EXPECT_TRUE(log.hasLine("WRN: Missing file \"gfx/icon.png\": it differs in case from \"gfx/Icon.png\""))
        << testing::PrintToString(log.lines());
}

// '\' in names read from content (scene includes, "Uses", property values,
// atlas and font file names) is taken as '/', alike for loose files, zip and
// kca archives.
TEST_F(SceneContentTest, BackslashesInContentNamesWorkInLooseFilesZipAndKcaArchives) {
    const std::string sheet = test::encodePng(test::makePatternImage(ColorFormat::R8G8B8, 32, 16).get());
    const std::vector<std::pair<std::string, std::string>> files = {
        {"scenes/main.kscn",
         "<SceneNode Type=\"BaseNode\"><Uses><AtlasTextureCollection Value=\"..\\art\\sheet.xml\"/></Uses>"
         "<SceneNode File=\"parts\\pic.kscn\"/></SceneNode>"},
        {"scenes/parts/pic.kscn",
         "<SceneNode Type=\"PictureNode\"><Properties>"
         "<atlasTexture Name=\"AtlasTexture\" Value=\"..\\..\\ui\\tile.png\"/></Properties></SceneNode>"},
        {"art/sheet.xml",
         "<AtlasTextureCollection><a f=\"sheets\\tiles.png\"/><t n=\"ui/tile.png\" i=\"0\" r=\"0,0,16,16\"/>"
         "</AtlasTextureCollection>"},
        {"art/sheets/tiles.png", sheet},
        {"fonts/f.xml", "<Font Type=\"Bitmap\"><Texture Filename=\"..\\art\\sheets\\tiles.png\"/>"
                        "<c c=\"A\" r=\"0,0,4,4\"/></Font>"},
    };
    test::TempDir loose;
    std::vector<test::ZipEntrySpec> zipped;
    std::vector<test::KcaEntrySpec> packed;
    for (const auto& [name, bytes] : files) {
        loose.write(name, bytes);
        zipped.push_back({name, bytes, 8});
        packed.push_back({name, bytes});
    }
    test::TempDir archives;
    archives.write("content.zip", test::buildZip(zipped));
    // Packed with the same password that the mount below passes. The folder and the zip are given
    // it too, though neither was made with one.
    archives.write("content.kca", test::buildKca(packed, getContentArchivePassword().c_str()));

    for (const std::string& mount :
         {loose.path().string(), archives.file("content.zip"), archives.file("content.kca")}) {
        SCOPED_TRACE(mount);
        test::TempDir empty;
        // The run starts over an empty folder, not the fixture's content, so each name can be
        // found only in the container under test.
        ProgramRun run(empty.path().string(), driver_.get());
        ASSERT_NE(run.fileSystem->addArchive(wide(mount), getContentArchivePassword()), nullptr);
        test::LogCapture log;
        RefHandle<BaseNode> scene = run.scene("scenes/main.kscn");
        ASSERT_TRUE(scene);
        ASSERT_EQ(scene->getChildren().size(), 1u);
        auto* picture = dynamic_cast<PictureNode*>(scene->getChildren()[0]);
        ASSERT_TRUE(picture && picture->texture);
        ASSERT_TRUE(picture->texture->getImageTexture());
        // The sheet's name comes out with '/' although the collection wrote it with '\', and as a
        // path from the content root.
        EXPECT_EQ(utf8(picture->texture->getImageTexture()->getFileName()), "art/sheets/tiles.png");
        EXPECT_TRUE(picture->texture->getImageTexture()->getDriverTexture());

        RefHandle<Resource> font = run.manager->get(kContentFont, u"fonts/f.xml", false);
        auto* bitmapFont = dynamic_cast<BitmapFont*>(font.get());
        ASSERT_NE(bitmapFont, nullptr);
        ASSERT_EQ(bitmapFont->getTextures().size(), 1u);
        EXPECT_TRUE(bitmapFont->getTextures()[0]);
        EXPECT_TRUE(log.entries().empty()) << testing::PrintToString(log.lines());
    }
}

// A type whose processor was never installed (or installed after the
// registry was made) says so once, with the file it could not load.
TEST_F(SceneContentTest, ATypeWithoutAProcessorIsReportedOnce) {
    // The fixture has already installed the makers, so they must be taken away before the run is
    // made; its registry would otherwise have them.
    resetStockProcessorMakers();
    ProgramRun run(folder(), driver_.get());
    test::LogCapture log;
    EXPECT_FALSE(run.manager->get(kContentAtlasTextureCollection, u"art/ui.xml", false));
    // A different file of the same type: the report is kept per type, so this second failure adds
    // nothing and the log still names art/ui.xml alone.
    EXPECT_FALSE(run.manager->get(kContentAtlasTextureCollection, u"art/icons.xml", false));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "WRN: No content processor for the type 'atxc': \"art/ui.xml\" could not be loaded"}));
}

// Mouse and keyboard input reach a control only through nodes that pass
// them on; a plain node passes none. Loading such a tree says so once.
TEST_F(SceneContentTest, AControlWhereNoInputReachesIsWarnedOnLoad) {
    // Two controls sit under the plain node "Panel", so the warning names "Play" and counts "Quit"
    // as 1 more. A control inside a control is reachable. The one under a BaseNode within the
    // template collection is left out of the count; with it the line would say 2 more.
    dir_.write("scenes/blocked.kscn",
               "<SceneNode Type=\"SceneNode\"><SceneNode Type=\"BaseNode\"><Properties>"
               "<string Name=\"Name\" Value=\"Panel\"/></Properties>"
               "<SceneNode Type=\"ControlNode\"><Properties><string Name=\"Name\" Value=\"Play\"/></Properties>"
               "</SceneNode>"
               "<SceneNode Type=\"ControlNode\"><Properties><string Name=\"Name\" Value=\"Quit\"/></Properties>"
               "</SceneNode></SceneNode>"
               "<SceneNode Type=\"ControlNode\"><SceneNode Type=\"ControlNode\"/></SceneNode>"
               "<SceneNode Type=\"TemplateCollectionNode\"><SceneNode Type=\"BaseNode\">"
               "<SceneNode Type=\"ControlNode\"/></SceneNode></SceneNode>"
               "</SceneNode>");
    // Holds a plain node as well, but with no control beneath it, so there is nothing to warn
    // about.
    dir_.write("scenes/reachable.kscn",
               "<SceneNode Type=\"SceneNode\"><SceneNode Type=\"ControlNode\"><SceneNode Type=\"ControlNode\"/>"
               "</SceneNode><SceneNode Type=\"BaseNode\"/></SceneNode>");
    ProgramRun run(folder(), driver_.get());
    test::LogCapture log;
    ASSERT_TRUE(run.scene("scenes/blocked.kscn"));
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{"WRN: Scene file \"scenes/blocked.kscn\" puts the control \"Play\" under the "
                                        "BaseNode \"Panel\", which passes it no mouse or keyboard input (and 1 more "
                                        "controls like it)"}));
    // Drops the expected warning of the first scene so that the empty log below speaks for the
    // second one alone.
    log.clear();
    ASSERT_TRUE(run.scene("scenes/reachable.kscn"));
    EXPECT_TRUE(log.entries().empty()) << testing::PrintToString(log.lines());
}

}  // namespace
}  // namespace kyr

// Scene files through the 'snod' processor: a tree written and read back
// equal, the class fallbacks, files loaded in place of children, and files
// that name themselves.
#include "engine/scene/scene_file.h"

#include "engine/core/file_system.h"
#include "engine/core/text_convert.h"
#include "engine/scene/base_node.h"
#include "engine/scene/content_manager.h"
#include "engine/scene/content_processor.h"
#include "engine/scene/node_factory.h"
#include "engine/scene/node_state.h"
#include "engine/scene/scene_ids.h"
#include "engine/scene/scene_processor.h"
#include "engine/scene/template_collection_node.h"
#include "tests/scene/node_fixtures.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xml_buffer.h"

#include <gtest/gtest.h>

#include <string>

namespace kyr {
namespace {

stringw wide(const std::string& text) { return fromUtf8(text.c_str()); }

// A class of the game's kind, registered under its own name.
class TestSprite : public BaseNode {
public:
    using BaseNode::BaseNode;
    const stringw& className() const override {
        static const stringw name(u"TestSprite");
        return name;
    }
    // An id of its own lets the tests tell a TestSprite from the BaseNode that stands in for an
    // unknown class. isKindOf() must name the same number.
    u32 typeId() const override { return 2001; }
    // Falls through to the base, so a sprite still counts as whatever a BaseNode counts as.
    bool isKindOf(u32 id) const override { return id == 2001 || BaseNode::isKindOf(id); }
    RefHandle<BaseNode> cloneNode(BaseNode* parent, BaseNode* sceneManager) const override {
        return cloneAs<TestSprite>(parent, sceneManager);
    }

protected:
    ~TestSprite() override = default;
};

// A class that keeps a text of its own inside its element, beside the
// ordinary body.
class NotedNode : public BaseNode {
public:
    using BaseNode::BaseNode;
    const stringw& className() const override {
        static const stringw name(u"NotedNode");
        return name;
    }
    RefHandle<BaseNode> cloneNode(BaseNode* parent, BaseNode* sceneManager) const override {
        return cloneAs<NotedNode>(parent, sceneManager);
    }
    void readXml(XmlReader& reader, NodeFactory* factory) override {
        // Counted before the base call, which does the actual reading, so the body of the element
        // is still read as usual.
        ++reads;
        BaseNode::readXml(reader, factory);
    }
    void writeXml(XmlWriter* writer) const override {
        ++writes;
        BaseNode::writeXml(writer);
    }
    // Loaded trees are clones of the cached prototype: carry the count over.
    void copyFrom(const BaseNode* source, BaseNode* sceneManager) override {
        BaseNode::copyFrom(source, sceneManager);
        // Only reads is carried over; writes stays at 0 in a clone. The test that counts writes
        // relies on that to see just the ones it caused itself.
        if (auto* noted = dynamic_cast<const NotedNode*>(source)) reads = noted->reads;
    }
    int reads = 0;
    // Mutable because writeXml() is const and still has to count its calls.
    mutable int writes = 0;

protected:
    ~NotedNode() override = default;
};

class SceneFileTest : public ::testing::Test {
protected:
    // No driver is passed, since these scenes load no pictures. The initializers run in the order
    // the members are declared, so each object can be handed pointers to the ones before it;
    // moving a member would hand out an empty handle.
    SceneFileTest()
        : fileSystem_(makeRef<CFileSystem>()),
          factory_(makeRef<NodeFactory>()),
          processors_(makeRef<CContentProcessorsManager>(nullptr, nullptr, fileSystem_.get(), factory_.get())),
          manager_(makeRef<CContentManager>(nullptr, fileSystem_.get(), processors_.get())) {
        factory_->registerNode(u"TestSprite", &createNodeOf<TestSprite>);
        factory_->registerNode(u"NotedNode", &createNodeOf<NotedNode>);
        // Mounted before the tests write their files, so they rely on files added to the folder
        // later being found as well.
        EXPECT_NE(fileSystem_->addArchive(wide(dir_.path().string()), ""), nullptr);
    }

    // Gives an empty handle when nothing was loaded or the result is not a node. Tests of roots
    // with an unknown class depend on telling that apart from a tree.
    RefHandle<BaseNode> load(const char* name) {
        RefHandle<Resource> content = manager_->get(kContentSceneNode, wide(name), false);
        return RefHandle<BaseNode>(RefHandle<BaseNode>::share(dynamic_cast<BaseNode*>(content.get())));
    }

    // The tests compare trees by this text: two trees that write the same are taken as equal, with
    // no need for a comparison node by node.
    static std::string written(const BaseNode& node) {
        test::XmlBuffer buffer;
        node.writeXml(buffer.writerPointer());
        return buffer.text();
    }

    // First of the members, so the folder exists before the constructor mounts it and is removed
    // after the objects that read from it have been released.
    test::TempDir dir_;
    RefHandle<CFileSystem> fileSystem_;
    RefHandle<NodeFactory> factory_;
    RefHandle<CContentProcessorsManager> processors_;
    RefHandle<CContentManager> manager_;
};

TEST_F(SceneFileTest, TreeWithPropertiesAndStatesReadsBackEqual) {
    // A null parent makes this the root. The nodes below pass their parent to the constructor,
    // which is what links them into the tree.
    RefHandle<BaseNode> root = makeRef<TestSprite>(makeContentKey(manager_.get(), u"built"), nullptr, nullptr);
    root->setName(NameId("Root"));
    root->setPosition({10.5f, -3.0f, 0.25f});
    root->setTintColor(color(0x80FF0000u));
    RefHandle<NodeState> show = makeRef<NodeState>(NameId("Show"));
    show->setNextState(NameId("Idle"));
    // The first number of each key is its time: the last key at 250 gives the duration of 250
    // checked after the load.
    show->addAnimator(test::positionTrack({{0, 0, 0}, {250, 10, 20}}).get());
    show->addEndAnimator(test::setVisible(false).get());
    root->addState(show.get());
    RefHandle<NodeState> idle = makeRef<NodeState>(NameId("Idle"));
    idle->addStartAnimator(test::setVisible(true).get());
    root->addState(idle.get());
    RefHandle<BaseNode> child = makeRef<BaseNode>(makeContentKey(manager_.get(), u""), root.get(), nullptr);
    child->setName(NameId("Child"));
    child->setVisible(false);
    RefHandle<BaseNode> grandchild = makeRef<TestSprite>(makeContentKey(manager_.get(), u""), child.get(), nullptr);
    grandchild->setScale({2.0f, 2.0f, 1.0f});
    // The handle is gone at the end of this statement, yet the node lives on, because its parent
    // holds it. It is the second of the two children counted below.
    makeRef<BaseNode>(makeContentKey(manager_.get(), u""), root.get(), nullptr)->setName(NameId("Last"));

    // Taken before the save, so that the tree read back is compared with what was built in memory.
    const std::string text = written(*root);
    ASSERT_TRUE(manager_->save(kContentSceneNode, root.get(), wide(dir_.file("saved.kscn")), nullptr));
    RefHandle<BaseNode> back = load("saved.kscn");
    ASSERT_TRUE(back);
    EXPECT_EQ(written(*back), text);
    EXPECT_EQ(back->typeId(), 2001u);
    EXPECT_EQ(back->getName(), NameId("Root"));
    EXPECT_EQ(back->getPosition().X, 10.5f);
    ASSERT_EQ(back->getChildren().size(), 2u);
    EXPECT_FALSE(back->getChildren()[0]->isVisible());
    ASSERT_EQ(back->getChildren()[0]->getChildren().size(), 1u);
    EXPECT_EQ(back->getChildren()[0]->getChildren()[0]->typeId(), 2001u);
    NodeState* readShow = back->getState(NameId("Show"));
    ASSERT_NE(readShow, nullptr);
    EXPECT_EQ(readShow->getNextState(), NameId("Idle"));
    // The state must point at the node of the loaded tree. A target left on the cached prototype
    // would move the wrong node.
    EXPECT_EQ(readShow->getTarget(), back.get());
    ASSERT_EQ(readShow->getRunAnimators().size(), 1u);
    EXPECT_EQ(readShow->getRunAnimators()[0]->duration(), 250u);
    EXPECT_EQ(back->getState(NameId("Idle"))->getStartAnimators().size(), 1u);
    // The loaded root takes its key from the file it was read from, not the name "built" it was
    // made with.
    EXPECT_EQ(back->getResourceKey().name(), stringw(u"saved.kscn"));

    // Loaded again: a second tree cloned from the cached prototype.
    RefHandle<BaseNode> again = load("saved.kscn");
    ASSERT_TRUE(again);
    // Two loads give two objects with the same text, so a caller may change its tree without
    // touching the other one.
    EXPECT_NE(again, back);
    EXPECT_EQ(written(*again), text);

    // A fresh node writes only its class.
    EXPECT_EQ(written(*makeRef<BaseNode>(ResourceKey(), nullptr, nullptr)),
              "<SceneNode Type=\"BaseNode\">\r\n</SceneNode>\r\n");
}

TEST_F(SceneFileTest, ClassesFallBackFromOverrideToTypeToBaseNode) {
    // ClassOverride is tried first, then Type. With neither known, a child becomes a BaseNode
    // while a root is not made at all. "testsprite" finds nothing although "TestSprite" is
    // registered, so class names are matched by case.
    const struct {
        const char* classOverride;
        const char* type;
        u32 childType;
        bool rootMade;
        u32 rootType;
    } cases[] = {
        {"", "TestSprite", 2001, true, 2001},
        {"Unknown", "TestSprite", 2001, true, 2001},
        {"TestSprite", "BaseNode", 2001, true, 2001},
        {"TemplateCollectionNode", "TestSprite", NodeTypeId::TemplateCollection, true, NodeTypeId::TemplateCollection},
        {"", "Unknown", NodeTypeId::Base, false, 0},
        {"Unknown", "", NodeTypeId::Base, false, 0},
        {"testsprite", "Other", NodeTypeId::Base, false, 0},
    };
    s32 n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.classOverride) + " / " + c.type);
        // The same attributes go on a child in one file and on the root in the other, so both
        // rules are checked for each row.
        const std::string attributes =
            std::string("ClassOverride=\"") + c.classOverride + "\" Type=\"" + c.type + "\"";
        const std::string child = "child" + std::to_string(n) + ".kscn";
        const std::string root = "root" + std::to_string(n) + ".kscn";
        // The manager and its cache serve all the rows, so each row needs file names of its own; a
        // repeated name would bring back the tree of the row before.
        ++n;
        // The body also carries things a load must survive: a collection that does not exist, two
        // states of one name, and an element the reader does not know.
        dir_.write(child,
                   "<SceneNode Type=\"BaseNode\">\n"
                   "  <Uses><AtlasTextureCollection Value=\"missing.atlas\"/></Uses>\n"
                   "  <SceneNode " + attributes + ">\n"
                   "    <Properties><string Name=\"Name\" Value=\"kid\"/></Properties>\n"
                   "    <States>\n"
                   "      <State Name=\"Show\" NextState=\"A\"></State>\n"
                   "      <State Name=\"Show\" NextState=\"B\"></State>\n"
                   "    </States>\n"
                   "    <Unknown><SceneNode Type=\"BaseNode\"></SceneNode></Unknown>\n"
                   "  </SceneNode>\n"
                   "  <SceneNode Type=\"BaseNode\"/>\n"
                   "</SceneNode>\n");
        dir_.write(root, "<SceneNode " + attributes + "><SceneNode Type=\"BaseNode\"></SceneNode></SceneNode>");

        RefHandle<BaseNode> tree = load(child.c_str());
        ASSERT_TRUE(tree);
        ASSERT_EQ(tree->getChildren().size(), 2u);
        BaseNode* kid = tree->getChildren()[0];
        // The rest of the body is read alike whichever class was chosen, so the name, state and
        // child checks below hold for the fallback rows too.
        EXPECT_EQ(kid->typeId(), c.childType);
        EXPECT_EQ(kid->getName(), NameId("kid"));
        // The first state of a name stays.
        ASSERT_NE(kid->getState(NameId("Show")), nullptr);
        EXPECT_EQ(kid->getState(NameId("Show"))->getNextState(), NameId("A"));
        // An element of another name is passed over, its content read as the
        // node's own.
        EXPECT_EQ(kid->getChildren().size(), 1u);
        // This child was written as an empty element. It must end at once and not take what
        // follows it as its own content.
        EXPECT_EQ(tree->getChildren()[1]->getChildren().size(), 0u);

        RefHandle<BaseNode> top = load(root.c_str());
        // The child row and the root row part here: for "Unknown" the tree above had its child,
        // while this load gives nothing. The rootType of 0 in such rows is not looked at.
        EXPECT_EQ(bool(top), c.rootMade);
        if (top) {
            EXPECT_EQ(top->typeId(), c.rootType);
        }
    }
}

TEST_F(SceneFileTest, FileChildrenLoadInPlaceRelativeToTheirFile) {
    // Five names but three kinds of outcome: the button is named twice, once with '\', the
    // templates once, and the missing file leaves no child behind. That makes 3 children, in the
    // order written.
    dir_.write("scenes/main.kscn",
               "<SceneNode Type=\"BaseNode\">"
               "<SceneNode File=\"parts/button.kscn\"/>"
               "<SceneNode File=\"parts\\button.kscn\"/>"
               "<SceneNode File=\"templates.kscn\"/>"
               "<SceneNode File=\"missing.kscn\"/>"
               "</SceneNode>");
    dir_.write("scenes/parts/button.kscn",
               "<SceneNode Type=\"TestSprite\"><Properties><string Name=\"Name\" Value=\"button\"/></Properties>"
               "</SceneNode>");
    dir_.write("scenes/templates.kscn",
               "<SceneNode Type=\"TemplateCollectionNode\"><SceneNode Type=\"BaseNode\">"
               "<Properties><string Name=\"Name\" Value=\"Button\"/></Properties></SceneNode></SceneNode>");
    RefHandle<BaseNode> main = load("scenes/main.kscn");
    ASSERT_TRUE(main);
    ASSERT_EQ(main->getChildren().size(), 3u);
    BaseNode* first = main->getChildren()[0];
    BaseNode* second = main->getChildren()[1];
    // Naming a file twice gives two separate nodes, so moving one button does not move the other.
    EXPECT_NE(first, second);
    EXPECT_EQ(first->typeId(), 2001u);
    EXPECT_EQ(second->getName(), NameId("button"));
    auto* templates = dynamic_cast<TemplateCollectionNode*>(main->getChildren()[2]);
    ASSERT_NE(templates, nullptr);
    EXPECT_NE(templates->findTemplate(NameId("Button")), nullptr);
    // In the cached prototype the shared collection is the cached object
    // itself (what a caller gets is a clone of the whole tree).
    auto* prototype = dynamic_cast<BaseNode*>(
        manager_->findCached(kContentSceneNode, makeContentKey(manager_.get(), u"scenes/main.kscn")));
    ASSERT_NE(prototype, nullptr);
    ASSERT_EQ(prototype->getChildren().size(), 3u);
    EXPECT_EQ(manager_->findCached(kContentSceneNode, makeContentKey(manager_.get(), u"scenes/templates.kscn")),
              prototype->getChildren()[2]);
    // The three are main, button and templates. The button counts once although it is named twice,
    // and the missing file leaves no entry.
    EXPECT_EQ(manager_->getCachedCount(kContentSceneNode), 3u);
    // The directory stack is back at its bottom.
    EXPECT_EQ(manager_->getCurrentDirectory(), stringw());

    // Names that leave the content folders are refused.
    const std::string absolute = dir_.file("scenes/parts/button.kscn");
    dir_.write("top.kscn", "<SceneNode Type=\"BaseNode\">"
                           "<Uses><AtlasTextureCollection Value=\"/etc/atlas.xml\"/></Uses>"
                           "<SceneNode File=\"" + absolute + "\"/>"
                           "<SceneNode File=\"../top.kscn\"/>"
                           "<SceneNode File=\"scenes/parts/button.kscn\"/>"
                           "</SceneNode>");
    test::LogCapture log;
    RefHandle<BaseNode> top = load("top.kscn");
    ASSERT_TRUE(top);
    // Of the three file children the last one alone is loaded; a refused name is logged and
    // skipped, and the siblings after it are still read.
    EXPECT_EQ(top->getChildren().size(), 1u);
    EXPECT_TRUE(log.contains("outside the content folders: " + absolute));
    EXPECT_TRUE(log.contains("outside the content folders: ../top.kscn"));
    EXPECT_TRUE(log.contains("outside the content folders: /etc/atlas.xml"));
}

// A "File" child written with an end tag is the same node as the empty
// element: whatever it holds is passed over, and its end is not the end of
// its parent, so later siblings and the grandparent's later children stay
// where they are.
TEST_F(SceneFileTest, FileChildWithAnEndTagReadsAsTheEmptyElement) {
    dir_.write("part.kscn", "<SceneNode Type=\"TestSprite\"/>");
    // INCLUDE marks where each form goes, between the opening of "inner" and its child "after".
    // Were the end tag of the include taken for the end of "inner", "after" would become a child
    // of "outer" and "uncle" would slip up a level.
    const std::string body =
        "<SceneNode Type=\"BaseNode\"><Properties><string Name=\"Name\" Value=\"outer\"/></Properties>"
        "<SceneNode Type=\"BaseNode\"><Properties><string Name=\"Name\" Value=\"inner\"/></Properties>"
        "INCLUDE"
        "<SceneNode Type=\"BaseNode\"><Properties><string Name=\"Name\" Value=\"after\"/></Properties>"
        "</SceneNode>"
        "</SceneNode>"
        "<SceneNode Type=\"BaseNode\"><Properties><string Name=\"Name\" Value=\"uncle\"/></Properties>"
        "</SceneNode>"
        "</SceneNode>";
    const struct {
        const char* file;
        const char* include;
    } forms[] = {
        {"empty.kscn", "<SceneNode File=\"part.kscn\"/>"},
        {"ended.kscn", "<SceneNode File=\"part.kscn\"></SceneNode>"},
        {"filled.kscn",
         "<SceneNode File=\"part.kscn\"><SceneNode Type=\"BaseNode\"><SceneNode Type=\"BaseNode\"/></SceneNode>"
         "<Properties><string Name=\"Name\" Value=\"ignored\"/></Properties></SceneNode>"},
    };
    std::string expected;
    for (const auto& form : forms) {
        SCOPED_TRACE(form.file);
        std::string text = body;
        // 7 is the length of "INCLUDE"; the marker must stay in the text, since find() would give
        // npos and replace() would throw.
        text.replace(text.find("INCLUDE"), 7, form.include);
        dir_.write(form.file, text);
        RefHandle<BaseNode> root = load(form.file);
        ASSERT_TRUE(root);
        ASSERT_EQ(root->getChildren().size(), 2u);
        EXPECT_EQ(root->getChildren()[1]->getName(), NameId("uncle"));
        BaseNode* inner = root->getChildren()[0];
        EXPECT_EQ(inner->getName(), NameId("inner"));
        ASSERT_EQ(inner->getChildren().size(), 2u);
        EXPECT_EQ(inner->getChildren()[0]->typeId(), 2001u);
        // For the filled form this shows that the nodes inside the element were not added to the
        // loaded part.
        EXPECT_TRUE(inner->getChildren()[0]->getChildren().empty());
        EXPECT_EQ(inner->getChildren()[1]->getName(), NameId("after"));
        // The first form, the empty element, sets the text that the other two must match.
        if (expected.empty()) expected = written(*root);
        EXPECT_EQ(written(*root), expected);
    }
}

TEST_F(SceneFileTest, FileThatNamesItselfIsRefused) {
    // The refused include adds no node; the plain element after it does, which gives the tree its
    // second level.
    dir_.write("self.kscn", "<SceneNode Type=\"BaseNode\"><SceneNode File=\"self.kscn\"/><SceneNode/></SceneNode>");
    dir_.write("loop/a.kscn", "<SceneNode Type=\"BaseNode\"><SceneNode File=\"b.kscn\"/></SceneNode>");
    // "./a.kscn" must be seen as the loop/a.kscn already being read, so the check works on the
    // resolved name and not on the text as written.
    dir_.write("loop/b.kscn", "<SceneNode Type=\"TestSprite\"><SceneNode File=\"./a.kscn\"/></SceneNode>");
    // Longer than the nesting limit, so the limit stops the chain before its last file, 39, can
    // name the absent 40.
    const s32 kChain = 40;
    for (s32 i = 0; i < kChain; ++i) {
        dir_.write("chain/" + std::to_string(i) + ".kscn",
                   "<SceneNode Type=\"BaseNode\"><SceneNode File=\"" + std::to_string(i + 1) + ".kscn\"/></SceneNode>");
    }
    const struct {
        const char* file;
        const char* logged;
        u32 depth;  // levels of the tree that was loaded
    } cases[] = {
        {"self.kscn", "Scene file includes itself: self.kscn", 2},
        {"loop/a.kscn", "Scene file includes itself: loop/a.kscn", 2},
        {"chain/0.kscn", "Scene files nest too deeply at: chain/32.kscn", kMaxSceneFileNesting},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        test::LogCapture log;
        RefHandle<BaseNode> tree = load(c.file);
        // A refused include does not fail the load: the tree down to that point is still returned.
        ASSERT_TRUE(tree);
        EXPECT_TRUE(log.contains(c.logged)) << testing::PrintToString(log.lines());
        u32 depth = 1;
        // Follows the first child down to a leaf. The count starts at 1 for the root, so a root
        // without children has a depth of 1.
        for (BaseNode* node = tree.get(); !node->getChildren().empty(); node = node->getChildren()[0]) ++depth;
        EXPECT_EQ(depth, c.depth);
        // Checked after a refusal as well: an early way out that left its folder on the stack
        // would make later relative names resolve from the wrong place.
        EXPECT_EQ(manager_->getCurrentDirectory(), stringw());
    }
}

TEST_F(SceneFileTest, NestedNodesAreReadAndWrittenThroughTheirOwnClass) {
    // The noted node sits two levels down, under plain nodes, so it is reached by their reading of
    // children and not by the processor's handling of the root.
    dir_.write("noted.kscn",
               "<SceneNode Type=\"BaseNode\">\n"
               "  <SceneNode Type=\"BaseNode\">\n"
               "    <SceneNode Type=\"NotedNode\">\n"
               "      <SceneNode Type=\"BaseNode\"/>\n"
               "    </SceneNode>\n"
               "  </SceneNode>\n"
               "</SceneNode>\n");
    RefHandle<BaseNode> root = load("noted.kscn");
    ASSERT_TRUE(root);
    ASSERT_EQ(root->getChildren().size(), 1u);
    ASSERT_EQ(root->getChildren()[0]->getChildren().size(), 1u);
    auto* noted = dynamic_cast<NotedNode*>(root->getChildren()[0]->getChildren()[0]);
    ASSERT_NE(noted, nullptr);
    // The count was made on the prototype and came along in copyFrom(). A 0 would mean that the
    // parent read the element without asking the node's class, a 2 that it was read twice.
    EXPECT_EQ(noted->reads, 1);
    EXPECT_EQ(noted->getChildren().size(), 1u);

    (void)written(*root);
    // The load wrote nothing into this clone's count, so the 1 comes from the single written()
    // call, which reaches the node through the overrides of writeXml().
    EXPECT_EQ(noted->writes, 1);
}

}  // namespace
}  // namespace kyr

// The message box over a live scene: its template-bound texts and buttons,
// its place over the scene, and the result reaching the scene beneath once
// a button closed it.
#include "engine/core/property_data.h"
#include "engine/nodes/button_node.h"
#include "engine/nodes/message_box_node.h"
#include "engine/nodes/text_node.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/template_collection_node.h"
#include "tests/scene/scene_rig.h"
#include "tests/support/recording_driver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kyr {
namespace {

using test::HitBox;
using test::named;
using test::SceneRig;

// Stand-ins for the text node and the button: only their kind and their
// "Text" matter to the box.
template <class Base, u32 Id>
class WithText : public Base {
public:
    using Base::Base;

    u32 typeId() const override { return Id; }
    // Checks its own id first and then asks the base, so a FakeButton counts as a button and also
    // as every kind that ControlNode answers to.
    bool isKindOf(u32 id) const override { return id == Id || Base::isKindOf(id); }
    const PropertyTable& getPropertyTable() const override { return table(); }
    RefHandle<BaseNode> cloneNode(BaseNode* parent, BaseNode* sceneManager) const override {
        // Names WithText itself as the class to clone, so that a copy made from the template still
        // has its "Text" property and its button or text kind.
        return this->template cloneAs<WithText>(parent, sceneManager);
    }

    static const PropertyTable& table() {
        // The static belongs to one instantiation, so FakeText and FakeButton fill separate
        // tables, each built on top of its own base's table.
        static ClassPropertyTable t;
        return buildPropertyTable(t, &Base::classPropertyTable, [](PropertyTable& own) {
            own.add(
                "Text",
                [](Reflected& o, const RefHandle<CPropertyData>& v) {
                    // The downcast relies on the table being used only with objects of this same
                    // instantiation, which holds because getPropertyTable() is what hands it out.
                    static_cast<WithText&>(o).text = propertyValueToStringW(v);
                },
                [](const Reflected& o) -> RefHandle<CPropertyData> {
                    return makeRef<CPropertyDataStringW>(static_cast<const WithText&>(o).text);
                });
        });
    }

    stringw text;

protected:
    // Protected, so a node can be neither a local variable nor deleted from outside; the reference
    // handles decide when it goes.
    ~WithText() override = default;
};

using FakeText = WithText<BaseNode, NodeTypeId::Text>;
using FakeButton = WithText<ControlNode, NodeTypeId::Button>;

// Narrows each code unit to one char with no encoding step, so the result is right for code units
// below 128, which covers the ASCII texts compared here.
std::string utf8(const stringw& text) {
    std::string out;
    for (u32 i = 0; i < text.size(); ++i) out += static_cast<char>(text[i]);
    return out;
}

// A scene "Under" (800x600) with a template collection holding "Box":
// a 200x100 dialog with a title, a body, three buttons (each hit on a 40x30
// face), a plain control named "Button" and a button named "Extra".
struct BoxRig : SceneRig {
    RefHandle<TemplateCollectionNode> collection = named<TemplateCollectionNode>("Templates");
    RefHandle<SceneNode> under = named<SceneNode>("Under");

    // The order matters: the template is filled before afterLoad() and handed to the manager
    // before a box can be asked for, and the scene becomes root only once it has its size.
    BoxRig() {
        registerMessageBoxNode();
        RefHandle<BaseNode> box = named<BaseNode>("Box", collection.get());
        box->setBounds({200, 100, 0});
        (void)named<FakeText>("TitleText", box.get());
        (void)named<FakeText>("BodyText", box.get());
        // The faces cover x 10 to 50, 80 to 120 and 150 to 190 inside the 200 wide box, all at y
        // 60 to 90, so they never overlap and a click hits one button at most.
        for (f32 x : {10.0f, 80.0f, 150.0f}) {
            RefHandle<FakeButton> button = named<FakeButton>("Button", box.get());
            button->setPosition({x, 60, 0});
            named<HitBox>("Face", button.get())->setBounds({40, 30, 0});
        }
        (void)named<ControlNode>("Button", box.get());
        (void)named<FakeButton>("Extra", box.get());
        collection->afterLoad();
        manager->setTemplateCollection(collection.get());
        under->setBounds({800, 600, 0});
        EXPECT_TRUE(manager->setRootScene(under.get()));
        step(1);
        // Watching starts after the root scene was set and one step was run, so the events of that
        // first navigation do not show up in what take() returns.
        watch(under.get(), {EventId::SceneNavigation, EventId::SceneNavigationFinished,
                            EventId::SceneNavigationStarted, EventId::SceneMessageBoxClosed});
    }
    // The registration outlives the rig, so it is undone here; otherwise a later test would start
    // with the box class already registered.
    ~BoxRig() { resetMessageBoxHooks(); }

    // Gives two labels to a template with three buttons, so the third is left without a text. A
    // refused box comes back as null, which the cast keeps as null.
    MessageBoxNode* show(const char* templateName = "Box") {
        array<stringw> labels;
        labels.push_back(stringw(u"Yes"));
        labels.push_back(stringw(u"No"));
        return static_cast<MessageBoxNode*>(
            under->showMessageBox(NameId(templateName), labels, stringw(u"Title"), stringw(u"Body")));
    }
    // Presses and releases at one point, so both events fall on the same face. Callers then run
    // step(), as the effect of the click is delivered there.
    void clickAt(s32 x, s32 y) {
        (void)input(makeRef<CEventInputMouseLeftDown>(x, y));
        (void)input(makeRef<CEventInputMouseLeftUp>(x, y));
    }
};

TEST(MessageBoxNode, IsASceneOfItsOwnKindWithEmptyTextsAndResult) {
    RefHandle<MessageBoxNode> box = named<MessageBoxNode>("Box");
    EXPECT_EQ(box->typeId(), 8u);
    // The kinds form a chain, so the box must answer to its own id 8 and to 7, 6 and 0 as well,
    // while 24 lies outside that chain.
    for (u32 id : {8u, 7u, 6u, 0u}) EXPECT_TRUE(box->isKindOf(id)) << id;
    EXPECT_FALSE(box->isKindOf(24));
    EXPECT_EQ(utf8(box->className()), "MessageBoxNode");
    EXPECT_EQ(box->getResult(), 0u);
    EXPECT_TRUE(box->getTitleText().empty());
    EXPECT_TRUE(box->getButtonTexts().empty());
}

TEST(MessageBoxNode, ShownOverASceneItBindsItsTemplateAndSitsCentred) {
    BoxRig rig;
    MessageBoxNode* box = rig.show();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->getPreviousScene(), rig.under.get());
    EXPECT_EQ(rig.manager->getActiveScene(), box);
    ASSERT_EQ(rig.manager->getChildren().size(), 2u);
    // The box is a child of the manager beside the scene, not inside it, and comes after it in the
    // list.
    EXPECT_EQ(rig.manager->getChildren()[1], box);
    // Half of what is left over on each axis: (800 - 200) / 2 = 300 and (600 - 100) / 2 = 250.
    EXPECT_EQ(box->getPosition(), vector3d(300, 250, 0));
    EXPECT_EQ(box->getBounds(), vector3d(200, 100, 0));

    ASSERT_NE(box->getTitleChild(), nullptr);
    EXPECT_EQ(utf8(static_cast<FakeText*>(box->getTitleChild())->text), "Title");
    EXPECT_EQ(utf8(static_cast<FakeText*>(box->getBodyChild())->text), "Body");
    ASSERT_EQ(box->getButtons().size(), 3u) << "the plain control named Button is no button of the box";
    std::vector<std::string> labels;
    for (const RefHandle<ControlNode>& button : box->getButtons()) {
        labels.push_back(utf8(static_cast<FakeButton*>(button.get())->text));
    }
    // Labels go to the buttons in template order; with two labels for three buttons the last text
    // stays empty, and the button is still part of the box.
    EXPECT_EQ(labels, (std::vector<std::string>{"Yes", "No", ""}));
    EXPECT_TRUE(rig.take().empty()) << "no navigation events for a message box";
}

TEST(MessageBoxNode, AButtonClosesTheBoxAndTheResultReachesTheSceneBeneath) {
    BoxRig rig;
    MessageBoxNode* box = rig.show();
    ASSERT_NE(box, nullptr);
    // A weak reference does not keep the box alive, so it shows when the box is gone. The raw
    // pointer must not be followed after that.
    WeakNodeRef open(box);
    rig.step(1);

    // Clicks that are not the box's buttons leave it open.
    for (bool plainControl : {false, true}) {
        // The first pass picks "Extra", a button with the wrong name, and the second picks the
        // control named "Button" that is of the wrong kind. A node needs both name and kind to
        // close the box.
        ControlNode* other = nullptr;
        for (BaseNode* child : box->getTemplateRoot()->getChildren()) {
            const bool isPlain = child->getName() == NameId("Button") && !child->isKindOf(NodeTypeId::Button);
            const bool isExtra = child->getName() == NameId("Extra");
            if (plainControl ? isPlain : isExtra) other = static_cast<ControlNode*>(child);
        }
        ASSERT_NE(other, nullptr) << plainControl;
        // The control itself accepts the click, so true here says nothing about the box; the
        // checks after the step do.
        EXPECT_TRUE(other->click());
        rig.step(1);
        EXPECT_TRUE(open) << plainControl;
        EXPECT_EQ(rig.manager->getActiveScene(), box) << plainControl;
    }

    // The second button's face: box (300, 250) + button (80, 60).
    rig.clickAt(390, 320);
    // The point lies in the face at x 380 to 420 and y 310 to 340. The click alone changes nothing
    // yet, since the box closes only when the next step delivers it.
    EXPECT_TRUE(open);
    rig.step(1);
    // Each record holds the scene's name, the event id and the value. The index counts from zero,
    // so the second button, "No", gives 1.
    EXPECT_EQ(rig.take(), std::vector<std::string>{"Under 48 1"}) << "48 with the index, and no 46";
    EXPECT_FALSE(open) << "dropped at the end of the delivery that closed it";
    EXPECT_EQ(rig.manager->getActiveScene(), rig.under.get());
    EXPECT_TRUE(rig.under->isVisible());
    EXPECT_TRUE(rig.under->getTimerManager()->isRunning()) << "the scene beneath never stopped";
    EXPECT_EQ(rig.manager->getChildren().size(), 1u);
}

TEST(MessageBoxNode, EnterAndEscCloseTheBoxAndOtherKeysStayWithIt) {
    // The last button is counted by buttons and not by labels, so Esc gives 2 although only two
    // labels were passed.
    const struct {
        const char* what;
        u32 key;
        const char* reaches;  // what the scene beneath is told; "" while the box stays
    } cases[] = {
        {"Enter answers with the first button", 13, "Under 48 0"},
        {"Esc answers with the last button", 27, "Under 48 2"},
        {"another key leaves the box up", 'A', ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs a rig of its own, because two of the three close the box and leave an
        // event behind.
        BoxRig rig;
        MessageBoxNode* box = rig.show();
        ASSERT_NE(box, nullptr);
        WeakNodeRef open(box);
        rig.step(1);
        (void)rig.input(makeRef<CEventInputKeyDown>(0, c.key, false, false, false, false));
        EXPECT_TRUE(rig.input(makeRef<CEventInputKeyUp>(0, c.key, false, false, false, false)))
            << "the box keeps every key from the scene beneath";
        rig.step(1);
        const std::vector<std::string> told = rig.take();
        // Tests the first character, so an empty string selects the branch in which the box has to
        // stay open.
        if (*c.reaches) {
            EXPECT_EQ(told, std::vector<std::string>{c.reaches});
            EXPECT_FALSE(open);
            EXPECT_EQ(rig.manager->getActiveScene(), rig.under.get());
        } else {
            EXPECT_TRUE(told.empty());
            EXPECT_TRUE(open);
            EXPECT_EQ(rig.manager->getActiveScene(), box);
        }
    }
}

TEST(MessageBoxNode, ABoxThatOnlyTellsClosesWithoutAResultForTheSceneBeneath) {
    BoxRig rig;
    MessageBoxNode* box = rig.show();
    ASSERT_NE(box, nullptr);
    // Set before the key arrives, as it decides whether closing also sends the result event; the
    // closing itself goes on as usual.
    box->setReportsResult(false);
    WeakNodeRef open(box);
    rig.step(1);
    // There is no key down before it: the release alone is enough to close the box with Enter.
    EXPECT_TRUE(rig.input(makeRef<CEventInputKeyUp>(0, 13, false, false, false, false)));
    rig.step(1);
    EXPECT_FALSE(open);
    EXPECT_TRUE(rig.take().empty()) << "the scene beneath asked nothing and is told nothing";
    EXPECT_EQ(rig.manager->getActiveScene(), rig.under.get());
}

// Writes its name into a shared list when drawn.
class DrawnNode : public BaseNode {
public:
    DrawnNode(const ResourceKey& key, BaseNode* parent = nullptr, BaseNode* sceneManager = nullptr)
        : BaseNode(key, parent, sceneManager) {}
    void collectRenderItems(array<RenderItem>& list) override {
        // Brings the node up to date first, because the depth put into the item is read right
        // after and would otherwise be the one from before a move.
        updateIfDirty();
        list.push_back(RenderItem{this, 0, getWorldDepth()});
    }
    void render(IGraphicsDriver*) override { drawn().push_back(getName().str().c_str()); }
    RefHandle<BaseNode> cloneNode(BaseNode* parent, BaseNode* sceneManager) const override {
        return cloneAs<DrawnNode>(parent, sceneManager);
    }
    // One list for all DrawnNodes, kept for the whole run of the program, so a test has to clear
    // it before the drawing it wants to check.
    static std::vector<std::string>& drawn() {
        static std::vector<std::string> names;
        return names;
    }

protected:
    ~DrawnNode() override = default;
};

TEST(MessageBoxNode, IsDrawnAboveEverythingTheSceneBeneathDraws) {
    BoxRig rig;
    // With sorting on, the depth of 500 counts, so the box must come out on top in spite of it and
    // not merely because it is the later child.
    rig.manager->setDepthSortEnabled(true);
    // The scene's picture sits far in front, as a menu's buttons and
    // greeting do; the box's own picture has no depth of its own.
    RefHandle<DrawnNode> front = named<DrawnNode>("MenuButtons", rig.under.get());
    front->setPosition({0, 0, 500});
    BaseNode* boxTemplate = rig.collection->findTemplate(NameId("Box"));
    ASSERT_NE(boxTemplate, nullptr);
    (void)named<DrawnNode>("BoxFace", boxTemplate);
    // The face was added to the template after the rig had loaded it, so loading is run again
    // before show() builds a box from it.
    rig.collection->afterLoad();
    MessageBoxNode* box = rig.show();
    ASSERT_NE(box, nullptr);
    rig.step(1);

    test::RecordingDriver driver;
    // Cleared right before the one render that is checked, so that names from earlier drawing
    // cannot mix in.
    DrawnNode::drawn().clear();
    rig.manager->updateWorldTransform();
    rig.manager->render(&driver);
    // What is drawn later covers what came before, so the box's face has to be the last entry.
    EXPECT_EQ(DrawnNode::drawn(), (std::vector<std::string>{"MenuButtons", "BoxFace"}));
}

TEST(MessageBoxNode, TheManagerRefusesABoxItCannotBuild) {
    BoxRig rig;
    EXPECT_EQ(rig.show("NoSuchTemplate"), nullptr);
    MessageBoxNode* box = rig.show();
    ASSERT_NE(box, nullptr);
    // The template name is good here, so the missing scene is the only ground for refusal.
    EXPECT_EQ(rig.manager->showMessageBox(nullptr, NameId("Box"), {}, {}, {}), nullptr);
    resetMessageBoxHooks();
    rig.step(1);
    EXPECT_EQ(rig.show(), nullptr) << "no box class registered";
    // The two are the scene and the one box that was shown; none of the refused calls left a child
    // behind.
    EXPECT_EQ(rig.manager->getChildren().size(), 2u);
}

// The box over the library's own text nodes and buttons: a template "Real"
// with a title, a body, three buttons along the bottom, a plain control
// named "Button" and a button "Other" above them.
TEST(MessageBoxNode, WorksWithTheLibrarysTextNodesAndButtons) {
    // The rig's own "Box" template stays in the collection next to "Real"; show() picks between
    // them by name.
    BoxRig rig;
    RefHandle<BaseNode> real = named<BaseNode>("Real", rig.collection.get());
    real->setBounds({200, 100, 0});
    (void)named<TextNode>("TitleText", real.get());
    (void)named<TextNode>("BodyText", real.get());
    for (f32 x : {10.0f, 80.0f, 150.0f}) {
        RefHandle<ButtonNode> button = named<ButtonNode>("Button", real.get());
        button->setPosition({x, 60, 0});
        named<HitBox>("Face", button.get())->setBounds({40, 30, 0});
    }
    (void)named<ControlNode>("Button", real.get());
    RefHandle<ButtonNode> other = named<ButtonNode>("Other", real.get());
    other->setPosition({10, 10, 0});
    named<HitBox>("Face", other.get())->setBounds({40, 30, 0});
    rig.collection->afterLoad();

    MessageBoxNode* box = rig.show("Real");
    ASSERT_NE(box, nullptr);
    WeakNodeRef open(box);
    // The kind is checked before the casts below, which would be undefined for a node of another
    // class.
    ASSERT_TRUE(box->getTitleChild() && box->getTitleChild()->isKindOf(NodeTypeId::Text));
    EXPECT_EQ(utf8(static_cast<TextNode*>(box->getTitleChild())->getText()), "Title");
    EXPECT_EQ(utf8(static_cast<TextNode*>(box->getBodyChild())->getText()), "Body");
    std::vector<std::string> labels;
    for (const RefHandle<ControlNode>& button : box->getButtons()) {
        ASSERT_EQ(button->typeId(), NodeTypeId::Button);
        labels.push_back(utf8(static_cast<ButtonNode*>(button.get())->getText()));
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"Yes", "No", ""}));
    rig.step(1);

    // "Other": box (300, 250) + (10, 10).
    rig.clickAt(320, 270);
    rig.step(1);
    // The click at (320, 270) does land on a face, at x 310 to 350 and y 260 to 290, so the box
    // stays open because of the button's name and not because of a miss.
    EXPECT_TRUE(open) << "a button that is not the box's leaves it open";
    EXPECT_TRUE(rig.take().empty());

    // The third button: box (300, 250) + (150, 60).
    rig.clickAt(460, 320);
    rig.step(1);
    // The third face covers x 450 to 490 and y 310 to 340. Its button reports index 2 even though
    // it has no label.
    EXPECT_EQ(rig.take(), std::vector<std::string>{"Under 48 2"});
    EXPECT_FALSE(open);
}

}  // namespace
}  // namespace kyr

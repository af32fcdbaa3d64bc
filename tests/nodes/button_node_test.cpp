// Buttons: the caption and icon pushed into the template's children, the
// reflected "Text" and "Image", copies, and the back button's way back.
#include "engine/nodes/button_node.h"
#include "engine/nodes/sprite_node.h"
#include "engine/nodes/text_node.h"
#include "tests/nodes/control_rig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kyr {
namespace {

using test::named;
using test::TemplateRig;
using test::utf8;

// The tests compare icons by pointer only, so a null second argument and a one-by-one rectangle
// are enough here.
RefHandle<AtlasTexture> makeIcon() {
    return makeRef<AtlasTexture>(ResourceKey(), nullptr, rect(0, 0, 1, 1), vector2d(0, 0), vector2d(0, 0));
}

// Every button is created and filled before the scene is entered, so each case first checks that
// text and icon set early reach the children once the template is applied, then that later changes
// reach them too.
TEST(ButtonNode, BindsOnlyDirectTextAndSpriteChildrenOfItsTemplate) {
    struct Case {
        const char* templateName;
        bool textBound;
        bool imageBound;
    };
    // A child is bound by name, type and depth together. In "ImageIsText" the child called "Image"
    // is a TextNode, so only the text binds; in "NestedText" the text sits below "Frame", so only
    // the image binds.
    const Case cases[] = {
        {"Both", true, true},
        {"ImageIsText", true, false},
        {"NestedText", false, true},
        {"Empty", false, false},
    };
    TemplateRig rig;
    RefHandle<BaseNode> both = rig.addTemplate("Both");
    (void)named<TextNode>("Text", both.get());
    (void)named<SpriteNode>("Image", both.get());
    RefHandle<BaseNode> imageIsText = rig.addTemplate("ImageIsText");
    (void)named<TextNode>("Text", imageIsText.get());
    (void)named<TextNode>("Image", imageIsText.get());
    RefHandle<BaseNode> nested = rig.addTemplate("NestedText");
    (void)named<TextNode>("Text", named<BaseNode>("Frame", nested.get()).get());
    (void)named<SpriteNode>("Image", nested.get());
    (void)rig.addTemplate("Empty");

    RefHandle<AtlasTexture> icon = makeIcon();
    // Filled in the order of the cases, because the checks below pair buttons and cases by index.
    std::vector<RefHandle<ButtonNode>> buttons;
    for (const Case& c : cases) {
        RefHandle<ButtonNode> button = named<ButtonNode>(c.templateName, rig.scene.get());
        // Set before the button has a scene manager: shown once the
        // template is applied.
        button->setText(stringw(u"Caption"));
        button->setImage(icon.get());
        button->setTemplateName(NameId(c.templateName));
        // Naming the template does not apply it yet: there is no child to receive the caption
        // until the scene is entered.
        EXPECT_EQ(button->getTextChild(), nullptr);
        buttons.push_back(button);
    }
    rig.enter();

    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.templateName);
        ButtonNode* button = buttons[i].get();
        ASSERT_NE(button->getTemplateRoot(), nullptr);
        EXPECT_EQ(button->getTextChild() != nullptr, c.textBound);
        EXPECT_EQ(button->getImageChild() != nullptr, c.imageBound);
        if (TextNode* text = button->getTextChild()) {
            EXPECT_EQ(text->getParent(), button->getTemplateRoot());
            EXPECT_EQ(utf8(text->getText()), "Caption");
        }
        if (SpriteNode* image = button->getImageChild()) {
            EXPECT_EQ(image->getAtlasTexture(), icon.get());
            // The same icon again still refreshes the child.
            image->setAtlasTexture(nullptr);
            // The button already holds this icon, so a setter that returned early on an equal
            // value would leave the child with the null texture set just above.
            button->setImage(icon.get());
            EXPECT_EQ(image->getAtlasTexture(), icon.get());
        }
        button->setText(stringw(u"Later"));
        // The button keeps its own copy of the text, so this holds for "NestedText" and "Empty"
        // too, which have no text child to read it from.
        EXPECT_EQ(utf8(button->getText()), "Later");
        if (TextNode* text = button->getTextChild()) {
            EXPECT_EQ(utf8(text->getText()), "Later");
        }
    }

    // A new application of the template binds the fresh copies.
    ButtonNode* first = buttons[0].get();
    // Kept for its address only; the old child may be gone once the template changes, so it must
    // not be dereferenced.
    TextNode* before = first->getTextChild();
    // In an entered scene the new template takes effect within this call, with no step in between.
    // It has no sprite called "Image", so the former image binding must be cleared, while "Later"
    // carries over from the loop.
    first->setTemplateName(NameId("ImageIsText"));
    ASSERT_NE(first->getTextChild(), nullptr);
    EXPECT_NE(first->getTextChild(), before);
    EXPECT_EQ(utf8(first->getTextChild()->getText()), "Later");
    EXPECT_EQ(first->getImageChild(), nullptr);
}

TEST(ButtonNode, PropertiesRoundTripConvertAndCopy) {
    RefHandle<AtlasTexture> icon = makeIcon();
    RefHandle<ButtonNode> plain = named<ButtonNode>("Plain");
    RefHandle<PropertySet> empty = makeRef<PropertySet>();
    plain->writeProperties(*empty);
    // A negative index means the name is absent: a button without text or icon writes neither
    // property.
    EXPECT_LT(empty->indexOf("Text"), 0);
    EXPECT_LT(empty->indexOf("Image"), 0);

    RefHandle<ButtonNode> source = named<ButtonNode>("Source");
    source->setText(stringw(u"%ok%"));
    source->setImage(icon.get());
    RefHandle<PropertySet> set = makeRef<PropertySet>();
    source->writeProperties(*set);
    ASSERT_GE(set->indexOf("Text"), 0);
    // Being greater than an index already known to be at least 0 also proves that "Image" was
    // written.
    EXPECT_GT(set->indexOf("Image"), set->indexOf("Text"));
    RefHandle<ButtonNode> read = named<ButtonNode>("Read");
    read->readProperties(*set);
    EXPECT_EQ(utf8(read->getText()), "%ok%");
    EXPECT_EQ(read->getImage(), icon.get());

    struct Case {
        const char* name;
        RefHandle<CPropertyData> value;
        std::string text;
        bool hasImage;
    };
    // Each case starts from "%ok%" and the icon, then sets one property. The integer 42 becomes
    // the text "42"; an integer or a null value for "Image" clears the icon. The property not
    // named must stay as it was.
    const Case cases[] = {
        {"Text", CPropertyDataInt::create(42), "42", true},
        {"Text", makeRef<CPropertyDataString>(stringc("plain")), "plain", true},
        {"Image", CPropertyDataInt::create(1), "%ok%", false},
        {"Image", RefHandle<CPropertyData>(), "%ok%", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RefHandle<ButtonNode> button = named<ButtonNode>("Button");
        button->setText(stringw(u"%ok%"));
        button->setImage(icon.get());
        button->setProperty(c.name, c.value);
        EXPECT_EQ(utf8(button->getText()), c.text);
        EXPECT_EQ(button->getImage() != nullptr, c.hasImage);
        // Reads the text again through the reflected getter, which must agree with the direct one
        // after conversion.
        EXPECT_EQ(utf8(propertyValueToStringW(button->getPropertyTable()[static_cast<u32>(
                           button->getPropertyTable().indexOf("Text"))].getter(*button))),
                  c.text);
    }

    RefHandle<BaseNode> copy = source->clone(nullptr);
    ASSERT_TRUE(copy->isKindOf(NodeTypeId::Button));
    EXPECT_EQ(utf8(static_cast<ButtonNode*>(copy.get())->getText()), "%ok%");
    // The copy shares the icon with its source instead of duplicating it.
    EXPECT_EQ(static_cast<ButtonNode*>(copy.get())->getImage(), icon.get());
    RefHandle<BaseNode> back = named<BackButtonNode>("Back")->clone(nullptr);
    // The exact type is compared, so a copy that came back as a plain button would fail.
    EXPECT_EQ(back->typeId(), NodeTypeId::BackButton);
}

TEST(BackButtonNode, AClickGoesBackToThePreviousSceneAndStillReachesTheScene) {
    TemplateRig rig(named<SceneNode>("First"));
    rig.addTemplate("Face");
    rig.enter();
    RefHandle<SceneNode> second = named<SceneNode>("Second");
    second->setBounds({800, 600, 0});
    RefHandle<BackButtonNode> back = named<BackButtonNode>("Back", second.get());
    back->setPosition({100, 100, 0});
    // The hit box gives the button an area to click, from 100, 100 to 150, 150, so the click at
    // 120, 120 lands inside it.
    named<test::HitBox>("Look", back.get())->setBounds({50, 50, 0});
    ASSERT_TRUE(rig.scene->navigate(second.get(), false));
    rig.step(1);
    rig.step(1);
    // The change of scene takes the two steps above; the click must not be sent before the second
    // scene is active.
    ASSERT_EQ(rig.manager->getActiveScene(), second.get());
    // Watching starts only now, so the navigation that led here stays out of the log.
    rig.watch(second.get(), {EventId::SceneControlClicked, EventId::SceneNavigationStarted});
    // This scene is watched for navigation alone, so 47 in the expected log is that event and 67
    // is the click. Both the scene being left and the one being entered are told of the
    // navigation.
    rig.watch(rig.scene.get(), {EventId::SceneNavigationStarted});

    rig.clickAt(120, 120);
    rig.step(1);
    rig.step(1);
    // The button starts the way back before the click climbs on to its scene.
    EXPECT_EQ(rig.take(), (std::vector<std::string>{"Second 47 Second>First", "First 47 Second>First",
                                                    "Second 67 Back"}));
    EXPECT_EQ(rig.manager->getActiveScene(), rig.scene.get());
    EXPECT_TRUE(rig.scene->isVisible());
}

}  // namespace
}  // namespace kyr

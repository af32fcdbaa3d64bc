// The node library driven the way a player drives it: input injected through
// the platform layer into the engine's window (mouse buttons, motion and
// wheel, keys of a US and of a Cyrillic layout), turned into engine events by
// the device and routed by the scene manager to a slider with a page size,
// a plain and a circular list with their own scroll bars, and an edit field,
// all drawn by the OpenGL driver as they go.
#include "engine/device/device_win32.h"
#include "engine/nodes/edit_node.h"
#include "engine/nodes/list_node.h"
#include "engine/nodes/slider_node.h"
#include "engine/nodes/text_node.h"
#include "engine/platform/test_control.h"
#include "engine/scene/template_collection_node.h"
#include "tests/nodes/window_rig.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace kyr::test {
namespace {

constexpr s32 kWidth = 400;
constexpr s32 kHeight = 300;

std::string node(const char* type, const char* name, const std::string& properties, const std::string& children = "") {
    return std::string("<SceneNode Type=\"") + type + "\">\n <Properties>\n  <string Name=\"Name\" Value=\"" + name +
           "\"/>\n" + properties + " </Properties>\n" + children + "</SceneNode>\n";
}

std::string value(const char* type, const char* name, const std::string& text) {
    return std::string("  <") + type + " Name=\"" + name + "\" Value=\"" + text + "\"/>\n";
}

std::string panel(const char* name, const char* position, const char* bounds, const char* tint = "FFFFFFFF") {
    return node("NineGridSpriteNode", name,
                value("vector3d", "Position", position) + value("vector3d", "Bounds", bounds) +
                    value("atlasTexture", "AtlasTexture", "panel.png") + value("vector2d", "TopLeftDelta", "6, 6") +
                    value("vector2d", "BottomRightDelta", "6, 6") + value("color", "TintColor", tint));
}

std::string bounds(const char* text) { return value("vector3d", "Bounds", text); }

// The controls' templates: a horizontal and a vertical scroll bar, a list of
// 100 x 30 elements with a bar beside them, and an edit field.
std::string templatesFile() {
    return "<SceneNode Type=\"TemplateCollectionNode\">\n"
           " <Uses><AtlasTextureCollection Value=\"art/atlas.xml\"/></Uses>\n"
           " <Properties><string Name=\"Name\" Value=\"Templates\"/></Properties>\n" +
           node("BaseNode", "HBar", bounds("200, 20, 0"),
                panel("SlidingArea", "0, 0, 0", "200, 20, 0") + panel("Knob", "0, 0, 1", "20, 20, 0", "FFFFC040")) +
           node("BaseNode", "VBar", bounds("20, 150, 0"),
                panel("SlidingArea", "0, 0, 0", "20, 150, 0") + panel("Knob", "0, 0, 1", "20, 20, 0", "FFFFC040")) +
           node("BaseNode", "ListT", bounds("120, 150, 0"),
                node("ControlNode", "Element", bounds("100, 30, 0"),
                     panel("Face", "0, 0, 0", "100, 30, 0") +
                         node("TextNode", "Text",
                              value("vector3d", "Position", "8, 6, 0") + bounds("90, 20, 0") +
                                  value("font", "Font", "fonts/sans14.xml") +
                                  value("color", "TintColor", "FF102030"))) +
                    node("SliderNode", "Slider",
                         value("vector3d", "Position", "100, 0, 0") + value("string", "TemplateName", "VBar") +
                             value("int", "KnobType", "2"))) +
           node("BaseNode", "EditT", bounds("180, 24, 0"),
                panel("Back", "0, 0, 0", "180, 24, 0") +
                    node("TextNode", "Text",
                         value("vector3d", "Position", "6, 2, 0") + bounds("168, 20, 0") +
                             value("font", "Font", "fonts/sans14.xml") + value("color", "TintColor", "FF102030"),
                         panel("Cursor", "0, 0, 0", "2, 17, 0", "FF000000"))) +
           "</SceneNode>\n";
}

std::string sceneFile() {
    return "<SceneNode Type=\"SceneNode\">\n"
           " <Uses><AtlasTextureCollection Value=\"art/atlas.xml\"/></Uses>\n"
           " <Properties>\n" +
           value("string", "Name", "Controls") + bounds("400, 300, 0") + " </Properties>\n" +
           node("SliderNode", "Volume",
                value("vector3d", "Position", "20, 20, 0") + value("string", "TemplateName", "HBar") +
                    value("float", "MaxValue", "12") + value("float", "Value", "0") + value("int", "KnobType", "2")) +
           node("ListNode", "Plain",
                value("vector3d", "Position", "20, 60, 0") + bounds("120, 150, 0") +
                    value("string", "TemplateName", "ListT") + value("bool", "Circular", "false")) +
           node("ListNode", "Round",
                value("vector3d", "Position", "160, 60, 0") + bounds("120, 150, 0") +
                    value("string", "TemplateName", "ListT")) +
           node("EditNode", "Name",
                value("vector3d", "Position", "20, 240, 0") + value("string", "TemplateName", "EditT") +
                    value("int", "MaxTextLength", "32")) +
           "</SceneNode>\n";
}

// The engine in a window with the scene entered, and the player's hands.
class InteractionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A window of its own display: on an X server shared with other
        // tests, a window they open takes the focus away mid-script, and
        // the device drops the wheel of an inactive window. SDL's offscreen
        // display (Mesa's OpenGL, no server) has no other windows; a driver
        // the environment names is kept.
        if (!SDL_WasInit(SDL_INIT_VIDEO)) setenv("SDL_VIDEODRIVER", "offscreen", 0);
        std::string why;
        if (!displayAvailable(&why)) GTEST_SKIP() << "No display to open the engine's window on: " << why;
        writeNodeContent(content_);
        content_.write("templates.kscn", templatesFile());
        content_.write("controls.kscn", sceneFile());
        KYR_START_ENGINE_WINDOW(rig_, windowRecord(kWidth, kHeight), content_.path().string(), color(0xFF202838u));
        window_ = static_cast<CDeviceWin32*>(rig_.device())->getWindow();
        RefHandle<Resource> templates = rig_.content()->get(kContentSceneNode, stringw(u"templates.kscn"), false);
        auto* collection = dynamic_cast<TemplateCollectionNode*>(templates.get());
        ASSERT_NE(collection, nullptr);
        rig_.scenes()->setTemplateCollection(collection);
        scene_ = enterSceneFile(rig_, "controls.kscn");
        ASSERT_TRUE(scene_);
        pump();
    }

    template <class T>
    T* control(const char* name) {
        auto* found = dynamic_cast<T*>(scene_->findChild(NameId(name), 1));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // Lets the device take what was injected and the scene manager deliver
    // what that caused.
    void pump() { ASSERT_TRUE(rig_.runFrames(rig_.drawer()->frames() + 2)); }

    void moveTo(s32 x, s32 y) {
        platform::injectMouseMove(window_, x, y);
        pump();
    }
    void press(s32 x, s32 y) {
        platform::injectMouseMove(window_, x, y);
        platform::injectMouseButton(window_, SDL_BUTTON_LEFT, true, x, y);
        pump();
    }
    void release(s32 x, s32 y) {
        platform::injectMouseButton(window_, SDL_BUTTON_LEFT, false, x, y);
        pump();
    }
    void click(s32 x, s32 y) {
        press(x, y);
        release(x, y);
    }
    void wheel(s32 notches, s32 x, s32 y) {
        platform::injectMouseMove(window_, x, y);
        platform::injectMouseWheel(window_, notches, x, y);
        pump();
    }
    void key(s32 sdlKey, u16 modifiers = 0) {
        platform::injectKey(window_, sdlKey, true, modifiers);
        platform::injectKey(window_, sdlKey, false, modifiers);
        pump();
    }
    // A key of a Russian layout: the letter, at the position of its key.
    void russianKey(s32 letter, s32 scancode, u16 modifiers = 0) {
        platform::injectLayoutKey(window_, letter, scancode, true, modifiers);
        platform::injectLayoutKey(window_, letter, scancode, false, modifiers);
        pump();
    }

    void fill(ListNode* list, s32 count) {
        list->setItemsCount(count);
        for (s32 i = 0; i < count; ++i) (void)list->setItemString(i, 0, fromUtf8(("Item " + std::to_string(i)).c_str()));
        list->updateElements();
        pump();
    }

    static std::string shown(ListNode* list) {
        std::string out;
        for (s32 slot = 0; slot < list->getElementCount(); ++slot) {
            BaseNode* element = list->getElementNode(slot);
            auto* text = dynamic_cast<TextNode*>(element->findChild(NameId("Text"), 1));
            if (!out.empty()) out += ",";
            out += element->isVisible() && text ? toUtf8(text->getText()).substr(5) : "-";
        }
        return out;
    }

    TempDir content_;
    EngineRig rig_;
    WindowHandle window_ = kNoWindow;
    RefHandle<SceneNode> scene_;
};

TEST_F(InteractionTest, ASliderWithAPageIsClickedAndDraggedToTheEndOfItsTrack) {
    SliderNode* slider = control<SliderNode>("Volume");
    ASSERT_NE(slider, nullptr);
    slider->setPageSize(5);
    pump();
    BaseNode* knob = slider->getKnob();
    ASSERT_NE(knob, nullptr);
    // The track runs from x 20 to 220 at y 20 to 40; the knob is 83 long.
    EXPECT_EQ(knob->getBounds().X, 83.0f);

    press(61, 30);
    f32 before = slider->getValue();
    for (s32 x = 71; x <= 219; x += 8) {
        moveTo(x, 30);
        EXPECT_GE(slider->getValue(), before) << x;
        before = slider->getValue();
    }
    moveTo(219, 30);
    release(219, 30);
    EXPECT_FLOAT_EQ(slider->getValue(), 7.0f) << "the last page starts at the maximum less the page";
    EXPECT_EQ(knob->getPosition().X + knob->getBounds().X, 200.0f) << "the knob ends where the track does";

    click(22, 30);
    EXPECT_FLOAT_EQ(slider->getValue(), 0.0f);
    EXPECT_EQ(knob->getPosition().X, 0.0f);
    click(219, 30);
    EXPECT_FLOAT_EQ(slider->getValue(), 7.0f);
}

TEST_F(InteractionTest, APlainAndACircularListScrollByWheelKeysAndBar) {
    ListNode* plain = control<ListNode>("Plain");
    ListNode* round = control<ListNode>("Round");
    ASSERT_TRUE(plain && round);
    fill(plain, 12);
    fill(round, 12);
    ASSERT_EQ(plain->getElementCount(), 5);
    EXPECT_EQ(shown(plain), "0,1,2,3,4");

    // The wheel: two notches towards the player scroll the plain list on,
    // one away takes the circular list round to its end.
    wheel(-2, 70, 125);
    EXPECT_EQ(shown(plain), "2,3,4,5,6");
    wheel(1, 210, 125);
    EXPECT_EQ(shown(round), "11,0,1,2,3");
    wheel(5, 70, 125);
    EXPECT_EQ(shown(plain), "0,1,2,3,4") << "a plain list stops at its top";

    // Keys, once a click on an element has given the list the focus.
    click(70, 75);
    EXPECT_EQ(plain->getSelectedItem(), 0);
    for (int i = 0; i < 8; ++i) key(SDLK_DOWN);
    EXPECT_EQ(plain->getSelectedItem(), 8);
    EXPECT_EQ(shown(plain), "5,6,7,8,9") << "the selection scrolled into view at the top";
    key(SDLK_DOWN);
    key(SDLK_DOWN);
    key(SDLK_DOWN);
    key(SDLK_DOWN);
    EXPECT_EQ(plain->getSelectedItem(), 11) << "a plain list stops at its last item";
    EXPECT_EQ(shown(plain), "7,8,9,10,11");

    click(210, 75);
    EXPECT_EQ(round->getSelectedItem(), 11);
    key(SDLK_DOWN);
    key(SDLK_DOWN);
    EXPECT_EQ(round->getSelectedItem(), 1) << "a circular list goes round";
    EXPECT_EQ(shown(round), "11,0,1,2,3");

    // The bars: each knob dragged to the top and back down to the end.
    const struct {
        ListNode* list;
        s32 x;
    } bars[] = {{plain, 130}, {round, 270}};
    for (const auto& bar : bars) {
        SCOPED_TRACE(bar.x);
        SliderNode* slider = bar.list->getSlider();
        ASSERT_NE(slider, nullptr);
        BaseNode* knob = slider->getKnob();
        ASSERT_NE(knob, nullptr);
        EXPECT_LE(knob->getPosition().Y + knob->getBounds().Y, 150.0f) << "the knob stays on its track";
        const s32 knobMiddle = 60 + static_cast<s32>(knob->getPosition().Y + knob->getBounds().Y / 2);
        press(bar.x, knobMiddle);
        for (s32 y = knobMiddle; y >= 61; y -= 10) moveTo(bar.x, y);
        moveTo(bar.x, 61);
        EXPECT_EQ(shown(bar.list), "0,1,2,3,4");
        for (s32 y = 61; y <= 209; y += 10) moveTo(bar.x, y);
        moveTo(bar.x, 209);
        release(bar.x, 209);
        EXPECT_EQ(shown(bar.list), "7,8,9,10,11") << "the bar's end is the last page, not the top";
        EXPECT_LE(knob->getPosition().Y + knob->getBounds().Y, 150.0f);
    }
}

TEST_F(InteractionTest, ANameWithPunctuationCyrillicAndAPercentSignIsTypedAndReadBack) {
    EditNode* edit = control<EditNode>("Name");
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(edit->getTextChild(), nullptr);
    click(100, 252);
    EXPECT_TRUE(edit->isFocused());
    // Past the key guard of the text the template pushed.
    std::this_thread::sleep_for(std::chrono::milliseconds(EditNode::kKeyGuardMs + 50));

    key(SDLK_o, KMOD_LSHIFT);
    key(SDLK_QUOTE);
    key(SDLK_n, KMOD_LSHIFT);
    for (s32 letter : {SDLK_e, SDLK_i, SDLK_l}) key(letter);
    key(SDLK_MINUS);
    key(SDLK_5, KMOD_LSHIFT);
    key(SDLK_5, KMOD_LSHIFT);
    key(SDLK_SPACE);
    // И, в, а, н on a Russian layout sit at B, D, F and Y.
    russianKey(0x0438, SDL_SCANCODE_B, KMOD_LSHIFT);
    russianKey(0x0432, SDL_SCANCODE_D);
    russianKey(0x0430, SDL_SCANCODE_F);
    russianKey(0x043D, SDL_SCANCODE_Y);
    key(SDLK_1, KMOD_LSHIFT);
    // A slip, taken back.
    key(SDLK_PERIOD);
    key(SDLK_BACKSPACE);

    const std::u16string expected = u"O'Neil-%% \u0418\u0432\u0430\u043d!";
    EXPECT_EQ(toUtf8(edit->text()), toUtf8(stringw(expected.c_str())));
    EXPECT_EQ(toUtf8(edit->getTextChild()->getDisplayText()), toUtf8(stringw(expected.c_str())))
        << "shown as typed: the percent signs are no dictionary reference";
    EXPECT_EQ(edit->getCaretColumn(), static_cast<s32>(expected.size()) - 1);
    EXPECT_EQ(edit->getTextChild()->getGlyphQuads().size(), expected.size()) << "every character has its glyph";
}

}  // namespace
}  // namespace kyr::test

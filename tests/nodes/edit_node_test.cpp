// The edit field in a live scene: key sequences against masks and length
// limits, the caret over several lines, the key guard after a new text, the
// cursor placed from the text layout, mouse placement, and its properties.
#include "engine/core/property_data.h"
#include "engine/core/property_set.h"
#include "engine/nodes/edit_node.h"
#include "engine/nodes/text_dictionary.h"
#include "engine/nodes/text_node.h"
#include "tests/nodes/entry_rig.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace kyr {
namespace {

using test::EntryRig;
using test::FixedFont;
using test::KeyPress;
using test::named;
using test::narrow;
using test::widen;
namespace keys = test::keys;

// A scene holding an edit field "Name" whose template "Edit" has a text
// child "Text" (with the fixed font) and, inside it, a caret "Cursor".
struct EditRig : EntryRig {
    // Declared before the field and kept by the rig, so the font outlives the setup of the
    // template's text child.
    RefHandle<FixedFont> font = makeRef<FixedFont>();
    RefHandle<EditNode> edit;

    // The clock start lets a test begin just before the 32-bit millisecond clock wraps. The
    // selection node is optional, so the other tests show that selecting also works in a template
    // without one.
    explicit EditRig(u64 clockStartMs = 10000, bool withSelection = false) : EntryRig(clockStartMs) {
        BaseNode* root = addTemplate("Edit", 200, 40);
        RefHandle<TextNode> text = named<TextNode>("Text", root);
        text->setBounds({200, 40, 0});
        text->setPosition({10, 5, 0});
        text->setFont(font.get());
        (void)named<BaseNode>("Cursor", text.get());
        if (withSelection) (void)named<BaseNode>("Selection", text.get());
        edit = named<EditNode>("Name", scene.get());
        // The text child's offset of (10, 5) inside the field adds to this, which puts the text at
        // (110, 55) on screen. The mouse tests count from there.
        edit->setPosition({100, 50, 0});
        // The template must be named before enter(), since the tests use the text child and the
        // cursor as soon as the rig is built.
        edit->setTemplateName(NameId("Edit"));
        enter();
        watch(scene.get(), {EventId::SceneControlValueChanged});
    }

    // Sets the text and lets the key guard pass.
    void start(const std::string& text) {
        // A new text starts the key guard, and a key at exactly kKeyGuardMs is still swallowed,
        // hence the one extra millisecond.
        edit->setText(widen(text));
        device->pass(EditNode::kKeyGuardMs + 1);
    }
    // Presses the keys; the number that were not handled.
    int press(std::initializer_list<KeyPress> presses) { return press(std::vector<KeyPress>(presses)); }
    int press(const std::vector<KeyPress>& presses) {
        int unhandled = 0;
        // A swallowed key counts as handled although it changes nothing. Only a key the field
        // passes on adds to the result.
        for (const KeyPress& key : presses) unhandled += edit->handleEvent(test::keyDown(key).get()) ? 0 : 1;
        return unhandled;
    }
    // The value-changed reports that reached the scene.
    size_t changes() {
        // One update lets pending reports arrive before they are counted. The count also empties
        // the journal, so a call ahead of the key presses discards what the setup caused.
        step(1);
        return take().size();
    }
    // Line first, then column. The column is the index of the character before the caret, so -1
    // stands in front of the first one and the end of "abc" is column 2.
    std::vector<s32> caret() const { return {edit->getCaretLine(), edit->getCaretColumn()}; }
};

std::vector<KeyPress> typing(const std::u16string& text) {
    std::vector<KeyPress> out;
    for (char16_t c : text) out.push_back(keys::typed(c));
    return out;
}

// Sends each key sequence straight to the field and checks text, caret, reports and unhandled keys
// together. The punctuation row uses characters whose codes equal the virtual key codes of the
// arrows, Delete, Home and End, so it fails if the two are ever mixed up.
TEST(EditNode, KeySequencesEditTheTextAndMoveTheCaret) {
    using namespace keys;
    struct Case {
        const char* name;
        // As the rows show, "A" admits letters, "0" digits, "s" blanks and "R" line breaks, while
        // an empty mask admits them all.
        const char* mask;
        // A limit of -1 means no limit of the field's own.
        s32 maxLength;
        const char* start;
        std::vector<KeyPress> presses;
        const char* text;
        std::vector<s32> caret;
        size_t changes;
        int unhandled;
    };
    // For "typing inserts at the caret", Home gives column -1, Right gives 0, and X goes in after
    // "a": "aXbc" with the caret at 1. Characters the mask refuses are passed on, so "a1b2" under
    // "0" leaves two unhandled; a character over the length limit is swallowed and leaves none.
    // Down from column 3 of "abcd" lands at column 1 of "ef", the end of the shorter line.
    const Case cases[] = {
        {"typing appends", "", -1, "", typing(u"abc"), "abc", {0, 2}, 3, 0},
        {"typing inserts at the caret", "", -1, "abc", {Home, Right, typed(u'X')}, "aXbc", {0, 1}, 1, 0},
        {"backspace deletes before the caret", "", -1, "abc", {Left, Backspace}, "ac", {0, 0}, 1, 0},
        {"backspace at the start does nothing", "", -1, "abc", {Home, Backspace}, "abc", {0, -1}, 0, 0},
        {"delete takes the character after the caret", "", -1, "abc", {Home, Delete}, "bc", {0, -1}, 1, 0},
        {"home and end", "", -1, "abc", {Home, End}, "abc", {0, 2}, 0, 0},
        {"left stops at the start", "", -1, "ab", {Left, Left, Left, Left}, "ab", {0, -1}, 0, 0},
        {"right stops at the end", "", -1, "ab", {Home, Right, Right, Right}, "ab", {0, 1}, 0, 0},
        {"the limit swallows a fourth character", "", 3, "abc", {typed(u'd')}, "abc", {0, 2}, 0, 0},
        {"backspace still works at the limit", "", 3, "abc", {typed(u'd'), Backspace}, "ab", {0, 1}, 1, 0},
        {"a digit mask passes letters on", "0", -1, "", typing(u"a1b2"), "12", {0, 1}, 2, 2},
        {"an R mask breaks lines and types nothing else", "R", -1, "ab", {Enter, typed(u'c')}, "ab\n", {1, -1}, 1, 1},
        {"enter without R in the mask", "A", -1, "ab", {Enter}, "ab", {0, 1}, 0, 0},
        {"enter and typing on the new line", "", -1, "ab", {Enter, typed(u'c')}, "ab\nc", {1, 0}, 2, 0},
        {"enter counts against the limit", "", 2, "ab", {Enter}, "ab", {0, 1}, 0, 0},
        {"a blank mask takes space and tab", "s", -1, "", typing(u"a \tb"), " \t", {0, 1}, 2, 2},
        {"a letter mask takes letters beyond ASCII", "A", -1, "", typing(u"\u00e9\u0436\u6f22"), "???", {0, 2}, 3, 0},
        {"punctuation is typed, never taken for a key", "", -1, "ab", typing(u"%&'(.#$"), "ab%&'(.#$", {0, 8}, 7, 0},
        {"a mask of other characters allows nothing", "xyz", -1, "", typing(u"a1 "), "", {0, -1}, 0, 3},
        {"escape and control characters are not typed", "", -1, "ab", {Escape, CtrlA}, "ab", {0, 1}, 0, 2},
        {"up on the first line passes on", "", -1, "ab", {Up}, "ab", {0, 1}, 0, 1},
        {"down on the last line passes on", "", -1, "ab", {Down}, "ab", {0, 1}, 0, 1},
        {"down keeps the column inside the shorter line", "", -1, "abcd\nef", {Up, End, Down}, "abcd\nef", {1, 1}, 0, 0},
        {"up from the second line", "", -1, "abcd\nef", {Up}, "abcd\nef", {0, 1}, 0, 0},
        {"left from a line's start goes to the end of the line above", "", -1, "ab\ncd", {Home, Left}, "ab\ncd", {0, 1}, 0, 0},
        {"right from a line's end goes to the start of the next", "", -1, "ab\ncd", {Up, Right}, "ab\ncd", {1, -1}, 0, 0},
        {"backspace at a line's start joins the lines", "", -1, "ab\ncd", {Home, Backspace}, "abcd", {0, 1}, 1, 0},
        {"delete at a line's end joins the lines", "", -1, "ab\ncd", {Up, Delete}, "abcd", {0, 1}, 1, 0},
    };
    for (const Case& c : cases) {
        // A new rig for each row keeps caret, guard and journal from carrying over.
        EditRig rig;
        rig.edit->setInputMask(c.mask);
        rig.edit->setMaxTextLength(c.maxLength);
        // The mask governs typing only. The "R" row starts from "ab" and keeps it, although that
        // mask lets no letter be typed.
        rig.start(c.start);
        (void)rig.changes();
        EXPECT_EQ(rig.press(c.presses), c.unhandled) << c.name;
        // The narrowed form shows characters beyond ASCII as question marks, so the row with three
        // such letters checks their number, not which ones they are.
        EXPECT_EQ(narrow(rig.edit->text()), c.text) << c.name;
        // The field's own text and the one its text child shows must agree after every sequence.
        EXPECT_EQ(narrow(rig.edit->getTextChild()->getText()), c.text) << c.name;
        EXPECT_EQ(rig.caret(), c.caret) << c.name;
        EXPECT_EQ(rig.changes(), c.changes) << c.name;
    }
}

// A proposed text, selected whole: the first key that types or deletes
// replaces it (and what follows at once is typed too), a caret key keeps it
// and ends the selection, keys that type nothing leave it selected.
TEST(EditNode, ASelectedTextIsReplacedByTheFirstKey) {
    using namespace keys;
    // A Shift press carries no character, so the selection has to survive it and wait for the
    // letter that follows.
    const KeyPress shift{16, 0};
    struct Case {
        const char* name;
        std::vector<KeyPress> presses;
        const char* text;
        bool stillSelected;
    };
    // The caret stands at the end while the text is selected. Left therefore moves it before the
    // last "r", and "x" gives "Travellexr". In "Ada" only the first letter replaces the text; the
    // selection is gone by then, so the other two are appended.
    const Case cases[] = {
        {"a letter replaces it", {typed(u'A')}, "A", false},
        {"typing goes on after it", typing(u"Ada"), "Ada", false},
        {"shift first, then the letter", {shift, typed(u'B')}, "B", false},
        {"backspace empties it", {Backspace}, "", false},
        {"delete empties it", {Delete}, "", false},
        {"backspace once, then typing", {Backspace, typed(u'x')}, "x", false},
        {"left keeps it and types at the caret", {Left, typed(u'x')}, "Travellexr", false},
        {"end keeps it", {End, typed(u's')}, "Travellers", false},
        {"escape and control keys leave it selected", {Escape, CtrlA}, "Traveller", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditRig rig;
        rig.start("Traveller");
        rig.edit->selectAll();
        // Without a selection to begin with, the rows that expect none afterwards would pass for
        // the wrong reason.
        ASSERT_TRUE(rig.edit->isAllSelected());
        (void)rig.press(c.presses);
        EXPECT_EQ(narrow(rig.edit->text()), c.text);
        EXPECT_EQ(narrow(rig.edit->getTextChild()->getText()), c.text);
        EXPECT_EQ(rig.edit->isAllSelected(), c.stillSelected);
    }
    // A click ends the selection, and so does a new text; an empty text has
    // nothing to select.
    EditRig rig;
    rig.start("abcd");
    // The click is tested against screen positions, and the event goes directly to the field, so
    // the transforms have to be brought up to date by hand.
    rig.manager->updateWorldTransform();
    rig.edit->selectAll();
    RefHandle<CEvent> down = makeRef<CEventInputMouseLeftDown>(123, 60);
    EXPECT_TRUE(rig.edit->handleEvent(down.get()));
    EXPECT_FALSE(rig.edit->isAllSelected());
    rig.edit->selectAll();
    rig.edit->setText(stringw(u"x"));
    EXPECT_FALSE(rig.edit->isAllSelected());
    // Selecting an empty text must leave isAllSelected() false, so "all of nothing" does not count
    // as a selection.
    rig.edit->setText(stringw());
    rig.edit->selectAll();
    EXPECT_FALSE(rig.edit->isAllSelected());
}

// The template's "Selection" node lies over the selected text and hides
// with the selection.
TEST(EditNode, TheSelectionNodeCoversTheSelectedText) {
    // The clock start is passed only to reach the second parameter, which adds the "Selection"
    // node.
    EditRig rig(10000, true);
    BaseNode* text = rig.edit->getTextChild();
    ASSERT_NE(text, nullptr);
    BaseNode* selection = text->findChild(NameId("Selection"), 1);
    ASSERT_NE(selection, nullptr);
    rig.start("abcd");
    rig.edit->selectAll();
    EXPECT_TRUE(selection->isVisible());
    // Four glyphs 8 wide from 0, each glyph's box half a unit wider.
    EXPECT_NEAR(selection->getPosition().X, 0.0f, 0.5f);
    // Measured over the glyph boxes, the text runs from -0.5 to 32.5, a width of 33. The tolerance
    // accepts that as well as the plain 4 x 8 = 32.
    EXPECT_NEAR(selection->getBounds().X, 32.0f, 1.0f);
    (void)rig.press({keys::End});
    // End keeps the text but ends the selection, which is enough to hide the node.
    EXPECT_FALSE(selection->isVisible());
}

// A dictionary that knows "Hello", set for the length of a test.
struct HelloDictionary {
    // This handle keeps the dictionary alive for as long as it is installed.
    RefHandle<CDictionary> dictionary = makeRef<CDictionary>();
    HelloDictionary() {
        dictionary->setText(stringc("Hello"), stringw(u"Hello world"));
        setTextDictionary(dictionary.get());
    }
    // The dictionary is global, so it is taken out again here. Otherwise later tests would still
    // find "Hello" in it.
    ~HelloDictionary() { setTextDictionary(nullptr); }
    // The destructor of a copy would remove the dictionary while the first object is still in use,
    // so copying is ruled out.
    HelloDictionary(const HelloDictionary&) = delete;
    HelloDictionary& operator=(const HelloDictionary&) = delete;
};

// Typed characters must reach the display as they are, even with a dictionary installed that could
// expand them. The dictionary object comes first, so it outlives each rig.
TEST(EditNode, TypedTextIsShownAndKeptAsTyped) {
    HelloDictionary hello;
    struct Case {
        const char* name;
        std::u16string typed;
        const char* text;
        std::vector<s32> caret;
    };
    // The caret column is one less than the number of characters typed: "%Hello%" has seven, so
    // the caret ends at 6. An expanded text would have another length and give another column.
    const Case cases[] = {
        {"a doubled percent sign stays doubled", u"a%%b", "a%%b", {0, 3}},
        {"a dictionary reference is not expanded", u"%Hello%", "%Hello%", {0, 6}},
        {"a lone percent sign", u"50%", "50%", {0, 2}},
    };
    for (const Case& c : cases) {
        EditRig rig;
        rig.start("");
        EXPECT_EQ(rig.press(typing(c.typed)), 0) << c.name;
        EXPECT_EQ(narrow(rig.edit->text()), c.text) << c.name;
        EXPECT_EQ(narrow(rig.edit->getTextChild()->getDisplayText()), c.text) << c.name;
        EXPECT_EQ(rig.caret(), c.caret) << c.name;
        // The caret stands after the last glyph drawn.
        const array<QuadRecord>& quads = rig.edit->getTextChild()->getGlyphQuads();
        // One quad for each typed character shows that nothing was expanded or merged. The check
        // must stop the test, because size() - 1 below would wrap around on an empty list.
        ASSERT_EQ(quads.size(), c.typed.size()) << c.name;
        EXPECT_EQ(rig.edit->getCursor()->getPosition().X, quads[quads.size() - 1].vertices[2].pos.X) << c.name;
    }

    // A text set by code is a name as it stands, too.
    EditRig rig;
    rig.start("%Hello%");
    EXPECT_EQ(narrow(rig.edit->getTextChild()->getDisplayText()), "%Hello%");
}

// A text that arrives as a property is expanded, unlike one from setText(), and the field
// remembers the unexpanded form for writing back. This lasts until the first edit.
TEST(EditNode, AContentTextIsExpandedShownAndWrittenBackAsItCame) {
    HelloDictionary hello;
    EditRig rig;
    RefHandle<PropertySet> set = makeRef<PropertySet>();
    set->add("Text", makeStringWProperty(stringw(u"%Hello%")));
    rig.edit->readProperties(*set);
    rig.device->pass(EditNode::kKeyGuardMs + 1);
    EXPECT_EQ(narrow(rig.edit->text()), "Hello world");
    EXPECT_EQ(narrow(rig.edit->getTextChild()->getDisplayText()), "Hello world");
    // "Hello world" has eleven characters. The caret stands after the expanded text, not after the
    // seven characters of the reference.
    EXPECT_EQ(rig.caret(), (std::vector<s32>{0, 10}));
    RefHandle<PropertySet> written = makeRef<PropertySet>();
    rig.edit->writeProperties(*written);
    // Writing the expanded text instead would fix the content to one language.
    EXPECT_EQ(narrow(propertyValueToStringW(written->get("Text"))), "%Hello%");

    // Through the table alike; a language change expands it again.
    rig.edit->setProperty("Text", makeStringWProperty(stringw(u"%Hello%!")));
    EXPECT_EQ(narrow(rig.edit->text()), "Hello world!");
    // The new entry shows up in the field once the language event is handled: "%Hello%!" then
    // becomes "Bonjour!".
    hello.dictionary->setText(stringc("Hello"), stringw(u"Bonjour"));
    RefHandle<CEvent> language = makeRef<CEventSceneLanguageChanged>();
    (void)rig.edit->handleEvent(language.get());
    EXPECT_EQ(narrow(rig.edit->text()), "Bonjour!");

    // Once the player edits it, it is the player's text.
    rig.device->pass(EditNode::kKeyGuardMs + 1);
    EXPECT_EQ(rig.press({keys::typed(u'%')}), 0);
    // From this edit on the field holds plain text. The second language event leaves it alone, and
    // writing returns "Bonjour!%" and no longer the reference.
    EXPECT_EQ(narrow(rig.edit->text()), "Bonjour!%");
    (void)rig.edit->handleEvent(language.get());
    EXPECT_EQ(narrow(rig.edit->text()), "Bonjour!%");
    // A fresh set, so the "Text" written earlier cannot be mistaken for the new one.
    written = makeRef<PropertySet>();
    rig.edit->writeProperties(*written);
    EXPECT_EQ(narrow(propertyValueToStringW(written->get("Text"))), "Bonjour!%");
}

TEST(EditNode, TheCaretFollowsTheTextAsItWrapsAroundIt) {
    // A field 40 wide wraps after five glyphs of 8.
    EditRig rig;
    TextNode* child = rig.edit->getTextChild();
    // "abcd " fills the 40 units with five glyphs, so "efgh" moves to a second line. Bounds and
    // wrapping are set before typing so that each key is laid out with them.
    child->setBounds({40, 40, 0});
    child->setWordWrap(true);
    rig.start("");
    EXPECT_EQ(rig.press(typing(u"abcd efgh")), 0);
    EXPECT_EQ(narrow(rig.edit->text()), "abcd efgh");
    ASSERT_EQ(child->getLineCount(), 2u);
    EXPECT_EQ(narrow(child->getLines()[1]), "efgh");
    EXPECT_EQ(rig.caret(), (std::vector<s32>{1, 3}));

    // Backspace at the wrapped line's start takes the space the wrap left
    // out, and the text is one line again.
    EXPECT_EQ(rig.press({keys::Home, keys::Backspace}), 0);
    EXPECT_EQ(narrow(rig.edit->text()), "abcdefgh");
    EXPECT_EQ(rig.caret(), (std::vector<s32>{0, 3}));
    EXPECT_EQ(rig.press({keys::typed(u' ')}), 0);
    EXPECT_EQ(narrow(rig.edit->text()), "abcd efgh");
    // The space goes in at the old place and the text wraps again. The caret, now behind the
    // space, moves to the start of the second line, which is why the "X" lands before "efgh".
    EXPECT_EQ(rig.caret(), (std::vector<s32>{1, -1}));
    EXPECT_EQ(rig.press({keys::typed(u'X')}), 0);
    EXPECT_EQ(narrow(rig.edit->text()), "abcd Xefgh");
}

TEST(EditNode, KeysRightAfterANewTextAreSwallowed) {
    struct Case {
        const char* name;
        u64 clockStart;
        u32 wait;
        const char* text;
    };
    // The point where a 32-bit millisecond count returns to zero.
    const u64 wrap = u64{1} << 32;
    // Starting 50 before the wrap and waiting 60 leaves the clock at a small number. The elapsed
    // time must still come out as 60, inside the guard, and not as a huge or negative one.
    const Case cases[] = {
        {"at once", 10000, 0, "ab"},
        {"at the guard's end", 10000, EditNode::kKeyGuardMs, "ab"},
        {"after the guard", 10000, EditNode::kKeyGuardMs + 1, "abc"},
        {"just before the clock wraps", wrap - 50, 10, "ab"},
        {"across the clock's wrap", wrap - 50, 60, "ab"},
        {"after the guard across the wrap", wrap - 50, EditNode::kKeyGuardMs + 1, "abc"},
    };
    for (const Case& c : cases) {
        EditRig rig(c.clockStart);
        // Calls setText() directly, because start() would wait until the guard is over.
        rig.edit->setText(widen("ab"));
        rig.device->pass(c.wait);
        // A key the guard swallows still counts as handled, so no row passes one on.
        EXPECT_EQ(rig.press({keys::typed(u'c')}), 0) << c.name;
        EXPECT_EQ(narrow(rig.edit->text()), c.text) << c.name;
    }
}

TEST(EditNode, TheCursorFollowsTheCaretAndShowsOnlyWithFocus) {
    using namespace keys;
    EditRig rig;
    BaseNode* cursor = rig.edit->getCursor();
    ASSERT_NE(cursor, nullptr);
    ASSERT_NE(rig.edit->getTextChild(), nullptr);
    // Does not presume whether the field starts with focus, only that the cursor agrees with it.
    EXPECT_EQ(cursor->isVisible(), rig.edit->isFocused()) << "bound with the field's focus";
    rig.edit->setFocus(false);
    EXPECT_FALSE(cursor->isVisible());
    rig.edit->setFocus(true);
    EXPECT_TRUE(cursor->isVisible());

    rig.start("abc\nde");
    struct Step {
        KeyPress key;
        vector3d at;
    };
    // Glyph k of a line spans 8k - 0.5 to 8k + 8.5; line l starts at 10 l.
    const Step steps[] = {
        {End, {16.5f, 10, 0}},    // after "e"
        {Home, {-0.5f, 10, 0}},   // before "d"
        {Up, {-0.5f, 0, 0}},      // before "a"
        {Right, {8.5f, 0, 0}},    // after "a"
        {End, {24.5f, 0, 0}},     // after "c"
        {Enter, {0, 10, 0}},      // the new, empty line
    };
    for (const Step& s : steps) {
        (void)rig.press({s.key});
        EXPECT_EQ(cursor->getPosition(), s.at) << s.key.virtualKey;
    }

    rig.edit->setFocus(false);
    EXPECT_FALSE(cursor->isVisible());
}

TEST(EditNode, AClickPutsTheCaretNearestThePointer) {
    EditRig rig;
    rig.start("abcd");
    rig.manager->updateWorldTransform();
    // The text child sits at (110, 55) on screen; glyph centres at 4, 12,
    // 20, 28 in its space. Its one line is drawn at its top, from y 0 to
    // 10: screen y 60 is on it.
    struct Case {
        s32 x;
        std::vector<s32> caret;
    };
    // Less the text's screen x of 110, the clicks fall at 1, 13, 21 and 90. The caret goes behind
    // the last glyph whose centre was passed: none at 1, the second at 13, the third at 21, and
    // the fourth for a click far to the right.
    const Case cases[] = {{111, {0, -1}}, {123, {0, 1}}, {131, {0, 2}}, {200, {0, 3}}};
    for (const Case& c : cases) {
        RefHandle<CEvent> down = makeRef<CEventInputMouseLeftDown>(c.x, 60);
        EXPECT_TRUE(rig.edit->handleEvent(down.get())) << c.x;
        EXPECT_EQ(rig.caret(), c.caret) << c.x;
        EXPECT_TRUE(rig.edit->isFocused());
    }
    RefHandle<CEvent> outside = makeRef<CEventInputMouseLeftDown>(500, 500);
    // A click beside the field is passed on and must not move the caret.
    EXPECT_FALSE(rig.edit->handleEvent(outside.get()));
    EXPECT_EQ(rig.caret(), (std::vector<s32>{0, 3}));
}

TEST(EditNode, TypingStopsAtAHardCapEvenWithoutALimit) {
    // Any negative limit means none was set, not just -1, but the hard cap applies all the same.
    for (s32 limit : {-1, -7}) {
        EditRig rig;
        rig.edit->setMaxTextLength(limit);
        // One character short of the cap, so "b" still fits while "c" and Enter are both swallowed
        // as handled.
        rig.start(std::string(EditNode::kMaxTypedLength - 1, 'a'));
        EXPECT_EQ(rig.press({keys::typed(u'b'), keys::typed(u'c'), keys::Enter}), 0) << limit;
        EXPECT_EQ(rig.edit->text().size(), EditNode::kMaxTypedLength) << limit;
        // The last character is still "b", so the keys over the cap did not overwrite it.
        EXPECT_EQ(rig.edit->text()[EditNode::kMaxTypedLength - 1], u'b') << limit;
    }
}

// A field with no template has no text child to lay out its lines. Keys are then handled without
// effect, even Up, which a bound field passes on from its first line.
TEST(EditNode, WithoutATextChildKeysAreSwallowed) {
    RefHandle<EditNode> edit = named<EditNode>("Loose");
    edit->setText(widen("ab"));
    EXPECT_EQ(edit->getTextChild(), nullptr);
    for (const KeyPress& key : {keys::typed(u'c'), keys::Backspace, keys::Up}) {
        EXPECT_TRUE(edit->handleEvent(test::keyDown(key).get()));
    }
    EXPECT_EQ(narrow(edit->text()), "ab");
}

TEST(EditNode, PropertiesRoundTripAndCopies) {
    RefHandle<EditNode> plain = named<EditNode>("Plain");
    EXPECT_EQ(plain->typeId(), 13u);
    for (u32 id : {13u, 6u, 0u}) EXPECT_TRUE(plain->isKindOf(id)) << id;
    // Shows that the field does not answer to a kind outside its own chain of 13, 6 and 0.
    EXPECT_FALSE(plain->isKindOf(14));
    EXPECT_EQ(narrow(plain->className()), "EditNode");

    RefHandle<PropertySet> defaults = makeRef<PropertySet>();
    plain->writeProperties(*defaults);
    // Properties still at their defaults are left out of the written set.
    for (const char* name : {"Text", "MaxTextLength", "InputMask"}) EXPECT_LT(defaults->indexOf(name), 0) << name;

    RefHandle<EditNode> edit = named<EditNode>("Edit");
    edit->setText(widen("Bob"));
    edit->setMaxTextLength(64);
    edit->setInputMask("A0s");
    RefHandle<PropertySet> set = makeRef<PropertySet>();
    edit->writeProperties(*set);
    RefHandle<EditNode> read = named<EditNode>("Read");
    read->readProperties(*set);
    RefHandle<BaseNode> copy = edit->clone(nullptr, nullptr);
    ASSERT_TRUE(copy && copy->isKindOf(NodeTypeId::Edit));
    // The field read back from properties and the cloned one must agree in every value, so both go
    // through the same checks.
    for (const EditNode* node : {static_cast<const EditNode*>(read.get()), static_cast<const EditNode*>(copy.get())}) {
        EXPECT_EQ(narrow(node->text()), "Bob");
        EXPECT_EQ(node->getMaxTextLength(), 64);
        EXPECT_EQ(node->getInputMask(), stringc("A0s"));
        // The flags are worked out from the mask string, so they must be right again wherever the
        // string was read or copied.
        EXPECT_EQ(node->getMaskFlags(), EditMask::Letters | EditMask::Digits | EditMask::Blanks);
    }

    // Through the table: text from any value, a limit of another type is 0.
    struct Case {
        const char* name;
        RefHandle<CPropertyData> value;
        const char* text;
        s32 maxLength;
        const char* mask;
    };
    // Each row sets one property and expects the other two at their defaults: empty text, a limit
    // of -1 and an empty mask. The int 42 becomes the text "42", but the string "12" is not parsed
    // as a limit and gives 0.
    const Case cases[] = {
        {"Text", CPropertyDataInt::create(42), "42", -1, ""},
        {"MaxTextLength", CPropertyDataString::create(stringc("12")), "", 0, ""},
        {"MaxTextLength", CPropertyDataInt::create(7), "", 7, ""},
        {"InputMask", makeStringWProperty(stringw(u"0")), "", -1, "0"},
    };
    for (const Case& c : cases) {
        RefHandle<EditNode> node = named<EditNode>("Table");
        node->setProperty(c.name, c.value);
        EXPECT_EQ(narrow(node->text()), c.text) << c.name;
        EXPECT_EQ(node->getMaxTextLength(), c.maxLength) << c.name;
        EXPECT_EQ(node->getInputMask(), stringc(c.mask)) << c.name;
    }
}

}  // namespace
}  // namespace kyr

// The player selection and the name entry: the name rule, the cap of ten
// players, the delete guard and what a deletion selects, the first player
// going back two scenes, Esc without an active player, and a name that is
// outside input: saved escaped, set as "user_name" and shown as typed.
#include "game/scenes/select_player_scene.h"

#include "engine/core/file_system.h"
#include "engine/core/xml_reader.h"
#include "engine/device/engine_services.h"
#include "engine/nodes/text_node.h"
#include "game/base/text_lists.h"
#include "engine/scene/dictionary.h"
#include "engine/nodes/text_dictionary.h"
#include "tests/game/scenes/front_end_rig.h"
#include "tests/support/scene_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace game {
namespace {

// Runs the player selection and the name entry against real profiles, a small dictionary and two
// layouts written to the fixture. PlayerRig stacks the scenes as the game does: a menu, the
// selection over it and the name entry over that, so openSelection has to come before
// openNameEntry. Tests add players straight to the profile list, send clicks and keys to the scene
// handlers, then let the fixture run so that scene changes take effect. Results are read from the
// profile list, the dictionary's "user_name", the saved player and the active scene.
const char* const kSelectScene = R"(<SceneNode Type="GSelectPlayerScene">
  <SceneNode Type="SceneNode"><Properties><string Name="Name" Value="Scene"/></Properties>
    <SceneNode Type="ListNode"><Properties><string Name="Name" Value="PlayersList"/><bool Name="Circular" Value="false"/></Properties></SceneNode>
    <SceneNode Type="ButtonNode"><Properties><string Name="Name" Value="OkButton"/></Properties></SceneNode>
    <SceneNode Type="ButtonNode"><Properties><string Name="Name" Value="NewPlayerButton"/></Properties></SceneNode>
    <SceneNode Type="ButtonNode"><Properties><string Name="Name" Value="DeletePlayerButton"/></Properties></SceneNode>
  </SceneNode>
</SceneNode>)";

// The limit of 16 does not shorten text given through setText: the last test enters a name of 28
// characters and expects it whole.
const char* const kNameScene = R"(<SceneNode Type="GSelectPlayerInputNameScene">
  <SceneNode Type="SceneNode"><Properties><string Name="Name" Value="Scene"/></Properties>
    <SceneNode Type="EditNode"><Properties><string Name="Name" Value="NameEdit"/><int Name="MaxTextLength" Value="16"/></Properties></SceneNode>
    <SceneNode Type="ButtonNode"><Properties><string Name="Name" Value="OkButton"/></Properties></SceneNode>
    <SceneNode Type="ButtonNode"><Properties><string Name="Name" Value="CancelButton"/></Properties></SceneNode>
  </SceneNode>
</SceneNode>)";

class PlayerRig {
public:
    // Files come first, then the start, then the dictionary, which is a service of the running
    // engine. "PlayerName" supplies the proposed name, "OkBtn" gives names containing %OkBtn%
    // something they could wrongly expand to, and #p in the question is the place for the player's
    // name.
    PlayerRig() {
        fixture.write("scenes/SelectPlayerScene.kscn", kSelectScene);
        fixture.write("scenes/SelectPlayerInputNameScene.kscn", kNameScene);
        fixture.write("strings/Dictionary.xml",
                      R"(<texts><phrase tag="PlayerName" text="Wanderer"/><phrase tag="OkBtn" text="OK"/>)"
                      R"(<phrase tag="SelectPlayer_WantDelete" text="Delete #p?"/></texts>)");
        fixture.write("user/.keep", "");
        fixture.start();
        test::useTemplates(fixture.ui(), {"MessageBox2Buttons"});
        CDictionary* dictionary = getServices().getDictionary();
        RefHandle<XmlReader> reader =
            getDevice()->getFileSystem()->createXmlReader(stringw(u"strings/Dictionary.xml"));
        (void)dictionary->load(reader.get());
        // The text dictionary is set globally, not per scene, so the destructor has to take it
        // back.
        setTextDictionary(dictionary);
        menu = makeRef<GBaseSceneNode>(fixture.key());
        EXPECT_TRUE(fixture.ui()->setRootScene(menu.get()));
    }
    ~PlayerRig() {
        // Cleared first, so that nothing keeps using this rig's dictionary once the fixture is
        // gone. The scenes then go from the top of the stack down.
        setTextDictionary(nullptr);
        name = nullptr;
        select = nullptr;
        menu = nullptr;
    }

    // Goes past the scenes and their cap, which lets a test start with 12 players. The names count
    // from zero: "Player 0", "Player 1" and so on.
    void addPlayers(u32 count) {
        for (u32 i = 0; i < count; ++i) {
            (void)test::profiles()->addProfile(stringw(("Player " + std::to_string(i)).c_str()));
        }
    }
    void openSelection() {
        select = fixture.openOver<GSelectPlayerScene>(menu.get(), "scenes/SelectPlayerScene.kscn");
        ASSERT_TRUE(select);
    }
    // The entry is opened directly and not through the New Player button, so it can be reached
    // even when that button is disabled.
    void openNameEntry() {
        ASSERT_TRUE(select);
        name = fixture.openOver<GSelectPlayerInputNameScene>(select.get(), "scenes/SelectPlayerInputNameScene.kscn");
        ASSERT_TRUE(name);
    }
    // Types the name and presses OK.
    bool accept(const char16_t* typed) {
        name->nameEdit()->setText(stringw(typed));
        // The click goes straight to the handler whether or not the button is enabled. An empty
        // name or an eleventh player therefore meets the check made on accepting, not just the
        // greyed button.
        RefHandle<CEventSceneControlClicked> ok = test::clicked(name->okButton());
        (void)name->handleEvent(ok.get());
        fixture.run(50);
        // The result says nothing about whether the name was taken; tests look at count() or at
        // the recorded "Error" state for that.
        return true;
    }
    // Presses Delete and answers the question: 0 confirms and 1 declines, as the cases of the
    // deletion test show.
    void answerDelete(u32 result) {
        RefHandle<CEventSceneControlClicked> click = test::clicked(select->deleteButton());
        EXPECT_TRUE(select->handleEvent(click.get()));
        fixture.run(50);
        MessageBoxNode* box = test::shownMessageBox(fixture.ui());
        // With no players the click opens no box. Sending the closing event by hand then reaches
        // the part that deletes, which must refuse by itself.
        if (!box) {
            // Nothing to confirm: the answer comes all the same.
            RefHandle<CEventSceneMessageBoxClosed> closed = makeRef<CEventSceneMessageBoxClosed>(result);
            EXPECT_TRUE(select->handleEvent(closed.get()));
            return;
        }
        // The question (which names the player, below).
        const stringw shown = getServices().getDictionary()->expand(box->getBodyText());
        // The body has to be expanded before it reads as the player would see it. Only its start
        // is compared, because the name differs from test to test.
        EXPECT_EQ(kyr::toUtf8(shown).rfind("Delete ", 0), 0u);
        EXPECT_TRUE(test::answerMessageBox(fixture.ui(), result));
        fixture.run(50);
        EXPECT_EQ(fixture.ui()->getActiveScene(), select.get());
    }
    [[nodiscard]] u32 count() const { return test::profiles()->getProfileCount(); }

    test::SceneFixture fixture;
    RefHandle<GBaseSceneNode> menu;
    RefHandle<GSelectPlayerScene> select;
    RefHandle<GSelectPlayerInputNameScene> name;
};

// A name is refused when it is empty or exactly equals an existing one; nothing else in the table
// is refused.
TEST(SelectPlayerInputNameTest, TheNameRule) {
    struct Case {
        const char16_t* name;
        bool accepted;
    };
    const Case cases[] = {
        {u"Ada", false},          // an exact repeat
        {u"ada", true},           // letter case counts
        {u"Ada ", true},          // nothing is trimmed
        {u"   ", true},           // spaces alone are a name
        {u"", false},             // empty
        {u"Адa", true},           // another script
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(kyr::toUtf8(stringw(c.name)));
        PlayerRig rig;
        (void)test::profiles()->addProfile(stringw(u"Ada"));
        (void)test::profiles()->selectProfile(0);
        // Ada already exists and is active at this point, so accepting a second name returns to
        // the list. Without her the new player would be the first one, and both scenes would
        // leave.
        rig.openSelection();
        rig.openNameEntry();
        // The recorder sits on the "Scene" child of the entry, where a refusal shows up as the
        // state "Error".
        auto errors = makeRef<test::StateRecorder>(ResourceKey(), rig.name->findChild(NameId("Scene"), 1));
        EXPECT_EQ(rig.name->nameEdit()->text(), stringw(u"Wanderer"));
        (void)rig.accept(c.name);
        // Ada counts as one, so "ada" gives 2 while a repeated "Ada" leaves 1.
        EXPECT_EQ(rig.count(), c.accepted ? 2u : 1u);
        EXPECT_EQ(errors->last() == "Error", !c.accepted);
        // Accepted: back to the list, which selects the new player.
        if (c.accepted) {
            EXPECT_EQ(rig.fixture.ui()->getActiveScene(), rig.select.get());
            // The new player is appended after Ada at index 0, hence row 1.
            EXPECT_EQ(rig.select->playersList()->getSelectedItem(), 1);
            // Creating a further player selects its row but does not activate it; Ada stays active
            // until the list is confirmed.
            EXPECT_EQ(test::profiles()->activeProfile, test::profiles()->profileAt(0));
        } else {
            EXPECT_EQ(rig.fixture.ui()->getActiveScene(), rig.name.get());
            // After a refusal the field keeps the focus, so the name can be corrected at once.
            EXPECT_TRUE(rig.name->nameEdit()->isFocused());
        }
    }
}

// The entry takes typing at once: the field has the focus once the scene
// is open, and the proposed name is selected, for the first key to replace
// it (the field's own test types over it).
TEST(SelectPlayerInputNameTest, TheFieldTakesTypingAtOnceOverTheProposedName) {
    PlayerRig rig;
    rig.openSelection();
    rig.openNameEntry();
    rig.fixture.run(200);
    EditNode* edit = rig.name->nameEdit();
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(edit->isFocused());
    EXPECT_EQ(kyr::toUtf8(edit->text()), "Wanderer");
    EXPECT_TRUE(edit->isAllSelected());
}

TEST(SelectPlayerInputNameTest, AnEmptyNameDisablesOkAndOneCharacterEnablesIt) {
    PlayerRig rig;
    rig.openSelection();
    rig.openNameEntry();
    EditNode* edit = rig.name->nameEdit();
    // Going from empty to one character and back checks that the button follows the text both ways
    // and is not merely enabled once.
    for (const char16_t* text : {u"", u"x", u""}) {
        edit->setText(stringw(text));
        // The event is built by hand so that the handler's own answer, false, can be checked.
        RefHandle<CEventSceneControlValueChanged> changed = makeRef<CEventSceneControlValueChanged>(edit);
        EXPECT_FALSE(rig.name->handleEvent(changed.get()));
        EXPECT_EQ(rig.name->okButton()->isEnabled(), text[0] != 0);
    }
    // Enter with OK disabled makes nobody.
    RefHandle<CEventInputKeyUp> enter = test::keyUp(13);
    // The loop ended with an empty field. The key is still reported as handled, though no player
    // is made.
    EXPECT_TRUE(rig.name->handleEvent(enter.get()));
    EXPECT_EQ(rig.count(), 0u);
}

TEST(SelectPlayerInputNameTest, EnterAcceptsTheNameWithoutAddingALineBreakToIt) {
    PlayerRig rig;
    rig.openSelection();
    rig.openNameEntry();
    EditNode* edit = rig.name->nameEdit();
    edit->setText(stringw(u"Ada"));
    rig.fixture.run(200);
    // The key press below is meant for the field, so the focus is set explicitly first.
    edit->setFocus(true);
    // The key goes down in the field, as typing it does, then comes up.
    RefHandle<CEventInputKeyDown> down = makeRef<CEventInputKeyDown>(13, 13, false, false, false, false);
    // The field takes the press of Enter as handled without changing its text. The name is
    // accepted only when the release reaches the scene.
    EXPECT_TRUE(edit->handleEvent(down.get()));
    EXPECT_EQ(edit->text(), stringw(u"Ada"));
    RefHandle<CEventInputKeyUp> up = test::keyUp(13);
    EXPECT_TRUE(rig.name->handleEvent(up.get()));
    // This must stop the test on failure, since the next line reads the profile at index 0.
    ASSERT_EQ(rig.count(), 1u);
    EXPECT_EQ(test::profiles()->profileAt(0)->name, stringw(u"Ada"));
}

TEST(SelectPlayerInputNameTest, TheFirstPlayerIsMadeActiveAndBothScenesLeave) {
    PlayerRig rig;
    rig.openSelection();
    rig.openNameEntry();
    (void)rig.accept(u"Ada");
    ASSERT_EQ(rig.count(), 1u);
    // The first player has nobody to choose between, so it is activated at once, its name becomes
    // "user_name" and the stack goes back to the menu without a stop at the list.
    EXPECT_EQ(test::profiles()->activeProfile, test::profiles()->profileAt(0));
    EXPECT_EQ(rig.fixture.ui()->getActiveScene(), rig.menu.get());
    EXPECT_EQ(getServices().getDictionary()->lookup("user_name"), stringw(u"Ada"));
    EXPECT_TRUE(test::savedPlayer("Ada"));
}

TEST(SelectPlayerInputNameTest, CancellingTheFirstNameReturnsToTheEmptyList) {
    PlayerRig rig;
    rig.openSelection();
    rig.openNameEntry();
    RefHandle<CEventInputKeyUp> esc = test::keyUp(27);
    EXPECT_TRUE(rig.name->handleEvent(esc.get()));
    rig.fixture.run(50);
    // Cancelling goes back one scene only, unlike accepting a first name, which goes back two.
    EXPECT_EQ(rig.fixture.ui()->getActiveScene(), rig.select.get());
    EXPECT_FALSE(rig.select->okButton()->isEnabled());
    EXPECT_FALSE(rig.select->deleteButton()->isEnabled());
    // Keys are swallowed without players.
    RefHandle<CEventInputKeyUp> again = test::keyUp(27);
    // With an empty list there is nobody to make active, so Esc is handled but does not leave.
    EXPECT_TRUE(rig.select->handleEvent(again.get()));
    EXPECT_EQ(rig.fixture.ui()->getActiveScene(), rig.select.get());
}

TEST(SelectPlayerSceneTest, TheNewPlayerButtonIsOffFromTenPlayers) {
    // 9 and 10 are the two sides of the cap, 12 is a list already beyond it, and 0 and 1 are the
    // two sides of the rule for OK and Delete.
    for (u32 players : {0u, 1u, 9u, 10u, 12u}) {
        SCOPED_TRACE(players);
        PlayerRig rig;
        rig.addPlayers(players);
        rig.openSelection();
        EXPECT_EQ(rig.select->newPlayerButton()->isEnabled(), players < kMaxPlayers);
        EXPECT_EQ(rig.select->okButton()->isEnabled(), players > 0);
        EXPECT_EQ(rig.select->deleteButton()->isEnabled(), players > 0);
        // Players beyond the cap are still listed: the cap limits creation, not what is shown.
        EXPECT_EQ(rig.select->playersList()->getItemCount(), static_cast<s32>(players));
    }
}

TEST(SelectPlayerSceneTest, DeletingOneOfTenEnablesTheNewPlayerButtonAgain) {
    PlayerRig rig;
    rig.addPlayers(10);
    rig.openSelection();
    EXPECT_FALSE(rig.select->newPlayerButton()->isEnabled());
    // Confirms the deletion, 10 to 9. The button has to be updated as part of deleting, because
    // the scene is not opened again.
    rig.answerDelete(0);
    EXPECT_EQ(rig.count(), 9u);
    EXPECT_TRUE(rig.select->newPlayerButton()->isEnabled());
}

TEST(SelectPlayerSceneTest, TheNameEntryKeepsTheCapWhenOpenedOverTenPlayers) {
    PlayerRig rig;
    rig.addPlayers(10);
    rig.openSelection();
    // Opening the entry directly gets past the disabled button, so the cap must be held again when
    // a name is accepted.
    rig.openNameEntry();
    (void)rig.accept(u"Eleventh");
    EXPECT_EQ(rig.count(), 10u);
}

TEST(SelectPlayerSceneTest, DeletingSelectsANeighbourAndTheGuardRefusesWhatIsNotThere) {
    // Selected and selectedAfter are list rows, result is the answer given to the question, and
    // left is the number of players afterwards.
    struct Case {
        const char* what;
        u32 players;
        s32 selected;
        u32 result;
        u32 left;
        s32 selectedAfter;
    };
    // Deleting row 2 of three leaves rows 0 and 1, so the selection drops to 1. Deleting row 0
    // keeps the selection at 0, which is now the former second player. An empty list reports row 0
    // too, so the row alone does not prove that a player exists.
    const Case cases[] = {
        {"the last of three", 3, 2, 0, 2, 1},
        {"the first of three", 3, 0, 0, 2, 0},
        {"the only one", 1, 0, 0, 0, 0},
        {"No", 3, 1, 1, 3, 1},
        {"nobody there", 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlayerRig rig;
        rig.addPlayers(c.players);
        (void)test::profiles()->selectProfile(0);
        rig.openSelection();
        rig.select->playersList()->setSelectedItem(c.selected, true);
        rig.answerDelete(c.result);
        EXPECT_EQ(rig.count(), c.left);
        // A deletion leaves no profile active, even when the deleted row was not the active one:
        // in the first case profile 0 is activated and row 2 is deleted.
        if (c.left != c.players) {
            EXPECT_EQ(test::profiles()->activeProfile, nullptr);
        }
        EXPECT_EQ(rig.select->playersList()->getSelectedItem(), c.selectedAfter);
        EXPECT_EQ(rig.select->okButton()->isEnabled(), c.left > 0);
        EXPECT_EQ(rig.select->deleteButton()->isEnabled(), c.left > 0);
    }
}

// The delete confirmation names the selected player, a name that looks
// like a dictionary reference included.
TEST(SelectPlayerSceneTest, TheDeleteConfirmationNamesThePlayer) {
    // If the second name were expanded like ordinary text, its %OkBtn% would turn into "OK" and
    // the question would name somebody else.
    for (const char16_t* doomed : {u"Player 1", u"%OkBtn% 100%"}) {
        PlayerRig rig;
        (void)test::profiles()->addProfile(stringw(u"Player 0"));
        (void)test::profiles()->addProfile(stringw(doomed));
        (void)test::profiles()->addProfile(stringw(u"Player 2"));
        rig.openSelection();
        // The player to delete sits between two others, so a question built from the wrong row
        // would show a different name.
        rig.select->playersList()->setSelectedItem(1, true);
        RefHandle<CEventSceneControlClicked> click = test::clicked(rig.select->deleteButton());
        EXPECT_TRUE(rig.select->handleEvent(click.get()));
        rig.fixture.run(50);
        MessageBoxNode* box = test::shownMessageBox(rig.fixture.ui());
        ASSERT_NE(box, nullptr);
        // As the box's text shows it.
        const stringw shown = getServices().getDictionary()->expand(box->getBodyText());
        EXPECT_EQ(kyr::toUtf8(shown), kyr::toUtf8(stringw(u"Delete ") + stringw(doomed) + stringw(u"?")));
    }
}

TEST(SelectPlayerSceneTest, EnterActivatesTheSelectedPlayerAndEscAlwaysLeavesOneActive) {
    {
        PlayerRig rig;
        rig.addPlayers(3);
        rig.openSelection();
        rig.select->playersList()->setSelectedItem(2, true);
        RefHandle<CEventInputKeyUp> enter = test::keyUp(13);
        // Enter does the same as confirming: it activates row 2, publishes the name as "user_name"
        // and closes the scene.
        EXPECT_TRUE(rig.select->handleEvent(enter.get()));
        EXPECT_EQ(test::profiles()->activeProfile, test::profiles()->profileAt(2));
        EXPECT_EQ(getServices().getDictionary()->lookup("user_name"), stringw(u"Player 2"));
        rig.fixture.run(50);
        EXPECT_EQ(rig.fixture.ui()->getActiveScene(), rig.menu.get());
    }
    {
        PlayerRig rig;
        rig.addPlayers(3);
        rig.openSelection();
        rig.select->playersList()->setSelectedItem(1, true);
        RefHandle<CEventInputKeyUp> esc = test::keyUp(27);
        // Nobody is active yet, so Esc makes the selected row, 1, active before leaving. It
        // answers false, where Enter answered true.
        EXPECT_FALSE(rig.select->handleEvent(esc.get()));
        EXPECT_EQ(test::profiles()->activeProfile, test::profiles()->profileAt(1));
    }
}

TEST(SelectPlayerSceneTest, ANameIsOutsideInputShownAndSavedAsTyped) {
    // Mixes characters that XML must escape, a real dictionary reference, the parameter mark #p
    // and a lone percent sign, each of which a careless text step would alter.
    const char16_t* typed = u"<Ann & \"Bo\"> %OkBtn% #p 100%";
    PlayerRig rig;
    (void)test::profiles()->addProfile(stringw(u"Ada"));
    (void)test::profiles()->selectProfile(0);
    rig.openSelection();
    rig.openNameEntry();
    (void)rig.accept(typed);
    ASSERT_EQ(rig.count(), 2u);
    EXPECT_EQ(test::profiles()->profileAt(1)->name, stringw(typed));
    // Saved escaped and read back the same.
    RefHandle<ParameterSet> saved = test::savedPlayer(kyr::toUtf8(stringw(typed)).c_str());
    // The player is looked up by the typed name, so a name changed by saving would already fail
    // here, before the pointer is used.
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->name, stringw(typed));
    // The list shows it as typed, "%OkBtn%" and all.
    ListNode* list = rig.select->playersList();
    // This text node belongs to no scene. It serves to turn stored strings into what a player
    // would see, since the list's string need not equal the typed name.
    RefHandle<TextNode> shown = makeRef<TextNode>(ResourceKey());
    shown->setText(list->getItemString(1, 0));
    EXPECT_EQ(shown->getDisplayText(), stringw(typed));
    // Chosen, it becomes "user_name" unchanged, and a text that names it
    // shows it without expanding it again.
    rig.select->playersList()->setSelectedItem(1, true);
    // Calls the confirmation directly, without going through a button or a key.
    rig.select->confirmPlayer();
    CDictionary* dictionary = getServices().getDictionary();
    EXPECT_EQ(dictionary->lookup("user_name"), stringw(typed));
    // Expansion makes one pass: %user_name% is replaced by the name, and the %OkBtn% that arrives
    // with it stays as it is.
    EXPECT_EQ(dictionary->expand(stringw(u"[%user_name%]")), stringw(u"[") + typed + u"]");
    // As a parameter of a dictionary text, escaped, it shows as typed too.
    dictionary->setText("Hello", stringw(u"Hello, #p!"));
    // The formatted text is expanded once more when displayed, so the name has to be escaped first
    // or its %OkBtn% would appear as "OK". The #p inside the name must also survive being put in
    // the place of the phrase's own #p.
    shown->setText(dictionary->format("Hello", escapeDictionaryReferences(stringw(typed)), stringw(), stringw(),
                                      stringw()));
    EXPECT_EQ(shown->getDisplayText(), stringw(u"Hello, ") + typed + u"!");
}

}  // namespace
}  // namespace game

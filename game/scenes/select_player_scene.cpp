// The player selection and the name entry.
#include "game/scenes/select_player_scene.h"

#include "engine/audio/sound_manager.h"
#include "engine/core/logger.h"
#include "engine/device/engine_device.h"
#include "engine/device/engine_services.h"
#include "engine/scene/dictionary.h"
#include "engine/scene/profile_manager.h"
#include "game/base/game_names.h"
#include "game/base/node_binding.h"
#include "game/base/text_lists.h"
#include "game/config/game_services.h"

#include <algorithm>

namespace game {

namespace {

// Manages the profiles held by the device's profile manager through two scenes. The selection
// fills its list in profile order, so a list index is also a profile index, and it confirms or
// deletes by that index. The name entry checks a name, adds the profile and goes back; the
// selection then compares the profile count with the one noted on leaving to tell whether a player
// was added. Additions and deletions are made in the manager and then written by saveProfiles, and
// a confirmed or first player takes effect through applyActivePlayer.
constexpr u32 kKeyEnter = 13;
constexpr u32 kKeyEscape = 27;

// Null when there is no device. The manager is looked up on each call rather than kept, so the
// callers test the result every time.
ProfileManager* profileManager() {
    EngineDevice* device = getDevice();
    return device ? device->getProfileManager() : nullptr;
}

u32 profileCount() {
    ProfileManager* profiles = profileManager();
    return profiles ? profiles->getProfileCount() : 0;
}

// Accepts null, so a reference that is not bound can be passed straight from get().
void enable(ControlNode* control, bool on) {
    if (control) control->setEnabled(on);
}

// A pre-handler of the name field: the key that accepts the name (and any
// line break typed) never reaches the field, which would add it to the name.
class EnterGuard : public EventReceiver {
public:
    bool handleEvent(CEvent* event) override {
        if (!event->isKindOf(EventId::InputKeyDown)) return false;
        const auto* key = static_cast<const CEventInputKeyDown*>(event);
        // Both the key and the character are tested, because a line break, 13 or 10, need not come
        // from the Enter key. Only key-down events are held back: the release of Enter is what the
        // scene's onKeyUp acts on.
        return key->virtualKey == kKeyEnter || key->character == 13 || key->character == 10;
    }

protected:
    ~EnterGuard() override = default;
};

void saveProfiles(ProfileManager* profiles) {
    // A failed save is logged and nothing more: the caller carries on with the change it made in
    // memory.
    if (profiles && !profiles->saveUser()) getLogger()->writeText("Unable to save the player profiles", 3);
}

}  // namespace

// Reads activeProfile, so it has to follow selectProfile. With no active player it returns early
// and leaves the current settings and "user_name" untouched.
void applyActivePlayer() {
    ProfileManager* profiles = profileManager();
    ParameterSet* player = profiles ? profiles->activeProfile : nullptr;
    if (!player) return;
    if (GameServices* app = theApp()) {
        app->applySoundSettings(false);
        app->applyPlayerVideoMode();
    }
    // Texts refer to the player as "%user_name%"; an expansion inserts the
    // name without expanding it again.
    if (CDictionary* dictionary = getServices().getDictionary()) dictionary->setText("user_name", player->name);
}

// ---- The selection ----

void GSelectPlayerScene::afterLoad() {
    GBaseSceneNode::afterLoad();
    const NameId scene = names::Scene();
    (void)bindNodes(this, {
                              {playersList_, {scene, names::PlayersList()}, NodeNeed::Required},
                              {okButton_, {scene, names::OkButton()}, NodeNeed::Required},
                              {newPlayerButton_, {scene, names::NewPlayerButton()}, NodeNeed::Required},
                              {deleteButton_, {scene, names::DeletePlayerButton()}, NodeNeed::Required},
                          });
}

// Without a dictionary, a manager or a valid selection the bare key is returned, and the box's
// expansion is left to turn it into text.
stringw GSelectPlayerScene::deleteQuestion() const {
    const stringw key(u"%SelectPlayer_WantDelete%");
    CDictionary* dictionary = getServices().getDictionary();
    ProfileManager* profiles = profileManager();
    const s32 doomed = selectedProfile();
    if (!dictionary || !profiles || doomed < 0) return key;
    // The name goes into the question as typed: its percent signs doubled,
    // so that the box's own expansion gives them back instead of reading a
    // dictionary reference out of a name.
    const stringw& name = profiles->profileAt(static_cast<u32>(doomed))->name;
    stringw escaped;
    // Copies one character at a time through a null-terminated pair, adding a second percent sign
    // after each one: "a%b" becomes "a%%b", which the box shows as "a%b" again.
    for (u32 i = 0; i < name.size(); ++i) {
        const c16 one[2] = {name[i], 0};
        escaped.append(one);
        if (name[i] == u'%') escaped.append(u"%");
    }
    return dictionary->format("SelectPlayer_WantDelete", escaped, stringw(), stringw(), stringw());
}

s32 GSelectPlayerScene::selectedProfile() const {
    ListNode* list = playersList_.get();
    if (!list) return -1;
    const s32 selected = list->getSelectedItem();
    // Protects the callers from a selection that no longer matches the profiles: with 3 profiles
    // item 2 is returned, while item 3 gives -1. The sign is tested before the cast, which would
    // turn a negative index into a huge unsigned one.
    return selected >= 0 && static_cast<u32>(selected) < profileCount() ? selected : -1;
}

// Item i is always written from profile i; selectedProfile, confirmPlayer and the deletion rely on
// this, so sorting or filtering the list here would make them act on the wrong player. Without a
// manager the list is emptied.
void GSelectPlayerScene::fillPlayersList(bool selectActive) {
    ListNode* list = playersList_.get();
    ProfileManager* profiles = profileManager();
    if (!list) return;
    const u32 count = profiles ? profiles->getProfileCount() : 0;
    list->setItemsCount(static_cast<s32>(count));
    for (u32 i = 0; i < count; ++i) {
        ParameterSet* profile = profiles->profileAt(i);
        // The list's text nodes expand dictionary references: a name is
        // shown as typed.
        (void)list->setItemString(static_cast<s32>(i), 0, escapeDictionaryReferences(profile->name));
        // The active player is recognized by its pointer, not by its name.
        if (selectActive && profile == profiles->activeProfile) list->setSelectedItem(static_cast<s32>(i), true);
    }
    list->updateElements();
}

void GSelectPlayerScene::updateButtons() {
    // Has to be called again whenever the profiles or the selection may have changed. OK needs at
    // least one profile and deletion a valid selection, while a new player needs room: at 9
    // profiles that button is on, at 10 it is off.
    const u32 count = profileCount();
    enable(okButton_.get(), count > 0);
    enable(newPlayerButton_.get(), count < kMaxPlayers);
    enable(deleteButton_.get(), selectedProfile() >= 0);
}

bool GSelectPlayerScene::onNavigationStarted(CEventSceneNavigationStarted* event) {
    if (GBaseSceneNode::onNavigationStarted(event)) return true;
    if (event->to != this) {
        if (event->from != this) return false;
        // Noted on the way out, before the name entry can add a profile, so that the return has a
        // count to compare with.
        countWhenLeft_ = profileCount();
        return true;
    }
    const u32 count = profileCount();
    // A clear flag marks a return to this scene, where a new player may have to be selected; a set
    // flag marks an opening, which selects the active player and takes a new starting count.
    if (!event->flag) {
        // Back from the name entry: a player just made is selected.
        fillPlayersList(false);
        if (ListNode* list = playersList_.get()) {
            // A new player is expected at the end of the list: left with 2 profiles and back with
            // 3, the scene selects item 2. An equal count, as after a cancelled entry, selects
            // nothing here, and the test for 0 keeps the index from becoming -1.
            if (count != 0 && count != countWhenLeft_) {
                list->setSelectedItem(static_cast<s32>(count) - 1, true);
                list->updateElements();
            }
            list->setFocus(true);
        }
    } else {
        fillPlayersList(true);
        countWhenLeft_ = count;
    }
    updateButtons();
    return true;
}

void GSelectPlayerScene::confirmPlayer() {
    ProfileManager* profiles = profileManager();
    if (!profiles) return;
    ListNode* list = playersList_.get();
    // Without a list the first profile is taken. A negative selection leaves the player that is
    // already active in place, and if there is none the scene stays open.
    const s32 index = list ? list->getSelectedItem() : 0;
    if (index >= 0) (void)profiles->selectProfile(static_cast<u32>(index));
    if (!profiles->activeProfile) return;
    saveProfiles(profiles);
    applyActivePlayer();
    (void)back(0, navBackFromName(), names::NavBackToSlide());
}

bool GSelectPlayerScene::onControlClicked(CEventSceneControlClicked* event) {
    if (GBaseSceneNode::onControlClicked(event)) return true;
    const NameId name = event->control ? event->control->getName() : NameId();
    if (name == names::OkButton()) {
        confirmPlayer();
    } else if (name == names::NewPlayerButton()) {
        (void)openSceneFile(stringw(u"scenes/SelectPlayerInputNameScene.kscn"), true, navFromName(), navToName());
    } else if (name == names::DeletePlayerButton()) {
        array<stringw> buttons;
        // Yes has to stay first: onMessageBoxResult deletes on result 0 and treats any other
        // result as a refusal.
        buttons.push_back(stringw(u"%Yes%"));
        buttons.push_back(stringw(u"%No%"));
        (void)showMessageBox(names::MessageBox2Buttons(), buttons, stringw(), deleteQuestion());
    } else {
        return false;
    }
    return true;
}

bool GSelectPlayerScene::onMessageBoxResult(CEventSceneMessageBoxClosed* event) {
    if (GBaseSceneNode::onMessageBoxResult(event)) return true;
    ListNode* list = playersList_.get();
    ProfileManager* profiles = profileManager();
    // Only a player that is there and selected is deleted.
    const s32 doomed = selectedProfile();
    // The selection is read when the box closes, not carried over from the click that opened it,
    // so an index that has become invalid ends here without a deletion.
    if (event->result != 0 || !list || !profiles || doomed < 0) {
        updateButtons();
        return true;
    }
    profiles->removeProfile(static_cast<u32>(doomed));
    saveProfiles(profiles);
    fillPlayersList(false);
    const u32 count = profiles->getProfileCount();
    if (count > 0) {
        // Keeps the selection at the same place, or on the last player when the end was deleted.
        // From 3 players, deleting item 1 gives min(1, 1) = 1 and deleting item 2 gives min(2, 1)
        // = 1. An empty list is skipped, since the formula would give -1.
        list->setSelectedItem(std::min(doomed, static_cast<s32>(count) - 1), true);
        list->updateElements();
    }
    updateButtons();
    return true;
}

bool GSelectPlayerScene::onKeyUp(CEventInputKeyUp* event) {
    if (GBaseSceneNode::onKeyUp(event)) return true;
    ProfileManager* profiles = profileManager();
    // With no profiles Esc and Enter are swallowed here, so neither key leaves the scene before a
    // player exists.
    if (!profiles || profiles->getProfileCount() == 0) return true;
    if (event->virtualKey == kKeyEscape) {
        // The game never returns to the menu without a player while there
        // are players.
        if (!profiles->activeProfile) {
            ListNode* list = playersList_.get();
            const s32 index = list ? list->getSelectedItem() : 0;
            if (index >= 0 && profiles->selectProfile(static_cast<u32>(index)) && profiles->activeProfile) {
                (void)profiles->activeProfile->save();
            }
        }
        (void)back(0, navBackFromName(), names::NavBackToSlide());
        return false;
    }
    if (event->virtualKey == kKeyEnter) {
        confirmPlayer();
        return true;
    }
    return false;
}

bool GSelectPlayerScene::onListItemClicked(CEventSceneListItemClicked* event) {
    (void)event;
    EngineDevice* device = getDevice();
    if (SoundManager* sounds = device ? device->getSoundManager() : nullptr) {
        (void)sounds->playCue(names::ButtonClick(), false, 0);
    }
    return true;
}

// ---- The name entry ----

void GSelectPlayerInputNameScene::afterLoad() {
    GBaseSceneNode::afterLoad();
    const NameId scene = names::Scene();
    (void)bindNodes(this, {
                              {nameEdit_, {scene, names::NameEdit()}, NodeNeed::Required},
                              {okButton_, {scene, names::OkButton()}, NodeNeed::Required},
                          });
    // The guard is made once and removed before it is added, so a repeated afterLoad does not
    // register it twice.
    if (!enterGuard_) enterGuard_ = makeRef<EnterGuard>();
    if (EditNode* edit = nameEdit_.get()) {
        edit->removePreHandler(enterGuard_.get());
        edit->addPreHandler(enterGuard_.get());
    }
}

bool GSelectPlayerInputNameScene::onNavigationStarted(CEventSceneNavigationStarted* event) {
    if (GBaseSceneNode::onNavigationStarted(event)) return true;
    if (event->to != this) return false;
    if (EditNode* edit = nameEdit_.get()) {
        CDictionary* dictionary = getServices().getDictionary();
        edit->setText(dictionary ? dictionary->expand(stringw(u"%PlayerName%")) : stringw());
        // The proposed name is offered selected: the player's first key
        // replaces it.
        edit->selectAll();
    }
    // OK starts enabled whatever text is proposed; acceptName checks the name itself, so an
    // unusable proposal is still refused.
    enable(okButton_.get(), true);
    return true;
}

bool GSelectPlayerInputNameScene::onNavigationFinished(CEventSceneNavigationFinished* event) {
    if (GBaseSceneNode::onNavigationFinished(event)) return true;
    if (event->to != this) return false;
    // The scene has just taken the focus; the field takes it from there, so
    // that typing goes into it without a click.
    if (RefHandle<EditNode> edit = RefHandle<EditNode>::share(nameEdit_.get())) edit->setFocus(true);
    return true;
}

bool GSelectPlayerInputNameScene::onValueChanged(CEventSceneControlValueChanged* event) {
    if (GBaseSceneNode::onValueChanged(event)) return true;
    EditNode* edit = nameEdit_.get();
    // Only emptiness is judged while typing. A duplicate name or a full player list comes to light
    // in acceptName.
    enable(okButton_.get(), edit && !edit->text().empty());
    return false;
}

bool GSelectPlayerInputNameScene::isNameAcceptable(const stringw& name) {
    if (name.empty()) return false;
    ProfileManager* profiles = profileManager();
    if (!profiles) return false;
    // The cap holds for a player list opened with no player active too.
    if (profiles->getProfileCount() >= kMaxPlayers) return false;
    for (u32 i = 0; i < profiles->getProfileCount(); ++i) {
        if (profiles->profileAt(i)->name == name) return false;
    }
    return true;
}

bool GSelectPlayerInputNameScene::acceptName() {
    EditNode* edit = nameEdit_.get();
    const stringw name = edit ? edit->text() : stringw();
    ProfileManager* profiles = profileManager();
    // Taken before addProfile, because afterwards the count alone would not show that this was the
    // first player.
    const u32 before = profileCount();
    // The order of the tests matters: addProfile changes the manager, so it runs only once the
    // name has passed. Every failure ends the same way, with the "Error" state shown and the focus
    // back in the field for another try.
    if (!profiles || !isNameAcceptable(name) || !profiles->addProfile(name)) {
        setChildrenState(names::Error(), nullptr, 2);
        if (edit) edit->setFocus(true);
        return false;
    }
    saveProfiles(profiles);
    // A later player is only added here: the active one stays, and the selection scene selects the
    // newcomer for the user to confirm.
    if (before == 0) {
        // The first player: made active, and both scenes leave for the one
        // that opened them.
        (void)profiles->selectProfile(0);
        // Saved a second time because the first save came before the player was made active.
        saveProfiles(profiles);
        applyActivePlayer();
        (void)back(1, navBackFromName(), navBackToName());
    } else {
        (void)back(0, navBackFromName(), navBackToName());
    }
    return true;
}

bool GSelectPlayerInputNameScene::onControlClicked(CEventSceneControlClicked* event) {
    if (GBaseSceneNode::onControlClicked(event)) return true;
    const NameId name = event->control ? event->control->getName() : NameId();
    if (name == names::OkButton()) {
        (void)acceptName();
    } else if (name == names::CancelButton()) {
        (void)back(0, navBackFromName(), navBackToName());
    } else {
        return false;
    }
    return true;
}

bool GSelectPlayerInputNameScene::onKeyUp(CEventInputKeyUp* event) {
    if (GBaseSceneNode::onKeyUp(event)) return true;
    if (event->virtualKey == kKeyEscape) {
        (void)back(0, navBackFromName(), navBackToName());
        return true;
    }
    if (event->virtualKey == kKeyEnter) {
        ControlNode* ok = okButton_.get();
        // Enter follows the button's state, so an emptied field is not submitted; the key counts
        // as handled either way.
        if (ok && ok->isEnabled()) (void)acceptName();
        return true;
    }
    return false;
}

}  // namespace game

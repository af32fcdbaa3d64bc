// What the front-end scene tests share beside the scene fixture: a node
// that records the states it is asked to enter, input events made in one
// line, and a player made and activated in the fixture's profile manager.
#pragma once

#include "engine/core/engine_events.h"
#include "engine/core/text_convert.h"
#include "engine/device/engine_device.h"
#include "engine/nodes/button_node.h"
#include "engine/nodes/message_box_node.h"
#include "engine/scene/base_node.h"
#include "engine/scene/profile_manager.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/template_collection_node.h"
#include "game/app/game_app.h"
#include "game/nodes/dialog_node.h"

#include <string>
#include <vector>

namespace game::test {

// Remembers every state name it is asked to enter, in order.
class StateRecorder : public BaseNode {
public:
    StateRecorder(const ResourceKey& key, BaseNode* parent) : BaseNode(key, parent) {}

    void setState(NameId name, StateFallback fallback, NameId reportName) override {
        const std::string text = name.str().c_str();
        if (!ignoreControlLooks || !isControlLook(text)) entered.push_back(text);
        BaseNode::setState(name, fallback, reportName);
    }
    // The looks a control enters on its children by itself (hover, focus,
    // press, disabled), which a recorder under a plain control can leave out.
    [[nodiscard]] static bool isControlLook(const std::string& name) {
        for (const char* look : {"Normal", "Focus", "KillFocus", "NormalDisable", "FocusDisable", "Pressed",
                                 "KillPressed", "Press", "NormalKillHover", "FocusHover", "FocusKillHover"}) {
            if (name == look) return true;
        }
        return false;
    }
    [[nodiscard]] std::string last() const { return entered.empty() ? std::string("-") : entered.back(); }

    std::vector<std::string> entered;
    bool ignoreControlLooks = false;

protected:
    ~StateRecorder() override = default;
};

inline RefHandle<CEventInputKeyUp> keyUp(u32 key) { return makeRef<CEventInputKeyUp>(0, key, false, false, false, false); }
inline RefHandle<CEventSceneControlClicked> clicked(ControlNode* control) {
    return makeRef<CEventSceneControlClicked>(control);
}

inline ProfileManager* profiles() {
    EngineDevice* device = getDevice();
    return device ? device->getProfileManager() : nullptr;
}

// Adds the player (with the profile defaults) and makes it active.
inline ParameterSet* activatePlayer(const char* name) {
    ProfileManager* manager = profiles();
    (void)manager->addProfile(kyr::fromUtf8(name));
    (void)manager->selectProfile(manager->getProfileCount() - 1);
    return manager->activeProfile;
}

// Gives the manager a template collection with an empty template of each
// name (enough for message boxes and toggles to find theirs).
inline void useTemplates(SceneManager* manager, std::initializer_list<const char*> names) {
    RefHandle<TemplateCollectionNode> templates = makeRef<TemplateCollectionNode>(ResourceKey());
    for (const char* name : names) {
        RefHandle<BaseNode> look = makeRef<BaseNode>(ResourceKey(), templates.get());
        look->setName(NameId(name));
        look->setBounds(vector3d(300.0f, 200.0f, 0.0f));
        // A message box's buttons, one or two.
        const std::string text(name);
        const int buttons = text == "MessageBox1Button" ? 1 : text == "MessageBox2Buttons" ? 2 : 0;
        for (int i = 0; i < buttons; ++i) {
            RefHandle<ButtonNode> button = makeRef<ButtonNode>(ResourceKey(), look.get());
            button->setName(NameId("Button"));
        }
    }
    templates->afterLoad();
    manager->setTemplateCollection(templates.get());
}

// Adds a "TutorialWindow" dialog to the manager's template collection (a
// new collection when it has none): a tutorial controller shows its hints in
// that window, and without one it has no script to run.
inline void useTutorialWindow(SceneManager* manager) {
    RefHandle<TemplateCollectionNode> templates =
        RefHandle<TemplateCollectionNode>::share(manager->getTemplateCollection());
    if (!templates) templates = makeRef<TemplateCollectionNode>(ResourceKey());
    RefHandle<GDialogNode> window = makeRef<GDialogNode>(ResourceKey(), templates.get());
    window->setName(NameId("TutorialWindow"));
    templates->afterLoad();
    manager->setTemplateCollection(templates.get());
}

// The user profile file as a fresh manager reads it back: what was saved.
// Null when the file holds no such player.
inline RefHandle<ParameterSet> savedPlayer(const char* name) {
    RefHandle<ProfileManager> fresh = makeRef<ProfileManager>(getDevice()->getFileSystem());
    fresh->scrambleKey = profiles()->scrambleKey;
    (void)fresh->loadUser();
    return RefHandle<ParameterSet>::share(fresh->findProfile(kyr::fromUtf8(name)));
}

// The message box the manager shows now, or null.
inline MessageBoxNode* shownMessageBox(SceneManager* manager) {
    SceneNode* active = manager->getActiveScene();
    return active && active->isKindOf(NodeTypeId::MessageBox) ? static_cast<MessageBoxNode*>(active) : nullptr;
}

// Clicks the shown message box's button of that index; false without a box.
inline bool answerMessageBox(SceneManager* manager, u32 index) {
    MessageBoxNode* box = shownMessageBox(manager);
    if (!box || index >= box->getButtons().size()) return false;
    RefHandle<MessageBoxNode> held = RefHandle<MessageBoxNode>::share(box);
    RefHandle<CEventSceneControlClicked> click = makeRef<CEventSceneControlClicked>(box->getButtons()[index].get());
    return held->handleEvent(click.get());
}

}  // namespace game::test

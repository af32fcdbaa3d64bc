// What the tests of the HUD widgets, the video node and the craft window
// share: their node classes registered, a log of the looks entered on a
// node's children, a level and a crafting location whose answers the test
// sets, a receiver that keeps the game events it is offered, and a sound
// source whose play position the test sets.
#pragma once

#include "engine/audio/sound_cue.h"
#include "engine/audio/sound_manager.h"
#include "engine/audio/sound_source.h"
#include "game/base/game_events.h"
#include "game/base/game_names.h"
#include "game/nodes/craft_level_view.h"
#include "game/nodes/craft_window_node.h"
#include "game/nodes/discrete_slider_node.h"
#include "game/nodes/ellipse_progress_bar_node.h"
#include "game/nodes/inventory_node.h"
#include "game/nodes/progress_bar_with_checkpoints_node.h"
#include "game/nodes/progress_bar_with_sign_node.h"
#include "game/nodes/scroll_node.h"
#include "game/nodes/two_sprites_progress_bar_node.h"
#include "game/nodes/video_node.h"
#include "tests/game/nodes/hint_content.h"
#include "tests/game/nodes/nodes_rig.h"
#include "tests/support/game_harness.h"
#include "tests/support/scripted_sound.h"

#include <set>
#include <string>
#include <vector>

namespace game::test {

using kyr::test::RecordedDraw;

inline std::string narrowText(const stringw& text) { return toUtf8(text); }

inline std::string nameText(const BaseNode* node) { return node ? node->getName().str().c_str() : "(none)"; }

// The looks a node's children are asked for, as "child:state", in order. It
// sits in the node's pre-handlers: the children of the widgets under test
// define none of these states, and each child reports its missing state to
// the node that asked.
class StateLog : public EventReceiver {
public:
    StateLog() : EventReceiver(0xFFFFFFFFu) {}

    bool handleEvent(CEvent* event) override {
        if (event->typeId() == EventId::SceneNodeStateMissing) {
            auto* missing = static_cast<CEventSceneNodeStateMissing*>(event);
            lines.push_back(nameText(missing->node) + ":" + missing->name.str().c_str());
        }
        return false;
    }

    // The states asked of one child, in order.
    [[nodiscard]] std::vector<std::string> of(const std::string& child) const {
        std::vector<std::string> out;
        for (const std::string& line : lines) {
            if (line.compare(0, child.size() + 1, child + ":") == 0) out.push_back(line.substr(child.size() + 1));
        }
        return out;
    }
    // The last state asked of the child, empty when none.
    [[nodiscard]] std::string last(const std::string& child) const {
        const std::vector<std::string> all = of(child);
        return all.empty() ? std::string() : all.back();
    }
    void clear() { lines.clear(); }

    std::vector<std::string> lines;

protected:
    ~StateLog() override = default;
};

// Keeps the ids of the events it is offered; answers handled when asked to.
class EventLog : public EventReceiver {
public:
    explicit EventLog(bool handles_ = false) : EventReceiver(0xFFFFFFFFu), handles(handles_) {}

    bool handleEvent(CEvent* event) override {
        ids.push_back(event->typeId());
        if (event->typeId() == GameEventId::PauseRequest) pauses.push_back(static_cast<GEventPauseRequest*>(event)->pause);
        if (event->typeId() == GameEventId::InventoryItemHovered) {
            hovered.push_back(static_cast<GEventInventoryItemHovered*>(event)->item.str().c_str());
        }
        return handles;
    }
    [[nodiscard]] u32 count(u32 id) const {
        u32 n = 0;
        for (u32 i : ids) n += i == id ? 1 : 0;
        return n;
    }

    bool handles;
    std::vector<u32> ids;
    std::vector<bool> pauses;
    std::vector<std::string> hovered;

protected:
    ~EventLog() override = default;
};

// A crafting location over a node of the test's scene.
class FakeCraftLocation : public GCraftLocationView {
public:
    BaseNodeRef node;
    map<NameId, s32> offer;
    array<NameId> craftable;
    std::vector<std::string> played;   // "state" or "state!" when forced
    std::vector<std::string> crafted;  // "item x amount"

    BaseNode* locationNode() override { return node.get(); }
    map<NameId, s32>& resources() override { return offer; }
    void takeResources(const map<NameId, s32>& amounts) override {
        for (auto it = amounts.getIterator(); !it.atEnd(); ++it) offer[it.getKey()] -= it.getValue();
    }
    void playStateOnce(NameId state, bool force) override {
        played.push_back(std::string(state.str().c_str()) + (force ? "!" : ""));
    }
    array<NameId>& craftableItems() override { return craftable; }
    bool startCraft(NameId item, s32 amount) override {
        crafted.push_back(std::string(item.str().c_str()) + " x " + std::to_string(amount));
        return true;
    }
    // The offer's positive entries, "name=amount" joined by spaces.
    [[nodiscard]] std::string offered() const {
        std::string out;
        for (auto it = offer.getIterator(); !it.atEnd(); ++it) {
            if (it.getValue() == 0) continue;
            if (!out.empty()) out += " ";
            out += std::string(it.getKey().str().c_str()) + "=" + std::to_string(it.getValue());
        }
        return out;
    }
};

// A level whose stock, characters and crafting entries the test sets.
class FakeCraftLevel : public GCraftLevelView {
public:
    map<NameId, s32> stock;
    std::set<s32> characterKinds;
    map<NameId, CollectedItem> collected;
    map<NameId, s32> collectedCounts;
    s32 objectiveUpdates = 0;
    FakeCraftLocation* location = nullptr;
    RefHandle<EventLog> receiver = makeRef<EventLog>(true);
    array<HistoryRecord> history;

    // ---- The node classes' level view ----
    bool hasMajorOffice() const override { return true; }
    s32 availableWorkers(NameId) const override { return 0; }
    bool hasWorkerKind(NameId) const override { return false; }
    s32 getStock(NameId resource) const override {
        auto it = stock.find(resource);
        return it.atEnd() ? 0 : it.getValue();
    }
    bool hasStock(NameId resource, s32 n) const override { return getStock(resource) >= n; }
    bool hasWorkers(NameId, s32) const override { return false; }
    bool isCharacterResource(NameId name) const override { return characterKinds.count(name.getId()) != 0; }
    bool isAmountVisible(NameId) const override { return true; }
    const array<HistoryRecord>& getHistory() const override { return history; }
    array<BaseNode*> getOnRoadLocations() const override { return array<BaseNode*>(); }
    s32 getBuildingState(const BaseNode*) const override { return 0; }

    // ---- The inventory and the craft window's view ----
    void getInventory(map<NameId, s32>& out, bool withCharacters) const override {
        out.clear();
        for (auto it = stock.getIterator(); !it.atEnd(); ++it) {
            const NameId key = it.getKey();
            if (it.getValue() <= 0) continue;
            if (key == names::Materials() || key == names::Gold() || key == names::Workers() || key == names::Stone() ||
                key == names::Food()) {
                continue;
            }
            if (!withCharacters && isCharacterResource(key)) continue;
            out.insert(key, it.getValue());
        }
    }
    bool hasResources(const map<NameId, s32>& cost) const override {
        for (auto it = cost.getIterator(); !it.atEnd(); ++it) {
            if (getStock(it.getKey()) < it.getValue()) return false;
        }
        return true;
    }
    void removeResources(const map<NameId, s32>& amounts) override {
        for (auto it = amounts.getIterator(); !it.atEnd(); ++it) stock[it.getKey()] -= it.getValue();
    }
    const CollectedItem* findCollectedItem(NameId item) const override {
        auto it = collected.find(item);
        return it.atEnd() ? nullptr : &it.getValue();
    }
    void addCollectedItemCount(NameId item, s32 amount) override { collectedCounts[item] += amount; }
    s32 updateLevelObjective(s32) override {
        ++objectiveUpdates;
        return 0;
    }
    GCraftLocationView* findCraftLocation() const override { return location; }
    EventReceiver* levelEventReceiver() override { return receiver.get(); }

    // A recipe: item made of (ingredient, count) pairs, yielding value.
    void addRecipe(const char* item, std::initializer_list<std::pair<const char*, s32>> ingredients, s32 value = 1) {
        CollectedItem recipe;
        for (const auto& [name, count] : ingredients) recipe.items.push_back(PersonageCount{NameId(name), count});
        recipe.value = value;
        collected.insert(NameId(item), recipe);
    }
};

// Registers a cue named name whose one variant is the source.
inline bool addFakeCue(SoundManager* sounds, NameId name, kyr::test::ScriptedSound* source, s32 group = 0) {
    if (!sounds) return false;
    RefHandle<SoundCue> cue = makeRef<SoundCue>(name);
    cue->setGroup(group);
    cue->addVariant(source);
    return sounds->addCue(cue.get());
}

}  // namespace game::test

// The lists and counts of an on-road location's work.
#include "game/level/objects/on_road_work_cycle.h"

#include "engine/nodes/progress_bar_node.h"
#include "engine/scene/base_node.h"
#include "engine/scene/node_state.h"
#include "game/base/game_names.h"
#include "game/base/text_lists.h"
#include "game/config/building_config.h"

namespace game {

namespace {

bool containsAction(const stringc& text) {
    const c8* s = text.c_str();
    // Written as i + 6 <= size because size - 6 would wrap for an unsigned size below 6. The match
    // is case-sensitive and may start anywhere in the text.
    for (u32 i = 0; i + 6 <= text.size(); ++i) {
        if (s[i] == 'A' && s[i + 1] == 'c' && s[i + 2] == 't' && s[i + 3] == 'i' && s[i + 4] == 'o' && s[i + 5] == 'n') return true;
    }
    return false;
}

}  // namespace

// The list starts with one state, so a location whose names are not read from a scene file still
// has one cycle.
GOnRoadWorkCycle::GOnRoadWorkCycle() : buildingStateName("Building"), builtStateName("Built") {
    buildingStates.push_back(names::office::Building());
}

void GOnRoadWorkCycle::appendBuildingStates() {
    const array<NameId> names = splitNames(buildingStateName, true);
    // The unsigned index is tested before it is lowered, so the loop stops at 0. Names A, B, C are
    // stored as C, B, A and A is worked first. Entries already in the list stay in front and are
    // worked last.
    for (u32 i = names.size(); i-- > 0;) buildingStates.push_back(names[i]);
}

void GOnRoadWorkCycle::rebuildBuildingStates() {
    buildingStates.clear();
    appendBuildingStates();
    // At least one entry must remain, as the cycles are counted by the list's length.
    if (buildingStates.empty()) buildingStates.push_back(names::office::Building());
}

NameId GOnRoadWorkCycle::currentLook() const {
    return buildingStates.empty() ? NameId(buildingStateName) : buildingStates[buildingStates.size() - 1];
}

void GOnRoadWorkCycle::swapWorkerKinds() {
    // Trading with an empty kind would leave the build without a worker kind.
    if (buildWorkerKind.empty() || previousWorkerKind.empty()) return;
    const NameId kind = buildWorkerKind;
    buildWorkerKind = previousWorkerKind;
    previousWorkerKind = kind;
}

void GOnRoadWorkCycle::collectActionStates(BaseNode* root) {
    // Clearing comes before the null test, so a missing root gives an empty list, not the last
    // order's.
    actionStates.clear();
    if (!root) return;
    for (BaseNode* child : root->getChildren()) {
        const map<NameId, NodeState*>& states = child->getStates();
        for (auto it = states.begin(); it != states.end(); ++it) {
            const NameId name = it->key;
            if (!containsAction(name.str())) continue;
            bool known = false;
            // Several children may share a state name; it is listed once, so that each index
            // stands for a different action.
            for (NameId listed : actionStates) known = known || listed == name;
            if (!known) actionStates.push_back(name);
        }
    }
    // By name id: the order in which the names were first met.
    actionStates.sort();
}

const PersonageBuildEntry* GOnRoadWorkCycle::personageEntry(const GBuildingConfig* config) const {
    // An empty kind means no personage was chosen, so it is not compared with the entries.
    if (personageKind.empty() || !config) return nullptr;
    for (const PersonageBuildEntry& entry : config->personagesBuild()) {
        if (entry.personageName == personageKind) return &entry;
    }
    return nullptr;
}

BaseProgressBarNode* GOnRoadWorkCycle::progressBar() const { return bar.get(); }

}  // namespace game

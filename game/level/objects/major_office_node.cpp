// The major office: its template parts and door, its workers by kind (made,
// adopted, counted, dispatched, transferred, taken out for its own
// upgrade), their arrival home with the income plates, the characters
// shown at it, its tick and its event map. The orders it starts on
// buildings are in major_office_orders.cpp.
#include "game/level/objects/major_office_node.h"

#include "engine/audio/sound_manager.h"
#include "engine/core/logger.h"
#include "engine/core/text_convert.h"
#include "engine/nodes/text_node.h"
#include "game/base/game_events.h"
#include "game/base/game_globals.h"
#include "game/base/game_limits.h"
#include "game/base/game_names.h"
#include "game/base/node_binding.h"
#include "game/config/building_config.h"
#include "game/config/level_description.h"
#include "game/config/objects_configuration.h"
#include "game/level/game_level_scene.h"
#include "game/level/level_globals.h"
#include "game/level/objects/worker_node.h"

#include <cmath>

namespace game {

namespace {

// Compares addresses only, so the worker is never dereferenced. The adding code asks this before a
// push_back, to keep a worker from being listed twice in one list.
bool holds(const array<GWorkerNode*>& list, const GWorkerNode* worker) {
    for (GWorkerNode* w : list) {
        if (w == worker) return true;
    }
    return false;
}

// Takes out the first match and stops there, because erase shifts the later entries under the
// index. One removal is enough as long as each worker is listed once.
void removeFrom(array<GWorkerNode*>& list, const GWorkerNode* worker) {
    for (u32 i = 0; i < list.size(); ++i) {
        if (list[i] == worker) {
            list.erase(i);
            return;
        }
    }
}

// Without a device or a sound manager the cue is silently dropped.
void playSharedCue(NameId cue) {
    EngineDevice* device = levelDevice();
    if (SoundManager* sounds = device ? device->getSoundManager() : nullptr) (void)sounds->playCue(cue, false, 0);
}

// A walker weighed for a dispatch.
struct Candidate {
    // The default means no path was found, so a walker whose path fails sorts behind those with a
    // real distance.
    s32 distance = GMajorOfficeNode::kNoPathDistance;
    GWorkerNode* worker = nullptr;
    bool operator<(const Candidate& other) const { return distance < other.distance; }
};

TextNode* asText(BaseNode* node) { return node && node->isKindOf(NodeTypeId::Text) ? static_cast<TextNode*>(node) : nullptr; }

}  // namespace

// The cast is made only after the kind test, so null and nodes of another kind both give null.
GMajorOfficeNode* asMajorOffice(BaseNode* node) {
    return node && node->isKindOf(GameTypeId::MajorOfficeNode) ? static_cast<GMajorOfficeNode*>(node) : nullptr;
}

GMajorOfficeNode::GMajorOfficeNode(const ResourceKey& key, BaseNode* parent, BaseNode* sceneManager)
    : GBuildingNode(key, parent, sceneManager), spreader_(makeRef<WorkerSpeedSpreader>()) {
    // An office is the player's from the start.
    state_ = BuildingState::Idle;
}

// The workers are nodes of the level: the office lets go of them only.
GMajorOfficeNode::~GMajorOfficeNode() {
    if (spreader_) spreader_->releaseAll();
    workers_.clear();
    upgradeWorkers_.clear();
    incomePlates_.clear();
    arrivals_.clear();
}

WorkerSpeedSpreader* GMajorOfficeNode::speedSpreader() const { return spreader_.get(); }
TextNode* GMajorOfficeNode::workersText() const { return asText(workersText_.get()); }
TextNode* GMajorOfficeNode::workersAnimationText() const { return asText(workersAnimationText_.get()); }
TextNode* GMajorOfficeNode::incomeText() const { return asText(incomeText_.get()); }

// An empty kind is the answer without a level description. The counting methods turn it into 0 and
// addWorkers ignores it.
NameId GMajorOfficeNode::mainKind() const { return levelDescription_ ? levelDescription_->workerKind() : NameId(); }

const EventMap& GMajorOfficeNode::getEventMap() {
    // Built once, on the first call, from the building's map plus the one entry of the office.
    static const EventMap eventMap = extendEventMap(
        GBuildingNode::getEventMap(),
        {{GameEventId::DilizhansArrived, &eventHandler<&GMajorOfficeNode::onDilizhansArrived>}});
    return eventMap;
}

// Clears the busy mark in the two lists of the office only. Workers out at a place, or held in
// upgradeWorkers_, are in neither list and keep their mark.
bool GMajorOfficeNode::onDilizhansArrived(CEvent*) {
    for (WorkerLists* lists : {&crew_.present(), &crew_.assigned()}) {
        for (auto it = lists->begin(); it != lists->end(); ++it) {
            for (GWorkerNode* worker : it->value) worker->setBusy(false);
        }
    }
    return true;
}

// ---- Template and door ----

// Without a scene manager no template is copied in, and the parts are taken
// from the office's own children, as the building takes its markers.
void GMajorOfficeNode::applyTemplate() {
    // Dropped before the building applies its template, so that the texts of an earlier template
    // are not written to meanwhile. A null text is a normal state: refreshWorkerCounter returns
    // early and the plates wait.
    workersText_ = nullptr;
    workersAnimationText_ = nullptr;
    incomeText_ = nullptr;
    GBuildingNode::applyTemplate();
    // The texts sit inside parts of their own.
    const NameId text = names::level::Text();
    (void)bindNodes(templatePart(this, names::office::WorkersAmount()),
                    {{workersText_, {text}, NodeNeed::Optional, nodeKind<TextNode>()}});
    (void)bindNodes(templatePart(this, names::office::WorkersAmountAnimation()),
                    {{workersAnimationText_, {text}, NodeNeed::Optional, nodeKind<TextNode>()}});
    (void)bindNodes(templatePart(this, names::office::ObjectsIncomeControl()),
                    {{incomeText_, {text}, NodeNeed::Optional, nodeKind<TextNode>()}});
    // The burst part is taken out of the office's tree as soon as the template is in place.
    if (BaseNode* burst = templatePart(this, names::office::GoldBurst())) {
        if (BaseNode* parent = burst->getParent()) (void)parent->removeChild(burst);
    }
    characterContainer_ = templatePart(this, names::office::CharacterContainer());

    arrivals_.clear();
    const BaseNode* root = getTemplateRoot();
    if (!root) root = this;
    // Pairs each marker name with the walker kind it serves, since arrivalPointFor looks positions
    // up by kind. Only direct children of the root are compared; if two carry the same marker
    // name, the later one overwrites the earlier.
    const struct {
        NameId marker;
        NameId kind;
    } markers[] = {{names::office::TrollArrivalPosition(), names::level::CharacterTroll1()},
                   {names::office::WizardArrivalPosition(), names::level::CharacterWizard1()},
                   {names::office::PlayerArrivalPosition(), names::Player1()}};
    for (BaseNode* child : root->getChildren()) {
        for (const auto& m : markers) {
            if (child->getName() != m.marker) continue;
            ArrivalPosition& entry = arrivals_[m.kind];
            // Two copies are kept: templatePosition stays as the template gives it, while position
            // is the one moveMarkers converts and arrivalPointFor hands out. Until that conversion
            // they are equal.
            entry.templatePosition = vector2d(child->getPosition().X, child->getPosition().Y);
            entry.position = entry.templatePosition;
            entry.marker = child;
        }
    }
    // The texts have just been bound again, so the count is written into them now and not at the
    // next worker's move.
    refreshWorkerCounter();
}

void GMajorOfficeNode::updateArrivalPoint() {
    reachable_ = true;
    if (!markers_.arrivalPositions().empty()) {
        markers_.setArrivalPoint(markers_.arrivalPositions()[0]);
    } else {
        // Adding 0.5 before floor rounds X to the nearest whole number; Y is left as it comes out.
        // With position (300, 200), pivot (50, 80) and bounds (101, 90), X is floor(250 + 50.5 +
        // 0.5) = 301 and Y is 200 - 80 + 90 = 210.
        markers_.setArrivalPoint(vector2d(std::floor(position_.X - pivotPoint_.X + bounds_.X * 0.5f + 0.5f),
                                 position_.Y - pivotPoint_.Y + bounds_.Y));
    }
    look_.refreshStateIcon();
}

// A kind with its own marker has a single point, so index plays no part for it; all workers of
// that kind share the point.
vector2d GMajorOfficeNode::arrivalPointFor(NameId kind, s32 index) {
    auto found = arrivals_.find(kind);
    if (!found.atEnd()) return found->value.position;
    return GBuildingNode::arrivalPointFor(kind, index);
}

void GMajorOfficeNode::moveMarkers(BaseNode* grid, BaseNode* target) {
    GBuildingNode::moveMarkers(grid, target);
    if (!grid || !target) return;
    for (auto it = arrivals_.begin(); it != arrivals_.end(); ++it) {
        // Starts again from the template position, so that a second call does not convert a
        // position that was converted already.
        it->value.position = it->value.templatePosition;
        toNodeSpace(*this, it->value.position, target);
    }
}

// ---- Counts ----

bool GMajorOfficeNode::isAvailable(const GWorkerNode* worker) {
    // Amounts of 0 or less do not count as a load: a worker whose map still holds an entry with 0
    // is available. Null is not.
    if (!worker || worker->isBusy()) return false;
    const map<NameId, s32>& carried = worker->resources();
    for (auto it = carried.begin(); it != carried.end(); ++it) {
        if (it->value > 0) return false;
    }
    return true;
}

namespace {

// Looks the kind up with find, so that counting never adds an empty list for it.
s32 availableIn(const WorkerLists& lists, NameId kind) {
    auto it = lists.find(kind);
    if (it.atEnd()) return 0;
    s32 n = 0;
    for (const GWorkerNode* worker : it->value) {
        if (GMajorOfficeNode::isAvailable(worker)) ++n;
    }
    return n;
}

}  // namespace

// Workers held in upgradeWorkers_ are in neither list and so are not counted here, although
// workerCount still includes them.
s32 GMajorOfficeNode::availableWorkers(NameId kind) const {
    if (kind.empty()) return 0;
    return availableIn(crew_.present(), kind) + availableIn(crew_.assigned(), kind);
}

s32 GMajorOfficeNode::availableMainWorkers() const {
    const NameId kind = mainKind();
    return kind.empty() ? 0 : availableWorkers(kind);
}

s32 GMajorOfficeNode::availableWalkingHome(NameId kind) const { return kind.empty() ? 0 : availableIn(crew_.assigned(), kind); }

s32 GMajorOfficeNode::charactersAtHome(NameId kind) const { return kind.empty() ? 0 : availableIn(crew_.present(), kind); }

// Tests for an entry, not for its size. Code that removes owned workers must therefore erase a
// list it has emptied, as transferWorkers does.
bool GMajorOfficeNode::hasWorkerKind(NameId kind) const { return !workers_.find(kind).atEnd(); }

s32 GMajorOfficeNode::workerCount(NameId kind) const {
    auto it = workers_.find(kind);
    return it.atEnd() ? 0 : static_cast<s32>(it->value.size());
}

s32 GMajorOfficeNode::levelWorkerCount() const {
    const NameId kind = mainKind();
    return kind.empty() ? 0 : workerCount(kind);
}

// Compares list sizes and ignores the busy mark, so a busy worker at home counts as home. A worker
// walking, out at a place or taken for the office's own upgrade makes the answer false.
bool GMajorOfficeNode::allWorkersHome() const {
    for (auto it = workers_.begin(); it != workers_.end(); ++it) {
        auto home = crew_.present().find(it->key);
        const u32 atHome = home.atEnd() ? 0 : home->value.size();
        if (it->value.size() != atHome) return false;
    }
    return true;
}

void GMajorOfficeNode::refreshWorkerCounter() {
    TextNode* text = workersText();
    if (!text) return;
    const NameId kind = mainKind();
    stringw value;
    // Subtracting the walkers leaves the available workers at home. With 5 owned, 3 free at home
    // and 1 free walking home, this is 4 - 1 = 3 and the text reads "3/5".
    value.appendInt(availableMainWorkers() - availableWalkingHome(kind));
    value.append(u"/");
    value.appendInt(kind.empty() ? 0 : workerCount(kind));
    text->setText(value);
    if (TextNode* animation = workersAnimationText()) animation->setText(value);
}

// ---- Dispatch ----

bool GMajorOfficeNode::dispatchWorkers(GBuildingNode* place, const map<NameId, s32>& cost, s32 count, bool materialsOnly,
                                       bool carryCost) {
    // Runs in two halves: first every test that can refuse, then the changes. The workers are
    // picked in three rounds by send, which counts remaining down until enough are on their way.
    if (!place || count <= 0) return false;
    // Both nodes are held to the end of the call, because the worker orders and the event below
    // run code of other classes.
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    RefHandle<BaseNode> keepPlace = RefHandle<BaseNode>::share(place);
    const NameId kind = place->workerKind();
    // A place with an empty worker kind is refused here too, as availableWorkers gives 0 for it
    // and count is at least 1.
    if (availableWorkers(kind) < count || !place->isReachable()) return false;

    // The stock is tested before anything changes, so that a refusal leaves
    // the place and the workers as they were.
    map<NameId, s32> share;
    map<NameId, s32> rest;
    for (auto it = cost.begin(); it != cost.end(); ++it) {
        if (workerCount(it->key) > 0) continue;
        if (it->value <= 0) continue;
        if (!levelScene_ || levelScene_->getStock(it->key) < it->value) return false;
        // Whole-number division, with what is left over kept apart in rest. A cost of 10 for 3
        // workers gives a share of 3 and a rest of 1, so they carry 4, 3 and 3. A cost of 2 for 3
        // workers gives a share of 0 and a rest of 2, and the first carries it all.
        share[it->key] = it->value / count;
        rest[it->key] = it->value - count * share[it->key];
    }
    place->crew().setExpectedWorkers(count);
    s32 remaining = count;

    // Decides what is carried when materialsOnly is set: materials pass, and anything else passes
    // unless its building record hides its amount. An entry that does not pass has still been
    // tested against the stock, but is neither loaded nor taken from it.
    auto passes = [&](NameId name) {
        if (!materialsOnly || GLevelStock::isMaterialResource(name)) return true;
        GBuildingConfig* record = objectsConfiguration_ ? objectsConfiguration_->findBuilding(name) : nullptr;
        return !record || record->amountVisible();
    };
    // Stock leaves the level as each worker is loaded, so what is taken always equals what is
    // carried. Without carryCost the stock was only tested and stays untouched.
    auto load = [&](GWorkerNode* worker) {
        if (!carryCost) return;
        auto carry = [&](const map<NameId, s32>& amounts) {
            for (auto it = amounts.begin(); it != amounts.end(); ++it) {
                if (it->value == 0 || !passes(it->key)) continue;
                worker->resources()[it->key] += it->value;
                if (levelScene_) levelScene_->addResource(it->key, -it->value);
            }
        };
        carry(share);
        carry(rest);
        // Emptied after the first worker, which keeps the remainder from being loaded and paid for
        // again by the next.
        rest.clear();
    };
    // The caller must take the worker off its list before this. The load comes before the order,
    // so the worker has its goods when it sets off. A walker on its way home is redirected, one at
    // home starts from there.
    auto send = [&](GWorkerNode* worker, bool turnBack) {
        RefHandle<BaseNode> keep = RefHandle<BaseNode>::share(worker);
        load(worker);
        // workerArrived reads this mark: while it is set, whatever the worker brings back goes
        // into the stock without income plates.
        worker->setEmptyHanded(true);
        if (turnBack) {
            worker->redirect(place, true);
        } else {
            worker->goTo(place, false);
        }
        --remaining;
    };

    // Walkers home: the available ones are weighed against the office.
    array<Candidate> candidates;
    // Available walkers leave the list of those walking home while they are weighed; busy or
    // loaded ones stay on it. Any candidate left without an order must be put back at the end, or
    // the office would lose count of it.
    auto walking = crew_.assigned().find(kind);
    if (!walking.atEnd()) {
        array<GWorkerNode*> others;
        for (GWorkerNode* worker : walking->value) {
            if (isAvailable(worker)) {
                candidates.push_back(Candidate{kNoPathDistance, worker});
            } else {
                others.push_back(worker);
            }
        }
        walking->value = others;
        // The entry goes when nobody is left under it, so no empty list stays behind for the kind.
        if (others.empty()) crew_.assigned().erase(walking);
    }
    s32 officeDistance = kNoPathDistance;
    const vector2d officeDoor = arrivalPointFor(kind, -1);
    for (u32 i = 0; i < candidates.size(); ++i) {
        Candidate& candidate = candidates[i];
        GWorkerNode* worker = candidate.worker;
        const vector2d door = place->arrivalPointFor(kind, worker->arrivalIndex());
        if (i == 0) {
            // The way from the office is measured once, to the door of the first candidate, and
            // serves as the bar for all of them. If there is no path it becomes kNoPathDistance,
            // and candidates without a path then pass the bar too.
            const s32 fromOffice = levelScene_ ? levelScene_->paths().pathLength(officeDoor, door) : -1;
            officeDistance = fromOffice > 0 ? fromOffice : kNoPathDistance;
        }
        const vector2d at(worker->getPosition().X, worker->getPosition().Y);
        // A walker already standing at the door is given 1, the shortest distance used here. A
        // path length of 0 would otherwise be read as no path and put it last.
        if (std::fabs(at.X - door.X) <= 1e-6f && std::fabs(at.Y - door.Y) <= 1e-6f) {
            candidate.distance = 1;
        } else {
            const s32 length = levelScene_ ? levelScene_->paths().pathLength(at, door) : -1;
            if (length > 0) candidate.distance = length;
        }
    }
    candidates.sort();
    while (!candidates.empty() && remaining > 0) {
        // The list is sorted, so once one walker is farther than the office all later ones are
        // too. With the office at 400, walkers at 150, 400 and 900, one worker at home and a count
        // of 4, the order is 150, 400, the one at home, then 900.
        if (candidates[0].distance > officeDistance) break;
        GWorkerNode* worker = candidates[0].worker;
        candidates.erase(0);
        send(worker, true);
    }

    // Workers at home, the last to arrive first.
    while (remaining > 0) {
        // Looked up anew in each round, so that no reference into the map is kept across send,
        // which runs other code.
        array<GWorkerNode*>& home = crew_.present()[kind];
        if (home.empty()) break;
        GWorkerNode* worker = home[home.size() - 1];
        home.erase(home.size() - 1);
        send(worker, false);
    }

    // Then the remaining walkers, nearest first; the rest walk on home.
    while (!candidates.empty() && remaining > 0) {
        GWorkerNode* worker = candidates[0].worker;
        candidates.erase(0);
        send(worker, true);
    }
    // These walkers got no new order and are still walking home; only their place in the list is
    // restored. The test keeps a worker from being entered twice.
    if (!candidates.empty()) {
        array<GWorkerNode*>& back = crew_.assigned()[kind];
        for (const Candidate& candidate : candidates) {
            if (!holds(back, candidate.worker)) back.push_back(candidate.worker);
        }
    }

    refreshWorkerCounter();
    RefHandle<CEvent> dispatched = makeRef<GEventWorkersDispatched>(kind);
    postEvent(this, RouteMode::SelfThenUp, dispatched.get());
    return true;
}

// ---- Workers ----

void GMajorOfficeNode::addWorkers(NameId kind, s32 n) {
    if (!levelScene_ || kind.empty() || n <= 0) return;
    BaseNode* layer = levelScene_->effectsLayer();
    if (!layer) return;
    // Every worker joins the spreader, which looks at all the others: the
    // office's workers are a budget, and what lies past it is refused.
    s64 held = 0;
    // The limit covers all kinds together, not each kind by itself.
    for (auto it = workers_.begin(); it != workers_.end(); ++it) held += it->value.size();
    const s64 room = held < limits::kMaxWorkers ? limits::kMaxWorkers - held : 0;
    // A request past the limit is cut down, not refused whole: with room for 3, a request for 5
    // makes 3. The message is written once per office, and later cuts are silent.
    if (n > room) {
        if (!workerLimitWarned_) {
            workerLimitWarned_ = true;
            getLogger()->writeString("Office \"" + getName().str() + "\": " + stringc(n) + " more " +
                                         kind.str() + " workers would pass the limit of " +
                                         stringc(limits::kMaxWorkers) + ": the rest are not made",
                                     2);
        }
        n = static_cast<s32>(room);
        if (n <= 0) return;
    }
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    // All new workers of the kind are placed at this one point, hidden, until an errand takes them
    // out.
    const vector2d door = arrivalPointFor(kind, -1);
    for (s32 i = 0; i < n; ++i) {
        // The handle lives for one pass only. The office's lists hold plain pointers and do not
        // keep a worker alive; it belongs to the layer given as its parent.
        RefHandle<GWorkerNode> worker = makeRef<GWorkerNode>(ResourceKey(), layer, getSceneManager());
        if (objectsConfiguration_) worker->setWorkerConfig(objectsConfiguration_->findWorker(kind));
        worker->setKind(kind);
        worker->setTemplateName(kind);
        worker->setCanBeHit(false);
        worker->setLevelScene(levelScene_);
        worker->setWorkerState(WorkerState::Standing);
        spreader_->addWorker(worker.get());
        workers_[kind].push_back(worker.get());
        // A new worker starts at home in this office: its first errand
        // leaves from the office's door.
        worker->setHome(this);
        worker->setTarget(this);
        worker->setPositionXY(door.X, door.Y);
        worker->setVisible(false);
        crew_.present()[kind].push_back(worker.get());
    }
    refreshWorkerCounter();
}

void GMajorOfficeNode::addLevelWorkers(s32 n) { addWorkers(mainKind(), n); }

void GMajorOfficeNode::addInitialPersonages() {
    if (!levelDescription_) return;
    for (const PersonageCount& personage : levelDescription_->initPersonages()) addWorkers(personage.kind, personage.count);
    // The player's character goes through the same path as other workers, so it is subject to the
    // same limit, and an empty player kind adds nothing.
    addWorkers(levelDescription_->playerKind(), 1);
}

void GMajorOfficeNode::takeWorkersFrom(GMajorOfficeNode* previous) {
    if (!previous) return;
    const s32 owned = previous->workerCount(names::Worker1());
    const s32 have = availableMainWorkers();
    // Makes new workers and moves none: the previous office keeps its own. If it owns 6 and 4 are
    // available here, 2 are made; with 6 or more here, none.
    if (owned > 0 && have < owned) addWorkers(names::Worker1(), owned - have);
}

// The worker is owned and counted by workerCount at once, but it is not entered among those at
// home. Adopting the same worker again does not list it twice.
void GMajorOfficeNode::adoptWorker(GWorkerNode* worker) {
    if (!worker) return;
    array<GWorkerNode*>& list = workers_[worker->kind()];
    if (!holds(list, worker)) list.push_back(worker);
    spreader_->addWorker(worker);
    worker->setHome(this);
}

void GMajorOfficeNode::transferWorkers(GBuildingNode* toOffice, NameId kind) {
    if (!toOffice) return;
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    RefHandle<BaseNode> keepDestination = RefHandle<BaseNode>::share(toOffice);
    GMajorOfficeNode* owner = asMajorOffice(toOffice);
    if (owner) owner->showCompressState(false);
    auto home = crew_.present().find(kind);
    if (home.atEnd()) return;
    // A copy, because sending a worker off may change the list of those at home while the loop
    // runs.
    const array<GWorkerNode*> moving = home->value;
    for (GWorkerNode* worker : moving) {
        RefHandle<BaseNode> keep = RefHandle<BaseNode>::share(worker);
        if (owner) {
            // The new office takes the worker over before it is told to walk, so that its home is
            // already the destination when it sets off.
            array<GWorkerNode*>& list = owner->workers_[kind];
            if (!holds(list, worker)) list.push_back(worker);
            owner->spreader_->addWorker(worker);
            worker->setHome(owner);
        }
        auto owned = workers_.find(kind);
        if (!owned.atEnd()) {
            removeFrom(owned->value, worker);
            // Erased when empty, since hasWorkerKind would otherwise still report the kind. That
            // is also why the entry is looked up again for each worker.
            if (owned->value.empty()) workers_.erase(owned);
        }
        // Behind the player's character when it is on its way already.
        bool walked = false;
        GWorkerNode* player = nullptr;
        if (owner && kind != names::Player1()) {
            // The character is looked for among the new office's workers, so it is found only if
            // its kind was transferred before the companions. Otherwise they walk straight to the
            // destination.
            auto players = owner->workers_.find(names::Player1());
            if (!players.atEnd() && !players->value.empty()) player = players->value[0];
        }
        if (player && !player->path().empty() && levelScene_) {
            const array<vector2d>& trail = player->path();
            // Paths are held destination first: its last point is where the
            // character walks from now.
            const vector2d joint = trail[trail.size() - 1];
            array<vector2d> toJoint;
            array<vector2d> onward;
            // Both stretches must be found, or the worker falls back to a plain goTo.
            if (levelScene_->paths().findPath(arrivalPointFor(kind, -1), joint, toJoint, false) &&
                levelScene_->paths().findPath(joint, toOffice->arrivalPointFor(kind, -1), onward, false)) {
                // Destination first: the way onward, then the way to the
                // joint without the joint again.
                array<vector2d> path = onward;
                // Starting at 1 skips the joint, which onward already ends with. From onward
                // [office, b, joint] and toJoint [joint, a, door] comes [office, b, joint, a,
                // door], which is walked from its end.
                for (u32 i = 1; i < toJoint.size(); ++i) path.push_back(toJoint[i]);
                worker->walkPath(toOffice, path);
                walked = true;
            }
        }
        if (!walked) worker->goTo(toOffice, false);
        worker->useStagecoachSpeeds();
    }
    // Searched again, as the earlier iterator may no longer hold after the workers were sent off.
    auto left = crew_.present().find(kind);
    if (!left.atEnd()) crew_.present().erase(left);
    refreshWorkerCounter();
}

// Goes through the workers owned now, so after a transfer it is the new office that must be called
// to end the stagecoach speeds.
void GMajorOfficeNode::restoreWorkerRecords() {
    for (auto it = workers_.begin(); it != workers_.end(); ++it) {
        for (GWorkerNode* worker : it->value) worker->restoreWorkerConfig();
    }
}

void GMajorOfficeNode::takeUpgradeWorkers(s32 n) {
    auto home = crew_.present().find(names::Worker1());
    // All or nothing: with fewer than n at home no worker is moved. Those taken stay in workers_,
    // so the owned count does not drop while the available one does.
    if (n > 0 && !home.atEnd() && home->value.size() >= static_cast<u32>(n)) {
        for (s32 i = 0; i < n; ++i) {
            GWorkerNode* worker = home->value[home->value.size() - 1];
            home->value.erase(home->value.size() - 1);
            upgradeWorkers_.push_back(worker);
        }
    }
    refreshWorkerCounter();
}

// Puts the workers back at the end in the order they were taken. From home [a, b, c, d], taking 2
// leaves [a, b] and holds [d, c]; returning them gives [a, b, d, c].
void GMajorOfficeNode::returnUpgradeWorkers() {
    array<GWorkerNode*>& home = crew_.present()[names::Worker1()];
    for (GWorkerNode* worker : upgradeWorkers_) {
        worker->setBusy(false);
        home.push_back(worker);
    }
    upgradeWorkers_.clear();
    refreshWorkerCounter();
}

// ---- Arrivals and departures ----

void GMajorOfficeNode::workerArrived(GWorkerNode* worker) {
    if (!worker) return;
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    RefHandle<BaseNode> keepWorker = RefHandle<BaseNode>::share(worker);
    // A worker an on-road location loaded brings plates home.
    if (!worker->isEmptyHanded()) queueIncomePlates(worker->resources());
    // The load is copied and cleared before it is added to the stock, so it is counted once, and
    // the worker is empty by the time the building's own arrival and the level's updates run.
    map<NameId, s32> carried = worker->resources();
    worker->resources().clear();
    if (levelScene_ && !carried.empty()) levelScene_->addResources(carried);
    if (worker->kind() != names::Worker1()) showCharacter(worker->kind(), true);
    GBuildingNode::workerArrived(worker);
    if (levelScene_) {
        // Holds the level through the calls that follow.
        RefHandle<GGameLevelScene> level = RefHandle<GGameLevelScene>::share(levelScene_);
        level->postAvailabilityChanged();
        (void)level->updateLevelObjective(0);
        level->paths().rebuild();
    }
    refreshWorkerCounter();
}

// The counter is written last, after the building has dealt with the departure.
void GMajorOfficeNode::workerLeft(GWorkerNode* worker) {
    if (!worker) return;
    GBuildingNode::workerLeft(worker);
    if (worker->kind() != names::Worker1()) showCharacter(worker->kind(), false);
    refreshWorkerCounter();
}

// ---- Characters ----

namespace {

// The walker kinds the game knows: the level's main workers, then the
// personages an office shows beside itself (each with its child of the
// character container, in the same order), then the stagecoach.
constexpr const c16* kWorkerKindNames[] = {u"Worker1", u"Player1", u"CharacterTroll1", u"CharacterWizard1",
                                           u"Dilizhans1"};
// Index of the first personage in kWorkerKindNames. It and the order of kPersonageChildren must be
// kept in step with that table.
constexpr s32 kFirstPersonage = 1;
constexpr s32 kPersonageCount = 3;
NameId (*const kPersonageChildren[kPersonageCount])() = {&names::office::Player, &names::office::Troll,
                                                           &names::office::Wizard};

}  // namespace

NameTable workerKindNames() { return NameTable(kWorkerKindNames); }

BaseNode* GMajorOfficeNode::characterNode(NameId kind) const {
    BaseNode* container = characterContainer_.get();
    if (!container) return nullptr;
    // Turns the place in the name table into a place in kPersonageChildren: CharacterWizard1 is 3
    // - 1 = 2, the wizard's child. Worker1 gives -1 and Dilizhans1 gives 3, both outside the
    // range, so they have no character node.
    const s32 personage = workerKindNames().indexOf(stringw(kind.str().c_str())) - kFirstPersonage;
    if (personage < 0 || personage >= kPersonageCount) return nullptr;
    return container->findChild(kPersonageChildren[personage](), 1);
}

void GMajorOfficeNode::showCharacter(NameId kind, bool visible) {
    if (!levelScene_) return;
    BaseNode* character = characterNode(kind);
    if (!character) return;
    character->setVisible(visible);
    // A character that appears takes up the state the others were last given, which is why
    // showCompressState remembers it.
    if (visible) character->setState(compressShown_ ? names::level::Joy() : names::level::Stand(), nullptr, NameId());
}

void GMajorOfficeNode::showCompressState(bool joy) {
    // Stored even when there is no container, as showCharacter and charactersJoy read it later.
    compressShown_ = joy;
    if (BaseNode* container = characterContainer_.get()) {
        container->setChildrenState(joy ? names::level::Joy() : names::level::Stand(), nullptr, 1);
    }
}

// ---- Income plates ----

void GMajorOfficeNode::queueIncomePlates(const map<NameId, s32>& carried) {
    // Taken before anything is queued: only a queue that was empty is started here. Otherwise a
    // plate is already there and onChildrenStateFinished moves on to the next.
    const bool wasEmpty = incomePlates_.empty();
    for (auto it = carried.begin(); it != carried.end(); ++it) {
        if (!isResourceKind(it->key)) {
            // Each entry that is not a resource gets a plate of its own, whatever its amount, and
            // is never merged.
            incomePlates_.push_back(IncomePlate{it->key, it->value, false, true});
            continue;
        }
        if (it->value < 1) continue;
        bool merged = false;
        for (IncomePlate& plate : incomePlates_) {
            // A shown plate has its number on screen already, so only a waiting one may grow. With
            // Gold 50 shown and Gold 20 waiting, another 30 makes the waiting plate 50.
            if (plate.shown || plate.quest || plate.kind != it->key) continue;
            plate.amount += it->value;
            merged = true;
            break;
        }
        if (!merged) incomePlates_.push_back(IncomePlate{it->key, it->value, false, false});
    }
    // Without an income text the plates stay queued and none is shown.
    if (!incomePlates_.empty() && incomeText() && wasEmpty && !incomePlates_[0].shown) showFirstPlate();
}

// Only prepares the plate: its picture and, for a resource, its number. The income animation is
// left to the next onTimer through incomeBurstPending_, and the end of that animation removes the
// plate.
void GMajorOfficeNode::showFirstPlate() {
    if (incomePlates_.empty()) return;
    IncomePlate& plate = incomePlates_[0];
    setChildrenState(plate.kind, nullptr, 1);
    if (!plate.quest) {
        if (TextNode* text = incomeText()) text->setText(formatGroupedNumber(plate.amount, thousandsDelimiter));
    }
    plate.shown = true;
    incomeBurstPending_ = true;
    incomeBurstIsQuest_ = plate.quest;
}

bool GMajorOfficeNode::onChildrenStateFinished(CEventSceneChildrenStateFinished* event) {
    // The building sees the event first, and what it handles goes no further.
    if (GBuildingNode::onChildrenStateFinished(event)) return true;
    if (!event) return false;
    if (event->name == names::office::WorkersProgressDisappear()) {
        refreshWorkerCounter();
        return true;
    }
    if (event->name != names::office::ObjectIncome() && event->name != names::office::QuestIncome()) return false;
    // Only a plate that was shown is removed; a waiting one must not be lost when an income state
    // ends.
    if (!incomePlates_.empty() && incomePlates_[0].shown) incomePlates_.erase(0);
    if (!incomePlates_.empty() && incomeText() && !incomePlates_[0].shown) {
        showFirstPlate();
        return true;
    }
    // The event counts as handled only if another plate followed, even though a finished plate may
    // have been removed.
    return false;
}

// ---- Tick ----

bool GMajorOfficeNode::onTimer(u32 elapsedMs) {
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    (void)GBuildingNode::onTimer(elapsedMs);
    if (!tickEnabled_) return true;
    // Runs before the pause test, so the spreader is updated in a paused level too, but not while
    // the tick is off.
    spreader_->update(static_cast<s32>(elapsedMs));
    // A pending burst keeps its flag during a pause and plays on the first tick after it.
    if (levelScene_ && levelScene_->isPaused()) return true;
    if (incomeBurstPending_) {
        if (incomeBurstIsQuest_) {
            setChildrenState(names::office::QuestIncome(), nullptr, 1);
            incomeBurstIsQuest_ = false;
        } else {
            setChildrenState(names::office::ObjectIncome(), nullptr, 1);
        }
        // Every plate but a gold burst one is accompanied by the cue. The queue is tested first
        // because it may have been emptied since the plate was prepared.
        if (incomePlates_.empty() || incomePlates_[0].kind != names::office::BurstGold()) playSharedCue(names::office::GoToMajor());
        incomeBurstPending_ = false;
    }
    return true;
}

}  // namespace game

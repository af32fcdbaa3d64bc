// The building's production cycle: the progress bar, the piles of a cycle
// prepared halfway and dropped in steps along the spawn spline, and the
// random resources placed beside it. Also the resource plate and the range
// draws content gives.
#include "game/level/objects/building_production.h"

#include "engine/audio/sound_manager.h"
#include "engine/core/random.h"
#include "engine/device/engine_services.h"
#include "engine/nodes/progress_bar_node.h"
#include "engine/nodes/text_node.h"
#include "engine/scene/scene_manager.h"
#include "game/base/game_events.h"
#include "game/base/game_names.h"
#include "game/base/node_binding.h"
#include "game/config/building_config.h"
#include "game/config/level_description.h"
#include "game/config/objects_configuration.h"
#include "game/level/game_level_scene.h"
#include "game/level/level_globals.h"
#include "game/level/objects/building_node.h"
#include "game/level/objects/on_road_location_node.h"
#include "game/level/wgrid_node.h"
#include "game/nodes/ellipse_progress_bar_node.h"
#include "game/nodes/spline_node.h"

#include <cmath>

namespace game {

// ---- Random draws ----

s32 drawRange(const IntRange& range) {
    // The ends may come in either order, and negative ones count as 0. A range of 8 to 2 is drawn
    // as 2 to 8, and one of -5 to 3 as 0 to 3. This also makes the unsigned casts below valid.
    s32 low = range.min < range.max ? range.min : range.max;
    s32 high = range.min < range.max ? range.max : range.min;
    if (low < 0) low = 0;
    if (high < 0) high = 0;
    // Equal ends need no draw. Without a random generator the lower end is the result.
    if (low == high) return low;
    RandomGenerator* random = getServices().getRandomGenerator();
    return random ? static_cast<s32>(random->randRange(static_cast<u32>(low), static_cast<u32>(high))) : low;
}

// ---- Resource plate ----

void ResourcePlate::bind(ControlNode* node) {
    // The old parts are let go first, so binding null leaves the plate unbound. Its methods then
    // skip the missing nodes.
    node_ = nullptr;
    amountText_ = nullptr;
    bar_ = nullptr;
    if (!node) return;
    node_ = node;
    // Plates of other templates may go without either part.
    (void)bindNodes(node->getTemplateRoot(),
                    {
                        {amountText_, {names::level::Amount()}, NodeNeed::Optional, nodeKind<TextNode>()},
                        {bar_, {names::level::ProgressBar()}, NodeNeed::Optional, nodeKind<GEllipseProgressBarNode>()},
                    });
    // The amount is kept apart from the nodes, so a plate bound to a new template shows the number
    // set before.
    setAmount(amount_);
    if (BaseProgressBarNode* progress = this->bar()) {
        progress->setMinValue(0.0f);
        progress->setMaxValue(1.0f);
        progress->setValue(0.0f);
    }
    // The plate stays hidden after binding until the production tick finds the building able to
    // produce.
    node->setVisible(false);
    setEnabled(false);
}

void ResourcePlate::setAmount(s32 amount) {
    amount_ = amount;
    if (TextNode* text = amountText()) {
        stringw value;
        // An amount of 0 shows an empty text, not the digit. The amount itself is stored even when
        // there is no text node.
        if (amount != 0) value.appendInt(amount);
        text->setText(value);
    }
}

void ResourcePlate::roll(const RandomResourceInfo& info) {
    const IntRange* ranges[] = {&info.materialsRange, &info.goldRange, &info.stoneRange, &info.foodRange};
    const NameId kinds[] = {names::Materials(), names::Gold(), names::Stone(), names::Food()};
    for (u32 i = 0; i < 4; ++i) {
        // A range that ends at 0 or below means the record does not give this resource. If that
        // holds for all four, the plate keeps its former resource and amount.
        if (ranges[i]->max <= 0) continue;
        resource_ = kinds[i];
        setAmount(drawRange(*ranges[i]));
    }
}

void ResourcePlate::setEnabled(bool on) {
    if (BaseNode* node = node_.get()) node->setChildrenState(on ? names::level::Enable() : names::level::Disable(), nullptr, 1);
}

void ResourcePlate::setProgress(f32 value) {
    if (BaseProgressBarNode* progress = bar()) progress->setValue(value);
}

// The casts in these three getters rest on bind, which stores a ControlNode and asks for the text
// and the bar by their node kinds. Each may return null.
ControlNode* ResourcePlate::node() const { return static_cast<ControlNode*>(node_.get()); }
TextNode* ResourcePlate::amountText() const { return static_cast<TextNode*>(amountText_.get()); }
BaseProgressBarNode* ResourcePlate::bar() const { return static_cast<BaseProgressBarNode*>(bar_.get()); }

namespace {

constexpr s32 kMaxTime = 2147483647;

s32 saturatingAdd(s32 value, s32 add) {
    // The tick can pass a step as large as the ceiling itself, so the sum has to be formed in 64
    // bits.
    const s64 sum = static_cast<s64>(value) + add;
    return sum > kMaxTime ? kMaxTime : static_cast<s32>(sum);
}

void playCueOnce(NameId cue) {
    if (cue.empty()) return;
    EngineDevice* device = levelDevice();
    if (SoundManager* sounds = device ? device->getSoundManager() : nullptr) (void)sounds->playCue(cue, false, 0);
}

// The four basic resources have on-road records of their own. Any other name serves as its own
// record name, and dropPileNow uses that to tell the two sorts apart.
NameId pileConfigName(NameId resource) {
    if (resource == names::Materials()) return names::level::OnRoadMaterials();
    if (resource == names::Food()) return names::level::OnRoadFood();
    if (resource == names::Gold()) return names::level::OnRoadGold();
    if (resource == names::Stone()) return names::level::OnRoadStone();
    return resource;
}

}  // namespace

// ---- The production ----

BuildingProduction::BuildingProduction(GBuildingNode& building) : building_(building) {}

// The building's destructor has already dropped the piles. The lists are empty by then, so no
// reference is given back twice.
BuildingProduction::~BuildingProduction() {
    dropAllPiles();
    dropPositions_.clear();
    spawnSpline_ = nullptr;
}

void BuildingProduction::configure(const RandomResourceInfo& info) {
    // A record without a production time changes nothing, and a time set earlier stays in force.
    if (info.timeRange.max <= 0) return;
    // The time is drawn once for each configuration, not for each cycle, so the cycles of one
    // record are equally long.
    time_ = drawRange(info.timeRange);
    plate_.roll(info);
}

// A null root leaves the present binding alone, while a root without the bar unbinds the plate.
void BuildingProduction::bindPlate(ControlNode* root) {
    if (!root) return;
    // Buildings of several kinds share the parts; a kind may go without any.
    ControlNode* bar = nullptr;
    (void)bindNodes(root, {{bar, {names::level::ProduceProgressBar()}, NodeNeed::Optional}});
    plate_.bind(bar);
}

void BuildingProduction::dropAllPiles() {
    // Each entry in the two lists stands for one reference taken with grab, and drop gives it
    // back. The lists must be cleared along with it, or a second call would drop the piles again.
    for (GOnRoadLocationNode* pile : piles_) pile->drop();
    piles_.clear();
    for (GOnRoadLocationNode* pile : cyclePiles_) pile->drop();
    cyclePiles_.clear();
}

// A building produces only while it is visible, idle and at level 1 or above. Reachability is
// tested by the callers.
bool BuildingProduction::canProduce() const {
    const GBuildingConfig* config = building_.config();
    return building_.isVisible() && config && config->level() >= 1 && building_.state() == BuildingState::Idle;
}

// A random resource has to wait until no earlier pile of this building is left on the road.
bool BuildingProduction::isReadyForRandomResource() const { return building_.isReachable() && canProduce() && piles_.empty(); }

void BuildingProduction::setElapsed(s32 ms) {
    elapsed_ = ms;
    f32 progress = 0.0f;
    // Without a production time the progress is 0, which avoids a division by zero. With a time of
    // 6000, 1500 elapsed gives 0.25, and anything past 6000 is held at 1.
    if (time_ > 0) {
        progress = static_cast<f32>(ms) / static_cast<f32>(time_);
        if (progress > 1.0f) progress = 1.0f;
    }
    plate_.setProgress(progress);
}

void BuildingProduction::tick(s32 dt) {
    if (time_ > 0) {
        ControlNode* plateNode = plate_.node();
        // When one of these conditions fails, the bar is hidden but the elapsed time is kept, so
        // production goes on from the same point later.
        if (building_.isReachable() && canProduce()) {
            if (plateNode) plateNode->setVisible(true);
            plate_.setEnabled(building_.isHovered());
            if (rewinding_) {
                rewindElapsed_ += dt;
                // The remaining drop steps of a finished cycle run here, one each time the
                // interval has passed. dropStep sets the interval count back and ends the
                // rewinding after the last step.
                if (rewindElapsed_ >= rewindInterval_ && dropStepIndex_ < building_.dropCount()) dropStep();
            } else if (piles_.empty()) {
                // The flag makes the produce state start once per cycle and not on every tick. It
                // is cleared when the cycle ends.
                if (!shown_) {
                    shown_ = true;
                    building_.setChildrenState(names::level::Produce(), nullptr, 1);
                }
                s32 step = dt;
                if (const LevelDescription* level = building_.levelDescription()) {
                    // The level's modifier scales the step, so a larger value shortens the wait:
                    // 50 ms at 1.5 counts as 75. A product that truncates to 0 or less leaves the
                    // plain step, so production cannot stand still.
                    const f64 scaled = std::trunc(static_cast<f64>(dt) * static_cast<f64>(level->modifiers().randomResourceAppearTimeM));
                    if (scaled > 0.0) step = scaled >= kMaxTime ? kMaxTime : static_cast<s32>(scaled);
                }
                setElapsed(saturatingAdd(elapsed_, step));
                if (elapsed_ >= time_) {
                    playCueOnce(names::level::NewResources());
                    if (!producedResource_.empty()) {
                        // Besides the general sound, the resource has a cue named after it with
                        // "Produced" added. No resource name is set until the first cycle's piles
                        // have been prepared.
                        stringc produced = producedResource_.str();
                        produced.append("Produced");
                        playCueOnce(NameId(produced));
                    }
                    dropStep();
                    // dropStep has just put the elapsed time to 0. Writing the full time back
                    // keeps the bar full until the next drop step or the removal of a finished
                    // pile empties it.
                    setElapsed(time_);
                    if (shown_) {
                        shown_ = false;
                        building_.setChildrenState(names::level::StopProduce(), nullptr, 1);
                    }
                    rewinding_ = true;
                    // Arms the halfway preparation for the next cycle.
                    halfTimePending_ = true;
                } else if (elapsed_ >= time_ / 2 && halfTimePending_) {
                    computeDropPositions();
                    if (const GBuildingConfig* config = building_.config()) spawnCyclePiles(config->randomResource());
                    halfTimePending_ = false;
                }
            }
        } else {
            if (plateNode) plateNode->setVisible(false);
            plate_.setEnabled(false);
        }
    }
    // This stands outside the test for a production time because placeRandomResource also adds
    // piles, and those must be cleared from buildings that do not produce.
    collectFinishedPiles();
}

// ---- Drop positions and piles ----

void BuildingProduction::computeDropPositions() {
    // Without a spline there are no positions to work out, and positionPile places the piles below
    // the building.
    BaseNode* splineNode = spawnSpline_.get();
    if (!splineNode) return;
    dropPositions_.clear();
    HermiteSpline& spline = static_cast<GSplineNode*>(splineNode)->spline();
    const vector3d& at = building_.getPosition();
    const vector2d base(splineNode->getPosition().X + at.X, at.Y + splineNode->getPosition().Y);
    RandomGenerator* random = getServices().getRandomGenerator();
    // The count is a virtual method that a derived place may override, so it is held at 1 or more
    // here as well.
    const s32 count = building_.containerCount() < 1 ? 1 : building_.containerCount();
    bool drawn[kDropPointCount] = {};
    s32 distinct = 0;
    for (s32 i = 0; i < count; ++i) {
        // Beyond the distinct points of a cycle they are used again.
        if (distinct == kDropPointCount) {
            for (bool& d : drawn) d = false;
            distinct = 0;
        }
        u32 v = 0;
        // Repeats the draw until it hits an unused point. The reset above guarantees that one is
        // left, so the loop ends. Without a generator the points are taken in order, which are
        // unused as well.
        do {
            v = random ? random->randRange(0, kDropPointCount - 1) : static_cast<u32>(distinct);
        } while (drawn[v]);
        drawn[v] = true;
        ++distinct;
        // The drawn number becomes the place along the spline in tenths, so 3 gives the point at
        // 0.3.
        const vector2d point = spline.pointAt(static_cast<f32>(v) / 10.0f);
        const f32 x = base.X + point.X;
        const f32 y = base.Y + point.Y;
        // Depth follows y, with a small share of x to separate piles at the same height. A pile at
        // 500, 300 gets 300.05.
        const vector3d position(x, y, x * 0.0001f + y);
        // The positions are kept sorted by rising depth, an equal one going after those already
        // there. The index passed to positionPile therefore runs through them in depth order.
        u32 index = dropPositions_.size();
        for (u32 k = 0; k < dropPositions_.size(); ++k) {
            if (dropPositions_[k].Z > position.Z) {
                index = k;
                break;
            }
        }
        dropPositions_.insert(position, index);
    }
}

void BuildingProduction::spawnCyclePiles(const RandomResourceInfo& info) {
    GGameLevelScene* level = building_.levelScene();
    BaseNode* layer = level ? level->layout().onRoadLocationsRoot() : nullptr;
    if (!layer || !building_.config()) return;
    // Piles prepared earlier but not yet dropped are given up before new ones are made, so the
    // list holds one cycle's piles.
    for (GOnRoadLocationNode* pile : cyclePiles_) pile->drop();
    cyclePiles_.clear();
    const s32 count = building_.containerCount() < 1 ? 1 : building_.containerCount();
    const IntRange* ranges[] = {&info.materialsRange, &info.goldRange, &info.stoneRange, &info.foodRange};
    const NameId kinds[] = {names::Materials(), names::Gold(), names::Stone(), names::Food()};
    s32 total = 0;
    for (u32 i = 0; i < 4; ++i) {
        if (ranges[i]->max <= 0) continue;
        producedResource_ = kinds[i];
        total = drawRange(*ranges[i]);
        // Only the first resource with a positive range is produced in a cycle. The order of the
        // arrays decides which one it is.
        break;
    }
    const s32 share = total / count;
    for (s32 i = 0; i < count; ++i) {
        // The last pile takes what the whole-number division leaves over. 10 among 3 piles gives
        // 3, 3 and 4, so the sum stays 10.
        const s32 amount = i + 1 == count ? total - share * (count - 1) : share;
        (void)createPile(producedResource_, amount);
    }
}

GOnRoadLocationNode* BuildingProduction::makePile(NameId resource, s32 amount) {
    GGameLevelScene* level = building_.levelScene();
    BaseNode* layer = level ? level->layout().onRoadLocationsRoot() : nullptr;
    if (!layer) return nullptr;
    const NameId configName = pileConfigName(resource);
    // The pile is created as a child of the road layer, which keeps it alive after this local
    // handle is gone. The pointer returned carries no reference of its own.
    RefHandle<GOnRoadLocationNode> pile = makeRef<GOnRoadLocationNode>(ResourceKey(), layer, layer->getSceneManager());
    pile->setLevelScene(level);
    ObjectsConfiguration* objects = building_.objectsConfiguration();
    GBuildingConfig* record = objects ? objects->findBuilding(configName) : nullptr;
    if (!record) {
        // A pile nobody describes does not stay on the road.
        (void)layer->removeChild(pile.get());
        return nullptr;
    }
    pile->setConfig(record);
    pile->setTemplateName(configName);
    pile->setName(configName);
    pile->yield().pickUp = true;
    // The pile stays hidden until positionPile has given it a place.
    pile->setVisible(false);
    if (GLevelStock::isMaterialResource(resource)) pile->setCanBeHit(false);
    pile->resources()[resource] += amount;
    return pile.get();
}

GOnRoadLocationNode* BuildingProduction::createPile(NameId resource, s32 amount) {
    GOnRoadLocationNode* pile = makePile(resource, amount);
    if (!pile) return nullptr;
    // The list holds plain pointers, so the reference is taken by hand here and given back by one
    // of the drop calls.
    pile->grab();
    // New piles go in at the front and dropPile takes from the back, so they are dropped in the
    // order they were made.
    cyclePiles_.insert(pile, 0);
    return pile;
}

void BuildingProduction::positionPile(GOnRoadLocationNode* pile, s32 index) {
    vector3d position;
    // The index counts into the sorted drop positions. Without a spline, or with an index outside
    // them, the pile goes below the building and one unit deeper in Z.
    if (spawnSpline_ && index >= 0 && static_cast<u32>(index) < dropPositions_.size()) {
        position = dropPositions_[static_cast<u32>(index)];
        position.Z += pile->getBounds().Y;
    } else {
        const vector3d& at = building_.getPosition();
        position = vector3d(at.X, at.Y + building_.getBounds().Y, at.Z + 1.0f);
    }
    pile->setPosition(position);
    pile->setVisible(true);
    // The pile takes its template's size as its bounds before it settles in the world.
    if (ControlNode* root = pile->getTemplateRoot()) pile->setBounds(root->getBounds());
    settleInWorld(pile);
}

void BuildingProduction::settleInWorld(GOnRoadLocationNode* pile) {
    // The attached event is handed to the pile directly, and only when its manager really is a
    // SceneManager, since the cast depends on that.
    if (BaseNode* manager = pile->getSceneManager()) {
        if (manager->isKindOf(NodeTypeId::SceneManager)) {
            RefHandle<CEvent> attached = makeRef<CEventSceneAttached>(static_cast<SceneManager*>(manager));
            (void)pile->handleEvent(attached.get());
        }
    }
    // The world transform must be current before moveMarkers carries the arrival positions from
    // the pile's space into the world's.
    pile->updateWorldTransform();
    // The pile's arrival positions come from its template, in its own space;
    // the workers that collect it walk in the world's, as the places' do.
    if (GGameLevelScene* level = building_.levelScene()) pile->moveMarkers(level->layout().walkGrid(), level->worldRoot());
}

// The pile flies from the middle of the building to the position it has now, so it must be placed
// before this call. Flight and state share one duration and end together.
void BuildingProduction::launchPile(GOnRoadLocationNode* pile) {
    const vector3d size = templateRootSize(building_);
    const vector3d& at = building_.getPosition();
    const vector3d from(at.X + size.X / 2.0f, at.Y + size.Y / 2.0f, at.Z + size.Z / 2.0f);
    const TimedState jump = jumpRotateState();
    pile->startDropFlight(from, pile->getPosition(), jump.durationMs);
    pile->playDropState(jump);
}

void BuildingProduction::dropPile(s32 index) {
    GGameLevelScene* level = building_.levelScene();
    if (cyclePiles_.empty() || !level) return;
    GOnRoadLocationNode* pile = cyclePiles_[cyclePiles_.size() - 1];
    // The pile leaves the cycle list before it enters the other, so at no time do both lists count
    // the same reference.
    cyclePiles_.erase(cyclePiles_.size() - 1);
    level->layout().addPile(pile);
    // The reference the cycle held now belongs to piles.
    piles_.push_back(pile);
    positionPile(pile, index);
    launchPile(pile);
}

void BuildingProduction::dropStep() {
    setElapsed(0);
    const s32 count = building_.containerCount() < 1 ? 1 : building_.containerCount();
    const s32 steps = building_.dropCount() < 1 ? 1 : building_.dropCount();
    // The last step takes all piles still left. 5 piles in 2 steps are dropped as 2 and then 3,
    // with indexes 0 to 1 and 2 to 4.
    const s32 n = dropStepIndex_ + 1 == steps ? count - dropsDone_ : count / steps;
    for (s32 i = 0; i < n; ++i) dropPile(dropsDone_ + i);
    dropsDone_ += n;
    ++dropStepIndex_;
    rewindElapsed_ = 0;
    // After the last step the counters start over for the next cycle, and the tick stops
    // rewinding.
    if (dropStepIndex_ >= steps) {
        dropStepIndex_ = 0;
        dropsDone_ = 0;
        rewinding_ = false;
    }
}

// Drops a pile outside the production cycle. It is not added to piles_, so it neither holds up the
// next cycle nor gets cleared by collectFinishedPiles.
GOnRoadLocationNode* BuildingProduction::dropPileNow(NameId resource, s32 amount, s32 index) {
    GOnRoadLocationNode* pile = makePile(resource, amount);
    GGameLevelScene* level = building_.levelScene();
    if (!pile || !level) return nullptr;
    level->layout().addPile(pile);
    positionPile(pile, index);
    // A resource without an on-road record of its own simply appears at its place. The four basic
    // ones fly out of the building.
    if (pileConfigName(resource) == resource) {
        pile->appear();
    } else {
        launchPile(pile);
    }
    return pile;
}

bool BuildingProduction::placeRandomResource(GOnRoadLocationNode* pile, s32, f32 t) {
    if (!pile) return false;
    // Written as a negated test so that a NaN is also turned into 0, which a plain "less than 0"
    // would let through.
    if (!(t >= 0.0f)) t = 0.0f;
    if (t > 1.0f) t = 1.0f;
    const vector3d from = building_.markers().resourceAppearPoint();
    const vector3d& at = building_.getPosition();
    vector3d offset;
    if (BaseNode* splineNode = spawnSpline_.get()) {
        const vector2d point = static_cast<GSplineNode*>(splineNode)->spline().pointAt(t);
        const vector3d& s = splineNode->getPosition();
        // The offset leads from the appear point to the chosen point of the spline. With the
        // appear point at x 100, the spline node at 20, the building at 60 and the point at 50, it
        // is 30. Without a spline it stays zero.
        offset = vector3d(s.X + at.X + point.X - from.X, s.Y + at.Y + point.Y - from.Y, s.Z + at.Z - from.Z);
    }
    pile->setPosition(from + offset);
    RefHandle<BaseNode> marker = makeRef<BaseNode>(ResourceKey(), pile);
    marker->setName(names::level::WorkerArrivalPosition());
    // The marker is a child of the pile, so the negative offset puts it back on the appear point.
    // In the example the pile lies at 130 and the workers' place is at 100.
    marker->setPosition(vector3d(-offset.X, -offset.Y, -offset.Z));
    settleInWorld(pile);
    setElapsed(0);
    // piles_ needs its own reference, as collectFinishedPiles drops one for each pile it removes.
    pile->grab();
    piles_.push_back(pile);
    if (pile->getName().empty()) pile->setName(names::level::RandomResource());
    const vector3d& p = pile->getPosition();
    // Sets the depth by the same rule as the drop positions, with the pile's height added. It has
    // to come before launchPile, which flies to the position set here.
    pile->setPosition(vector3d(p.X, p.Y, p.X * 0.0001f + p.Y + pile->getBounds().Y));
    GBuildingConfig* pileConfig = pile->config();
    RefHandle<CEvent> appeared = makeRef<GEventRandomResourceAppeared>(&building_, pileConfig ? pileConfig->name() : NameId());
    if (GGameLevelScene* level = building_.levelScene()) (void)postGameEvent(level, appeared.get());
    launchPile(pile);
    return true;
}

TimedState BuildingProduction::jumpRotateState() const {
    RandomGenerator* random = getServices().getRandomGenerator();
    const s32 a = random ? static_cast<s32>(random->randRange(1, 13)) : 1;
    stringc name("JumpRotate");
    name.appendInt(a);
    const GGlobalConfig& globals = levelGlobals();
    // Jumps 10 to 13 use the long drop time and 1 to 9 the short one, so an 11 gives
    // "JumpRotate11" with the long time. Without a generator the first jump is used.
    return TimedState{NameId(name), a > 9 ? globals.longDropTime : globals.shortDropTime};
}

void BuildingProduction::collectFinishedPiles() {
    // The index advances only past piles that stay. Erasing moves the next pile into the same
    // place, and stepping on would skip it.
    for (u32 i = 0; i < piles_.size();) {
        GOnRoadLocationNode* pile = piles_[i];
        if (pile->onRoadState() != OnRoadState::Finished) {
            ++i;
            continue;
        }
        // drop may give back the last reference, and the pile is still needed to release its
        // workers, so it is held until the end of the round.
        RefHandle<GOnRoadLocationNode> keep = RefHandle<GOnRoadLocationNode>::share(pile);
        piles_.erase(i);
        pile->drop();
        pile->releaseWorkers(false);
        // The full bar left by the finished cycle is emptied, so the next one starts from zero.
        setElapsed(0);
    }
}

}  // namespace game

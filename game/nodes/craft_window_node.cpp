// The craft window: binding, the recipes of the current objectives, the
// crafting location's readiness, opening and closing, the lists, the craft
// click, the objective events, and the spider's input, step and thread.
#include "game/nodes/craft_window_node.h"

#include "engine/audio/sound_manager.h"
#include "engine/core/matrix4.h"
#include "engine/device/cursor_control.h"
#include "engine/device/engine_device.h"
#include "engine/nodes/text_node.h"
#include "engine/video/graphics_driver.h"
#include "engine/video/quad_batch.h"
#include "game/base/game_events.h"
#include "game/base/game_names.h"
#include "game/base/node_binding.h"
#include "game/config/game_services.h"
#include "game/config/global_config.h"
#include "game/nodes/craft_level_view.h"
#include "game/nodes/node_services.h"
#include "game/rules/objective.h"

#include <algorithm>
#include <cmath>

namespace game {

namespace {

// Milliseconds; used when there is no global config to read the limit from.
constexpr s32 kDefaultTimeToHide = 10000;

// Joins prefix and number without a separator: "Recipe" and 3 give "Recipe3". The results must
// match node and state names in the scene content.
NameId numberedName(const c8* prefix, s32 n) {
    stringc text(prefix);
    text.appendInt(n);
    return NameId(text);
}

SoundManager* soundManager() { return getDevice() ? getDevice()->getSoundManager() : nullptr; }

// A part among the node's direct children, else among its template root's.
BaseNode* partOf(BaseNode* node, NameId name) {
    // A control is searched through templatePart; any other node only among its direct children.
    if (node && node->isKindOf(NodeTypeId::Control)) return templatePart(static_cast<ControlNode*>(node), name);
    return node ? node->findChild(name, 1) : nullptr;
}

// Puts the node's middle on its "Bg" child's middle.
void centreOnBg(BaseNode* node) {
    if (!node) return;
    // Stays zero when there is no "Bg" part, and the pivot then falls on half the node's own size.
    vector3d bg(0.0f, 0.0f, 0.0f);
    if (BaseNode* part = partOf(node, names::nodes::Bg())) bg = part->getBounds();
    const vector3d& size = node->getBounds();
    // Adding 0.5 before the floor rounds to a whole pixel. A node 101 wide with a "Bg" 60 wide
    // gives 50.5 - 30 + 0.5 = 21, so the pivot is -21.
    node->setPivotPoint(vector2d(-std::floor(size.X / 2.0f - bg.X / 2.0f + 0.5f),
                                 -std::floor(size.Y / 2.0f - bg.Y / 2.0f + 0.5f)));
}

// Looks at the first child only: when that is no control the result is null, even if a later child
// is one.
ControlNode* firstChildControl(BaseNode* node) {
    if (!node || node->getChildren().empty()) return nullptr;
    BaseNode* first = node->getChildren()[0];
    return first->isKindOf(NodeTypeId::Control) ? static_cast<ControlNode*>(first) : nullptr;
}

map<NameId, s32> ingredientsOf(const CollectedItem& recipe) {
    map<NameId, s32> cost;
    // An ingredient listed twice is added up, so counts of 2 and 1 become a cost of 3 and the
    // stock is checked against the sum.
    for (const PersonageCount& ingredient : recipe.items) cost[ingredient.kind] += ingredient.count;
    return cost;
}

// The stretch count all craft windows share.
u32& stretchClock() {
    static u32 clock = 0;
    return clock;
}

}  // namespace

GCraftWindowNode::GCraftWindowNode(const ResourceKey& key, BaseNode* parent, BaseNode* sceneManager)
    : ControlNode(key, parent, sceneManager) {
    interval = kTimerInterval;
    // Adds the game events to the categories the base class set; the event map handles stage,
    // group and objective events.
    categoryMask |= EventCategory::Game;
}

GCraftWindowNode::~GCraftWindowNode() {
    // The timer is taken off first, so no tick arrives while the spider is being dropped.
    setTimerManager(nullptr);
    spiderWorld_ = nullptr;
    spider_ = nullptr;
}

// ---- Binding ----

void GCraftWindowNode::afterLoad() {
    namespace nn = names::nodes;
    const NameId collect = nn::CollectContainer();
    BaseNode* recipes = nullptr;
    (void)bindNodes(this, {
                              {collectList_, {collect, nn::CollectList()}, NodeNeed::Required},
                              {collectButtonsList_, {collect, nn::CollectButtonsList()}, NodeNeed::Required},
                              {recipes, {nn::RecipeContainer()}, NodeNeed::Required},
                              {closeButton_, {nn::RecipeContainer(), nn::ButtonClose()}, NodeNeed::Required},
                          });
    // Emptied first, so loading again does not append the same rows twice.
    recipeLists_.clear();
    // The recipe rows are numbered from "Recipe0"; as many as the content has.
    if (recipes) {
        // The child count is only the upper limit for the numbers tried. A number without a list
        // is skipped, and the later lists then move up one place in recipeLists_.
        const u32 count = recipes->getChildren().size();
        for (u32 i = 0; i < count; ++i) {
            BaseNode* list = recipes->findChild(numberedName("Recipe", static_cast<s32>(i)), 1);
            if (list && list->isKindOf(NodeTypeId::List)) recipeLists_.push_back(TypedNodeRef<ListNode, NodeTypeId::List>(list));
        }
    }
    setUpSpider();
}

// ---- Recipes and the location ----

bool GCraftWindowNode::isCrafted(NameId item) { return craftedItems_.binarySearch(item) >= 0; }

// The order is that of the recipes_ map, not of recipeNames_. The list rows, the buttons and the
// index of a click all rely on this one order, so they must keep coming from here.
array<NameId> GCraftWindowNode::uncraftedRecipes() {
    array<NameId> out;
    for (auto it = recipes_.getIterator(); !it.atEnd(); ++it) {
        if (!isCrafted(it.getKey())) out.push_back(it.getKey());
    }
    return out;
}

void GCraftWindowNode::fillRecipes() {
    // Fills only an empty map; whoever wants new recipes has to clear it first, as takeRecipesFrom
    // does.
    if (!recipes_.empty() || !level_) return;
    for (NameId name : recipeNames_) {
        const CollectedItem* entry = level_->findCollectedItem(name);
        // Names the level has no entry for are dropped without notice, and so are items crafted
        // earlier.
        if (entry && !isCrafted(name)) recipes_.insert(name, *entry);
    }
}

GCraftLocationView* GCraftWindowNode::findLocation() const { return level_ ? level_->findCraftLocation() : nullptr; }

// Rebuilds what the location offers and tells it which recipes the stock can cover. The level is
// remembered even when there is no crafting location, so later calls can use it.
void GCraftWindowNode::updateReadiness(GCraftLevelView* level) {
    level_ = level;
    GCraftLocationView* location = findLocation();
    if (!location) return;
    fillRecipes();
    // This has to be a copy: takeResources changes the map that resources() refers to, and would
    // otherwise be reading the amounts it is subtracting.
    const map<NameId, s32> offered = location->resources();
    location->takeResources(offered);
    array<NameId> ready;
    for (NameId item : uncraftedRecipes()) {
        const CollectedItem& recipe = recipes_.find(item).getValue();
        // The old offer was taken off above, so repeated calls do not pile up: an offer of 2 goes
        // to 0 and then back to 2. Recipes that lack ingredients are offered too; only the ready
        // list depends on the stock.
        location->resources()[item] += recipe.value;
        if (level_->hasResources(ingredientsOf(recipe))) ready.push_back(item);
    }
    BaseNode* node = location->locationNode();
    // A hidden location keeps its last state and its last craftable items.
    if (node && node->isVisible()) {
        location->playStateOnce(ready.empty() ? names::nodes::Idle() : names::nodes::Ready(), false);
        location->craftableItems() = ready;
    }
}

// ---- Opening and closing ----

void GCraftWindowNode::postPauseRequest(bool pause) {
    if (!level_) return;
    // The request goes to the level's own receiver and not up from this node. Without a level or a
    // receiver nothing is posted.
    if (EventReceiver* sink = level_->levelEventReceiver()) (void)postNewGameEvent<GEventPauseRequest>(sink, pause);
}

// Shows the window for the uncrafted recipes and asks the level to pause. An open window ignores
// the call, so the pause is requested once per opening.
void GCraftWindowNode::open(GCraftLevelView* level) {
    if (isOpen_) return;
    // Posted events and state changes can run code that drops the last outside reference; this one
    // keeps the node alive until the method ends.
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    resetSpider();
    // Set before the recipes are filled, because fillRecipes does nothing without a level.
    level_ = level;
    fillRecipes();
    const s32 n = static_cast<s32>(uncraftedRecipes().size());
    // With nothing left to craft only the event goes out: the window stays closed and the game is
    // not paused.
    if (n == 0) {
        (void)postNewGameEvent<GEventNoItemsToCraft>(this);
        return;
    }
    // Must come before fillItems, which returns at once while the window is closed.
    isOpen_ = true;
    if (SoundManager* sounds = soundManager()) (void)sounds->playCue(names::nodes::ObjectiveWindow(), false, 0);
    fillItems();
    postPauseRequest(true);
    if (parent_) {
        setState(numberedName("CraftShowCount", n), nullptr, NameId());
        // The hide state is fixed now, because a craft lowers the count before the window closes.
        // Opened with 3 recipes, it plays "CraftShowCount3" and later "CraftHideCount3", although
        // only 2 are left by then.
        hideState_ = numberedName("CraftHideCount", n);
        setEnabled(true);
    }
    // Starting below zero adds the grace time to the limit: the window hides after kOpenGraceMs
    // plus the limit, counted while it is not hovered.
    openTime_ = -kOpenGraceMs;
}

// Plays the hide state chosen at opening, brings the inventory strip's state back for the present
// stock, and ends the pause.
void GCraftWindowNode::close() {
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    // The parent is held as well, since its children change state twice here.
    if (RefHandle<BaseNode> parent = RefHandle<BaseNode>::share(parent_)) {
        parent->setChildrenState(hideState_, nullptr, 1);
        s32 k = 0;
        if (level_) {
            map<NameId, s32> inventory;
            // Character kinds are counted too, so the number covers every kind getInventory
            // reports and not only the items.
            level_->getInventory(inventory, true);
            for (auto it = inventory.getIterator(); !it.atEnd(); ++it) {
                if (it.getValue() > 0) ++k;
            }
        }
        // The number is that of kinds, not of pieces: 5 of one item and 2 of another give
        // "InvCountAppear2".
        parent->setChildrenState(numberedName("InvCountAppear", k), nullptr, 1);
        setEnabled(false);
    }
    isOpen_ = false;
    // Outside the parent check, so the pause ends even for a window without a parent.
    postPauseRequest(false);
}

// ---- The lists ----

void GCraftWindowNode::fillItems() {
    if (!isOpen_) return;
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    // Index i means the same recipe in the collect list, the button list and recipeLists_
    // throughout this method.
    const array<NameId> items = uncraftedRecipes();
    const s32 count = static_cast<s32>(items.size());
    ListNode* collect = collectList_.get();
    ListNode* buttons = collectButtonsList_.get();
    if (collect) collect->setItemsCount(0);
    if (buttons) buttons->setItemsCount(0);
    // All recipe rows go to 0, and only those in use get a count again below. Going from 3 recipes
    // to 2 therefore leaves the third row empty.
    for (const auto& list : recipeLists_) {
        if (ListNode* l = list.get()) l->setItemsCount(0);
    }
    if (collect) collect->setItemsCount(count);
    if (buttons) buttons->setItemsCount(count);
    for (s32 i = 0; collect && i < count; ++i) {
        BaseNode* item = partOf(collect->getElementNode(i), names::nodes::Item());
        if (!item || !item->isKindOf(NodeTypeId::Control)) continue;
        // The item's name doubles as the name of the state that shows it.
        item->setChildrenState(items[static_cast<u32>(i)], nullptr, 2);
        // Comes after the state change, because the state can alter the sizes the pivot is worked
        // out from.
        centreOnBg(item);
    }
    if (collect) collect->updateElements();
    if (buttons) buttons->updateElements();

    // The ingredient rows: each list's first child control per element.
    array<ControlNode*> rows;
    // These two arrays run parallel to rows: entry r of each belongs to the same ingredient row,
    // so the three are always pushed together.
    array<NameId> rowIngredients;
    array<s32> rowCounts;
    for (s32 i = 0; i < count; ++i) {
        const CollectedItem& recipe = recipes_.find(items[static_cast<u32>(i)]).getValue();
        const s32 c = static_cast<s32>(recipe.items.size());
        // The spelling is part of the state's name and has to match the scene content; 3
        // ingredients give "EllementCount3".
        const NameId countState = numberedName("EllementCount", c);
        // There may be more recipes than rows in the content. The extra ones get no ingredient
        // list, but their craft button is still set below.
        ListNode* list = static_cast<u32>(i) < recipeLists_.size() ? recipeLists_[static_cast<u32>(i)].get() : nullptr;
        if (list) {
            list->setItemsCount(c);
            list->setChildrenState(countState, nullptr, 1);
        }
        // There is one close button for all rows, so it follows the first recipe's ingredient
        // count.
        if (i == 0) {
            if (ControlNode* button = closeButton_.get()) button->setState(countState, nullptr, NameId());
        }
        if (buttons) {
            if (ControlNode* craft = firstChildControl(buttons->getElementNode(i))) craft->setChildrenState(countState, nullptr, 1);
        }
        if (!list) continue;
        for (s32 j = 0; j < c; ++j) {
            const PersonageCount& ingredient = recipe.items[static_cast<u32>(j)];
            ControlNode* row = firstChildControl(list->getElementNode(j));
            if (!row) continue;
            row->setChildrenState(ingredient.kind, nullptr, 2);
            if (ControlNode* root = row->getTemplateRoot()) centreOnBg(root->findChild(names::nodes::Icon(), 1));
            BaseNode* text = partOf(row, names::nodes::Text());
            if (text && text->isKindOf(NodeTypeId::Text)) {
                const s32 stock = level_ ? level_->getStock(ingredient.kind) : 0;
                stringw shown;
                // The stock is capped at the need: 7 in stock with 3 needed shows "3/3", 1 in
                // stock shows "1/3".
                shown.appendInt(std::min(stock, ingredient.count));
                shown.append(u"/");
                shown.appendInt(ingredient.count);
                static_cast<TextNode*>(text)->setText(shown);
            }
            rows.push_back(row);
            rowIngredients.push_back(ingredient.kind);
            rowCounts.push_back(ingredient.count);
        }
    }
    if (collect) collect->updateElements();
    if (buttons) buttons->updateElements();
    // The stock states are applied in a second pass, after the lists have been updated with all
    // their texts and icons.
    for (u32 r = 0; r < rows.size(); ++r) {
        // Without a level every row shows the shortage.
        const bool enough = level_ && level_->hasStock(rowIngredients[r], rowCounts[r]);
        rows[r]->setChildrenState(enough ? names::nodes::NormalState() : names::nodes::Shortage(), nullptr, 1);
    }
    if (collect) collect->updateElements();
    if (buttons) buttons->updateElements();
}

// ---- Events ----

const EventMap& GCraftWindowNode::getEventMap() {
    static const EventMap eventMap = extendEventMap(
        ControlNode::getEventMap(),
        {
            {EventId::SceneControlClicked, &eventHandler<&GCraftWindowNode::onControlClicked>},
            {EventId::SceneListSelectionChanged, &eventHandler<&GCraftWindowNode::onListSelectionChanged>},
            {EventId::SceneListItemClicked, &eventHandler<&GCraftWindowNode::onListItemClicked>},
            {GameEventId::StageComplete, &eventHandler<&GCraftWindowNode::onStageComplete>},
            {GameEventId::GroupActivated, &eventHandler<&GCraftWindowNode::onGroupActivated>},
            {GameEventId::ObjectiveComplete, &eventHandler<&GCraftWindowNode::onObjectiveComplete>},
        });
    return eventMap;
}

bool GCraftWindowNode::onControlClicked(CEventSceneControlClicked* event) {
    // Any other control's click is left unhandled.
    if (!event || !event->control || !(event->control->getName() == names::nodes::ButtonClose())) return false;
    close();
    return true;
}

// Starts the craft behind the clicked button. Every refusal comes before the first change, so a
// click that fails costs the player nothing.
bool GCraftWindowNode::onListItemClicked(CEventSceneListItemClicked* event) {
    if (!event || !event->list || !(event->list->getName() == names::nodes::CollectButtonsList())) return false;
    if (!event->list->isKindOf(NodeTypeId::List) || !level_) return false;
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    const array<NameId> items = uncraftedRecipes();
    // A click outside the uncrafted recipes (a stale or hostile index) does
    // nothing.
    if (event->index < 0 || static_cast<u32>(event->index) >= items.size()) return false;
    const NameId item = items[static_cast<u32>(event->index)];
    // A copy, because the calls below can lead to objective events that clear recipes_ while its
    // amounts are still needed.
    const CollectedItem recipe = recipes_.find(item).getValue();
    const map<NameId, s32> cost = ingredientsOf(recipe);
    if (!level_->hasResources(cost)) return false;
    // A location busy with an item keeps it: the ingredients stay in the stock.
    GCraftLocationView* location = findLocation();
    // The location is asked before the stock is touched. A level without a crafting location skips
    // this step, and the craft still counts.
    if (location && !location->startCraft(item, recipe.value)) return false;
    level_->removeResources(cost);
    // The count grows before the objective checks itself, so that check already sees this craft.
    level_->addCollectedItemCount(item, recipe.value);
    (void)level_->updateLevelObjective(0);
    RefHandle<CEvent> changed = makeRef<GEventAvailabilityChanged>();
    postEvent(this, RouteMode::SelfThenUp, changed.get());
    // The recipe stays in recipes_; being listed here is what makes uncraftedRecipes leave it out
    // from now on.
    craftedItems_.push_back(item);
    close();
    return false;
}

// Forgets the crafted items as well, so the next stage may ask for the same item again.
bool GCraftWindowNode::onStageComplete(GEventStageComplete*) {
    recipes_.clear();
    recipeNames_.clear();
    craftedItems_.clear();
    if (isOpen_) close();
    return false;
}

// Swaps in a new set of recipe names. craftedItems_ is kept, so an item made earlier in the stage
// does not come back when the new set names it too.
void GCraftWindowNode::takeRecipesFrom(const stringw& collectedItems, bool lockHide) {
    recipes_.clear();
    recipeNames_ = splitNames(stringc(collectedItems.c_str()), true);
    lockHide_ = lockHide;
    // An open window still shows the old rows, so it is closed and not refilled.
    if (isOpen_) close();
    // The recipes were cleared above, so this fills them from the new names when there is a
    // crafting location; without one, open() does it.
    updateReadiness(level_);
}

bool GCraftWindowNode::onGroupActivated(GEventGroupActivated* event) {
    // A group without collected items leaves the present recipes in place.
    if (event && !event->collectedItems.empty()) takeRecipesFrom(event->collectedItems, event->lockHideCraftOnTimer);
    return false;
}

bool GCraftWindowNode::onObjectiveComplete(GEventObjectiveComplete* event) {
    if (!event) return false;
    const NameId userStageComplete = names::UserStageCompleteObjective();
    // The event can match by its own name or by the kind of its objective; either is enough.
    const bool stageCompleteObjective =
        event->name == userStageComplete || (event->objective && event->objective->kindName == userStageComplete);
    if (stageCompleteObjective) {
        // Here the window only closes; the lists are cleared by onStageComplete.
        if (isOpen_) close();
    } else if (!event->collectedItems.empty()) {
        takeRecipesFrom(event->collectedItems, event->lockHideCraftOnTimer);
    }
    return false;
}

// ---- The timer ----

bool GCraftWindowNode::onTimer(u32 elapsedMs) {
    // A closed window keeps its timer attached, but neither the hide count nor the spider moves.
    if (!isOpen_) return true;
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    // Hovering pauses the count and does not reset it; lockHide_ keeps the window open until
    // something else closes it.
    if (!hovered_ && !lockHide_) {
        openTime_ += static_cast<s32>(elapsedMs);
        GameServices* app = theApp();
        const s32 limit = app && app->globalConfig() ? app->globalConfig()->timeToHideCraftWindow : kDefaultTimeToHide;
        if (openTime_ >= limit) close();
    }
    if (spiderWorld_) spiderWorld_->update(elapsedMs);
    if (spider_) spider_->update(elapsedMs);
    checkStretch(elapsedMs);
    return true;
}

// ---- The spider ----

void GCraftWindowNode::setUpSpider() {
    namespace nn = names::nodes;
    (void)bindNodes(this, {
                              {linkPoint_, {nn::PaukHolder(), NodeStep(nn::PaukLinkPoint(), -1)}, NodeNeed::Required},
                              {spiderNode_, {nn::PaukHolder(), NodeStep(nn::Pauk(), -1)}, NodeNeed::Required},
                          });
    // Every load makes a new body, thread and world, so nothing of an earlier swing is carried
    // over.
    spider_ = makeRef<SpiderBody>();
    spiderWorld_ = makeRef<SpiderWorld>(spider_.get());
    if (BaseNode* node = spiderNode_.get()) {
        spider_->node = node;
        spider_->position = vector2d(node->getPosition().X / SpiderBody::kPixelsPerUnit,
                                     node->getPosition().Y / SpiderBody::kPixelsPerUnit);
    }
    RefHandle<SpiderSpring> spring = makeRef<SpiderSpring>();
    if (BaseNode* link = linkPoint_.get()) {
        // The anchor is fixed here, in units of 10 pixels. No anchor node is given to the spring,
        // so its update leaves this point alone.
        spring->anchor = vector2d(link->getPosition().X / SpiderBody::kPixelsPerUnit,
                                  link->getPosition().Y / SpiderBody::kPixelsPerUnit);
    }
    spring->restLength = kSpiderRestLength;
    spring->stiffness = kSpiderStiffness;
    spring->damping = kSpiderDamping;
    // The body takes its own reference; the local handle ends with this method.
    spider_->addSpring(spring.get());
}

void GCraftWindowNode::resetSpider() {
    BaseNode* node = spiderNode_.get();
    if (!node || !spider_) return;
    // The default state comes first, because the body's position is then read back from the node.
    node->setState(names::nodes::Default(), nullptr, NameId());
    spider_->velocity = vector2d(0.0f, 0.0f);
    spider_->whooshArmed = true;
    spider_->position =
        vector2d(node->getPosition().X / SpiderBody::kPixelsPerUnit, node->getPosition().Y / SpiderBody::kPixelsPerUnit);
}

// Where the body belongs for a pointer position: its place at the grab plus the pointer's movement
// since, turned into the parent's space. Under a parent scaled by 2, moving the pointer 40 pixels
// is 20 node pixels, or 2 units.
vector2d GCraftWindowNode::spiderTarget(const vector2d& pointer) const {
    vector2d offset(pointer.X - dragMouseStart_.X, pointer.Y - dragMouseStart_.Y);
    if (BaseNode* node = spiderNode_.get()) {
        if (BaseNode* parent = node->getParent()) {
            matrix4 inverse;
            if (parent->getWorldMatrix().getInverse2D(inverse)) {
                // The offset is a movement and not a point, so the parent's translation must not
                // be added; only its rotation and scale are undone.
                inverse.M[12] = 0.0f;
                inverse.M[13] = 0.0f;
                inverse.transformVect2D(offset);
            }
        }
    }
    return vector2d(dragBodyStart_.X + offset.X / SpiderBody::kPixelsPerUnit,
                    dragBodyStart_.Y + offset.Y / SpiderBody::kPixelsPerUnit);
}

// Plays the creak when the dragged thread has grown enough between two checks. It measures to the
// pointer's target and not to the body.
void GCraftWindowNode::checkStretch(u32 elapsedMs) {
    u32& clock = stretchClock();
    // Shared by all craft windows, so with several open their ticks add up and the check comes
    // round sooner.
    clock += elapsedMs;
    if (clock < kStretchCheckMs) return;
    clock = 0;
    if (!dragging_) {
        // Forgotten between drags, so a new drag is not compared with the length of the last one.
        lastStretch_ = 0.0f;
        return;
    }
    if (!spider_ || spider_->springs.empty()) return;
    // The pointer where the system has it; without a cursor (a device with
    // no window) where the last mouse event put it.
    vector2d pointer = lastPointer_;
    if (CCursorControl* cursor = getDevice() ? getDevice()->getCursorControl() : nullptr) {
        const IntPoint at = cursor->getPosition();
        pointer = vector2d(static_cast<f32>(at.x), static_cast<f32>(at.y));
    }
    const vector2d target = spiderTarget(pointer);
    vector2d link(0.0f, 0.0f);
    if (BaseNode* node = linkPoint_.get()) {
        link = vector2d(node->getPosition().X / SpiderBody::kPixelsPerUnit, node->getPosition().Y / SpiderBody::kPixelsPerUnit);
    }
    const f32 dx = target.X - link.X, dy = target.Y - link.Y;
    const f32 l = std::sqrt(dx * dx + dy * dy);
    // A slack thread is not recorded, so the last stretched length stays for the next comparison.
    if (l <= spider_->springs[0]->restLength) return;
    // The first stretched length of a drag is only stored, as there is nothing to compare it with.
    // After that, going from 32 to 35 units counts as a growth of 3.
    if (lastStretch_ > 1e-6f && l - lastStretch_ > kCreakStretch) {
        if (SoundManager* sounds = soundManager()) (void)sounds->playCue(names::nodes::SpiderBackward(), false, 0);
    }
    lastStretch_ = l;
}

// Watches the mouse on its way to the children to grab, move and release the spider. The event is
// passed on in each of these cases, so the controls still receive it.
bool GCraftWindowNode::routeToChildren(u32 mode, CEvent* event) {
    if (runPreHandlers(event)) return true;
    if (event->typeId() == EventId::InputMouseMove || event->typeId() == EventId::InputMouseLeftDown ||
        event->typeId() == EventId::InputMouseLeftUp) {
        const auto* mouse = static_cast<const CEventInputMouse*>(event);
        lastPointer_ = vector2d(static_cast<f32>(mouse->x), static_cast<f32>(mouse->y));
    }
    if (spider_) {
        switch (event->typeId()) {
            case EventId::InputMouseLeftDown: {
                const auto* press = static_cast<const CEventInputMouse*>(event);
                const vector2d point(static_cast<f32>(press->x), static_cast<f32>(press->y));
                // Only a press on the spider itself starts a drag. The body's position and the
                // pointer are both stored, so the spider does not jump to the pointer.
                if (BaseNode* node = spiderNode_.get(); node && node->hitTest(point)) {
                    dragging_ = true;
                    // While held, the step skips forces and movement, and the position comes from
                    // the mouse alone.
                    spider_->held = true;
                    spider_->whooshArmed = true;
                    spider_->velocity = vector2d(0.0f, 0.0f);
                    dragBodyStart_ = spider_->position;
                    dragMouseStart_ = point;
                }
                break;
            }
            case EventId::InputMouseMove:
                if (dragging_) {
                    const auto* move = static_cast<const CEventInputMouse*>(event);
                    // Only the body moves here; its node follows at the next timer step.
                    spider_->position = spiderTarget(vector2d(static_cast<f32>(move->x), static_cast<f32>(move->y)));
                }
                break;
            case EventId::InputMouseLeftUp:
                dragging_ = false;
                // The velocity has been zero since the grab, so the released spider starts from
                // rest and the stretched thread sets it moving.
                spider_->held = false;
                break;
            default:
                break;
        }
    }
    return ControlNode::routeToChildren(mode, event);
}

// ---- Drawing ----

void GCraftWindowNode::collectRenderItems(array<RenderItem>& list) {
    if (!visible_) return;
    // Colour and depth are read below, so they have to be brought up to date first.
    updateIfDirty();
    if (BaseNode* node = spiderNode_.get(); node && worldColor_.getAlpha() > 0) {
        // The window adds itself at the spider's depth, so that render() draws the thread there.
        list.push_back(RenderItem{this, 0, node->getWorldDepth()});
    }
    ControlNode::collectRenderItems(list);
    // The timer is attached when items are first collected, as soon as the scene has a manager to
    // give, and not again after that.
    if (!getTimerManager()) {
        if (CTimerManager* timers = sceneTimerManager(this)) setTimerManager(timers);
    }
}

void GCraftWindowNode::render(IGraphicsDriver* driver) {
    if (!driver || !spider_) return;
    // Quads batched so far are drawn out first; otherwise they would come after the line and could
    // cover it.
    if (QuadBatch* batch = driver->getQuadBatch()) batch->flush();
    // The line's ends are transformed here in code, so the driver must not transform them again.
    driver->setTransform(TransformState::World, identityMatrix());
    driver->apply2DRenderStates();
    // The body is where its node is, in the node's parent's space, and the
    // anchor where the link point is, in the link point's parent's space:
    // the thread joins the two nodes wherever their holder puts them.
    auto spaceOf = [this](BaseNode* node) -> const matrix4& {
        BaseNode* parent = node ? node->getParent() : nullptr;
        // A missing node or parent falls back to the window's own matrix.
        return parent ? parent->getWorldMatrix() : worldMatrix_;
    };
    BaseNode* spiderNode = spiderNode_.get();
    BaseNode* link = linkPoint_.get();
    const matrix4& bodySpace = spaceOf(spiderNode);
    // Without a link point the anchor is taken to be in the same space as the body.
    const matrix4& anchorSpace = link ? spaceOf(link) : bodySpace;
    for (const RefHandle<SpiderSpring>& spring : spider_->springs) {
        // Back from units to node pixels before the matrix is applied: 3 units are 30 pixels.
        vector2d from(spider_->position.X * SpiderBody::kPixelsPerUnit, spider_->position.Y * SpiderBody::kPixelsPerUnit);
        vector2d to(spring->anchor.X * SpiderBody::kPixelsPerUnit, spring->anchor.Y * SpiderBody::kPixelsPerUnit);
        bodySpace.transformVect2D(from);
        anchorSpace.transformVect2D(to);
        driver->drawLine(from, to, color(0xFFFFFFFFu));
    }
}

}  // namespace game

// The spawner: start delay and rate, the copies it makes, and its
// reflected values.
#include "engine/nodes/spawner_node.h"

#include "engine/core/property_data.h"
#include "engine/device/engine_services.h"
#include "engine/scene/scene_keys.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/template_collection_node.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kyr {

namespace {

// Turns timer ticks into child copies of named templates. The names are kept apart from the nodes
// they resolve to, so they can be set before a scene exists and are looked up again when the node
// is attached or the templates change. One signed millisecond counter serves both the start delay,
// as a negative value, and the spawn rate: each tick raises it, and whole spawn intervals are
// taken off and handed to spawn(). Every tick first ages the copies whose class has no "LifeTime"
// property, so a copy is never aged by the tick that made it.
constexpr f32 kMsPerSecond = 1000.0f;

RandomGenerator& random() { return *getServices().getRandomGenerator(); }

SpawnerNode& self(Reflected& object) { return static_cast<SpawnerNode&>(object); }
const SpawnerNode& self(const Reflected& object) { return static_cast<const SpawnerNode&>(object); }

stringc textOf(const RefHandle<CPropertyData>& value) {
    // The type id is checked before the cast; a missing value or one of another type gives the
    // same result as an empty text.
    if (!value || value->typeId() != kPropertyTypeString) return stringc();
    return static_cast<const CPropertyDataString*>(value.get())->value;
}

// A drawn "LifeTime" as whole milliseconds, held inside the int range.
s32 wholeLifetime(f32 ms) {
    // Only NaN differs from itself. It has to go first, because both range tests below are false
    // for NaN and the cast of it would be undefined.
    if (!(ms == ms)) return 0;
    if (ms <= -2147483648.0f) return -2147483647 - 1;
    // 2147483520 is the largest float below 2^31, since floats are 128 apart there. Anything
    // larger would overflow the cast, while an ordinary 1234.9 just becomes 1234.
    if (ms >= 2147483520.0f) return 2147483520;
    return static_cast<s32>(ms);
}

void setTemplateValue(Reflected& o, const RefHandle<CPropertyData>& v) { self(o).setObjTemplate(textOf(v)); }
RefHandle<CPropertyData> getTemplateValue(const Reflected& o) {
    return RefHandle<CPropertyData>::adopt(new CPropertyDataString(self(o).getObjTemplate()));
}
}  // namespace

SpawnerNode::SpawnerNode(const ResourceKey& key, BaseNode* parent, BaseNode* sceneManager)
    : BaseNode(key, parent, sceneManager) {
    interval = kTimerInterval;
}

SpawnerNode::~SpawnerNode() {
    expiring_.clear();
    templates_.clear();
    objectProperties_ = nullptr;
    templateNames_.clear();
    setTimerManager(nullptr);
}

// Read and copied as stored. The templates, the enabled flag and the object
// properties stay by hand: setting the first two resolves templates and
// starts or stops the timer.
const SceneKeyList& SpawnerNode::sceneKeys() {
    static const SceneKeyList keys = {
        sceneKey<"IsSpawnedObjectGhost", &SpawnerNode::ghost_, &SpawnerNode::setGhost>(true),
        // kSceneKeyStartDelay: the start delay is drawn again once read.
        sceneKey<"ObjectsSpawnStartDelayRange", &SpawnerNode::startDelayRange>(),
        sceneKey<"ObjectsPerSecRange", &SpawnerNode::rateRange>(vector2d(1.0f, 1.0f)),
        sceneKey<"ObjectsLifeTimeRange", &SpawnerNode::lifetimeRange>(vector2d(1000.0f, 1000.0f)),
        sceneKey<"ObjectsXDeltaRange", &SpawnerNode::xOffsetRange>(),
        sceneKey<"ObjectsYDeltaRange", &SpawnerNode::yOffsetRange>(),
        sceneKey<"ObjectsRotationDeltaRange", &SpawnerNode::rotationRange>(),
    };
    return keys;
}

void SpawnerNode::declareProperties(PropertyTable& table) {
    // Only a text value names templates.
    table.add("ObjTemplate", &setTemplateValue, &getTemplateValue);
    addProperty<"Enabled", &SpawnerNode::setEnabled, &SpawnerNode::isEnabled>(table);
    addSceneKeyProperties(table, sceneKeys());
}

void SpawnerNode::writeProperties(PropertySet& set) const {
    BaseNode::writeProperties(set);
    if (!templateNames_.empty()) {
        set.add("ObjTemplate", RefHandle<CPropertyData>::adopt(new CPropertyDataString(getObjTemplate())));
    }
    writeSceneKeys(*this, {sceneKeys(), 0, kSceneKeyStartDelay}, set);
    // Written only when off: reading a set without the key leaves the flag alone, and it starts as
    // true.
    if (!enabled_) set.add("Enabled", CPropertyDataBool::create(false));
    writeSceneKeys(*this, {sceneKeys(), kSceneKeyStartDelay, sceneKeys().size()}, set);
    if (objectProperties_) {
        set.add("ObjectsProperties", RefHandle<CPropertyData>::adopt(new CPropertyDataProperties(objectProperties_)));
    }
}

void SpawnerNode::readProperties(const PropertySet& set) {
    BaseNode::readProperties(set);
    // The ranges come first because both drawStartDelay() and setEnabled() below draw from
    // startDelayRange; read later, the delay would come from the old range.
    readSceneKeys(*this, {sceneKeys(), kSceneKeyStartDelay, sceneKeys().size()}, set);
    drawStartDelay();
    if (set.indexOf("ObjectsProperties") >= 0) {
        RefHandle<CPropertyData> value = set.get("ObjectsProperties");
        if (value && value->typeId() == kPropertyTypeProperties) {
            objectProperties_ = static_cast<const CPropertyDataProperties*>(value.get())->value;
        }
    }
    if (set.indexOf("ObjTemplate") >= 0) setObjTemplate(textOf(set.get("ObjTemplate")));
    // When the key is present this replaces the delay drawn above: on draws a new one, off sets
    // the counter to 0. Without the key the first draw stands.
    if (set.indexOf("Enabled") >= 0) setEnabled(propertyToBool(set.get("Enabled"), SpawnerNode::kNodeClassName, "Enabled"));
    readSceneKeys(*this, {sceneKeys(), 0, kSceneKeyStartDelay}, set);
}

void SpawnerNode::copyOwnFields(const BaseNode& source, BaseNode* sceneManager) {
    if (!source.isKindOf(NodeTypeId::Spawner)) return;
    const auto* other = static_cast<const SpawnerNode*>(&source);
    copySceneKeys(*this, sceneKeys(), source);
    drawStartDelay();
    templateNames_ = other->templateNames_;
    // The manager passed in wins over the node's own. If neither is a SceneManager, only the names
    // are copied and the templates wait for a later resolve.
    BaseNode* manager = sceneManager ? sceneManager : sceneManager_;
    if (auto* scenes = dynamic_cast<SceneManager*>(manager)) resolveTemplates(scenes->getTemplateCollection());
    setEnabled(other->enabled_);
    // Shares the set instead of duplicating it, so a change made to it through one spawner shows
    // in the other.
    objectProperties_ = other->objectProperties_;
}

CTimerManager* SpawnerNode::sceneTimers() const {
    auto* manager = dynamic_cast<SceneManager*>(sceneManager_);
    return manager ? manager->getTimerManager() : nullptr;
}

// The delay is stored as negative time: a drawn 500 starts the counter at -500. At 10 objects per
// second the first copy comes after about 600 ms, the delay plus one full interval of 100 ms.
void SpawnerNode::drawStartDelay() { accumulator_ = -random().randomRange(startDelayRange.X, startDelayRange.Y); }

void SpawnerNode::setObjTemplate(const stringc& names) {
    templateNames_ = splitNames(names, true);
    if (auto* scenes = dynamic_cast<SceneManager*>(sceneManager_)) resolveTemplates(scenes->getTemplateCollection());
}

stringc SpawnerNode::getObjTemplate() const {
    stringc text;
    for (u32 i = 0; i < templateNames_.size(); ++i) {
        if (i > 0) text.append(";");
        text.append(templateNames_[i].str());
    }
    return text;
}

void SpawnerNode::resolveTemplates(const TemplateCollectionNode* collection) {
    // Without a collection the templates held so far stay in use.
    if (!collection) return;
    templates_.clear();
    for (const NameId& name : templateNames_) {
        // Names not found are skipped, so templates_ can be shorter than templateNames_ and their
        // indexes need not match. A name held twice gives two entries and so twice the chance of
        // being chosen.
        if (BaseNode* found = collection->findTemplate(name)) templates_.push_back(RefHandle<BaseNode>::share(found));
    }
}

bool SpawnerNode::onSceneAttached(CEventSceneAttached* event) {
    if (event && event->sceneManager) resolveTemplates(event->sceneManager->getTemplateCollection());
    return false;
}

bool SpawnerNode::onTemplatesChanged(CEventSceneTemplatesChanged* event) {
    if (event) resolveTemplates(event->templates);
    return false;
}

void SpawnerNode::setEnabled(bool enabled) {
    enabled_ = enabled;
    if (!enabled) {
        accumulator_ = 0.0f;
        setTimerManager(nullptr);
        return;
    }
    // Turning on a spawner that is already on also restarts its delay.
    drawStartDelay();
    setTimerManager(sceneTimers());
}

void SpawnerNode::collectRenderItems(array<RenderItem>& list) {
    BaseNode::collectRenderItems(list);
    // setEnabled() finds no timers while the node has no scene manager, and a new node is on
    // without having joined. This catches up at the next collection and keeps the delay already
    // drawn.
    if (enabled_ && !getTimerManager()) setTimerManager(sceneTimers());
}

bool SpawnerNode::onTimer(u32 elapsedMs) {
    if (!expiring_.empty()) {
        RefHandle<BaseNode> keepSelf = detail::holdWhileDelivering(this);
        // Capped so that the cast keeps the value positive; a larger u32 would turn negative and
        // lengthen the lifetimes.
        const s32 elapsed = static_cast<s32>(std::min<u32>(elapsedMs, static_cast<u32>(INT32_MAX)));
        array<Expiring> kept;
        array<RefHandle<BaseNode>> ended;
        for (Expiring& entry : expiring_) {
            // Compared before subtracting, so the result never drops below 0. A lifetime of 1000
            // with ticks of 30 ms has 10 left after 33 ticks and ends on the 34th; zero or
            // negative lifetimes end on the first.
            entry.remainingMs = entry.remainingMs > elapsed ? entry.remainingMs - elapsed : 0;
            if (entry.remainingMs > 0) {
                kept.push_back(entry);
            } else {
                ended.push_back(entry.copy);
            }
        }
        // The list is settled before any child is removed, so code run by a removal does not meet
        // a half-walked list.
        expiring_ = kept;
        for (const RefHandle<BaseNode>& copy : ended) {
            // A copy that has since moved to another parent is left there and merely forgotten.
            if (copy->getParent() == this) (void)removeChild(copy.get());
        }
    }
    accumulator_ += static_cast<f32>(elapsedMs);
    if (accumulator_ <= 0.0f) return true;
    // Drawn anew on each tick past the delay, so the interval varies from tick to tick within the
    // range.
    const f32 rate = random().randomRange(rateRange.X, rateRange.Y);
    const f32 spawnInterval = kMsPerSecond / rate;
    const f32 due = std::trunc(accumulator_ / spawnInterval);
    // Written negated so that NaN also waits. A rate of 0 makes the interval infinite and due 0;
    // the time then stays in the counter for a later tick.
    if (!(due >= 1.0f)) return true;
    // Keeps the remainder: 620 ms at an interval of 250 gives 2 copies and leaves 120 for the next
    // tick.
    accumulator_ -= spawnInterval * due;
    // All the due time is used up, but one tick makes a bounded number of
    // copies: a huge rate from a file must not flood the tree in one go.
    spawn(due < static_cast<f32>(kMaxSpawnsPerTick) ? static_cast<u32>(due) : kMaxSpawnsPerTick);
    return true;
}

void SpawnerNode::spawn(u32 count) {
    if (templates_.empty() || count == 0) return;
    const u32 templateCount = templates_.size();
    for (u32 n = 0; n < count; ++n) {
        // Held: a property setter below might rearrange the collection.
        RefHandle<BaseNode> chosen = templates_[random().randRange(0, templateCount - 1)];
        // The values go on the copy: the template is shared by every spawner
        // that names it and stays as its file made it.
        RefHandle<BaseNode> copy = chosen->clone(this, sceneManager_);
        // The draws are made whether or not a copy came, so that the
        // sequence does not depend on it.
        if (copy && objectProperties_) {
            for (u32 i = 0; i < objectProperties_->getCount(); ++i) {
                // Applied before the spawner's own values, so the drawn lifetime, position and
                // rotation below override entries of the same meaning.
                copy->setProperty(objectProperties_->getName(i), objectProperties_->valueAt(i));
            }
        }
        const s32 lifetime = wholeLifetime(random().randomRange(lifetimeRange.X, lifetimeRange.Y));
        // Separate statements fix the order of the draws, Y before X; as arguments of one call
        // their order would be unspecified and the random sequence could differ.
        const f32 dy = random().randomRange(yOffsetRange.X, yOffsetRange.Y);
        const f32 dx = random().randomRange(xOffsetRange.X, xOffsetRange.Y);
        const f32 r = random().randomRange(rotationRange.X, rotationRange.Y);
        if (!copy) continue;
        copy->setProperty("LifeTime", CPropertyDataInt::create(lifetime));
        // A class that declares "LifeTime" is left to end its copies itself; for the others
        // onTimer() does the counting.
        if (copy->getPropertyTable().indexOf("LifeTime") < 0) expiring_.push_back({copy, lifetime});
        // The offsets replace X and Y of the copy rather than adding to them; only its depth is
        // kept.
        copy->setPosition(vector3d(dx, dy, copy->getPosition().Z));
        copy->setRotation(vector3d(0.0f, 0.0f, r));
        if (ghost_) copy->setWrittenToFiles(false);
        // A template kept hidden still gives visible copies.
        copy->setVisible(true);
    }
}

}  // namespace kyr

// The spawner: start delay and rate, the copies it makes, and its
// reflected values.
#include "engine/nodes/spawner_node.h"

#include "engine/core/property_data.h"
#include "engine/device/engine_services.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/template_collection_node.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kyr {

namespace {

constexpr f32 kMsPerSecond = 1000.0f;

RandomGenerator& random() { return *getServices().getRandomGenerator(); }

SpawnerNode& self(Reflected& object) { return static_cast<SpawnerNode&>(object); }
const SpawnerNode& self(const Reflected& object) { return static_cast<const SpawnerNode&>(object); }

stringc textOf(const RefHandle<CPropertyData>& value) {
    if (!value || value->typeId() != kPropertyTypeString) return stringc();
    return static_cast<const CPropertyDataString*>(value.get())->value;
}

// A drawn "LifeTime" as whole milliseconds, held inside the int range.
s32 wholeLifetime(f32 ms) {
    if (!(ms == ms)) return 0;
    if (ms <= -2147483648.0f) return -2147483647 - 1;
    if (ms >= 2147483520.0f) return 2147483520;
    return static_cast<s32>(ms);
}

void setTemplateValue(Reflected& o, const RefHandle<CPropertyData>& v) { self(o).setObjTemplate(textOf(v)); }
RefHandle<CPropertyData> getTemplateValue(const Reflected& o) {
    return RefHandle<CPropertyData>::adopt(new CPropertyDataString(self(o).getObjTemplate()));
}
template <vector2d SpawnerNode::*Field>
void setRange(Reflected& o, const RefHandle<CPropertyData>& v) {
    self(o).*Field = propertyToVector2d(v, SpawnerNode::kNodeClassName, "range");
}
template <vector2d SpawnerNode::*Field>
RefHandle<CPropertyData> getRange(const Reflected& o) {
    return CPropertyDataVector2d::create(self(o).*Field);
}

void writeRange(PropertySet& set, const c8* name, const vector2d& value, const vector2d& defaultValue) {
    if (!(value == defaultValue)) set.add(name, CPropertyDataVector2d::create(value));
}

void readRange(const PropertySet& set, const c8* name, vector2d& field) {
    if (set.indexOf(name) >= 0) field = propertyToVector2d(set.get(name), SpawnerNode::kNodeClassName, name);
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

void SpawnerNode::declareProperties(PropertyTable& table) {
    // Only a text value names templates.
    table.add("ObjTemplate", &setTemplateValue, &getTemplateValue);
    addProperty<"Enabled", &SpawnerNode::setEnabled, &SpawnerNode::isEnabled>(table);
    addProperty<"IsSpawnedObjectGhost", &SpawnerNode::setGhost, &SpawnerNode::isGhost>(table);
    table.add("ObjectsSpawnStartDelayRange", &setRange<&SpawnerNode::startDelayRange>,
              &getRange<&SpawnerNode::startDelayRange>);
    table.add("ObjectsPerSecRange", &setRange<&SpawnerNode::rateRange>, &getRange<&SpawnerNode::rateRange>);
    table.add("ObjectsLifeTimeRange", &setRange<&SpawnerNode::lifetimeRange>, &getRange<&SpawnerNode::lifetimeRange>);
    table.add("ObjectsXDeltaRange", &setRange<&SpawnerNode::xOffsetRange>, &getRange<&SpawnerNode::xOffsetRange>);
    table.add("ObjectsYDeltaRange", &setRange<&SpawnerNode::yOffsetRange>, &getRange<&SpawnerNode::yOffsetRange>);
    table.add("ObjectsRotationDeltaRange", &setRange<&SpawnerNode::rotationRange>,
              &getRange<&SpawnerNode::rotationRange>);
}

void SpawnerNode::writeProperties(PropertySet& set) const {
    BaseNode::writeProperties(set);
    if (!templateNames_.empty()) {
        set.add("ObjTemplate", RefHandle<CPropertyData>::adopt(new CPropertyDataString(getObjTemplate())));
    }
    if (!ghost_) set.add("IsSpawnedObjectGhost", CPropertyDataBool::create(false));
    if (!enabled_) set.add("Enabled", CPropertyDataBool::create(false));
    const vector2d zero;
    writeRange(set, "ObjectsSpawnStartDelayRange", startDelayRange, zero);
    writeRange(set, "ObjectsPerSecRange", rateRange, vector2d(1.0f, 1.0f));
    writeRange(set, "ObjectsLifeTimeRange", lifetimeRange, vector2d(1000.0f, 1000.0f));
    writeRange(set, "ObjectsXDeltaRange", xOffsetRange, zero);
    writeRange(set, "ObjectsYDeltaRange", yOffsetRange, zero);
    writeRange(set, "ObjectsRotationDeltaRange", rotationRange, zero);
    if (objectProperties_) {
        set.add("ObjectsProperties", RefHandle<CPropertyData>::adopt(new CPropertyDataProperties(objectProperties_)));
    }
}

void SpawnerNode::readProperties(const PropertySet& set) {
    BaseNode::readProperties(set);
    readRange(set, "ObjectsSpawnStartDelayRange", startDelayRange);
    drawStartDelay();
    readRange(set, "ObjectsPerSecRange", rateRange);
    readRange(set, "ObjectsLifeTimeRange", lifetimeRange);
    readRange(set, "ObjectsXDeltaRange", xOffsetRange);
    readRange(set, "ObjectsYDeltaRange", yOffsetRange);
    readRange(set, "ObjectsRotationDeltaRange", rotationRange);
    if (set.indexOf("ObjectsProperties") >= 0) {
        RefHandle<CPropertyData> value = set.get("ObjectsProperties");
        if (value && value->typeId() == kPropertyTypeProperties) {
            objectProperties_ = static_cast<const CPropertyDataProperties*>(value.get())->value;
        }
    }
    if (set.indexOf("ObjTemplate") >= 0) setObjTemplate(textOf(set.get("ObjTemplate")));
    if (set.indexOf("Enabled") >= 0) setEnabled(propertyToBool(set.get("Enabled"), SpawnerNode::kNodeClassName, "Enabled"));
    if (set.indexOf("IsSpawnedObjectGhost") >= 0) {
        ghost_ = propertyToBool(set.get("IsSpawnedObjectGhost"), SpawnerNode::kNodeClassName, "IsSpawnedObjectGhost");
    }
}

void SpawnerNode::copyOwnFields(const BaseNode& source, BaseNode* sceneManager) {
    if (!source.isKindOf(NodeTypeId::Spawner)) return;
    const auto* other = static_cast<const SpawnerNode*>(&source);
    ghost_ = other->ghost_;
    startDelayRange = other->startDelayRange;
    drawStartDelay();
    rateRange = other->rateRange;
    lifetimeRange = other->lifetimeRange;
    xOffsetRange = other->xOffsetRange;
    yOffsetRange = other->yOffsetRange;
    rotationRange = other->rotationRange;
    templateNames_ = other->templateNames_;
    BaseNode* manager = sceneManager ? sceneManager : sceneManager_;
    if (auto* scenes = dynamic_cast<SceneManager*>(manager)) resolveTemplates(scenes->getTemplateCollection());
    setEnabled(other->enabled_);
    objectProperties_ = other->objectProperties_;
}

CTimerManager* SpawnerNode::sceneTimers() const {
    auto* manager = dynamic_cast<SceneManager*>(sceneManager_);
    return manager ? manager->getTimerManager() : nullptr;
}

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
    if (!collection) return;
    templates_.clear();
    for (const NameId& name : templateNames_) {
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
    drawStartDelay();
    setTimerManager(sceneTimers());
}

void SpawnerNode::collectRenderItems(array<RenderItem>& list) {
    BaseNode::collectRenderItems(list);
    if (enabled_ && !getTimerManager()) setTimerManager(sceneTimers());
}

bool SpawnerNode::onTimer(u32 elapsedMs) {
    if (!expiring_.empty()) {
        RefHandle<BaseNode> keepSelf = detail::holdWhileDelivering(this);
        const s32 elapsed = static_cast<s32>(std::min<u32>(elapsedMs, static_cast<u32>(INT32_MAX)));
        array<Expiring> kept;
        array<RefHandle<BaseNode>> ended;
        for (Expiring& entry : expiring_) {
            entry.remainingMs = entry.remainingMs > elapsed ? entry.remainingMs - elapsed : 0;
            if (entry.remainingMs > 0) {
                kept.push_back(entry);
            } else {
                ended.push_back(entry.copy);
            }
        }
        expiring_ = kept;
        for (const RefHandle<BaseNode>& copy : ended) {
            if (copy->getParent() == this) (void)removeChild(copy.get());
        }
    }
    accumulator_ += static_cast<f32>(elapsedMs);
    if (accumulator_ <= 0.0f) return true;
    const f32 rate = random().randomRange(rateRange.X, rateRange.Y);
    const f32 spawnInterval = kMsPerSecond / rate;
    const f32 due = std::trunc(accumulator_ / spawnInterval);
    if (!(due >= 1.0f)) return true;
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
                copy->setProperty(objectProperties_->getName(i), objectProperties_->valueAt(i));
            }
        }
        const s32 lifetime = wholeLifetime(random().randomRange(lifetimeRange.X, lifetimeRange.Y));
        const f32 dy = random().randomRange(yOffsetRange.X, yOffsetRange.Y);
        const f32 dx = random().randomRange(xOffsetRange.X, xOffsetRange.Y);
        const f32 r = random().randomRange(rotationRange.X, rotationRange.Y);
        if (!copy) continue;
        copy->setProperty("LifeTime", CPropertyDataInt::create(lifetime));
        if (copy->getPropertyTable().indexOf("LifeTime") < 0) expiring_.push_back({copy, lifetime});
        copy->setPosition(vector3d(dx, dy, copy->getPosition().Z));
        copy->setRotation(vector3d(0.0f, 0.0f, r));
        if (ghost_) copy->setWrittenToFiles(false);
        copy->setVisible(true);
    }
}

}  // namespace kyr

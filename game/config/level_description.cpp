// The level description's reader, the sixteen modifier kinds and the
// modifier lists.
#include "game/config/level_description.h"

#include "engine/core/xml_reader.h"
#include "game/base/clamped_read.h"
#include "game/base/config_xml.h"
#include "game/rules/random_events.h"

namespace game {

namespace {

constexpr const c16* kTypeNames[kLevelModifierTypeCount] = {
    u"MaterialDeliveryTimeM", u"WorkerDeliveryTimeM", u"GoldDeliveryTimeM",
    u"MaterialPriceM",        u"WorkerPriceM",        u"GoldM",
    u"WorkersCostA",          u"BuildTimeM",          u"OnRoadTimeM",
    u"CanReceiveMoneyLetters", u"CanBuildingsBroke",  u"CanBuildingsFire",
    u"GuestsCountM",          u"RandomResourceAppearTimeM", u"ActiveFeatureRechargingTimeM",
    u"CanAutoPickUpM",
};

// One class per kind: they share the reader and differ in what they change.
template <LevelModifierType Type>
class TypedLevelModifier final : public LevelModifier {
public:
    [[nodiscard]] LevelModifierType type() const override { return Type; }

    void apply(LevelDescription& level) const override {
        LevelModifierBlock& b = level.modifiers();
        const bool on = value > 0.0f;
        switch (Type) {
            case LevelModifierType::MaterialDeliveryTimeM: b.materialDeliveryTimeM *= value; break;
            case LevelModifierType::WorkerDeliveryTimeM: b.workerDeliveryTimeM *= value; break;
            case LevelModifierType::GoldDeliveryTimeM: b.goldDeliveryTimeM *= value; break;
            case LevelModifierType::MaterialPriceM: b.materialPriceM *= value; break;
            case LevelModifierType::WorkerPriceM: b.workerPriceM *= value; break;
            case LevelModifierType::GoldM: b.goldM *= value; break;
            case LevelModifierType::WorkersCostA: b.workersCostA += value; break;
            case LevelModifierType::BuildTimeM: b.buildTimeM *= value; break;
            case LevelModifierType::OnRoadTimeM: b.onRoadTimeM *= value; break;
            case LevelModifierType::CanReceiveMoneyLetters: b.canReceiveMoneyLetters = on; break;
            case LevelModifierType::CanBuildingsBroke: b.canBuildingsBroke = on; break;
            case LevelModifierType::CanBuildingsFire: b.canBuildingsFire = on; break;
            case LevelModifierType::GuestsCountM: b.guestsCountM *= value; break;
            case LevelModifierType::RandomResourceAppearTimeM: b.randomResourceAppearTimeM *= value; break;
            case LevelModifierType::ActiveFeatureRechargingTimeM: b.activeFeatureRechargingTimeM *= value; break;
            case LevelModifierType::CanAutoPickUpM: b.canAutoPickUpM = on; break;
        }
    }

protected:
    ~TypedLevelModifier() override = default;
};

template <LevelModifierType Type>
RefHandle<LevelModifier> makeModifier() {
    return makeRef<TypedLevelModifier<Type>>();
}

using ModifierMaker = RefHandle<LevelModifier> (*)();

constexpr ModifierMaker kMakers[kLevelModifierTypeCount] = {
    &makeModifier<LevelModifierType::MaterialDeliveryTimeM>,
    &makeModifier<LevelModifierType::WorkerDeliveryTimeM>,
    &makeModifier<LevelModifierType::GoldDeliveryTimeM>,
    &makeModifier<LevelModifierType::MaterialPriceM>,
    &makeModifier<LevelModifierType::WorkerPriceM>,
    &makeModifier<LevelModifierType::GoldM>,
    &makeModifier<LevelModifierType::WorkersCostA>,
    &makeModifier<LevelModifierType::BuildTimeM>,
    &makeModifier<LevelModifierType::OnRoadTimeM>,
    &makeModifier<LevelModifierType::CanReceiveMoneyLetters>,
    &makeModifier<LevelModifierType::CanBuildingsBroke>,
    &makeModifier<LevelModifierType::CanBuildingsFire>,
    &makeModifier<LevelModifierType::GuestsCountM>,
    &makeModifier<LevelModifierType::RandomResourceAppearTimeM>,
    &makeModifier<LevelModifierType::ActiveFeatureRechargingTimeM>,
    &makeModifier<LevelModifierType::CanAutoPickUpM>,
};

// "true" exactly; any other text or no attribute is false.
bool flagValue(const XmlReader& reader) { return attributeIsTrue(reader, u"Value"); }

}  // namespace

const c16* levelModifierTypeName(LevelModifierType type) {
    const u32 index = static_cast<u32>(type);
    return index < kLevelModifierTypeCount ? kTypeNames[index] : u"";
}

void LevelModifier::readXml(XmlReader& reader) { value = readClampedFloat(reader, u"Value", 0.0f, limits::kFactor); }

RefHandle<LevelModifier> createLevelModifier(const stringw& type) {
    for (u32 i = 0; i < kLevelModifierTypeCount; ++i) {
        if (type == kTypeNames[i]) return kMakers[i]();
    }
    return RefHandle<LevelModifier>();
}

bool LevelModifierList::readLevelModifiers(XmlReader& reader) {
    modifiers_.clear();
    return readChildrenUntilEnd(reader, u"LevelModifiers", [this](XmlReader& r) {
        if (r.getNodeName() != u"Modifier") return;
        RefHandle<LevelModifier> modifier = createLevelModifier(r.getAttributeValue(u"Type"));
        if (!modifier) return;
        modifier->readXml(r);
        modifiers_.push_back(modifier);
    });
}

void LevelModifierList::applyAll(LevelDescription& level) const {
    for (const RefHandle<LevelModifier>& modifier : modifiers_) modifier->apply(level);
}

LevelDescription::LevelDescription() : randomEvents_(makeRef<RandomEvents>()) {}

LevelDescription::~LevelDescription() = default;

CollectedItem& LevelDescription::collectedItem(NameId name) {
    return collectedItems_.insert(name, CollectedItem()).node->value;
}

bool LevelDescription::readXml(XmlReader& reader) {
    collectedItems_.clear();
    if (isElement(reader, u"Level") && reader.isEmptyElement()) return true;
    while (reader.read()) {
        if (isElementEnd(reader, u"Level")) return true;
        if (reader.getNodeType() != XmlNodeType::Element) continue;
        const stringw& name = reader.getNodeName();
        if (name == u"Description") {
            description_ = reader.getAttributeValue(u"Value");
        } else if (name == u"DayLength") {
            dayLength_ = readClampedInt(reader, u"Value", 0, limits::kTimeMs);
        } else if (name == u"InitHappiness") {
            initHappiness_ = readClampedInt(reader, u"Value", 0, limits::kAmount);
        } else if (name == u"InitWorkersLimit") {
            initWorkersLimit_ = readClampedInt(reader, u"Value", 0, limits::kWorkerCount);
        } else if (name == u"Workers") {
            workerKind_ = attributeName(reader, u"Name");
            workerCount_ = readClampedInt(reader, u"Value", 0, limits::kWorkerCount);
        } else if (name == u"Player") {
            playerKind_ = attributeName(reader, u"Name");
        } else if (name == u"CommonBuildingGroup") {
            commonBuildingGroup_ = attributeName(reader, u"Value");
        } else if (name == u"IsRatingOn") {
            isRatingOn_ = flagValue(reader);
        } else if (name == u"IsClockOn") {
            isClockOn_ = flagValue(reader);
        } else if (name == u"IsBuildingLevelOn") {
            isBuildingLevelOn_ = flagValue(reader);
        } else if (name == u"NoBrokenBuildingsToCompleteLevel") {
            noBrokenBuildingsToCompleteLevel_ = flagValue(reader);
        } else if (name == u"NoDirtyBuildingsToCompleteLevel") {
            noDirtyBuildingsToCompleteLevel_ = flagValue(reader);
        } else if (name == u"AllowDestroy") {
            allowDestroy_ = flagValue(reader);
        } else if (name == u"ForbiddenBuildings") {
            forbiddenBuildings_ = splitNames(stringc(reader.getAttributeValue(u"Value").c_str()), true);
        } else if (name == u"InitResources") {
            readChildrenUntilEnd(reader, u"InitResources", [this](XmlReader& r) {
                initResources_[nameOf(r.getNodeName())] = readClampedInt(r, u"Value", 0, limits::kAmount);
            });
        } else if (name == u"InitPersonages") {
            initPersonages_.clear();
            readChildrenUntilEnd(reader, u"InitPersonages", [this](XmlReader& r) {
                initPersonages_.push_back({nameOf(r.getNodeName()), readClampedInt(r, u"Value", 0, limits::kWorkerCount)});
            });
        } else if (name == u"CollectedItem") {
            CollectedItem& entry = collectedItem(attributeName(reader, u"Name"));
            entry.time = readClampedInt(reader, u"Time", 0, limits::kTimeMs);
            entry.value = readClampedInt(reader, u"Value", 0, limits::kAmount);
            if (entry.value <= 0) entry.value = 1;
            readChildrenUntilEnd(reader, u"CollectedItem", [&entry](XmlReader& r) {
                if (r.getNodeName() != u"Item") return;
                s32 amount = readClampedInt(r, u"Value", 0, limits::kAmount);
                if (amount <= 0) amount = 1;
                entry.items.push_back({attributeName(r, u"Name"), amount});
            });
        } else if (name == u"RandomEvents") {
            (void)randomEvents_->readXml(&reader);
        } else if (name == u"Stage" || name == u"ObjectivesGroup") {
            // Their stock and settings belong to game play, not to the level.
            skipElement(reader);
        }
    }
    return false;
}

}  // namespace game

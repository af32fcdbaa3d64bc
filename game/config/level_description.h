// The level as a whole, from a level folder's "LevelConfiguration.xml": its
// workers, starting stock and personages, craftable items, switches and
// forbidden buildings, and the block of sixteen level modifiers that tune
// prices, times and random events while the level runs. Also the modifiers
// themselves, made by their "Type" name, and the lists buildings carry.
#pragma once

#include "engine/core/array.h"
#include "engine/core/map.h"
#include "engine/core/name_id.h"
#include "engine/core/ref_counted.h"
#include "engine/core/string_types.h"
#include "engine/core/types.h"
#include "game/base/config_xml.h"

namespace kyr {
class XmlReader;
}

namespace game {

using namespace ::kyr;

class LevelDescription;
class RandomEvents;

// The sixteen values the modifiers change, in this order.
struct LevelModifierBlock {
    f32 materialDeliveryTimeM = 1.0f;
    f32 workerDeliveryTimeM = 1.0f;
    f32 goldDeliveryTimeM = 1.0f;
    f32 materialPriceM = 1.0f;
    f32 workerPriceM = 1.0f;
    f32 goldM = 1.0f;
    f32 workersCostA = 0.0f;
    f32 buildTimeM = 1.0f;
    f32 onRoadTimeM = 1.0f;
    bool canReceiveMoneyLetters = false;
    bool canBuildingsBroke = true;
    bool canBuildingsFire = true;
    f32 guestsCountM = 1.0f;
    f32 randomResourceAppearTimeM = 1.0f;
    f32 activeFeatureRechargingTimeM = 1.0f;
    bool canAutoPickUpM = true;

    // Every value back to its reset value.
    void reset() { *this = LevelModifierBlock(); }
};

// The modifier kinds, in the block's order; each has its "Type" name.
enum class LevelModifierType : u32 {
    MaterialDeliveryTimeM,
    WorkerDeliveryTimeM,
    GoldDeliveryTimeM,
    MaterialPriceM,
    WorkerPriceM,
    GoldM,
    WorkersCostA,
    BuildTimeM,
    OnRoadTimeM,
    CanReceiveMoneyLetters,
    CanBuildingsBroke,
    CanBuildingsFire,
    GuestsCountM,
    RandomResourceAppearTimeM,
    ActiveFeatureRechargingTimeM,
    CanAutoPickUpM,
};
inline constexpr u32 kLevelModifierTypeCount = 16;

// The "Type" name of a kind.
[[nodiscard]] const c16* levelModifierTypeName(LevelModifierType type);

// One change of one value of the block. Its value is set by reading or
// directly (tutorial requests); a modifier made by name has value 0 until then.
class LevelModifier : public virtual RefCounted {
public:
    [[nodiscard]] virtual LevelModifierType type() const = 0;
    // Changes the description's block: a multiplier multiplies by value, an
    // addend adds it, a switch becomes (value > 0), so NaN switches off.
    virtual void apply(LevelDescription& level) const = 0;
    // value = the float attribute "Value" of the current element (0 when missing).
    void readXml(XmlReader& reader);

    f32 value = 0.0f;

protected:
    LevelModifier() = default;
    ~LevelModifier() override = default;
};

// A new modifier of the kind whose "Type" name equals type exactly; null for
// any other text.
[[nodiscard]] RefHandle<LevelModifier> createLevelModifier(const stringw& type);
// The "Type" names createLevelModifier accepts, in LevelModifierType order,
// and the elements LevelDescription::readXml reads.
[[nodiscard]] NameTable levelModifierTypeNames();
[[nodiscard]] NameTable levelDescriptionElementNames();

// The modifiers of one "LevelModifiers" element (a building record's).
class LevelModifierList : public virtual RefCounted {
public:
    LevelModifierList() = default;

    // Drops the current modifiers, then reads the "LevelModifiers" element
    // the reader stands on: one modifier per "Modifier" child of a known
    // "Type". True at its end (at once for an empty element).
    bool readLevelModifiers(XmlReader& reader);

    [[nodiscard]] const array<RefHandle<LevelModifier>>& modifiers() const { return modifiers_; }
    void applyAll(LevelDescription& level) const;

protected:
    ~LevelModifierList() override = default;

private:
    array<RefHandle<LevelModifier>> modifiers_;
};

// A kind and a count: a personage kind with how many come, or an
// ingredient with its amount.
struct PersonageCount {
    NameId kind;
    s32 count = 0;
};

// A craftable item: its ingredients, its craft time and the amount one
// craft yields.
struct CollectedItem {
    array<PersonageCount> items;
    s32 time = 3000;
    s32 value = 1;
};

class LevelDescription : public virtual RefCounted {
public:
    // The defaults, the modifier block reset and an empty random-event list.
    LevelDescription();

    // Reads the "Level" element: from a document not read yet, or from the
    // "Level" start. True at the end element "Level", false when the document
    // ended first.
    bool readXml(XmlReader& reader);

    // The entry of an item, made with the defaults when it is missing.
    CollectedItem& collectedItem(NameId name);
    [[nodiscard]] const map<NameId, CollectedItem>& collectedItems() const { return collectedItems_; }
    [[nodiscard]] array<PersonageCount>& initPersonages() { return initPersonages_; }
    [[nodiscard]] const array<PersonageCount>& initPersonages() const { return initPersonages_; }

    [[nodiscard]] const stringw& description() const { return description_; }
    [[nodiscard]] RandomEvents* randomEvents() const { return randomEvents_.get(); }
    [[nodiscard]] s32 dayLength() const { return dayLength_; }
    [[nodiscard]] s32 initHappiness() const { return initHappiness_; }
    [[nodiscard]] NameId workerKind() const { return workerKind_; }
    [[nodiscard]] s32 workerCount() const { return workerCount_; }
    [[nodiscard]] s32 initWorkersLimit() const { return initWorkersLimit_; }
    [[nodiscard]] const map<NameId, s32>& initResources() const { return initResources_; }
    [[nodiscard]] const array<NameId>& forbiddenBuildings() const { return forbiddenBuildings_; }
    [[nodiscard]] bool isRatingOn() const { return isRatingOn_; }
    [[nodiscard]] bool isClockOn() const { return isClockOn_; }
    [[nodiscard]] bool isBuildingLevelOn() const { return isBuildingLevelOn_; }
    [[nodiscard]] bool noBrokenBuildingsToCompleteLevel() const { return noBrokenBuildingsToCompleteLevel_; }
    [[nodiscard]] bool noDirtyBuildingsToCompleteLevel() const { return noDirtyBuildingsToCompleteLevel_; }
    [[nodiscard]] bool allowDestroy() const { return allowDestroy_; }
    [[nodiscard]] NameId playerKind() const { return playerKind_; }
    [[nodiscard]] NameId commonBuildingGroup() const { return commonBuildingGroup_; }

    // The computed block; the level scene resets it and applies the
    // modifiers that stand.
    [[nodiscard]] LevelModifierBlock& modifiers() { return modifiers_; }
    [[nodiscard]] const LevelModifierBlock& modifiers() const { return modifiers_; }

protected:
    ~LevelDescription() override;

private:
    stringw description_;
    RefHandle<RandomEvents> randomEvents_;
    s32 dayLength_ = 60;
    s32 initHappiness_ = 0;
    NameId workerKind_;
    s32 workerCount_ = 0;
    s32 initWorkersLimit_ = 3;
    map<NameId, s32> initResources_;
    map<NameId, CollectedItem> collectedItems_;
    array<NameId> forbiddenBuildings_;
    bool isRatingOn_ = true;
    bool isClockOn_ = true;
    bool isBuildingLevelOn_ = true;
    bool noBrokenBuildingsToCompleteLevel_ = false;
    bool noDirtyBuildingsToCompleteLevel_ = false;
    bool allowDestroy_ = true;
    LevelModifierBlock modifiers_;
    array<PersonageCount> initPersonages_;
    NameId playerKind_;
    NameId commonBuildingGroup_;
};

}  // namespace game

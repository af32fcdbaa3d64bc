// The level description's reader, the sixteen modifier kinds and the
// modifier lists.
#include "game/config/level_description.h"

#include "engine/core/xml_reader.h"
#include "game/base/clamped_read.h"
#include "game/base/config_xml.h"
#include "game/rules/random_events.h"

#include <iterator>

namespace game {

namespace {

// Indexed by LevelModifierType and read in step with kMakers, so all three must keep one order.
// The fixed size rejects an extra name, but a missing one would leave a null pointer at the end.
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

    // Changes the block in place, on top of what earlier modifiers left there. Two BuildTimeM
    // modifiers of 0.5 take 1 to 0.25, and applying the same list twice without a reset in between
    // compounds its effect.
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
            // The one addend: its reset value is 0, and modifiers of 1 and 2 give 3.
            case LevelModifierType::WorkersCostA: b.workersCostA += value; break;
            case LevelModifierType::BuildTimeM: b.buildTimeM *= value; break;
            case LevelModifierType::OnRoadTimeM: b.onRoadTimeM *= value; break;
            // The switches assign instead of combining, so among several modifiers of one switch
            // the last applied decides.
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

// Each instantiation is a plain function with the same signature, which lets the makers of sixteen
// different classes sit in one table.
template <LevelModifierType Type>
RefHandle<LevelModifier> makeModifier() {
    return makeRef<TypedLevelModifier<Type>>();
}

using ModifierMaker = RefHandle<LevelModifier> (*)();

// createLevelModifier finds a position in kTypeNames and calls the maker at the same position. A
// row out of order would still compile but give a name the modifier of another kind.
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

// The elements of a level configuration the description reads, in the
// order of LevelElement; "Stage" and "ObjectivesGroup" belong to the level
// objective and are stepped over.
constexpr const c16* kLevelElementNames[] = {
    u"Description",
    u"DayLength",
    u"InitHappiness",
    u"InitWorkersLimit",
    u"Workers",
    u"Player",
    u"CommonBuildingGroup",
    u"IsRatingOn",
    u"IsClockOn",
    u"IsBuildingLevelOn",
    u"NoBrokenBuildingsToCompleteLevel",
    u"NoDirtyBuildingsToCompleteLevel",
    u"AllowDestroy",
    u"ForbiddenBuildings",
    u"InitResources",
    u"InitPersonages",
    u"CollectedItem",
    u"RandomEvents",
    u"Stage",
    u"ObjectivesGroup",
};
// Each enumerator equals its name's position in kLevelElementNames, so readXml can cast the
// position found there straight to a case. Count stays last and serves only as the size.
enum class LevelElement : s32 {
    Description, DayLength, InitHappiness, InitWorkersLimit, Workers, Player, CommonBuildingGroup, IsRatingOn, IsClockOn, IsBuildingLevelOn, NoBrokenBuildingsToCompleteLevel, NoDirtyBuildingsToCompleteLevel, AllowDestroy, ForbiddenBuildings, InitResources, InitPersonages, CollectedItem, RandomEvents, Stage, ObjectivesGroup, Count
};
// This catches a name added on one side only. Two names swapped within a list pass unnoticed and
// would send elements to the wrong case.
static_assert(std::size(kLevelElementNames) == static_cast<size_t>(LevelElement::Count));

}  // namespace

const c16* levelModifierTypeName(LevelModifierType type) {
    // As an unsigned number, any value outside the enumeration fails the single comparison below
    // and yields an empty name.
    const u32 index = static_cast<u32>(type);
    return index < kLevelModifierTypeCount ? kTypeNames[index] : u"";
}

// With the fallback 0, a modifier without a Value turns its multiplier to 0 or its switch off,
// while the addend WorkersCostA stays as it was.
void LevelModifier::readXml(XmlReader& reader) { value = readClampedFloat(reader, u"Value", 0.0f, limits::kFactor); }

NameTable levelModifierTypeNames() { return NameTable(kTypeNames); }

NameTable levelDescriptionElementNames() { return NameTable(kLevelElementNames); }

// Makes a new object on each call, so a value set on one modifier does not reach others of its
// kind. Callers must test the handle, since an unknown name gives null.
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
        // An unknown Type is passed over and the rest of the list is still read.
        if (!modifier) return;
        // The value comes from the element the reader stands on, so it has to be read before the
        // walk goes on to the next child.
        modifier->readXml(r);
        modifiers_.push_back(modifier);
    });
}

// Applies in document order. Order matters for the switches, where a later modifier overrides an
// earlier one.
void LevelModifierList::applyAll(LevelDescription& level) const {
    for (const RefHandle<LevelModifier>& modifier : modifiers_) modifier->apply(level);
}

// The event list is made up front, so readXml can use it without a null test.
LevelDescription::LevelDescription() : randomEvents_(makeRef<RandomEvents>()) {}

LevelDescription::~LevelDescription() = default;

CollectedItem& LevelDescription::collectedItem(NameId name) {
    // An existing entry is kept and returned; the default item goes in only for a new name.
    // readXml relies on this to fill the entry in place through the reference.
    return collectedItems_.insert(name, CollectedItem()).node->value;
}

// Walks the level's elements in one flat loop and sends each to its case by name. A single value
// whose element is absent keeps what it held, at first the default from the header.
bool LevelDescription::readXml(XmlReader& reader) {
    collectedItems_.clear();
    // An empty element has no end for the loop to find, so without this return the reader would
    // run on through whatever follows it.
    if (isElement(reader, u"Level") && reader.isEmptyElement()) return true;
    while (reader.read()) {
        if (isElementEnd(reader, u"Level")) return true;
        if (reader.getNodeType() != XmlNodeType::Element) continue;
        const stringw& name = reader.getNodeName();
        // When reading starts before the Level element, its own start lands here too and falls to
        // the default case, as its name is not in the table.
        switch (static_cast<LevelElement>(levelDescriptionElementNames().indexOf(name))) {
            case LevelElement::Description: {
                description_ = reader.getAttributeValue(u"Value");
                break;
            }
            case LevelElement::DayLength: {
                dayLength_ = readClampedInt(reader, u"Value", 0, limits::kTimeMs);
                break;
            }
            case LevelElement::InitHappiness: {
                initHappiness_ = readClampedInt(reader, u"Value", 0, limits::kAmount);
                break;
            }
            case LevelElement::InitWorkersLimit: {
                // The fallback 0 also replaces the built-in limit of 3 when the element is there
                // without a Value.
                initWorkersLimit_ = readClampedInt(reader, u"Value", 0, limits::kWorkerCount);
                break;
            }
            case LevelElement::Workers: {
                workerKind_ = attributeName(reader, u"Name");
                workerCount_ = readClampedInt(reader, u"Value", 0, limits::kWorkerCount);
                break;
            }
            case LevelElement::Player: {
                playerKind_ = attributeName(reader, u"Name");
                break;
            }
            case LevelElement::CommonBuildingGroup: {
                commonBuildingGroup_ = attributeName(reader, u"Value");
                break;
            }
            case LevelElement::IsRatingOn: {
                // As only the exact text counts as true, an IsRatingOn element without a Value
                // turns the rating off, though it is on by default. The other switches below
                // follow the same rule.
                isRatingOn_ = flagValue(reader);
                break;
            }
            case LevelElement::IsClockOn: {
                isClockOn_ = flagValue(reader);
                break;
            }
            case LevelElement::IsBuildingLevelOn: {
                isBuildingLevelOn_ = flagValue(reader);
                break;
            }
            case LevelElement::NoBrokenBuildingsToCompleteLevel: {
                noBrokenBuildingsToCompleteLevel_ = flagValue(reader);
                break;
            }
            case LevelElement::NoDirtyBuildingsToCompleteLevel: {
                noDirtyBuildingsToCompleteLevel_ = flagValue(reader);
                break;
            }
            case LevelElement::AllowDestroy: {
                allowDestroy_ = flagValue(reader);
                break;
            }
            case LevelElement::ForbiddenBuildings: {
                forbiddenBuildings_ = splitNames(stringc(reader.getAttributeValue(u"Value").c_str()), true);
                break;
            }
            case LevelElement::InitResources: {
                readChildrenUntilEnd(reader, u"InitResources", [this](XmlReader& r) {
                    // The child's element name is itself the resource name: a child called Wood
                    // with Value 5 stores 5 under Wood. A repeated name overwrites the earlier
                    // amount.
                    initResources_[nameOf(r.getNodeName())] = readClampedInt(r, u"Value", 0, limits::kAmount);
                });
                break;
            }
            case LevelElement::InitPersonages: {
                initPersonages_.clear();
                readChildrenUntilEnd(reader, u"InitPersonages", [this](XmlReader& r) {
                    // Unlike the resources, personages go into a list, so a repeated kind stays as
                    // a separate entry and document order is kept.
                    initPersonages_.push_back({nameOf(r.getNodeName()), readClampedInt(r, u"Value", 0, limits::kWorkerCount)});
                });
                break;
            }
            case LevelElement::CollectedItem: {
                // Two elements with the same Name share one entry: time and value come from the
                // later one, while the ingredients of both are collected.
                CollectedItem& entry = collectedItem(attributeName(reader, u"Name"));
                entry.time = readClampedInt(reader, u"Time", 0, limits::kTimeMs);
                entry.value = readClampedInt(reader, u"Value", 0, limits::kAmount);
                // A missing or zero Value becomes 1, so one craft yields at least one item.
                if (entry.value <= 0) entry.value = 1;
                readChildrenUntilEnd(reader, u"CollectedItem", [&entry](XmlReader& r) {
                    if (r.getNodeName() != u"Item") return;
                    s32 amount = readClampedInt(r, u"Value", 0, limits::kAmount);
                    // The same floor holds for ingredients: an Item without a Value counts as one
                    // piece.
                    if (amount <= 0) amount = 1;
                    entry.items.push_back({attributeName(r, u"Name"), amount});
                });
                break;
            }
            // The list reads its own element from the shared reader. Its result is dropped, and
            // the loop goes on from wherever the reader then stands.
            case LevelElement::RandomEvents: {
                (void)randomEvents_->readXml(&reader);
                break;
            }
            case LevelElement::Stage: case LevelElement::ObjectivesGroup: {
                // Their stock and settings belong to game play, not to the level.
                skipElement(reader);
                break;
            }
            // An unknown element is ignored but not skipped: its children still pass through the
            // loop and are read if their names are in the table.
            default: break;
        }
    }
    // The values read up to this point stay set, so a false result can leave the description
    // partly filled.
    return false;
}

}  // namespace game

// Animators that act in one step: SetProps sets a fixed list of property
// values on the state's node, SetStates switches named states on its children
// or on named descendants. Neither ends a state by itself.
#pragma once

#include "engine/core/array.h"
#include "engine/core/name_id.h"
#include "engine/core/property_set.h"
#include "engine/core/ref_counted.h"
#include "engine/core/types.h"
#include "engine/scene/animator.h"

namespace kyr {

// Shared by both: they leave the timer at their first tick and measure no time.
class StepAnimator : public Base {
public:
    [[nodiscard]] f32 currentTime() const override { return 0.0f; }
    [[nodiscard]] u32 duration() const override { return 0; }
    bool onTimer(u32) override { return false; }

    static constexpr u32 kStepInterval = 1;

protected:
    StepAnimator() { interval = kStepInterval; }
    ~StepAnimator() override = default;

    // The element with "Type" and, when named, "Name", then a line break.
    void writeOpening(XmlWriter& writer, const stringw& elementName) const;
};

class SetProps : public StepAnimator {
public:
    SetProps();

    [[nodiscard]] const stringw& className() const override;
    [[nodiscard]] const stringc& classNameA() const override;
    [[nodiscard]] u32 typeId() const override { return AnimatorTypeId::SetProps; }
    [[nodiscard]] bool isKindOf(u32 id) const override {
        return id == AnimatorTypeId::SetProps || id == AnimatorTypeId::Base;
    }

    // Stores the node and maps the set's names to its property indices.
    void setTarget(BaseNode* target) override;
    // Sets every mapped value on the target, in set order.
    void apply(f32 timeMs, bool applyValues) override;
    void readXml(XmlReader& reader, ContentLookup* owner, const stringw& elementName) override;
    void writeXml(XmlWriter& writer, const stringw& elementName) const override;
    [[nodiscard]] RefHandle<Base> clone() const override;

    [[nodiscard]] PropertySet* getProperties() const { return properties_.get(); }
    // Replaces the values; the index map follows at once when there is a
    // target.
    void setProperties(const RefHandle<PropertySet>& set);
    [[nodiscard]] const array<s32>& getIndexMap() const { return indexMap_; }

protected:
    ~SetProps() override = default;

private:
    array<s32> indexMap_;
    RefHandle<PropertySet> properties_;
};

class SetStates : public StepAnimator {
public:
    struct Entry {
        NameId state;
        // Empty: every direct child of the target enters the state.
        array<NameId> children;
    };

    SetStates() = default;

    [[nodiscard]] const stringw& className() const override;
    [[nodiscard]] const stringc& classNameA() const override;
    [[nodiscard]] u32 typeId() const override { return AnimatorTypeId::SetStates; }
    [[nodiscard]] bool isKindOf(u32 id) const override {
        return id == AnimatorTypeId::SetStates || id == AnimatorTypeId::Base;
    }

    void apply(f32 timeMs, bool applyValues) override;
    void readXml(XmlReader& reader, ContentLookup* owner, const stringw& elementName) override;
    void writeXml(XmlWriter& writer, const stringw& elementName) const override;
    [[nodiscard]] RefHandle<Base> clone() const override;

    void addEntry(const Entry& entry) { entries_.push_back(entry); }
    [[nodiscard]] const array<Entry>& getEntries() const { return entries_; }

protected:
    ~SetStates() override = default;

private:
    array<Entry> entries_;
};

}  // namespace kyr

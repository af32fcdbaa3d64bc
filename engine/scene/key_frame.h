// Key-frame animation: a list of keys, each a duration, an interpolation and
// one value per animated property, played on a timer through the target's
// property setters, with jumps back to earlier keys for loops.
#pragma once

#include "engine/core/array.h"
#include "engine/core/property_data.h"
#include "engine/core/property_set.h"
#include "engine/core/ref_counted.h"
#include "engine/core/types.h"
#include "engine/scene/animator.h"

namespace kyr {

// Interpolation of the segment that ends at a key.
namespace KeyInterpolation {
enum : s32 {
    Step = -1,   // the values jump when the key is reached
    Linear = 0,  // 1 to 30: the easing curve of that index
    LastEased = 30,
};
}  // namespace KeyInterpolation

struct AnimationKey {
    // One per property-set entry, in the set's order; may be shorter than the
    // set, and an entry may be null.
    array<RefHandle<CPropertyData>> values;
    // Milliseconds from the previous key to this one; key 0's time only
    // counts towards currentTime and the random start.
    u32 time = 0;
    // -1, or the key at which playback continues on arriving here.
    s32 gotoIndex = -1;
    s32 interpolation = KeyInterpolation::Step;
};

class KeyFrame : public Base {
public:
    KeyFrame();

    [[nodiscard]] const stringw& className() const override;
    [[nodiscard]] const stringc& classNameA() const override;
    [[nodiscard]] u32 typeId() const override { return AnimatorTypeId::KeyFrame; }
    [[nodiscard]] bool isKindOf(u32 id) const override {
        return id == AnimatorTypeId::KeyFrame || id == AnimatorTypeId::Base;
    }

    // Stores the node and maps the animated names to its property indices;
    // playback restarts at key 0.
    void setTarget(BaseNode* target) override;
    void apply(f32 timeMs, bool applyValues) override;
    [[nodiscard]] f32 currentTime() const override;
    [[nodiscard]] u32 duration() const override;
    void stop(bool jumpToEnd, bool notify) override;
    void readXml(XmlReader& reader, ContentLookup* owner, const stringw& elementName) override;
    void writeXml(XmlWriter& writer, const stringw& elementName) const override;
    [[nodiscard]] RefHandle<Base> clone() const override;
    bool onTimer(u32 elapsedMs) override;

    // Replaces the animated set; every key keeps its values for names the
    // new set still has, and takes the set's current value for new names.
    void setProperties(const RefHandle<PropertySet>& set);
    [[nodiscard]] PropertySet* getProperties() const { return properties_.get(); }
    // Appends a copy of key; its values are shared, not cloned.
    void addKey(const AnimationKey& key);
    [[nodiscard]] const array<AnimationKey>& getKeys() const { return keys_; }
    [[nodiscard]] s32 getKeyIndex() const { return keyIndex_; }
    [[nodiscard]] f32 getTimeInKey() const { return timeInKey_; }
    [[nodiscard]] const array<s32>& getIndexMap() const { return indexMap_; }

    void setTimeShift(s32 shift) { timeShift_ = shift; }
    [[nodiscard]] s32 getTimeShift() const { return timeShift_; }
    void setTimeSpeed(f32 speed) { timeSpeed_ = speed; }
    [[nodiscard]] f32 getTimeSpeed() const { return timeSpeed_; }
    void setDummy(bool dummy) { dummy_ = dummy; }
    [[nodiscard]] bool isDummy() const { return dummy_; }

    // Keys read from one animator element beyond this many are dropped with
    // a log line: no real track comes near it, and each key is walked on
    // every tick.
    static constexpr u32 kMaxKeysRead = 65536;

protected:
    ~KeyFrame() override;

private:
    // Moves along the keys while the time in the current key reaches the
    // next key's time, taking gotos on arrival. Answers whether a goto
    // jumped back.
    bool advance();
    void applyKey(u32 index);
    void interpolate(u32 index, u32 wholeMs);
    void setTargetValue(u32 position);
    void releaseKeys();

    array<s32> indexMap_;
    array<AnimationKey> keys_;
    s32 keyIndex_ = 0;
    f32 timeInKey_ = 0.0f;
    RefHandle<PropertySet> properties_;
    s32 timeShift_ = 0;
    f32 timeSpeed_ = 1.0f;
    bool dummy_ = false;
};

}  // namespace kyr

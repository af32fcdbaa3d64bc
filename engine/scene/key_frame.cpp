// Key-frame playback: advancing through keys and gotos, exact and eased
// interpolation through the target's setters, and the animator's XML form.
#include "engine/scene/key_frame.h"

#include "engine/core/easing.h"
#include "engine/core/logger.h"
#include "engine/core/random.h"
#include "engine/core/xml_reader.h"
#include "engine/core/xml_writer.h"
#include "engine/scene/base_node.h"

#include <cmath>

namespace kyr {

namespace {

// Serves the constructor, the reader's default and the writer's test for leaving "Period" out. The
// three must agree, or an animator saved without the attribute would come back with another
// period.
constexpr u32 kDefaultPeriodMs = 20;
constexpr f32 kSpeedTolerance = 1e-6f;

// Milliseconds as a whole unsigned count, truncated toward zero. Negative
// and NaN times read as 0 and times beyond the range saturate, so a hostile
// speed cannot make the conversion undefined.
u32 wholeMs(f32 ms) {
    // Written as a negated comparison so that NaN, for which every comparison is false, takes this
    // branch too.
    if (!(ms > 0.0f)) return 0;
    // 4294967040 is 2^32 - 256, the largest f32 below 2^32, and equals 0xFFFFFF00. Any larger f32
    // would not fit into a u32.
    if (ms >= 4294967040.0f) return 0xFFFFFF00u;
    return static_cast<u32>(ms);
}

bool isEased(s32 interpolation) { return interpolation >= 1 && interpolation <= KeyInterpolation::LastEased; }

// The interpolation steps on value handles: false when any handle is null.
bool interpolateWithHandles(const RefHandle<CPropertyData>& from, const RefHandle<CPropertyData>& to,
                            const RefHandle<CPropertyData>& target, f32 t) {
    if (!from || !to || !target) return false;
    return from->interpolate(*to, *target, t);
}

bool interpolateEasedWithHandles(const RefHandle<CPropertyData>& from, const RefHandle<CPropertyData>& to,
                                 const RefHandle<CPropertyData>& target, f32 t, u32 easing) {
    if (!from || !to || !target) return false;
    return from->interpolateEased(*to, *target, t, easing);
}

// Shared by readXml and writeXml so that the names match; position 2 gives "Value2".
stringw valueAttributeName(u32 position) {
    stringw name(u"Value");
    name.appendUInt(position);
    return name;
}

}  // namespace

KeyFrame::KeyFrame() { interval = kDefaultPeriodMs; }

// Stops without jumping to the end, so no setter of the target is called while the animator is
// being destroyed.
KeyFrame::~KeyFrame() {
    // A state that still holds this animator hears that it is gone.
    KeyFrame::stop(false, true);
}

const stringw& KeyFrame::className() const {
    static const stringw name(u"KeyFrame");
    return name;
}

const stringc& KeyFrame::classNameA() const {
    static const stringc name("KeyFrame");
    return name;
}

// Emptying indexMap_ cuts the link to the target's properties: applyKey and interpolate then reach
// no setter until setTarget has rebuilt the map. The target and the property set themselves stay.
void KeyFrame::releaseKeys() {
    keys_.clear();
    indexMap_.clear();
    keyIndex_ = 0;
    timeInKey_ = 0.0f;
}

// Translates each property of the set into its index in the target's property table, so playback
// needs no lookup by name. A property the target lacks gets -1 and is passed over later. Playback
// is also rewound to the first key. With a null target or no property set, the old map and
// position stay as they are.
void KeyFrame::setTarget(BaseNode* target) {
    target_ = target;
    if (!target || !properties_) return;
    const PropertyTable& table = target->getPropertyTable();
    indexMap_.clear();
    for (u32 i = 0; i < properties_->getCount(); ++i) indexMap_.push_back(table.indexOf(properties_->getName(i)));
    keyIndex_ = 0;
    timeInKey_ = 0.0f;
}

// Swaps the property set and carries the values of existing keys over by name. Going from {X, Y}
// to {Y, Z}, newPositions is {-1, 0}: a key's X value is dropped, its Y value moves to position 0,
// and Z starts with the new set's own value.
void KeyFrame::setProperties(const RefHandle<PropertySet>& set) {
    // A dummy animator plays timing alone and holds no property set. Its keys are left untouched.
    if (dummy_) {
        properties_ = nullptr;
        return;
    }
    RefHandle<PropertySet> incoming = set;
    // Where each old name sits in the new set.
    array<s32> newPositions;
    if (properties_) {
        for (u32 i = 0; i < properties_->getCount(); ++i) {
            newPositions.push_back(incoming ? incoming->indexOf(properties_->getName(i)) : -1);
        }
    }
    // The old set's names had to be read before this assignment, since newPositions is worked out
    // from them.
    properties_ = incoming;
    array<RefHandle<CPropertyData>> row;
    if (incoming) {
        for (u32 i = 0; i < incoming->getCount(); ++i) row.push_back(incoming->valueAt(i));
    }
    for (AnimationKey& key : keys_) {
        array<RefHandle<CPropertyData>> values = row;
        for (u32 old = 0; old < newPositions.size() && old < key.values.size(); ++old) {
            const s32 position = newPositions[old];
            if (position >= 0 && static_cast<u32>(position) < values.size()) values[position] = key.values[old];
        }
        key.values = values;
    }
    // indexMap_ follows the order of the set, so it has to be rebuilt for the new one; this also
    // rewinds playback.
    setTarget(target_);
}

void KeyFrame::addKey(const AnimationKey& key) { keys_.push_back(key); }

// This is the position on the track, not the time played, so passes already made through a loop do
// not add up. With key times 0, 100, 50, being 20 ms past key 1 gives 120.
f32 KeyFrame::currentTime() const {
    f32 sum = 0.0f;
    for (s32 i = 0; i <= keyIndex_ && static_cast<u32>(i) < keys_.size(); ++i) sum += static_cast<f32>(keys_[i].time);
    return sum + timeInKey_;
}

// A key's time is the gap from the key before it, so the first key's time is left out: 0, 100, 50
// lasts 150 ms. Gotos are not followed.
u32 KeyFrame::duration() const {
    u32 sum = 0;
    for (u32 i = 1; i < keys_.size(); ++i) sum += keys_[i].time;
    return sum;
}

// Moves keyIndex_ forward for as long as timeInKey_ covers the next key's time, and keeps the
// rest. With key times 0, 100, 50 and 160 ms at key 0, it passes key 1 with 60 left and reaches
// key 2 with 10 left. If key 2 has goto 0, playback is then 10 ms into key 0 and the result is
// true. Without that goto it stays on key 2, the last key, which callers treat as the end.
bool KeyFrame::advance() {
    bool looped = false;
    const u32 count = keys_.size();
    // A track can come back to a goto without any time having passed (every
    // key of the loop at 0 ms, or a time so large that subtracting a key no
    // longer changes it); it would go round for ever. Such a pass counts as
    // reaching the end. The loop is found by remembering a goto key at
    // doubling distances: one met again before time moves is a loop.
    s32 mark = -1;
    u32 power = 1;
    u32 steps = 0;
    while (keyIndex_ >= 0 && static_cast<u32>(keyIndex_) + 1 < count) {
        const f32 next = static_cast<f32>(keys_[keyIndex_ + 1].time);
        // The negated test also ends the walk when the time is NaN.
        if (!(next <= timeInKey_)) break;
        const f32 before = timeInKey_;
        timeInKey_ -= next;
        ++keyIndex_;
        // Time has really gone down, so the passes made so far were not idle and the search for an
        // idle loop starts afresh.
        if (timeInKey_ != before) {
            mark = -1;
            power = 1;
            steps = 0;
        }
        const s32 target = keys_[keyIndex_].gotoIndex;
        if (dummy_ || target < 0 || static_cast<u32>(target) >= count) continue;
        // Playback is parked on the last key, which onTimer recognises as the end. The result is
        // false even if a backward goto was taken earlier in this call.
        if (keyIndex_ == mark) {
            keyIndex_ = static_cast<s32>(count) - 1;
            return false;
        }
        // The mark is set at goto 1, 3, 7 and so on. Once the distance between marks is at least
        // the length of the loop, the marked key is met again, so a loop of any length is found
        // without a list of visited keys.
        if (++steps == power) {
            mark = keyIndex_;
            power *= 2;
            steps = 0;
        }
        // A goto to a later key skips keys but does not count as a loop.
        if (keyIndex_ > target) looped = true;
        keyIndex_ = target;
    }
    return looped;
}

// Hands the set's current value at this position to the target's setter. The callers must have
// made sure that properties_ is not null. The table index is checked again because the map was
// built earlier, in setTarget.
void KeyFrame::setTargetValue(u32 position) {
    if (position >= indexMap_.size() || indexMap_[position] < 0 || !target_) return;
    const PropertyTable& table = target_->getPropertyTable();
    const u32 index = static_cast<u32>(indexMap_[position]);
    if (index >= table.size() || !table[index].setter) return;
    table[index].setter(*target_, properties_->valueAt(position));
}

void KeyFrame::applyKey(u32 index) {
    if (!target_ || !properties_ || properties_->getCount() == 0 || index >= keys_.size()) return;
    for (u32 i = 0; i < properties_->getCount() && i < indexMap_.size(); ++i) {
        if (indexMap_[i] == -1) continue;
        // Fetched anew in each round, since the setter called in the round before may have changed
        // keys_.
        const AnimationKey& key = keys_[index];
        // The set receives a clone because interpolate later writes blended values into the set's
        // value; sharing the key's own value would overwrite the key. Where a key has no value,
        // the set's present one is sent to the target.
        if (i < key.values.size() && key.values[i]) properties_->setValueAt(i, key.values[i]->clone());
        setTargetValue(i);
        // A setter may have replaced the keys or the set: stop using them.
        if (!properties_ || index >= keys_.size()) return;
    }
}

// Sets the target to the state wholeMs after key index. The next key decides the kind of blending
// and how long it lasts: with a next key at 200 ms, 50 ms gives t = 0.25. On a key exactly, or
// with no next key, the values are applied without blending.
void KeyFrame::interpolate(u32 index, u32 wholeMs) {
    if (!properties_) return;
    if (index + 1 >= keys_.size() || wholeMs == 0) {
        applyKey(index);
        return;
    }
    const AnimationKey& next = keys_[index + 1];
    const u32 f = wholeMs < next.time ? wholeMs : next.time;
    // Also catches a next key at 0 ms, so the division below cannot have a zero divisor.
    if (f == next.time) {
        applyKey(index + 1);
        return;
    }
    const f32 t = static_cast<f32>(f) / static_cast<f32>(next.time);
    // Copied out, because the reference to the next key may no longer be valid after a setter has
    // run.
    const s32 kind = next.interpolation;
    // With any other kind the target simply keeps what it was last given until the next key is
    // reached.
    if (kind != KeyInterpolation::Linear && !isEased(kind)) return;
    for (u32 i = 0; i < properties_->getCount() && i < indexMap_.size(); ++i) {
        if (indexMap_[i] == -1) continue;
        const AnimationKey& from = keys_[index];
        const AnimationKey& to = keys_[index + 1];
        if (i >= from.values.size() || i >= to.values.size()) continue;
        // The blend is written into the set's own value, which is where setTargetValue picks it
        // up.
        const RefHandle<CPropertyData> target = properties_->valueAt(i);
        const bool changed = kind == KeyInterpolation::Linear
                                 ? interpolateWithHandles(from.values[i], to.values[i], target, t)
                                 : interpolateEasedWithHandles(from.values[i], to.values[i], target, t,
                                                               static_cast<u32>(kind));
        if (changed) setTargetValue(i);
        if (!properties_ || index + 1 >= keys_.size()) return;
    }
}

void KeyFrame::apply(f32 timeMs, bool applyValues) {
    f32 x = timeMs;
    // A time of 0 means "start at the time shift"; any other time overrides the shift. A negative
    // shift asks for a random start: key times 0, 100, 50 draw from randRange(1, 150). If the
    // total is not positive, x stays negative, advance does not move, and the first key is
    // applied.
    if (x == 0.0f) {
        x = static_cast<f32>(timeShift_);
        if (timeShift_ < 0) {
            // Summed as signed 32-bit, wrapping as such a sum does.
            u32 sum = 0;
            for (const AnimationKey& key : keys_) sum += key.time;
            const s32 total = static_cast<s32>(sum);
            if (total > 0) x = static_cast<f32>(animatorRandomGenerator().randRange(1, static_cast<u32>(total)));
        }
    }
    // Starts from the first key and lets advance cover the whole time in one walk, gotos included.
    // Its loop result is dropped, as no finish is reported from here.
    keyIndex_ = 0;
    timeInKey_ = x;
    (void)advance();
    if (!applyValues || !properties_) return;
    const u32 k = static_cast<u32>(keyIndex_);
    // interpolate writes nothing on the way to a stepped key, so the current key has to be applied
    // directly.
    if (timeInKey_ > 0.0f && k + 1 < keys_.size() && keys_[k + 1].interpolation == KeyInterpolation::Step) {
        applyKey(k);
    } else {
        interpolate(k, wholeMs(timeInKey_));
    }
}

// Adds the elapsed time, advances, updates the target and reports loops and the end. The result
// tells whether the animator stays with its timer manager.
bool KeyFrame::onTimer(u32 elapsedMs) {
    if (!target_ || !getTimerManager() || elapsedMs == 0) return true;
    // Setters and finish listeners run below and may release the last outside reference, so this
    // handle keeps the object alive until the method returns.
    RefHandle<Base> keepSelf = detail::holdWhileDelivering(static_cast<Base*>(this));
    const s32 previous = keyIndex_;
    // The speed scales track time: at 2.0, a 20 ms tick moves the track by 40 ms.
    timeInKey_ += timeSpeed_ * static_cast<f32>(elapsedMs);
    const bool looped = advance();
    bool ended = false;
    const u32 k = static_cast<u32>(keyIndex_);
    if (k + 1 < keys_.size()) {
        // A stepped stretch is written once, in the tick that enters a new key; in later ticks
        // interpolate leaves the target alone.
        if (keys_[k + 1].interpolation == KeyInterpolation::Step && keyIndex_ != previous) {
            applyKey(k);
        } else {
            interpolate(k, wholeMs(timeInKey_));
        }
    } else {
        if (!keys_.empty()) applyKey(keys_.size() - 1);
        // Leaves the manager before the report goes out. Done afterwards, it would undo a restart
        // made by a listener.
        setTimerManager(nullptr);
        ended = true;
    }
    // A loop is reported while playback goes on, and the second argument tells it from a plain
    // end. The time passed is what is left within the current key.
    if (running_ && (looped || ended)) (void)raiseFinished(wholeMs(timeInKey_), looped);
    // Whoever heard the report may have started the animation again; it then
    // stays with the manager it joined.
    return getTimerManager() != nullptr;
}

void KeyFrame::stop(bool jumpToEnd, bool notify) {
    // Applies the last key's values without moving keyIndex_, and does so before Base::stop, so
    // the end values are in place when the stop is notified.
    if (jumpToEnd && !keys_.empty() && static_cast<u32>(keyIndex_) + 1 != keys_.size()) applyKey(keys_.size() - 1);
    Base::stop(jumpToEnd, notify);
}

void KeyFrame::readXml(XmlReader& reader, ContentLookup* owner, const stringw& elementName) {
    // The target is kept but its map is emptied, so setTarget has to be called after reading
    // before the keys can reach it.
    releaseKeys();
    properties_ = nullptr;
    interval = static_cast<u32>(reader.getAttributeValueAsInt(u"Period", static_cast<s32>(kDefaultPeriodMs)));
    timeSpeed_ = reader.getAttributeValueAsFloat(u"TimeSpeed", 1.0f);
    timeShift_ = reader.getAttributeValueAsInt(u"TimeShift", 0);
    dummy_ = reader.getAttributeValueAsInt(u"Dummy", 0) == 1;
    // An empty animator element holds no keys, and has no end tag to find.
    if (reader.getNodeType() == XmlNodeType::Element && reader.isEmptyElement()) return;
    bool tooManyKeys = false;

    while (reader.read()) {
        const XmlNodeType type = reader.getNodeType();
        const stringw& element = reader.getNodeName();
        if (type == XmlNodeType::ElementEnd && element == elementName) break;
        if (type != XmlNodeType::Element) continue;
        // Has to come before the keys in the file, because the number and types of a key's values
        // are taken from this set.
        if (element == u"Properties") {
            properties_ = nullptr;
            if (!dummy_) {
                properties_ = makeRef<PropertySet>(owner);
                (void)properties_->readXml(&reader, true, u"Properties");
            } else if (!reader.isEmptyElement()) {
                // Skips to the matching end tag so that nothing inside is mistaken for a key. An
                // empty element has no such tag, and the search would swallow the rest of the
                // animator.
                while (reader.read()) {
                    if (reader.getNodeType() == XmlNodeType::ElementEnd && reader.getNodeName() == u"Properties") break;
                }
            }
        } else if (element == u"KeyFrame") {
            if (keys_.size() >= kMaxKeysRead) {
                if (!tooManyKeys) {
                    tooManyKeys = true;
                    getLogger()->writeString(stringc("Key frame track has more than ") +
                                                 stringc(static_cast<u32>(kMaxKeysRead)) + " keys; the rest are dropped",
                                             2);
                }
                // Goes on reading instead of breaking off, so that the reader still ends up at the
                // animator's end tag.
                continue;
            }
            AnimationKey key;
            key.time = static_cast<u32>(reader.getAttributeValueAsInt(u"t", 0));
            key.gotoIndex = reader.getAttributeValueAsInt(u"g", -1);
            key.interpolation = reader.getAttributeValueAsInt(u"i", KeyInterpolation::Step);
            if (key.interpolation < KeyInterpolation::Step || key.interpolation > KeyInterpolation::LastEased) {
                key.interpolation = KeyInterpolation::Step;
            }
            if (properties_) {
                for (u32 k = 0; k < properties_->getCount(); ++k) {
                    RefHandle<CPropertyData> base = properties_->valueAt(k);
                    // Cloning the set's value gives the key a value of the right type to parse the
                    // text into. A null is stored as well, so that positions keep matching the
                    // set.
                    RefHandle<CPropertyData> value = base ? base->clone() : RefHandle<CPropertyData>();
                    if (value) value->fromStringW(reader.getAttributeValue(valueAttributeName(k).c_str()));
                    key.values.push_back(value);
                }
            }
            keys_.push_back(key);
        }
    }
    // A goto that names no key of the track means no goto.
    for (AnimationKey& key : keys_) {
        // Checked after the whole track is read, since a goto may name a later key.
        if (key.gotoIndex < -1 || key.gotoIndex >= static_cast<s32>(keys_.size())) key.gotoIndex = -1;
    }
    if (!properties_) return;
    // Prepares the earlier value of each neighbouring pair, the same pairs that interpolate
    // blends.
    for (u32 j = 1; j < keys_.size(); ++j) {
        AnimationKey& before = keys_[j - 1];
        const AnimationKey& after = keys_[j];
        for (u32 k = 0; k < properties_->getCount(); ++k) {
            if (k < before.values.size() && k < after.values.size() && before.values[k] && after.values[k]) {
                before.values[k]->prepareInterpolation(*after.values[k]);
            }
        }
    }
}

// Attributes equal to the defaults of readXml are left out, so those defaults must not change on
// one side alone.
void KeyFrame::writeXml(XmlWriter& writer, const stringw& elementName) const {
    array<stringw> names;
    array<stringw> values;
    names.push_back(u"Type");
    values.push_back(className());
    if (!name_.empty()) {
        names.push_back(u"Name");
        values.push_back(stringw(name_.str().c_str()));
    }
    if (interval != kDefaultPeriodMs) {
        names.push_back(u"Period");
        values.push_back(stringw(static_cast<s32>(interval)));
    }
    if (std::fabs(timeSpeed_ - 1.0f) > kSpeedTolerance) {
        names.push_back(u"TimeSpeed");
        values.push_back(stringw(timeSpeed_));
    }
    if (timeShift_ != 0) {
        names.push_back(u"TimeShift");
        values.push_back(stringw(timeShift_));
    }
    if (dummy_) {
        names.push_back(u"Dummy");
        values.push_back(u"1");
    }
    writer.writeElement(elementName.c_str(), false, names, values);
    writer.writeLineBreak();
    if (properties_ && properties_->getCount() > 0) {
        (void)properties_->writeXml(&writer, false, u"Properties", true);
    }
    for (const AnimationKey& key : keys_) {
        if (key.values.empty() && !dummy_) continue;
        array<stringw> keyNames;
        array<stringw> keyValues;
        keyNames.push_back(u"t");
        keyValues.push_back(stringw::fromUInt(key.time));
        if (key.gotoIndex != -1) {
            keyNames.push_back(u"g");
            keyValues.push_back(stringw(key.gotoIndex));
        }
        if (key.interpolation != KeyInterpolation::Step) {
            keyNames.push_back(u"i");
            keyValues.push_back(stringw(key.interpolation));
        }
        if (!dummy_) {
            for (u32 k = 0; k < key.values.size(); ++k) {
                // A null value is left out but its position still counts, so values at 0 and 2 are
                // written as "Value0" and "Value2".
                if (!key.values[k]) continue;
                keyNames.push_back(valueAttributeName(k));
                keyValues.push_back(key.values[k]->toStringW());
            }
        }
        writer.writeElement(u"KeyFrame", true, keyNames, keyValues);
        writer.writeLineBreak();
    }
    writer.writeClosingTag(elementName.c_str());
    writer.writeLineBreak();
}

// Copies the settings and clones the set and each key value, so that playing one animator does not
// alter the other. Target, index map and playback position are not taken over; the copy needs a
// setTarget call of its own.
RefHandle<Base> KeyFrame::clone() const {
    RefHandle<KeyFrame> copy = makeRef<KeyFrame>();
    copy->name_ = name_;
    copy->interval = interval;
    copy->timeSpeed_ = timeSpeed_;
    copy->timeShift_ = timeShift_;
    copy->dummy_ = dummy_;
    if (properties_) copy->properties_ = properties_->clone();
    for (const AnimationKey& key : keys_) {
        AnimationKey keyCopy;
        keyCopy.time = key.time;
        keyCopy.gotoIndex = key.gotoIndex;
        keyCopy.interpolation = key.interpolation;
        for (const RefHandle<CPropertyData>& value : key.values) {
            keyCopy.values.push_back(value ? value->clone() : RefHandle<CPropertyData>());
        }
        copy->keys_.push_back(keyCopy);
    }
    return copy;
}

}  // namespace kyr

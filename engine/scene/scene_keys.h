// A node class's scene-file keys, each declared once: the key, the member
// that holds it, its default and, when the reflected table should call a
// setter rather than store the member, that setter. Writing (only a value
// away from the default), reading (only a key the set holds), copying and
// the reflected entry all follow from that one line:
//
//   const SceneKeyList& FooNode::sceneKeys() {
//       static const SceneKeyList keys = {
//           sceneKey<"Speed", &FooNode::speed_, 1.0f, &FooNode::setSpeed>(),
//           sceneKey<"Looped", &FooNode::looped_>(),  // default: false
//       };
//       return keys;
//   }
//
// The class then calls writeSceneKeys, readSceneKeys, copySceneKeys and
// addSceneKeyProperties from its hooks, in the place its keys belong among
// the hand-written ones (a key whose reading or writing does more than move
// the value stays hand-written). Members are read and copied as they stand,
// without the setter, as a scene file restores a node's state rather than
// replaying its commands.
#pragma once

#include "engine/core/array.h"
#include "engine/core/property_set.h"
#include "engine/core/property_table.h"
#include "engine/scene/node_class.h"

#include <initializer_list>
#include <type_traits>

namespace kyr {

// The default of a key declared without one: the member type's zero value.
struct ZeroDefault {};

// One key, as plain functions over the object as the reflected class sees it.
struct SceneKeyEntry {
    const c8* key = nullptr;
    // The name of its reflected-table entry (the key unless an alias is given).
    const c8* reflectedName = nullptr;
    void (*write)(const Reflected& object, PropertySet& set) = nullptr;
    void (*read)(Reflected& object, const PropertySet& set) = nullptr;
    void (*copy)(Reflected& object, const Reflected& source) = nullptr;
    PropertyDescriptor::Setter setter = nullptr;
    PropertyDescriptor::Getter getter = nullptr;
    // For round-trip checks: whether the member holds the default (a derived
    // class may start it elsewhere), moves it to a value other than the
    // default, and compares the member of two objects.
    bool (*atDefault)(const Reflected& object) = nullptr;
    void (*moveAway)(Reflected& object) = nullptr;
    bool (*same)(const Reflected& a, const Reflected& b) = nullptr;
};

class SceneKeyList {
public:
    SceneKeyList(std::initializer_list<SceneKeyEntry> entries) {
        for (const SceneKeyEntry& e : entries) entries_.push_back(e);
    }
    [[nodiscard]] u32 size() const { return entries_.size(); }
    [[nodiscard]] const SceneKeyEntry& operator[](u32 i) const { return entries_[i]; }
    [[nodiscard]] const SceneKeyEntry* begin() const { return entries_.empty() ? nullptr : &entries_[0]; }
    [[nodiscard]] const SceneKeyEntry* end() const { return begin() + entries_.size(); }

private:
    array<SceneKeyEntry> entries_;
};

namespace scene_key_detail {

template <class M>
struct MemberInfo;
template <class C, class V>
struct MemberInfo<V C::*> {
    using Class = C;
    using Stored = V;
    // Narrow integer members travel as s32, as the property types know no other.
    using Value = std::conditional_t<std::is_integral_v<V> && !std::is_same_v<V, bool>, s32, V>;
};

template <class V, auto Default>
V defaultValue() {
    if constexpr (std::is_same_v<std::remove_cv_t<decltype(Default)>, ZeroDefault>) {
        return V{};
    } else {
        return static_cast<V>(Default);
    }
}

// A value other than v, for round-trip checks.
template <class V>
V awayFrom(const V& v) {
    if constexpr (std::is_same_v<V, bool>) {
        return !v;
    } else if constexpr (std::is_integral_v<V> || std::is_floating_point_v<V>) {
        return static_cast<V>(v + 3);
    } else if constexpr (std::is_same_v<V, vector2d>) {
        return vector2d(v.X + 3.0f, v.Y - 2.0f);
    } else if constexpr (std::is_same_v<V, NameId>) {
        return NameId(v.empty() ? "Away" : "");
    } else if constexpr (std::is_same_v<V, stringw>) {
        return v.empty() ? stringw(u"Away") : stringw();
    } else {
        static_assert(sizeof(V) == 0, "no away value for this member type");
    }
}

}  // namespace scene_key_detail

// The entry of a key held in Member; see the top of this file.
template <FixedName Key, auto Member, auto Default = ZeroDefault{}, auto ReflectedSetter = nullptr,
          FixedName Alias = Key>
SceneKeyEntry sceneKey() {
    using Info = scene_key_detail::MemberInfo<decltype(Member)>;
    using Class = typename Info::Class;
    using Stored = typename Info::Stored;
    using Value = typename Info::Value;
    SceneKeyEntry e;
    e.key = Key.text;
    e.reflectedName = Alias.text;
    e.write = [](const Reflected& object, PropertySet& set) {
        const Stored& v = static_cast<const Class&>(object).*Member;
        if (v != scene_key_detail::defaultValue<Stored, Default>()) {
            set.add(Key.text, node_class_detail::toPropertyValue<Value>(static_cast<Value>(v)));
        }
    };
    e.read = [](Reflected& object, const PropertySet& set) {
        if (set.indexOf(Key.text) < 0) return;
        static_cast<Class&>(object).*Member = static_cast<Stored>(
            node_class_detail::fromPropertyValue<Value>(set.get(Key.text), Class::kNodeClassName, Key.text));
    };
    e.copy = [](Reflected& object, const Reflected& source) {
        static_cast<Class&>(object).*Member = static_cast<const Class&>(source).*Member;
    };
    e.setter = [](Reflected& object, const RefHandle<CPropertyData>& value) {
        auto& self = static_cast<Class&>(object);
        const Value v = node_class_detail::fromPropertyValue<Value>(value, self.classNameA().c_str(), Alias.text);
        if constexpr (std::is_same_v<decltype(ReflectedSetter), std::nullptr_t>) {
            self.*Member = static_cast<Stored>(v);
        } else {
            (self.*ReflectedSetter)(v);
        }
    };
    e.getter = [](const Reflected& object) -> RefHandle<CPropertyData> {
        return node_class_detail::toPropertyValue<Value>(static_cast<Value>(static_cast<const Class&>(object).*Member));
    };
    e.atDefault = [](const Reflected& object) {
        return static_cast<const Class&>(object).*Member == scene_key_detail::defaultValue<Stored, Default>();
    };
    e.moveAway = [](Reflected& object) {
        static_cast<Class&>(object).*Member =
            scene_key_detail::awayFrom<Stored>(scene_key_detail::defaultValue<Stored, Default>());
    };
    e.same = [](const Reflected& a, const Reflected& b) {
        return static_cast<const Class&>(a).*Member == static_cast<const Class&>(b).*Member;
    };
    return e;
}

// The entries [first, last) of a list, for a class whose hand-written keys
// sit between its declared ones in the file or the reflected table.
struct SceneKeyRange {
    const SceneKeyList& keys;
    u32 first = 0;
    u32 last = 0;
    SceneKeyRange(const SceneKeyList& list) : keys(list), first(0), last(list.size()) {}  // NOLINT: a whole list
    SceneKeyRange(const SceneKeyList& list, u32 from, u32 to)
        : keys(list), first(from), last(to < list.size() ? to : list.size()) {}
};

// The keys' values away from their defaults, in list order.
inline void writeSceneKeys(const Reflected& object, SceneKeyRange r, PropertySet& set) {
    for (u32 i = r.first; i < r.last; ++i) r.keys[i].write(object, set);
}
// The keys the set holds, in list order; absent keys change nothing.
inline void readSceneKeys(Reflected& object, SceneKeyRange r, const PropertySet& set) {
    for (u32 i = r.first; i < r.last; ++i) r.keys[i].read(object, set);
}
inline void copySceneKeys(Reflected& object, SceneKeyRange r, const Reflected& source) {
    for (u32 i = r.first; i < r.last; ++i) r.keys[i].copy(object, source);
}
// The keys' reflected-table entries, in list order.
inline void addSceneKeyProperties(PropertyTable& table, SceneKeyRange r) {
    for (u32 i = r.first; i < r.last; ++i) table.add(r.keys[i].reflectedName, r.keys[i].setter, r.keys[i].getter);
}

}  // namespace kyr

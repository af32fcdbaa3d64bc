// A node class's scene-file keys, each declared once: the key, the member
// that holds it and its default; optionally the setter the reflected table
// calls rather than storing the member, and the table's name for the key
// when it differs from the file's. Writing (only a value away from the
// default), reading (only a key the set holds), copying and the reflected
// entry all follow from that one line:
//
//   const SceneKeyList& FooNode::sceneKeys() {
//       static const SceneKeyList keys = {
//           sceneKey<"Speed", &FooNode::speed_, &FooNode::setSpeed>(1.0f),
//           sceneKey<"Looped", &FooNode::looped_>(),  // default: false
//           sceneKey<"TargetName", &FooNode::target_>().alias("Target"),
//           // A key whose setter rebuilds something reads through it.
//           sceneKey<"Image", &FooNode::image_, &FooNode::setImage>().readThroughSetter(),
//           // A member held inside a part member of the class.
//           sceneKey<"Rate", inPart<&FooNode::production_, &Production::rate_>>(2),
//       };
//       return keys;
//   }
//
// The class then calls writeSceneKeys, readSceneKeys, copySceneKeys and
// addSceneKeyProperties from its hooks, in the place its keys belong among
// the hand-written ones (a key whose reading or writing does more than move
// the value stays hand-written). Members are read and copied as they stand,
// without the setter, as a scene file restores a node's state rather than
// replaying its commands; readThroughSetter makes reading call the setter.
#pragma once

#include "engine/core/array.h"
#include "engine/core/property_set.h"
#include "engine/core/property_table.h"
#include "engine/scene/node_class.h"

#include <initializer_list>
#include <memory>
#include <type_traits>

namespace kyr {

// Names a member held inside a member of the class (a part the class owns):
// sceneKey<"Rate", inPart<&FooNode::production_, &Production::rate_>>().
template <auto Outer, auto Inner>
struct MemberPath {};
template <auto Outer, auto Inner>
inline constexpr MemberPath<Outer, Inner> inPart{};

namespace scene_key_detail {

// How a key reaches its member from the class: the class, the stored type,
// the value type the property types carry, and the member of an object.
template <class M>
struct MemberTraits;
template <class C, class V>
struct MemberTraits<V C::*> {
    using Class = C;
    using Stored = V;
};

template <auto Member, class M = std::remove_cv_t<decltype(Member)>>
struct MemberAccess {
    using Class = typename MemberTraits<M>::Class;
    using Stored = typename MemberTraits<M>::Stored;
    static Stored& of(Class& object) { return object.*Member; }
    static const Stored& of(const Class& object) { return object.*Member; }
};
template <auto Member, auto Outer, auto Inner>
struct MemberAccess<Member, MemberPath<Outer, Inner>> {
    using Class = typename MemberTraits<decltype(Outer)>::Class;
    using Stored = typename MemberTraits<decltype(Inner)>::Stored;
    static Stored& of(Class& object) { return (object.*Outer).*Inner; }
    static const Stored& of(const Class& object) { return (object.*Outer).*Inner; }
};

template <class V>
struct IsRefHandle : std::false_type {};
template <class T>
struct IsRefHandle<RefHandle<T>> : std::true_type {
    using Pointer = T*;
};

// The type the property types carry for a stored member: narrow integers
// travel as s32, as the property types know no other; a handle as the
// pointer it holds.
template <class V>
struct ValueType {
    using Type = std::conditional_t<std::is_integral_v<V> && !std::is_same_v<V, bool>, s32, V>;
};
template <class T>
struct ValueType<RefHandle<T>> {
    using Type = T*;
};
template <class V>
using ValueOf = typename ValueType<V>::Type;

template <class V>
ValueOf<V> toValue(const V& v) {
    if constexpr (IsRefHandle<V>::value) {
        return v.get();
    } else {
        return static_cast<ValueOf<V>>(v);
    }
}
template <class V>
V fromValue(const ValueOf<V>& v) {
    if constexpr (IsRefHandle<V>::value) {
        return V::share(v);
    } else {
        return static_cast<V>(v);
    }
}
template <class V>
bool equal(const V& a, const V& b) {
    if constexpr (IsRefHandle<V>::value) {
        return a.get() == b.get();
    } else {
        return a == b;
    }
}
// Whether the round trip can move a member of this type away from its
// default without outside help (a texture or a font needs a loaded one).
template <class V>
inline constexpr bool kHasAwayValue = !IsRefHandle<V>::value;

// A value other than v, for round-trip checks.
template <class V>
V awayFrom(const V& v) {
    if constexpr (std::is_same_v<V, bool>) {
        return !v;
    } else if constexpr (std::is_integral_v<V> || std::is_floating_point_v<V>) {
        return static_cast<V>(v + 1);
    } else if constexpr (std::is_same_v<V, vector2d>) {
        return vector2d(v.X + 3.0f, v.Y - 2.0f);
    } else if constexpr (std::is_same_v<V, vector3d>) {
        return vector3d(v.X + 3.0f, v.Y - 2.0f, v.Z + 1.0f);
    } else if constexpr (std::is_same_v<V, color>) {
        return color(v.getAlpha() ^ 0x40u, v.getRed() ^ 0x21u, v.getGreen() ^ 0x12u, v.getBlue() ^ 0x0Cu);
    } else if constexpr (std::is_same_v<V, NameId>) {
        return NameId(v.empty() ? "Away" : "");
    } else if constexpr (std::is_same_v<V, stringc>) {
        return v.empty() ? stringc("Away") : stringc();
    } else if constexpr (std::is_same_v<V, stringw>) {
        return v.empty() ? stringw(u"Away") : stringw();
    } else if constexpr (IsRefHandle<V>::value) {
        return v;
    } else {
        static_assert(sizeof(V) == 0, "no away value for this member type");
    }
}

}  // namespace scene_key_detail

// One key, as plain functions over the object as the reflected class sees
// it; made by sceneKey and refined by the calls below it.
class SceneKeyEntry {
public:
    const c8* key = nullptr;
    // The name of its reflected-table entry (the key unless an alias is given).
    const c8* reflectedName = nullptr;
    // The default, of the member's type (held here because a floating-point
    // value cannot be a template argument for every compiler we build with).
    std::shared_ptr<const void> defaultValue;
    void (*write)(const SceneKeyEntry& e, const Reflected& object, PropertySet& set) = nullptr;
    void (*store)(const SceneKeyEntry& e, Reflected& object, const RefHandle<CPropertyData>& value) = nullptr;
    void (*copy)(Reflected& object, const Reflected& source) = nullptr;
    PropertyDescriptor::Setter setter = nullptr;
    PropertyDescriptor::Getter getter = nullptr;
    // Reading calls the reflected setter rather than storing the member.
    bool readsThroughSetter = false;
    // Written but never read back (a debugging aid a file should not turn on).
    bool writeOnly = false;
    // Written at the default too (a file format that always carries it).
    bool alwaysWritten = false;
    // A floating-point value is written only when it differs from the
    // default by more than this.
    f64 tolerance = 0.0;
    // For round-trip checks: whether the member holds the default (a derived
    // class may start it elsewhere), moves it to a value other than the
    // default (null for a texture or a font: the check supplies one), and
    // compares the member of two objects.
    bool (*atDefault)(const SceneKeyEntry& e, const Reflected& object) = nullptr;
    void (*moveAway)(const SceneKeyEntry& e, Reflected& object) = nullptr;
    bool (*same)(const Reflected& a, const Reflected& b) = nullptr;

    // The reflected table's name for the key; null: the key has no entry.
    [[nodiscard]] SceneKeyEntry alias(const c8* name) const {
        SceneKeyEntry e = *this;
        e.reflectedName = name;
        return e;
    }
    // Reading the key calls the reflected setter: for a key whose setter
    // rebuilds what the value shapes.
    [[nodiscard]] SceneKeyEntry readThroughSetter() const {
        SceneKeyEntry e = *this;
        e.readsThroughSetter = true;
        return e;
    }

    // No reflected entry (a key only files carry).
    [[nodiscard]] SceneKeyEntry unreflected() const { return alias(nullptr); }
    // Written but not read back.
    [[nodiscard]] SceneKeyEntry notRead() const {
        SceneKeyEntry e = *this;
        e.writeOnly = true;
        return e;
    }
    // Written whatever the value.
    [[nodiscard]] SceneKeyEntry writtenAlways() const {
        SceneKeyEntry e = *this;
        e.alwaysWritten = true;
        return e;
    }
    // A floating-point value (or each component of a vector3d) within tol
    // of the default counts as the default when writing (rounding noise is
    // not a setting).
    [[nodiscard]] SceneKeyEntry writtenBeyond(f64 tol) const {
        SceneKeyEntry e = *this;
        e.tolerance = tol;
        return e;
    }

    template <class V>
    [[nodiscard]] const V& defaultAs() const {
        return *static_cast<const V*>(defaultValue.get());
    }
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

// The entry of a key held in Member (a pointer to a data member, or an
// inPart path) with its default; Setter, when given, is what the reflected
// table calls rather than storing the member: a member function (of the
// class or a base of it) taking the key's value, or a table setter function
// for one that needs more. See the top of this file.
template <FixedName Key, auto Member, auto Setter = nullptr>
SceneKeyEntry sceneKey(typename scene_key_detail::MemberAccess<Member>::Stored defaultValue = {}) {
    using Access = scene_key_detail::MemberAccess<Member>;
    using Class = typename Access::Class;
    using Stored = typename Access::Stored;
    using Value = scene_key_detail::ValueOf<Stored>;
    SceneKeyEntry e;
    e.key = Key.text;
    e.reflectedName = Key.text;
    e.defaultValue = std::make_shared<const Stored>(std::move(defaultValue));
    e.write = [](const SceneKeyEntry& self, const Reflected& object, PropertySet& set) {
        const Stored& v = Access::of(static_cast<const Class&>(object));
        if (self.alwaysWritten) {
            // Falls through to writing.
        } else if constexpr (std::is_floating_point_v<Stored>) {
            if (self.tolerance > 0.0) {
                // In the member's own precision, as the value is compared everywhere else.
                const Stored d = v - self.defaultAs<Stored>();
                const auto tol = static_cast<Stored>(self.tolerance);
                if (!(d > tol || d < -tol)) return;
            } else if (v == self.defaultAs<Stored>()) {
                return;
            }
        } else if constexpr (std::is_same_v<Stored, vector3d>) {
            if (self.tolerance > 0.0 ? v.equals(self.defaultAs<Stored>(), static_cast<f32>(self.tolerance))
                                     : v == self.defaultAs<Stored>()) {
                return;
            }
        } else if (scene_key_detail::equal(v, self.defaultAs<Stored>())) {
            return;
        }
        set.add(Key.text, node_class_detail::toPropertyValue<Value>(scene_key_detail::toValue(v)));
    };
    e.store = [](const SceneKeyEntry&, Reflected& object, const RefHandle<CPropertyData>& value) {
        Access::of(static_cast<Class&>(object)) = scene_key_detail::fromValue<Stored>(
            node_class_detail::fromPropertyValue<Value>(value, Class::kNodeClassName, Key.text));
    };
    e.copy = [](Reflected& object, const Reflected& source) {
        Access::of(static_cast<Class&>(object)) = Access::of(static_cast<const Class&>(source));
    };
    e.setter = [](Reflected& object, const RefHandle<CPropertyData>& value) {
        auto& self = static_cast<Class&>(object);
        if constexpr (std::is_same_v<decltype(Setter), std::nullptr_t>) {
            Access::of(self) = scene_key_detail::fromValue<Stored>(
                node_class_detail::fromPropertyValue<Value>(value, self.classNameA().c_str(), Key.text));
        } else if constexpr (std::is_same_v<decltype(Setter), PropertyDescriptor::Setter>) {
            Setter(object, value);
        } else {
            using Info = node_class_detail::Accessor<decltype(Setter)>;
            (self.*Setter)(
                node_class_detail::fromPropertyValue<typename Info::Value>(value, self.classNameA().c_str(), Key.text));
        }
    };
    e.getter = [](const Reflected& object) -> RefHandle<CPropertyData> {
        return node_class_detail::toPropertyValue<Value>(
            scene_key_detail::toValue(Access::of(static_cast<const Class&>(object))));
    };
    e.atDefault = [](const SceneKeyEntry& self, const Reflected& object) {
        return scene_key_detail::equal(Access::of(static_cast<const Class&>(object)), self.defaultAs<Stored>());
    };
    if constexpr (scene_key_detail::kHasAwayValue<Stored>) {
        e.moveAway = [](const SceneKeyEntry& self, Reflected& object) {
            Access::of(static_cast<Class&>(object)) = scene_key_detail::awayFrom<Stored>(self.defaultAs<Stored>());
        };
    }
    e.same = [](const Reflected& a, const Reflected& b) {
        return scene_key_detail::equal(Access::of(static_cast<const Class&>(a)), Access::of(static_cast<const Class&>(b)));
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
    for (u32 i = r.first; i < r.last; ++i) r.keys[i].write(r.keys[i], object, set);
}
// The keys the set holds, in list order; absent keys change nothing.
inline void readSceneKeys(Reflected& object, SceneKeyRange r, const PropertySet& set) {
    for (u32 i = r.first; i < r.last; ++i) {
        const SceneKeyEntry& k = r.keys[i];
        if (k.writeOnly) continue;
        const s32 at = set.indexOf(k.key);
        if (at < 0) continue;
        if (k.readsThroughSetter) {
            k.setter(object, set.valueAt(static_cast<u32>(at)));
        } else {
            k.store(k, object, set.valueAt(static_cast<u32>(at)));
        }
    }
}
inline void copySceneKeys(Reflected& object, SceneKeyRange r, const Reflected& source) {
    for (u32 i = r.first; i < r.last; ++i) r.keys[i].copy(object, source);
}
// The keys' reflected-table entries, in list order.
inline void addSceneKeyProperties(PropertyTable& table, SceneKeyRange r) {
    for (u32 i = r.first; i < r.last; ++i) {
        if (r.keys[i].reflectedName) table.add(r.keys[i].reflectedName, r.keys[i].setter, r.keys[i].getter);
    }
}

}  // namespace kyr

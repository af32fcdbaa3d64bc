// One declaration of a node class's identity. KYR_NODE_CLASS gives a class its
// name, type id and base; the class names, the kind test up the chain, the
// property table built over the base's, cloneNode and copyFrom follow from it.
// A class writes by hand only what is its own:
//
//   class FooNode : public SpriteNode {
//       KYR_NODE_CLASS(FooNode, SpriteNode, NodeTypeId::Foo, "FooNode")
//   public:
//       FooNode(const ResourceKey& key, BaseNode* parent = nullptr, BaseNode* sceneManager = nullptr);
//       ...
//   protected:
//       // Both hooks are protected, so that classes derived from this one can
//       // see them. Optional: the class's own entries, appended after the
//       // base's.
//       static void declareProperties(PropertyTable& table);
//       // Optional: copies the class's own fields from a source of its kind;
//       // runs after the base class has copied its share.
//       void copyOwnFields(const FooNode& source);
//   };
//
// The typed helpers below turn a pair of member functions into a property
// table entry, so that declareProperties is one line per property:
//
//   void FooNode::declareProperties(PropertyTable& table) {
//       addProperty<"Speed", &FooNode::setSpeed, &FooNode::getSpeed>(table);
//   }
//
// The value types are bool, s32, f32, color, colorf, vector2d, vector3d, rect,
// stringc, stringw, NameId, array<stringw>, and the pointers AtlasTexture*
// and FontBase* (a value of another type gives null for these); for those
// two, makeAtlasTextureProperty and makeFontProperty make the values a
// class's writeProperties stores.
//
// Two more forms, for the classes that need them:
//
//   KYR_ABSTRACT_NODE_CLASS(Class, Base, typeId, "Name")
//       The same identity for a class that makes no copies of its own (a base
//       that only derived classes instantiate, or a node that is never
//       copied): cloneNode gives no node. copyFrom still chains, so that the
//       classes derived from it copy this class's fields.
//
//   void copyOwnFields(const BaseNode& source, BaseNode* sceneManager);
//       In place of the typed hook: called after the base class's copy for a
//       source of any kind (the class tests the kind itself), with the scene
//       manager the copy is made for. For a class whose copy does something
//       whatever the source is, or needs that scene manager.
#pragma once

#include "engine/core/color.h"
#include "engine/core/name_id.h"
#include "engine/core/property_data.h"
#include "engine/core/property_table.h"
#include "engine/core/rect.h"
#include "engine/core/string_types.h"
#include "engine/core/types.h"
#include "engine/core/vector.h"
#include "engine/scene/base_node.h"
#include "engine/scene/bitmap_font.h"
#include "engine/scene/image_texture.h"

#include <cstddef>
#include <type_traits>

namespace kyr {

// A string literal usable as a template argument (a property's name).
template <std::size_t N>
struct FixedName {
    c8 text[N];
    constexpr FixedName(const c8 (&source)[N]) {
        for (std::size_t i = 0; i < N; ++i) text[i] = source[i];
    }
};

// The atlas texture or font a property value holds, or null for a value of
// another type (no log line: "none" is a value these properties take).
[[nodiscard]] AtlasTexture* propertyValueToAtlasTexture(const RefHandle<CPropertyData>& value);
[[nodiscard]] FontBase* propertyValueToFont(const RefHandle<CPropertyData>& value);
// A property value holding the texture or font (null: one that holds none).
[[nodiscard]] RefHandle<CPropertyData> makeAtlasTextureProperty(AtlasTexture* texture);
[[nodiscard]] RefHandle<CPropertyData> makeFontProperty(FontBase* font);

namespace node_class_detail {

// The widened class-name text of a node class, built once.
template <class T>
const stringw& classNameW() {
    static const stringw name(T::kNodeClassName);
    return name;
}

template <class T>
const stringc& classNameA() {
    static const stringc name(T::kNodeClassName);
    return name;
}

// What a getter returns and a setter takes, without references and const.
template <class Method>
struct Accessor;
template <class C, class R>
struct Accessor<R (C::*)() const> {
    using Class = C;
    using Value = std::remove_cvref_t<R>;
};
template <class C, class R>
struct Accessor<R (C::*)() const noexcept> : Accessor<R (C::*)() const> {};
template <class C, class R, class A>
struct Accessor<R (C::*)(A)> {
    using Class = C;
    using Value = std::remove_cvref_t<A>;
};
template <class C, class R, class A>
struct Accessor<R (C::*)(A) noexcept> : Accessor<R (C::*)(A)> {};

// A property value holding v.
template <class V>
RefHandle<CPropertyData> toPropertyValue(const V& v) {
    if constexpr (std::is_same_v<V, bool>) {
        return CPropertyDataBool::create(v);
    } else if constexpr (std::is_same_v<V, s32>) {
        return CPropertyDataInt::create(v);
    } else if constexpr (std::is_same_v<V, f32>) {
        return CPropertyDataFloat::create(v);
    } else if constexpr (std::is_same_v<V, color>) {
        return CPropertyDataColor::create(v);
    } else if constexpr (std::is_same_v<V, colorf>) {
        return CPropertyDataColorf::create(v);
    } else if constexpr (std::is_same_v<V, vector2d>) {
        return CPropertyDataVector2d::create(v);
    } else if constexpr (std::is_same_v<V, vector3d>) {
        return CPropertyDataVector3d::create(v);
    } else if constexpr (std::is_same_v<V, rect>) {
        return CPropertyDataRect::create(v);
    } else if constexpr (std::is_same_v<V, stringc>) {
        return CPropertyDataString::create(v);
    } else if constexpr (std::is_same_v<V, stringw>) {
        return makeStringWProperty(v);
    } else if constexpr (std::is_same_v<V, NameId>) {
        return CPropertyDataString::createFromNameId(v);
    } else if constexpr (std::is_same_v<V, array<stringw>>) {
        return CPropertyDataStringWArray::create(v);
    } else if constexpr (std::is_same_v<V, AtlasTexture*>) {
        return makeAtlasTextureProperty(v);
    } else if constexpr (std::is_same_v<V, FontBase*>) {
        return makeFontProperty(v);
    } else {
        static_assert(sizeof(V) == 0, "no property type holds this value type");
    }
}

// The value a property value gives a setter of type V: a value of another
// type gives V's zero value (logged once per class and property).
template <class V>
V fromPropertyValue(const RefHandle<CPropertyData>& v, const c8* className, const c8* propertyName) {
    if constexpr (std::is_same_v<V, bool>) {
        return propertyToBool(v, className, propertyName);
    } else if constexpr (std::is_same_v<V, s32>) {
        return propertyToInt(v, className, propertyName);
    } else if constexpr (std::is_same_v<V, f32>) {
        return propertyToFloat(v, className, propertyName);
    } else if constexpr (std::is_same_v<V, color>) {
        return propertyToColor(v, className, propertyName);
    } else if constexpr (std::is_same_v<V, colorf>) {
        return propertyToColorf(v, className, propertyName);
    } else if constexpr (std::is_same_v<V, vector2d>) {
        return propertyToVector2d(v, className, propertyName);
    } else if constexpr (std::is_same_v<V, vector3d>) {
        return propertyToVector3d(v, className, propertyName);
    } else if constexpr (std::is_same_v<V, rect>) {
        return propertyToRect(v, className, propertyName);
    } else if constexpr (std::is_same_v<V, stringc>) {
        return propertyValueToStringc(v);
    } else if constexpr (std::is_same_v<V, stringw>) {
        return propertyValueToStringW(v);
    } else if constexpr (std::is_same_v<V, NameId>) {
        return propertyValueToNameId(v);
    } else if constexpr (std::is_same_v<V, array<stringw>>) {
        return propertyValueToStringWArray(v);
    } else if constexpr (std::is_same_v<V, AtlasTexture*>) {
        (void)className;
        (void)propertyName;
        return propertyValueToAtlasTexture(v);
    } else if constexpr (std::is_same_v<V, FontBase*>) {
        (void)className;
        (void)propertyName;
        return propertyValueToFont(v);
    } else {
        static_assert(sizeof(V) == 0, "no property type holds this value type");
    }
}

}  // namespace node_class_detail

// A property table entry calling Setter and Getter, member functions of one
// reflected class that declares kNodeClassName (the class that holds them
// may be a base of it: the entry casts to the class the functions belong to).
template <FixedName Name, auto Setter, auto Getter>
void addProperty(PropertyTable& table) {
    using SetterInfo = node_class_detail::Accessor<decltype(Setter)>;
    using GetterInfo = node_class_detail::Accessor<decltype(Getter)>;
    using Class = typename SetterInfo::Class;
    using Value = typename SetterInfo::Value;
    static_assert(std::is_same_v<Value, typename GetterInfo::Value>, "setter and getter disagree on the value type");
    table.add(
        Name.text,
        [](Reflected& object, const RefHandle<CPropertyData>& value) {
            auto& self = static_cast<Class&>(object);
            (self.*Setter)(node_class_detail::fromPropertyValue<Value>(value, self.classNameA().c_str(), Name.text));
        },
        [](const Reflected& object) -> RefHandle<CPropertyData> {
            const auto& self = static_cast<const typename GetterInfo::Class&>(object);
            return node_class_detail::toPropertyValue<Value>((self.*Getter)());
        });
}

// An entry that only sets (a command such as "Play" or "Reset"); reading it
// gives null.
template <FixedName Name, auto Setter>
void addSetOnlyProperty(PropertyTable& table) {
    using SetterInfo = node_class_detail::Accessor<decltype(Setter)>;
    using Class = typename SetterInfo::Class;
    using Value = typename SetterInfo::Value;
    table.add(
        Name.text,
        [](Reflected& object, const RefHandle<CPropertyData>& value) {
            auto& self = static_cast<Class&>(object);
            (self.*Setter)(node_class_detail::fromPropertyValue<Value>(value, self.classNameA().c_str(), Name.text));
        },
        [](const Reflected&) -> RefHandle<CPropertyData> { return RefHandle<CPropertyData>(); });
}

// Applies, for every own entry of a class's table (those after its base's),
// the value the set holds under that name; absent names change nothing. The
// values are applied in table order.
void readTableProperties(Reflected& object, const PropertySet& set, const PropertyTable& table, u32 firstOwnEntry);

}  // namespace kyr

// The identity of a node class; see the top of this file. Leaves the access
// at public.
#define KYR_NODE_CLASS(Class, Base, TypeIdValue, NameText)                                                         \
    KYR_NODE_CLASS_IDENTITY(Class, Base, TypeIdValue, NameText)                                                    \
    [[nodiscard]] ::kyr::RefHandle<::kyr::BaseNode> cloneNode(::kyr::BaseNode* parent,                             \
                                                              ::kyr::BaseNode* sceneManager) const override {      \
        return cloneAs<Class>(parent, sceneManager);                                                               \
    }                                                                                                              \
                                                                                                                   \
public:

// The identity of a class that makes no copies of its own: cloneNode gives
// no node.
#define KYR_ABSTRACT_NODE_CLASS(Class, Base, TypeIdValue, NameText)                                                \
    KYR_NODE_CLASS_IDENTITY(Class, Base, TypeIdValue, NameText)                                                    \
    [[nodiscard]] ::kyr::RefHandle<::kyr::BaseNode> cloneNode(::kyr::BaseNode*, ::kyr::BaseNode*) const override { \
        return ::kyr::RefHandle<::kyr::BaseNode>();                                                                \
    }                                                                                                              \
                                                                                                                   \
public:

// What both forms share: everything but cloneNode.
#define KYR_NODE_CLASS_IDENTITY(Class, Base, TypeIdValue, NameText)                                                \
public:                                                                                                            \
    using NodeBaseClass = Base;                                                                                    \
    static constexpr ::kyr::u32 kNodeTypeId = (TypeIdValue);                                                       \
    static constexpr const ::kyr::c8* kNodeClassName = NameText;                                                   \
    [[nodiscard]] const ::kyr::stringw& className() const override {                                               \
        return ::kyr::node_class_detail::classNameW<Class>();                                                      \
    }                                                                                                              \
    [[nodiscard]] const ::kyr::stringc& classNameA() const override {                                              \
        return ::kyr::node_class_detail::classNameA<Class>();                                                      \
    }                                                                                                              \
    [[nodiscard]] ::kyr::u32 typeId() const override { return kNodeTypeId; }                                       \
    [[nodiscard]] bool isKindOf(::kyr::u32 id) const override { return id == kNodeTypeId || Base::isKindOf(id); } \
    [[nodiscard]] static const ::kyr::PropertyTable& classPropertyTable() {                                        \
        static ::kyr::ClassPropertyTable table;                                                                    \
        return ::kyr::buildPropertyTable(table, &Base::classPropertyTable, &Class::kyrDeclareOwnProperties);       \
    }                                                                                                              \
    [[nodiscard]] const ::kyr::PropertyTable& getPropertyTable() const override { return classPropertyTable(); }  \
    void copyFrom(const ::kyr::BaseNode* source, ::kyr::BaseNode* sceneManager) override {                         \
        if (!source || source == this) return;                                                                     \
        Base::copyFrom(source, sceneManager);                                                                      \
        kyrCopyOwnFields(*this, *source, sceneManager);                                                            \
    }                                                                                                              \
    /* Calls the copy hook this class declares, in the form it declares. A */                                     \
    /* template, so that only the form that is there gets compiled. */                                            \
    template <class Self>                                                                                          \
    static void kyrCopyOwnFields(Self& self, const ::kyr::BaseNode& source, ::kyr::BaseNode* sceneManager) {       \
        if constexpr (std::is_same_v<decltype(&Self::copyOwnFields), void (Self::*)(const Self&)>) {               \
            if (source.isKindOf(kNodeTypeId)) self.copyOwnFields(static_cast<const Self&>(source));                \
        } else if constexpr (std::is_same_v<decltype(&Self::copyOwnFields),                                        \
                                            void (Self::*)(const ::kyr::BaseNode&, ::kyr::BaseNode*)>) {           \
            self.copyOwnFields(source, sceneManager);                                                              \
        }                                                                                                          \
    }                                                                                                              \
    /* The own entries of this class's table, when it declares them. */                                           \
    static void kyrDeclareOwnProperties(::kyr::PropertyTable& table) {                                             \
        if (&Class::declareProperties != &Base::declareProperties) Class::declareProperties(table);                \
    }                                                                                                              \
    /* The scene-key lists of this class and its bases. */                                                        \
    void collectSceneKeyLists(::kyr::array<const ::kyr::SceneKeyList*>& lists) const override {                    \
        Base::collectSceneKeyLists(lists);                                                                         \
        if (&Class::sceneKeys != &Base::sceneKeys) lists.push_back(&Class::sceneKeys());                           \
    }                                                                                                              \
    /* Reads the values of this class's own table entries from a set. */                                          \
    void readOwnProperties(const ::kyr::PropertySet& set) {                                                        \
        ::kyr::readTableProperties(*this, set, classPropertyTable(), Base::classPropertyTable().size());           \
    }

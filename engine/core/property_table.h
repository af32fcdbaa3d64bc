// Reflection: the per-class table of named properties with their setters and
// getters, the interface that hands it out, and the interface that moves a
// whole object's state into a property set and back.
#pragma once

#include "engine/core/array.h"
#include "engine/core/color.h"
#include "engine/core/property_data.h"
#include "engine/core/rect.h"
#include "engine/core/ref_counted.h"
#include "engine/core/string_types.h"
#include "engine/core/types.h"
#include "engine/core/vector.h"

namespace kyr {

class PropertySet;
class Reflected;

// One reflected property: plain functions that receive the object as the
// reflected class sees it and cast it to their own class.
struct PropertyDescriptor {
    using Setter = void (*)(Reflected& object, const RefHandle<CPropertyData>& value);
    // Returns a new value holding a copy of the current field.
    using Getter = RefHandle<CPropertyData> (*)(const Reflected& object);

    stringc name;
    Setter setter = nullptr;
    Getter getter = nullptr;
};

// A class's properties in insertion order: the base class's first. Lookup is
// a linear scan where the first match wins, so a base entry shadows a later
// one of the same name.
class PropertyTable {
public:
    void add(const PropertyDescriptor& descriptor) { entries_.push_back(descriptor); }
    void add(const stringc& name, PropertyDescriptor::Setter setter, PropertyDescriptor::Getter getter) {
        add(PropertyDescriptor{name, setter, getter});
    }
    // Appends every descriptor of other, in order.
    void appendAll(const PropertyTable& other);

    // The first entry of that name (same length and bytes), or -1.
    [[nodiscard]] s32 indexOf(const stringc& name) const;

    [[nodiscard]] u32 size() const { return entries_.size(); }
    [[nodiscard]] const PropertyDescriptor& operator[](u32 index) const { return entries_[index]; }

private:
    array<PropertyDescriptor> entries_;
};

// The state of a class's table while it is built on first use; each of the
// two steps runs at most once.
struct ClassPropertyTable {
    PropertyTable table;
    bool baseCopied = false;
    bool ownAdded = false;
};

// Builds a class's table: copies the base's table (from baseTable), then
// lets addOwn append the class's own descriptors in declaration order.
// A class writes:
//   static const PropertyTable& classPropertyTable() {
//       static ClassPropertyTable t;
//       return buildPropertyTable(t, &Base::classPropertyTable, &addOwnProperties);
//   }
const PropertyTable& buildPropertyTable(ClassPropertyTable& state, const PropertyTable& (*baseTable)(),
                                        void (*addOwn)(PropertyTable&));

// An object whose properties are reachable by name.
class Reflected {
public:
    virtual ~Reflected() = default;
    // The class's table, built on the first call and the same ever after.
    [[nodiscard]] virtual const PropertyTable& getPropertyTable() const;

    // The root's table: empty.
    [[nodiscard]] static const PropertyTable& classPropertyTable();

    // Calls the setter of the first entry of that name; an unknown name
    // changes nothing.
    void setProperty(const stringc& name, const RefHandle<CPropertyData>& value);
};

// Moves an object's whole state into a property set and back. A class calls
// its base's operation first, then stores only the fields that differ from
// its built-in defaults, and reads only the names present in the set.
class PropertyExchange {
public:
    virtual void writeProperties(PropertySet& set) const = 0;
    virtual void readProperties(const PropertySet& set) = 0;

protected:
    ~PropertyExchange() = default;
};

// Setter helpers: the value when the handle holds one of the property's type,
// else the type's zero value. A value of another type is logged once per
// (class, property) pair, so that an author sees why a value vanished.
[[nodiscard]] bool propertyToBool(const RefHandle<CPropertyData>& value, const c8* className, const c8* propertyName);
[[nodiscard]] s32 propertyToInt(const RefHandle<CPropertyData>& value, const c8* className, const c8* propertyName);
[[nodiscard]] f32 propertyToFloat(const RefHandle<CPropertyData>& value, const c8* className, const c8* propertyName);
[[nodiscard]] color propertyToColor(const RefHandle<CPropertyData>& value, const c8* className, const c8* propertyName);
[[nodiscard]] colorf propertyToColorf(const RefHandle<CPropertyData>& value, const c8* className, const c8* propertyName);
[[nodiscard]] vector2d propertyToVector2d(const RefHandle<CPropertyData>& value, const c8* className,
                                          const c8* propertyName);
[[nodiscard]] vector3d propertyToVector3d(const RefHandle<CPropertyData>& value, const c8* className,
                                          const c8* propertyName);
[[nodiscard]] rect propertyToRect(const RefHandle<CPropertyData>& value, const c8* className, const c8* propertyName);

// Forgets which (class, property) pairs were already reported.
void resetPropertyTypeWarnings();

}  // namespace kyr

// Reflection tables, name lookup and the setter helpers that take a typed
// value or fall back to the type's zero value.
#include "engine/core/property_table.h"

#include "engine/core/logger.h"

#include <set>
#include <string>
#include <utility>

namespace kyr {

// Gives classes tables of named property descriptors and sets an object's property by looking its
// name up there and calling the descriptor's setter. A class's table is built on first use, the
// base's descriptors first and its own after them. The propertyTo helpers turn a value handle into
// a plain value: typedValue checks the type, and null or a mismatch becomes the type's default.
// Mismatches are logged once per class and property, remembered in a set shared by the helpers.
void PropertyTable::appendAll(const PropertyTable& other) {
    // Copied first: appending a table to itself must not read what it adds.
    const array<PropertyDescriptor> source = other.entries_;
    for (const PropertyDescriptor& d : source) entries_.push_back(d);
}

// The first match wins, the reverse of PropertySet. As base descriptors come first, a name present
// in both base and class finds the base's: at positions 2 and 7, the answer is 2.
s32 PropertyTable::indexOf(const stringc& name) const {
    for (u32 i = 0; i < entries_.size(); ++i) {
        if (entries_[i].name == name) return static_cast<s32>(i);
    }
    return -1;
}

// The state must outlive the returned reference, which points into it. The base table is copied,
// so descriptors added to the base later don't reach a table already built. A null baseTable or
// addOwn contributes nothing.
const PropertyTable& buildPropertyTable(ClassPropertyTable& state, const PropertyTable& (*baseTable)(),
                                        void (*addOwn)(PropertyTable&)) {
    if (!state.baseCopied) {
        // Set before the call, so that coming back here for the same state while the base table is
        // being built doesn't copy it twice.
        state.baseCopied = true;
        if (baseTable) state.table.appendAll(baseTable());
    }
    if (!state.ownAdded) {
        // Also set first: if addOwn asks for this table, it gets it as far as it is filled instead
        // of recursing.
        state.ownAdded = true;
        if (addOwn) addOwn(state.table);
    }
    return state.table;
}

// The end of the chain of base tables: no descriptors, so setProperty finds no name in it.
const PropertyTable& Reflected::classPropertyTable() {
    static const PropertyTable empty;
    return empty;
}

const PropertyTable& Reflected::getPropertyTable() const { return classPropertyTable(); }

// Unknown names and descriptors without a setter are ignored silently. A null value is passed on;
// the setter decides what it means, and the propertyTo helpers read it as zero.
void Reflected::setProperty(const stringc& name, const RefHandle<CPropertyData>& value) {
    const PropertyTable& table = getPropertyTable();
    const s32 index = table.indexOf(name);
    if (index < 0) return;
    const PropertyDescriptor& descriptor = table[static_cast<u32>(index)];
    if (descriptor.setter) descriptor.setter(*this, value);
}

namespace {

// The (class, property) pairs already reported. Main thread only, like the
// property system itself.
std::set<std::pair<std::string, std::string>>& reportedPairs() {
    static std::set<std::pair<std::string, std::string>> pairs;
    return pairs;
}

// Indexed by kTypeId, so the order must follow the type ids. A further type used with typedValue
// needs its name at its own id.
const c8* const kExpectedTypeNames[] = {"", "int", "bool", "float", "color", "colorf", "vector2d", "vector3d", "rect"};

// The typed value when the handle holds one of the property's type. A value
// of another type is reported once per (class, property); a null handle is
// code passing nothing and is not reported.
template <class D>
const D* typedValue(const RefHandle<CPropertyData>& value, const c8* className, const c8* propertyName) {
    // The pointer returned below is borrowed from the handle, so the helpers copy the value out
    // before they return.
    if (!value) return nullptr;
    if (value->isKindOf(D::kTypeId)) {
        if (const auto* typed = dynamic_cast<const D*>(value.get())) return typed;
    }
    // A std::string can't be built from a null pointer, so a missing name counts as empty text.
    const c8* cls = className ? className : "";
    const c8* prop = propertyName ? propertyName : "";
    // True only when the pair is new. A second mismatch for the same pair stays silent, even if
    // the value is of yet another type.
    if (reportedPairs().emplace(cls, prop).second) {
        stringc line("Property ");
        line.append(prop);
        line.append(" of ");
        line.append(cls);
        line.append(" expects type ");
        line.append(kExpectedTypeNames[D::kTypeId]);
        line.append(" but got type ");
        line.append(stringc(value->typeName().c_str()));
        line.append("; its zero value is stored");
        getLogger()->writeString(line, 2);
    }
    return nullptr;
}

}  // namespace

// Any stored number but 0 counts as true.
bool propertyToBool(const RefHandle<CPropertyData>& value, const c8* className, const c8* propertyName) {
    const auto* v = typedValue<CPropertyDataBool>(value, className, propertyName);
    return v && v->value != 0;
}

s32 propertyToInt(const RefHandle<CPropertyData>& value, const c8* className, const c8* propertyName) {
    const auto* v = typedValue<CPropertyDataInt>(value, className, propertyName);
    return v ? v->value : 0;
}

f32 propertyToFloat(const RefHandle<CPropertyData>& value, const c8* className, const c8* propertyName) {
    const auto* v = typedValue<CPropertyDataFloat>(value, className, propertyName);
    return v ? v->value : 0.0f;
}

// The fallback in this and the following helpers is whatever the type's default constructor gives.
color propertyToColor(const RefHandle<CPropertyData>& value, const c8* className, const c8* propertyName) {
    const auto* v = typedValue<CPropertyDataColor>(value, className, propertyName);
    return v ? v->value : color();
}

colorf propertyToColorf(const RefHandle<CPropertyData>& value, const c8* className, const c8* propertyName) {
    const auto* v = typedValue<CPropertyDataColorf>(value, className, propertyName);
    return v ? v->value : colorf();
}

vector2d propertyToVector2d(const RefHandle<CPropertyData>& value, const c8* className, const c8* propertyName) {
    const auto* v = typedValue<CPropertyDataVector2d>(value, className, propertyName);
    return v ? v->value : vector2d();
}

vector3d propertyToVector3d(const RefHandle<CPropertyData>& value, const c8* className, const c8* propertyName) {
    const auto* v = typedValue<CPropertyDataVector3d>(value, className, propertyName);
    return v ? v->value : vector3d();
}

rect propertyToRect(const RefHandle<CPropertyData>& value, const c8* className, const c8* propertyName) {
    const auto* v = typedValue<CPropertyDataRect>(value, className, propertyName);
    return v ? v->value : rect();
}

// Afterwards each pair can be reported once more.
void resetPropertyTypeWarnings() { reportedPairs().clear(); }

}  // namespace kyr

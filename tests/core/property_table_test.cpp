// Reflection: per-class tables built on first use with the base's entries
// first, first-match lookup, the setter convention for values of the wrong
// type, and moving an object's state through a property set.
#include "engine/core/property_table.h"

#include "engine/core/property_set.h"
#include "engine/core/text_convert.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <string>

namespace kyr {
namespace {

// A small reflected hierarchy: Shape, Badge (which re-declares "Count"), and
// PlainBadge without properties of its own.
class Shape : public Reflected, public PropertyExchange {
public:
    static constexpr bool kDefaultVisible = true;

    bool visible = kDefaultVisible;
    s32 count = 0;
    vector3d position;
    stringc label;

    static const PropertyTable& classPropertyTable() {
        static ClassPropertyTable table;
        return buildPropertyTable(table, &Reflected::classPropertyTable, &addOwnProperties);
    }
    const PropertyTable& getPropertyTable() const override { return classPropertyTable(); }

    void writeProperties(PropertySet& set) const override {
        if (visible != kDefaultVisible) set.set("Visible", CPropertyDataBool::create(visible));
        if (count != 0) set.set("Count", CPropertyDataInt::create(count));
        if (!position.equals(vector3d(), 1e-6f)) set.set("Position", CPropertyDataVector3d::create(position));
        if (!label.empty()) set.set("Label", CPropertyDataString::create(label));
    }
    void readProperties(const PropertySet& set) override { readOwn(*this, set, classPropertyTable(), 0); }

protected:
    // Runs the setters of table entries [first, end) whose names the set has.
    static void readOwn(Reflected& object, const PropertySet& set, const PropertyTable& table, u32 first) {
        for (u32 i = first; i < table.size(); ++i) {
            RefHandle<CPropertyData> value = set.get(table[i].name);
            if (value) table[i].setter(object, value);
        }
    }

private:
    static void addOwnProperties(PropertyTable& table) {
        table.add(
            "Visible",
            [](Reflected& o, const RefHandle<CPropertyData>& v) {
                static_cast<Shape&>(o).visible = propertyToBool(v, "Shape", "Visible");
            },
            [](const Reflected& o) { return CPropertyDataBool::create(static_cast<const Shape&>(o).visible); });
        table.add(
            "Count",
            [](Reflected& o, const RefHandle<CPropertyData>& v) {
                static_cast<Shape&>(o).count = propertyToInt(v, "Shape", "Count");
            },
            [](const Reflected& o) { return CPropertyDataInt::create(static_cast<const Shape&>(o).count); });
        table.add(
            "Position",
            [](Reflected& o, const RefHandle<CPropertyData>& v) {
                static_cast<Shape&>(o).position = propertyToVector3d(v, "Shape", "Position");
            },
            [](const Reflected& o) {
                return CPropertyDataVector3d::create(static_cast<const Shape&>(o).position);
            });
        // A text property takes the text of any value.
        table.add(
            "Label",
            [](Reflected& o, const RefHandle<CPropertyData>& v) {
                static_cast<Shape&>(o).label = propertyValueToStringc(v);
            },
            [](const Reflected& o) { return CPropertyDataString::create(static_cast<const Shape&>(o).label); });
    }
};

class Badge : public Shape {
public:
    f32 scale = 1.0f;
    NameId tag;
    s32 ownCount = 0;  // behind the shadowed "Count" entry

    static const PropertyTable& classPropertyTable() {
        static ClassPropertyTable table;
        return buildPropertyTable(table, &Shape::classPropertyTable, &addOwnProperties);
    }
    const PropertyTable& getPropertyTable() const override { return classPropertyTable(); }

    void writeProperties(PropertySet& set) const override {
        Shape::writeProperties(set);
        if (scale != 1.0f) set.set("Scale", CPropertyDataFloat::create(scale));
        if (!tag.empty()) set.set("Tag", CPropertyDataString::createFromNameId(tag));
    }
    void readProperties(const PropertySet& set) override {
        Shape::readProperties(set);
        readOwn(*this, set, classPropertyTable(), Shape::classPropertyTable().size());
    }

private:
    static void addOwnProperties(PropertyTable& table) {
        table.add(
            "Scale",
            [](Reflected& o, const RefHandle<CPropertyData>& v) {
                static_cast<Badge&>(o).scale = propertyToFloat(v, "Badge", "Scale");
            },
            [](const Reflected& o) { return CPropertyDataFloat::create(static_cast<const Badge&>(o).scale); });
        // A name property interns the text of any value.
        table.add(
            "Tag",
            [](Reflected& o, const RefHandle<CPropertyData>& v) { static_cast<Badge&>(o).tag = propertyValueToNameId(v); },
            [](const Reflected& o) { return CPropertyDataString::createFromNameId(static_cast<const Badge&>(o).tag); });
        table.add(
            "Count",
            [](Reflected& o, const RefHandle<CPropertyData>& v) {
                static_cast<Badge&>(o).ownCount = propertyToInt(v, "Badge", "Count");
            },
            [](const Reflected& o) { return CPropertyDataInt::create(static_cast<const Badge&>(o).ownCount); });
    }
};

class PlainBadge : public Badge {
public:
    static const PropertyTable& classPropertyTable() {
        static ClassPropertyTable table;
        return buildPropertyTable(table, &Badge::classPropertyTable, nullptr);
    }
    const PropertyTable& getPropertyTable() const override { return classPropertyTable(); }
};

std::string tableNames(const PropertyTable& table) {
    std::string out;
    for (u32 i = 0; i < table.size(); ++i) {
        if (i) out += ",";
        out += table[i].name.c_str();
    }
    return out;
}

TEST(PropertyTable, BaseEntriesComeFirstAndTablesAreBuiltOnce) {
    PlainBadge plain;
    Badge badge;
    Shape shape;
    // Built from the most derived class first: the bases are built on the way.
    const PropertyTable& plainTable = plain.getPropertyTable();
    EXPECT_EQ(tableNames(plainTable), "Visible,Count,Position,Label,Scale,Tag,Count");
    EXPECT_EQ(tableNames(badge.getPropertyTable()), tableNames(plainTable));
    EXPECT_EQ(tableNames(shape.getPropertyTable()), "Visible,Count,Position,Label");
    EXPECT_EQ(Reflected().getPropertyTable().size(), 0u);
    // One table per class, the same on every call and through every object.
    EXPECT_EQ(&plain.getPropertyTable(), &plainTable);
    EXPECT_EQ(&PlainBadge().getPropertyTable(), &plainTable);
    EXPECT_NE(&badge.getPropertyTable(), &plainTable);
    EXPECT_EQ(&static_cast<Reflected&>(badge).getPropertyTable(), &Badge::classPropertyTable());
    // The shadowed name finds the base's entry first.
    EXPECT_EQ(plainTable.indexOf("Count"), 1);
    EXPECT_EQ(plainTable.indexOf("count"), -1);
    EXPECT_EQ(plainTable.indexOf("Tag"), 5);

    PropertyTable doubled;
    doubled.appendAll(shape.getPropertyTable());
    doubled.appendAll(doubled);
    EXPECT_EQ(tableNames(doubled), "Visible,Count,Position,Label,Visible,Count,Position,Label");
}

TEST(PropertyTable, GettersHandOutFreshValues) {
    Badge badge;
    badge.count = 4;
    const PropertyTable& table = badge.getPropertyTable();
    RefHandle<CPropertyData> a = table[1].getter(badge);
    RefHandle<CPropertyData> b = table[1].getter(badge);
    EXPECT_EQ(a->getReferenceCount(), 1);
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(a->toString(), "4");
    EXPECT_EQ(table[0].getter(badge)->typeId(), kPropertyTypeBool);
}

TEST(PropertyTable, SetPropertyByName) {
    struct Row {
        const char* name;
        RefHandle<CPropertyData> value;
        const char* expected;  // the badge's fields afterwards
    };
    // Fields: visible count position label scale tag ownCount. The badge
    // starts as "1 5 1;1;1 old 2 Old 6".
    const Row rows[] = {
        {"Visible", CPropertyDataBool::create(false), "0 5 1;1;1 old 2 Old 6"},
        // A value of another type stores the type's zero value.
        {"Visible", CPropertyDataInt::create(1), "0 5 1;1;1 old 2 Old 6"},
        {"Position", CPropertyDataVector2d::create(vector2d(3.0f, 4.0f)), "1 5 0;0;0 old 2 Old 6"},
        {"Scale", CPropertyDataInt::create(3), "1 5 1;1;1 old 0 Old 6"},
        {"Position", nullptr, "1 5 0;0;0 old 2 Old 6"},
        // "Count" reaches the base's setter: the base's entry shadows Badge's.
        {"Count", CPropertyDataInt::create(9), "1 9 1;1;1 old 2 Old 6"},
        // Text and name properties take any value's text.
        {"Label", CPropertyDataFloat::create(0.5f), "1 5 1;1;1 0.5 2 Old 6"},
        {"Label", nullptr, "1 5 1;1;1  2 Old 6"},
        {"Tag", CPropertyDataInt::create(12), "1 5 1;1;1 old 2 12 6"},
        {"Tag", CPropertyDataString::create(""), "1 5 1;1;1 old 2  6"},
        // Unknown names change nothing.
        {"Missing", CPropertyDataInt::create(1), "1 5 1;1;1 old 2 Old 6"},
        {"visible", CPropertyDataBool::create(false), "1 5 1;1;1 old 2 Old 6"},
        {"", CPropertyDataBool::create(false), "1 5 1;1;1 old 2 Old 6"},
    };
    test::LogCapture log;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Badge badge;
        badge.visible = true;
        badge.count = 5;
        badge.position = vector3d(1.0f, 1.0f, 1.0f);
        badge.label = "old";
        badge.scale = 2.0f;
        badge.tag = NameId(stringc("Old"));
        badge.ownCount = 6;
        badge.setProperty(row.name, row.value);
        const std::string state = std::to_string(badge.visible) + " " + std::to_string(badge.count) + " " +
                                  CPropertyDataVector3d(badge.position).toString().c_str() + " " +
                                  badge.label.c_str() + " " + CPropertyDataFloat(badge.scale).toString().c_str() +
                                  " " + badge.tag.str().c_str() + " " + std::to_string(badge.ownCount);
        EXPECT_EQ(state, row.expected);
    }
}

// A value of the wrong type is reported once per (class, property): enough
// for an author to see why a value vanished, without flooding the log from
// an animator that sets it every frame.
TEST(PropertyTable, WrongTypeIsLoggedOncePerClassAndProperty) {
    resetPropertyTypeWarnings();
    test::LogCapture log;
    Badge badge;
    badge.setProperty("Visible", CPropertyDataInt::create(1));
    badge.setProperty("Visible", CPropertyDataFloat::create(1.0f));
    auto set = makeRef<PropertySet>();
    set->add("Visible", CPropertyDataString::create("true"));
    badge.readProperties(*set);
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_EQ(log.entries()[0].level, 2);
    EXPECT_EQ(log.entries()[0].line, "WRN: Property Visible of Shape expects type bool but got type int; its zero "
                                     "value is stored");

    // A null handle is code passing nothing, not a content mistake; the right
    // type is not reported at all.
    badge.setProperty("Scale", nullptr);
    badge.setProperty("Scale", CPropertyDataFloat::create(2.0f));
    EXPECT_EQ(log.entries().size(), 1u);
    // Another property, or the same name in another class, is reported again.
    badge.setProperty("Scale", CPropertyDataString::create("2"));
    EXPECT_EQ(badge.scale, 0.0f);
    EXPECT_EQ(log.entries().size(), 2u);
    EXPECT_TRUE(log.contains("Property Scale of Badge expects type float but got type string"));
    (void)propertyToFloat(CPropertyDataInt::create(1), "Other", "Scale");
    EXPECT_EQ(log.entries().size(), 3u);
    resetPropertyTypeWarnings();
    badge.setProperty("Visible", CPropertyDataInt::create(1));
    EXPECT_EQ(log.entries().size(), 4u);
    resetPropertyTypeWarnings();
}

// The helper's result for a value, in the text form of the helper's type; each
// helper reports under its own property name.
template <class D, auto Helper>
std::string convertWith(const RefHandle<CPropertyData>& value) {
    const stringc property(D().typeName().c_str());
    return std::string(D(Helper(value, "Probe", property.c_str())).toString().c_str());
}

TEST(PropertyTable, TypedHelpersTakeOnlyTheirOwnType) {
    using Convert = std::string (*)(const RefHandle<CPropertyData>&);
    struct Row {
        const char* type;
        Convert convert;
        const char* zero;
    };
    const Row rows[] = {
        {"bool", &convertWith<CPropertyDataBool, &propertyToBool>, "false"},
        {"int", &convertWith<CPropertyDataInt, &propertyToInt>, "0"},
        {"float", &convertWith<CPropertyDataFloat, &propertyToFloat>, "0"},
        {"color", &convertWith<CPropertyDataColor, &propertyToColor>, "00000000"},
        {"colorf", &convertWith<CPropertyDataColorf, &propertyToColorf>, "0;0;0;0"},
        {"vector2d", &convertWith<CPropertyDataVector2d, &propertyToVector2d>, "0;0"},
        {"vector3d", &convertWith<CPropertyDataVector3d, &propertyToVector3d>, "0;0;0"},
        {"rect", &convertWith<CPropertyDataRect, &propertyToRect>, "0;0;0;0"},
    };
    resetPropertyTypeWarnings();
    test::LogCapture log;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        RefHandle<CPropertyData> own = getPropertyTypeRegistry().create(fromUtf8(row.type), nullptr);
        own->fromString("1;2;3;4");
        if (own->typeId() == kPropertyTypeBool) own->fromString("true");
        EXPECT_EQ(row.convert(own), std::string(own->toString().c_str()));
        EXPECT_EQ(row.convert(nullptr), row.zero);
        // Every other type, and a value that merely looks right, give zero.
        for (const char* other : {"int", "bool", "float", "string", "stringw", "vector3d", "rect"}) {
            if (std::string(other) == row.type) continue;
            RefHandle<CPropertyData> wrong = getPropertyTypeRegistry().create(fromUtf8(other), nullptr);
            wrong->fromString("1");
            EXPECT_EQ(row.convert(wrong), row.zero) << other;
        }
    }
    // One line per helper: each reports under its own property name.
    EXPECT_EQ(log.entries().size(), 8u);
    resetPropertyTypeWarnings();
}

TEST(PropertyExchange, WritesOnlyWhatDiffersFromTheDefaults) {
    Badge fresh;
    auto set = makeRef<PropertySet>();
    fresh.writeProperties(*set);
    EXPECT_EQ(set->getCount(), 0u);

    // Within the vector tolerance a position still counts as the default.
    fresh.position = vector3d(5e-7f, 0.0f, 0.0f);
    fresh.writeProperties(*set);
    EXPECT_EQ(set->getCount(), 0u);

    Badge badge;
    badge.visible = false;
    badge.position = vector3d(1.0f, 2.0f, 3.0f);
    badge.scale = 0.5f;
    badge.tag = NameId(stringc("Hero"));
    set->setInt("Count", 99);  // written over, not added again
    badge.writeProperties(*set);
    std::string order;
    for (u32 i = 0; i < set->getCount(); ++i) order += std::string(set->getName(i).c_str()) + ";";
    EXPECT_EQ(order, "Count;Visible;Position;Scale;Tag;");
    EXPECT_EQ(set->getInt("Count"), 99);

    Badge copy;
    copy.label = "kept";
    copy.readProperties(*set);
    EXPECT_FALSE(copy.visible);
    EXPECT_EQ(copy.count, 99);
    EXPECT_TRUE(copy.position.equals(badge.position, 0.0f));
    EXPECT_EQ(copy.label, "kept");
    EXPECT_EQ(copy.scale, 0.5f);
    EXPECT_EQ(copy.tag, badge.tag);
    // The shadowed entry is Badge's own and reads the same name.
    EXPECT_EQ(copy.ownCount, 99);

    // An empty set changes nothing.
    Badge untouched;
    untouched.count = 3;
    untouched.readProperties(*makeRef<PropertySet>());
    EXPECT_EQ(untouched.count, 3);
    EXPECT_TRUE(untouched.visible);
}

}  // namespace
}  // namespace kyr

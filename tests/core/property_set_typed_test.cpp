// The typed setters and readers of a property set that game code stores its
// settings and lists with, and the nested-set and string-list values.
#include "engine/core/property_data.h"
#include "engine/core/property_set.h"

#include <gtest/gtest.h>

namespace kyr {
namespace {

// Checks that the typed setters store values of their own type, that numeric readers give zero on
// a type mismatch while text readers convert, and how nested sets, string lists and content are
// held. Each test fills a set of its own, so nothing passes between them. TestTexture supplies
// fixed answers for what FramedTexture leaves open; it is needed only as an object whose address
// can be compared after storing.
class TestTexture : public FramedTexture {
public:
    TestTexture() : FramedTexture(ResourceKey(nullptr, stringw(u"frame"), 0), 0) {}
    RefHandle<Resource> clone() const override { return nullptr; }
    u32 contentType() const override { return 0; }
    s32 getFrameNumber() const override { return -1; }
    const stringw& getBaseName() const override { return stringw::emptyString(); }
    const stringw& getExtension() const override { return stringw::emptyString(); }
};

TEST(PropertySetTyped, EachSetterStoresItsTypeAndReplacesInPlace) {
    RefHandle<PropertySet> set = makeRef<PropertySet>();
    set->setInt("Volume", 3);
    set->setFloat("Volume", 0.75f);  // replaces the int under the same name
    set->setColor("Tint", color(0x80FF0000u));
    set->setVector2d("Offset", vector2d(1.5f, -2.0f));
    set->setText("Player", stringc("Anna"));
    set->setStringW("Caption", stringw(u"Hello"));
    // Six setter calls but five names, because the second "Volume" took over the entry of the
    // first.
    EXPECT_EQ(set->getCount(), 5u);

    struct Case {
        const c8* name;
        u32 typeId;
    };
    const Case cases[] = {{"Volume", kPropertyTypeFloat},
                          {"Tint", kPropertyTypeColor},
                          {"Offset", kPropertyTypeVector2d},
                          {"Player", kPropertyTypeString},
                          {"Caption", kPropertyTypeStringW}};
    for (const Case& c : cases) {
        RefHandle<CPropertyData> value = set->get(c.name);
        ASSERT_TRUE(value) << c.name;
        EXPECT_TRUE(value->isKindOf(c.typeId)) << c.name;
    }
    EXPECT_EQ(set->getFloat("Volume"), 0.75f);
    EXPECT_EQ(set->getInt("Volume"), 0);  // not an int any more
    // The wide reader also takes narrow text, so callers need not know which of the two string
    // types was stored.
    EXPECT_TRUE(set->getTextW("Player") == u"Anna");
    EXPECT_TRUE(set->getText("Player") == "Anna");
    EXPECT_TRUE(set->getTextW("Caption") == u"Hello");
}

TEST(PropertySetTyped, ReadersGiveZeroAndEmptyForMissingOrOtherTypes) {
    RefHandle<PropertySet> set = makeRef<PropertySet>();
    set->setBool("Flag", true);
    set->setInt("Count", 4);
    EXPECT_EQ(set->getFloat("Missing"), 0.0f);
    // The stored 4 is not converted to 4.0: a number of another type reads as zero, just like a
    // missing one.
    EXPECT_EQ(set->getFloat("Count"), 0.0f);
    EXPECT_EQ(set->getFloat("Flag"), 0.0f);
    EXPECT_TRUE(set->getTextW("Missing").empty());
    // Unlike the numeric readers, the text reader turns an int into its text.
    EXPECT_TRUE(set->getTextW("Count") == u"4");
}

TEST(PropertySetTyped, NestedSetsAreSharedAndStringListsCopied) {
    RefHandle<PropertySet> set = makeRef<PropertySet>();
    RefHandle<PropertySet> nested = makeRef<PropertySet>();
    nested->setInt("Level", 2);
    set->setProperties("Progress", nested);
    RefHandle<CPropertyData> held = set->get("Progress");
    ASSERT_TRUE(held && held->isKindOf(kPropertyTypeProperties));
    auto* properties = dynamic_cast<CPropertyDataProperties*>(held.get());
    ASSERT_NE(properties, nullptr);
    // The same address shows that the set is held and not cloned, so a later change through nested
    // is visible through the stored value too.
    EXPECT_EQ(properties->value.get(), nested.get());

    array<stringw> names;
    names.push_back(stringw(u"Anna"));
    names.push_back(stringw(u"Bert"));
    set->setStringWArray("Players", names);
    names.push_back(stringw(u"Cleo"));  // the stored copy does not follow
    array<stringw> stored = propertyValueToStringWArray(set->get("Players"));
    // Stops the test before the indexing below if the list is shorter. A size of 3 would mean that
    // "Cleo" had reached the stored list.
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_TRUE(stored[0] == u"Anna");
    EXPECT_TRUE(stored[1] == u"Bert");

    // Any other value, or none, reads as an empty list.
    EXPECT_EQ(propertyValueToStringWArray(set->get("Progress")).size(), 0u);
    EXPECT_EQ(propertyValueToStringWArray(nullptr).size(), 0u);
    // A single string is not taken as a list of one.
    EXPECT_EQ(propertyValueToStringWArray(makeStringWProperty(stringw(u"Anna"))).size(), 0u);
}

TEST(PropertySetTyped, ContentValuesHoldWhatTheyAreGiven) {
    RefHandle<PropertySet> set = makeRef<PropertySet>();
    RefHandle<FramedTexture> texture = makeRef<TestTexture>();
    // The set has no owner, so the texture is stored as given and not looked up by name.
    set->setAtlasTexture("Picture", texture);
    // A null font still makes an entry with a value of the font type. That differs from adding a
    // null value, which leaves the entry with no value at all.
    set->setFont("Font", nullptr);
    RefHandle<CPropertyData> picture = set->get("Picture");
    ASSERT_TRUE(picture && picture->isKindOf(kPropertyTypeAtlasTexture));
    EXPECT_EQ(dynamic_cast<CPropertyDataAtlasTexture*>(picture.get())->getTexture(), texture.get());
    RefHandle<CPropertyData> font = set->get("Font");
    ASSERT_TRUE(font && font->isKindOf(kPropertyTypeFont));
    EXPECT_EQ(dynamic_cast<CPropertyDataFont*>(font.get())->getResource(), nullptr);
}

}  // namespace
}  // namespace kyr

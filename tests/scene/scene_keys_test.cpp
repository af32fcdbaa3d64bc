// Declared scene keys: what one line per key gives a class (writing away
// from the default, reading what is present, copying, the reflected entry),
// for the member forms a class can name: its own member, a member inside a
// part it holds, and a key read through its setter.
#include "engine/core/property_data.h"
#include "engine/core/property_set.h"
#include "engine/scene/node_class.h"
#include "engine/scene/scene_keys.h"
#include "tests/scene/node_fixtures.h"

#include <gtest/gtest.h>

namespace kyr::test {
namespace {

constexpr u32 kKeyedId = 3101;

struct Production {
    s32 rate = 2;
    bool paused = false;
};

class KeyedClass : public BaseNode {
    KYR_NODE_CLASS(KeyedClass, BaseNode, kKeyedId, "KeyedClass")

public:
    using BaseNode::BaseNode;

    // Clamps, as a setter with a check does: the reflected entry goes
    // through it, plain reading does not.
    void setSpeed(f32 speed) { speed_ = speed > 10.0f ? 10.0f : speed; }
    void setImage(const NameId& image) {
        image_ = image;
        ++rebuilds;
    }
    s32 rebuilds = 0;

    void writeProperties(PropertySet& set) const override {
        BaseNode::writeProperties(set);
        writeSceneKeys(*this, sceneKeys(), set);
    }
    void readProperties(const PropertySet& set) override {
        BaseNode::readProperties(set);
        readSceneKeys(*this, sceneKeys(), set);
    }

    f32 speed_ = 1.5f;
    u8 level_ = 0;
    NameId target_;
    NameId image_;
    Production production_;
    bool shown_ = true;

protected:
    ~KeyedClass() override = default;

    static const SceneKeyList& sceneKeys() {
        static const SceneKeyList keys = {
            sceneKey<"Speed", &KeyedClass::speed_, &KeyedClass::setSpeed>(1.5f),
            sceneKey<"Level", &KeyedClass::level_>(),
            sceneKey<"TargetName", &KeyedClass::target_>().alias("Target"),
            sceneKey<"Image", &KeyedClass::image_, &KeyedClass::setImage>().readThroughSetter(),
            sceneKey<"Rate", inPart<&KeyedClass::production_, &Production::rate>>(2),
            sceneKey<"Paused", inPart<&KeyedClass::production_, &Production::paused>>(),
            // A format that carries the key whatever its value.
            sceneKey<"Shown", &KeyedClass::shown_>(true).writtenAlways(),
        };
        return keys;
    }
    static void declareProperties(PropertyTable& table) { addSceneKeyProperties(table, sceneKeys()); }
    void copyOwnFields(const KeyedClass& source) { copySceneKeys(*this, sceneKeys(), source); }
};

stringc keysOf(const PropertySet& set, u32 from) {
    stringc names;
    for (u32 i = from; i < set.getCount(); ++i) {
        if (!names.empty()) names.append(",");
        names.append(set.getName(i));
    }
    return names;
}

TEST(SceneKeysTest, WritesValuesAwayFromTheirDefaultsAndAlwaysWrittenKeysInDeclarationOrder) {
    RefHandle<KeyedClass> node = makeNode<KeyedClass>();
    RefHandle<PropertySet> base = makeRef<PropertySet>();
    makeNode<BaseNode>()->writeProperties(*base);
    const u32 own = base->getCount();

    RefHandle<PropertySet> fresh = makeRef<PropertySet>();
    node->writeProperties(*fresh);
    EXPECT_EQ(keysOf(*fresh, own), stringc("Shown"));

    // A member inside the part and a narrow integer are keys like any other.
    node->production_.paused = true;
    node->level_ = 200;
    node->speed_ = 1.25f;
    RefHandle<PropertySet> moved = makeRef<PropertySet>();
    node->writeProperties(*moved);
    EXPECT_EQ(keysOf(*moved, own), stringc("Speed,Level,Paused,Shown"));
    EXPECT_EQ(propertyToInt(moved->get("Level"), "", ""), 200);
    EXPECT_EQ(propertyToFloat(moved->get("Speed"), "", ""), 1.25f);
}

TEST(SceneKeysTest, ReadsPresentKeysAsStoredAndThroughTheSetterOnlyWhereDeclared) {
    RefHandle<KeyedClass> node = makeNode<KeyedClass>();
    node->target_ = NameId("kept");
    RefHandle<PropertySet> set = makeRef<PropertySet>();
    set->add("Speed", CPropertyDataFloat::create(40.0f));
    set->add("Image", CPropertyDataString::createFromNameId(NameId("door")));
    set->add("Rate", CPropertyDataInt::create(7));
    node->readProperties(*set);
    // Stored as it stands: the file restores state, the setter's clamp is for commands.
    EXPECT_EQ(node->speed_, 40.0f);
    EXPECT_EQ(node->image_, NameId("door"));
    EXPECT_EQ(node->rebuilds, 1);
    EXPECT_EQ(node->production_.rate, 7);
    EXPECT_EQ(node->target_, NameId("kept"));
    EXPECT_EQ(node->level_, 0);
}

TEST(SceneKeysTest, ReflectedEntriesUseTheAliasAndTheSetterAndCopiesTakeEveryKey) {
    RefHandle<KeyedClass> node = makeNode<KeyedClass>();
    const PropertyTable& table = node->getPropertyTable();
    EXPECT_LT(table.indexOf("TargetName"), 0);
    ASSERT_GE(table.indexOf("Target"), 0);
    node->setProperty("Target", CPropertyDataString::createFromNameId(NameId("gate")));
    EXPECT_EQ(node->target_, NameId("gate"));
    node->setProperty("Speed", CPropertyDataFloat::create(40.0f));
    EXPECT_EQ(node->speed_, 10.0f);
    node->setProperty("Rate", CPropertyDataInt::create(5));
    EXPECT_EQ(node->production_.rate, 5);
    RefHandle<CPropertyData> rate = table[static_cast<u32>(table.indexOf("Rate"))].getter(*node);
    ASSERT_TRUE(rate);
    EXPECT_EQ(propertyToInt(rate, "", ""), 5);

    RefHandle<BaseNode> copy = node->clone(nullptr, nullptr);
    ASSERT_TRUE(copy);
    auto* keyed = static_cast<KeyedClass*>(copy.get());
    EXPECT_EQ(keyed->target_, NameId("gate"));
    EXPECT_EQ(keyed->speed_, 10.0f);
    EXPECT_EQ(keyed->production_.rate, 5);
}

}  // namespace
}  // namespace kyr::test

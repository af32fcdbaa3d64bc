// The one declaration of a node class's identity: what KYR_NODE_CLASS and
// its abstract form give a class, the typed property entries, and the copy
// hooks in both of their forms.
#include "engine/core/property_data.h"
#include "engine/core/property_set.h"
#include "engine/scene/node_class.h"
#include "tests/scene/node_fixtures.h"

#include <gtest/gtest.h>

namespace kyr::test {
namespace {

// The ids that the classes below pass to their declarations and that typeId() and isKindOf()
// answer with. They have to differ from each other and from NodeTypeId::Base, or the checks up and
// down the class chain would prove nothing.
constexpr u32 kPlainId = 3001;
constexpr u32 kDerivedId = 3002;
constexpr u32 kAbstractId = 3003;
constexpr u32 kAnySourceId = 3004;

// Covers the kinds of property entry: a number, a text, a texture and one that can only be set.
// declareProperties and copyOwnFields are the two hooks the declaration builds the class's table
// and copy from.
class PlainClass : public BaseNode {
    KYR_NODE_CLASS(PlainClass, BaseNode, kPlainId, "PlainClass")

public:
    using BaseNode::BaseNode;

    void setSpeed(f32 speed) { speed_ = speed; }
    [[nodiscard]] f32 getSpeed() const { return speed_; }
    void setLabel(const stringw& label) { label_ = label; }
    [[nodiscard]] const stringw& getLabel() const { return label_; }
    // Takes a share in the texture, so the node keeps it alive; getPicture hands out a bare
    // pointer without one.
    void setPicture(AtlasTexture* picture) { picture_ = RefHandle<AtlasTexture>::share(picture); }
    [[nodiscard]] AtlasTexture* getPicture() const { return picture_.get(); }
    // Counts its calls so that a test can tell a property applied once from one applied twice.
    void setCount(s32 count) { ++calls; count_ = count; }
    s32 calls = 0;

    // The base's properties go first, then this class's own. DerivedClass inherits this override
    // unchanged.
    void readProperties(const PropertySet& set) override {
        BaseNode::readProperties(set);
        readOwnProperties(set);
    }

protected:
    // Protected, so a node cannot live on the stack or be deleted from outside; it goes away
    // through its references.
    ~PlainClass() override = default;

    // The order here is the order in the table, after the base's entries: Speed comes first and
    // Count fourth, which the table test relies on.
    static void declareProperties(PropertyTable& table) {
        addProperty<"Speed", &PlainClass::setSpeed, &PlainClass::getSpeed>(table);
        addProperty<"Label", &PlainClass::setLabel, &PlainClass::getLabel>(table);
        addProperty<"Picture", &PlainClass::setPicture, &PlainClass::getPicture>(table);
        // Has no getter to name; reading the entry gives an empty handle.
        addSetOnlyProperty<"Count", &PlainClass::setCount>(table);
    }
    // The typed form of the hook: it runs only for sources that are a PlainClass or derived from
    // it, so their fields can be read without a cast.
    void copyOwnFields(const PlainClass& source) {
        speed_ = source.speed_;
        label_ = source.label_;
    }

    f32 speed_ = 1.0f;
    stringw label_;
    RefHandle<AtlasTexture> picture_;
    s32 count_ = 0;
};

// Declares nothing of its own: the table and the copy are its base's.
class DerivedClass : public PlainClass {
    KYR_NODE_CLASS(DerivedClass, PlainClass, kDerivedId, "DerivedClass")

public:
    using PlainClass::PlainClass;

protected:
    ~DerivedClass() override = default;
};

class AbstractClass : public BaseNode {
    KYR_ABSTRACT_NODE_CLASS(AbstractClass, BaseNode, kAbstractId, "AbstractClass")

public:
    using BaseNode::BaseNode;

protected:
    ~AbstractClass() override = default;
};

// The general hook: called for every source, with the copy's scene manager.
class AnySourceClass : public BaseNode {
    KYR_NODE_CLASS(AnySourceClass, BaseNode, kAnySourceId, "AnySourceClass")

public:
    using BaseNode::BaseNode;

    // Filled together with managers, one entry per call of the hook, so the same index in both
    // belongs to the same copy.
    std::vector<u32> sourceKinds;
    std::vector<BaseNode*> managers;

protected:
    ~AnySourceClass() override = default;

    // Taking BaseNode as the source is what selects the general form. The source may be of another
    // class, so only what BaseNode offers can be used on it.
    void copyOwnFields(const BaseNode& source, BaseNode* sceneManager) {
        sourceKinds.push_back(source.typeId());
        managers.push_back(sceneManager);
    }
};

TEST(NodeClassTest, IdentityFollowsFromTheDeclarationUpTheChain) {
    RefHandle<DerivedClass> node = makeNode<DerivedClass>();
    EXPECT_TRUE(node->className() == u"DerivedClass");
    EXPECT_EQ(node->classNameA(), stringc("DerivedClass"));
    EXPECT_EQ(node->typeId(), kDerivedId);
    EXPECT_TRUE(node->isKindOf(kDerivedId));
    EXPECT_TRUE(node->isKindOf(kPlainId));
    EXPECT_TRUE(node->isKindOf(NodeTypeId::Base));
    // A class beside the chain does not count, and in the next line neither does a class further
    // down: kinship goes from derived to base only.
    EXPECT_FALSE(node->isKindOf(kAbstractId));
    EXPECT_FALSE(makeNode<PlainClass>()->isKindOf(kDerivedId));
}

TEST(NodeClassTest, TablesAppendOwnEntriesAfterTheBaseAndDerivedClassesShareThem) {
    const PropertyTable& base = BaseNode::classPropertyTable();
    const PropertyTable& plain = PlainClass::classPropertyTable();
    // Four entries more than the base: Speed, Label, Picture and Count. Asserted because the lines
    // below index by these sizes.
    ASSERT_EQ(plain.size(), base.size() + 4);
    // The base's entries keep their places, so an index into the base's table means the same
    // property in a derived one.
    for (u32 i = 0; i < base.size(); ++i) EXPECT_EQ(plain[i].name, base[i].name);
    EXPECT_EQ(plain[base.size()].name, stringc("Speed"));
    EXPECT_EQ(plain[base.size() + 3].name, stringc("Count"));
    EXPECT_EQ(DerivedClass::classPropertyTable().size(), plain.size());
    // Compares addresses: the table belongs to the class, not to the node, which is gone at the
    // end of this line.
    EXPECT_EQ(&makeNode<DerivedClass>()->getPropertyTable(), &DerivedClass::classPropertyTable());
}

TEST(NodeClassTest, TypedEntriesConvertBothWaysAndTurnAWrongTypeIntoZero) {
    RefHandle<PlainClass> node = makeNode<PlainClass>();
    node->setProperty("Speed", CPropertyDataFloat::create(2.5f));
    EXPECT_EQ(node->getSpeed(), 2.5f);
    // The bool is not converted to 1. A value of the wrong type overwrites the 2.5 with 0 instead
    // of leaving it alone.
    node->setProperty("Speed", CPropertyDataBool::create(true));
    EXPECT_EQ(node->getSpeed(), 0.0f);

    // Any value stands for its text form in a text entry.
    node->setProperty("Label", CPropertyDataInt::create(42));
    EXPECT_TRUE(node->getLabel() == u"42");

    const PropertyTable& table = node->getPropertyTable();
    const s32 label = table.indexOf("Label");
    // indexOf answers with a negative number for an unknown name, which the cast below would turn
    // into a huge index.
    ASSERT_GE(label, 0);
    RefHandle<CPropertyData> value = table[static_cast<u32>(label)].getter(*node);
    ASSERT_TRUE(value);
    EXPECT_TRUE(value->toStringW() == u"42");

    // A texture entry takes null from a value of another type, and reads
    // back as a texture value.
    node->setProperty("Picture", CPropertyDataInt::create(1));
    EXPECT_EQ(node->getPicture(), nullptr);
    const s32 picture = table.indexOf("Picture");
    RefHandle<CPropertyData> pictureValue = table[static_cast<u32>(picture)].getter(*node);
    // Even without a picture the getter returns a value object, one that holds no texture. That
    // differs from the set-only entry, which returns no object at all.
    ASSERT_TRUE(pictureValue);
    EXPECT_EQ(pictureValue->typeId(), kPropertyTypeAtlasTexture);

    // A set-only entry reads as nothing.
    const s32 count = table.indexOf("Count");
    EXPECT_FALSE(table[static_cast<u32>(count)].getter(*node));
}

TEST(NodeClassTest, ReadingOwnPropertiesTakesOnlyThoseThatArePresent) {
    RefHandle<PlainClass> node = makeNode<PlainClass>();
    // Label is missing from the set below, so this text has to survive the read. Resetting absent
    // properties would lose it.
    node->setLabel(u"kept");
    RefHandle<PropertySet> set = makeRef<PropertySet>();
    set->add("Speed", CPropertyDataFloat::create(4.0f));
    set->add("Count", CPropertyDataInt::create(7));
    node->readProperties(*set);
    EXPECT_EQ(node->getSpeed(), 4.0f);
    EXPECT_TRUE(node->getLabel() == u"kept");
    // The base's read leaves Count to readOwnProperties; were both to apply it, this would be 2.
    EXPECT_EQ(node->calls, 1);
}

TEST(NodeClassTest, ClonesAreOfTheirOwnClassAndCopyOwnFieldsOnlyFromTheirKind) {
    RefHandle<DerivedClass> source = makeNode<DerivedClass>("source");
    source->setSpeed(3.0f);
    source->setLabel(u"copied");
    // DerivedClass has no copy hook of its own, so the speed checked below can only arrive through
    // PlainClass's.
    RefHandle<BaseNode> copy = source->clone(nullptr, nullptr);
    ASSERT_TRUE(copy);
    // Checked ahead of the cast below, which relies on the copy being a DerivedClass.
    EXPECT_EQ(copy->typeId(), kDerivedId);
    EXPECT_EQ(static_cast<DerivedClass*>(copy.get())->getSpeed(), 3.0f);
    EXPECT_EQ(copy->getName(), NameId("source"));

    // A plain node as the source: the base's share is copied, the own
    // fields stay as they were.
    RefHandle<PlainClass> target = makeNode<PlainClass>();
    // Differs from the initial 1, so both a reset and a copied value would be noticed.
    target->setSpeed(9.0f);
    RefHandle<BaseNode> plain = makeNode<BaseNode>("plain");
    target->copyFrom(plain.get(), nullptr);
    EXPECT_EQ(target->getName(), NameId("plain"));
    EXPECT_EQ(target->getSpeed(), 9.0f);
}

TEST(NodeClassTest, TheAbstractFormMakesNoCopiesButStillChainsTheCopy) {
    RefHandle<AbstractClass> node = makeNode<AbstractClass>("abstract");
    // The clone is an empty handle, not a node of the base class.
    EXPECT_FALSE(node->clone(nullptr, nullptr));
    EXPECT_TRUE(node->className() == u"AbstractClass");
    RefHandle<BaseNode> target = makeNode<BaseNode>();
    // A node of the abstract class still works as a source: what BaseNode copies, such as the
    // name, comes across.
    target->copyFrom(node.get(), nullptr);
    EXPECT_EQ(target->getName(), NameId("abstract"));
}

TEST(NodeClassTest, TheGeneralCopyHookHearsEverySourceWithTheSceneManager) {
    RefHandle<AnySourceClass> node = makeNode<AnySourceClass>();
    RefHandle<BaseNode> manager = makeNode<BaseNode>();
    RefHandle<BaseNode> plain = makeNode<BaseNode>();
    RefHandle<AnySourceClass> same = makeNode<AnySourceClass>();
    // The four calls below differ in one respect each: a source of another class, one of the same
    // class without a manager, the node itself, and null. Only the first two may reach the hook.
    node->copyFrom(plain.get(), manager.get());
    node->copyFrom(same.get(), nullptr);
    node->copyFrom(node.get(), manager.get());  // a copy from itself is no copy
    node->copyFrom(nullptr, manager.get());
    // Asserted because the checks below index both entries.
    ASSERT_EQ(node->sourceKinds.size(), 2u);
    EXPECT_EQ(node->sourceKinds[0], NodeTypeId::Base);
    EXPECT_EQ(node->sourceKinds[1], kAnySourceId);
    EXPECT_EQ(node->managers[0], manager.get());
    EXPECT_EQ(node->managers[1], nullptr);
}

}  // namespace
}  // namespace kyr::test

// The spawner: when copies come (start delay, rate, the per-tick limit),
// what each copy gets (checked against a twin generator), template names
// and their resolution, the switches, and scene-file values.
#include "engine/core/property_data.h"
#include "engine/core/property_set.h"
#include "engine/core/random.h"
#include "engine/device/engine_services.h"
#include "engine/nodes/spawner_node.h"
#include "engine/scene/scene_file.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/template_collection_node.h"

#include "tests/support/xml_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kyr {
namespace {

// A template class that keeps the "LifeTime" a spawn gives it.
class Spark : public BaseNode {
public:
    using BaseNode::BaseNode;

    const PropertyTable& getPropertyTable() const override { return table(); }
    // The function-local static makes one table shared by every Spark. It is built with BaseNode's
    // table named as its base, so LifeTime is the single entry added here and names such as
    // TintColor are left to BaseNode.
    static const PropertyTable& table() {
        static ClassPropertyTable t;
        return buildPropertyTable(t, &BaseNode::classPropertyTable, [](PropertyTable& own) {
            own.add(
                "LifeTime",
                [](Reflected& o, const RefHandle<CPropertyData>& v) {
                    static_cast<Spark&>(o).lifetime = propertyToInt(v, "Spark", "LifeTime");
                },
                [](const Reflected& o) { return CPropertyDataInt::create(static_cast<const Spark&>(o).lifetime); });
        });
    }
    RefHandle<BaseNode> cloneNode(BaseNode* parent, BaseNode* sceneManager) const override {
        return cloneAs<Spark>(parent, sceneManager);
    }
    // BaseNode's values are copied first, then the lifetime. A source that is not a Spark fails
    // the cast and leaves the lifetime as it was.
    void copyFrom(const BaseNode* source, BaseNode* sceneManager) override {
        BaseNode::copyFrom(source, sceneManager);
        if (const auto* other = dynamic_cast<const Spark*>(source)) lifetime = other->lifetime;
    }

    // -1 marks a Spark that was given no lifetime. The tests rely on it to show that a shared
    // template was left alone, so it must stay outside the ranges they draw from.
    s32 lifetime = -1;

protected:
    // Protected, so a Spark cannot live on the stack or be deleted directly; it is held through
    // RefHandle.
    ~Spark() override = default;
};

// Holds a scene with two hidden templates and a clock. It also keeps a second generator with the
// same seed as the services' one, so a test can predict the spawner's draws by repeating them in
// the same order.
class SpawnerTest : public ::testing::Test {
protected:
    SpawnerTest() {
        // The services are reset before seeding, so the seed goes to the generator the spawner
        // will use.
        test::resetServices();
        getServices().getRandomGenerator()->seed(kSeed);
        twin_->seed(kSeed);
        for (const char* name : {"Leaf", "Petal"}) {
            RefHandle<Spark> spark = makeRef<Spark>(ResourceKey(), templates_.get());
            spark->setName(NameId(name));
            spark->setVisible(false);
            // The depth of 0.75 gives the tests a value that no offset range touches, so a copy
            // that lost its template's depth is noticed.
            spark->setPosition(vector3d(0, 0, 0.75f));
        }
        // Called once the templates are in place. A test that adds another template later has to
        // call it again before using the new name.
        templates_->afterLoad();
        scenes_->setTemplateCollection(templates_.get());
        scenes_->setTimerManager(timers_.get());
    }
    ~SpawnerTest() override {
        // Members are destroyed in reverse order of declaration, timers_ before scenes_, so the
        // scene lets go of the clock and the templates here, while all of them still exist.
        scenes_->setTimerManager(nullptr);
        scenes_->setTemplateCollection(nullptr);
        test::resetServices();
    }

    // The scene is set before the template names, because names resolve against the scene's
    // templates. Each test detaches the spawner it gets from here before the spawner goes away.
    RefHandle<SpawnerNode> attached(const char* templates) {
        RefHandle<SpawnerNode> spawner = makeRef<SpawnerNode>(ResourceKey());
        spawner->setSceneManager(scenes_.get(), nullptr);
        spawner->setObjTemplate(templates);
        return spawner;
    }
    // The cast is unchecked, so this may be asked only for names whose template is a Spark, which
    // Leaf and Petal are.
    Spark* templateNamed(const char* name) { return static_cast<Spark*>(templates_->findTemplate(NameId(name))); }

    static constexpr u32 kSeed = 777;
    RefHandle<RandomGenerator> twin_ = makeRef<RandomGenerator>();
    RefHandle<TemplateCollectionNode> templates_ = makeRef<TemplateCollectionNode>(ResourceKey());
    RefHandle<SceneManager> scenes_ = makeRef<SceneManager>(ResourceKey(), nullptr);
    RefHandle<CTimerManager> timers_ = makeRef<CTimerManager>();
};

TEST_F(SpawnerTest, CopiesComeAtTheRateAfterTheStartDelay) {
    struct Case {
        const char* what;
        vector2d delay;
        vector2d rate;
        u32 ms;  // in 30 ms ticks
        u32 copies;
    };
    // A copy is due when the time since the delay reaches a full interval. At one per second, 990
    // ms is 33 ticks and too early, while 1020 ms is 34 ticks and gives one. With a delay of 500
    // ms, 1470 ms leaves 970 and gives none; 1500 ms leaves exactly 1000 and gives one. The last
    // case would owe 30000 copies in its single tick.
    const Case cases[] = {
        {"one per second: not yet", {0, 0}, {1, 1}, 990, 0},
        {"one per second", {0, 0}, {1, 1}, 1020, 1},
        {"three seconds", {0, 0}, {1, 1}, 3000, 3},
        {"a delay of 500 ms comes first", {500, 500}, {1, 1}, 1470, 0},
        {"after the delay and one interval", {500, 500}, {1, 1}, 1500, 1},
        {"ten per second", {0, 0}, {10, 10}, 300, 3},
        {"no rate: nothing", {0, 0}, {0, 0}, 3000, 0},
        // A huge rate from a file is held to a bounded number per tick.
        {"a flood is cut per tick", {0, 0}, {1000000, 1000000}, 30, SpawnerNode::kMaxSpawnsPerTick},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RefHandle<SpawnerNode> spawner = attached("Leaf");
        // The ranges are set before enabling, because enabling is what draws the start delay.
        spawner->startDelayRange = c.delay;
        spawner->rateRange = c.rate;
        spawner->setEnabled(true);
        // The ticks are given by hand and the fixture's clock stands still, so the time that
        // passes is exactly c.ms.
        for (u32 t = 0; t < c.ms; t += 30) EXPECT_TRUE(spawner->onTimer(30));
        EXPECT_EQ(spawner->getChildren().size(), c.copies);
        spawner->setEnabled(false);
        spawner->setSceneManager(nullptr, nullptr);
    }
}

// A copy of a class that reads no "LifeTime" (an ordinary node) would stay
// for good: the spawner takes it out when its drawn lifetime has run out.
// A class that keeps its "LifeTime" has the say over its copies itself.
TEST_F(SpawnerTest, CopiesThatIgnoreTheirLifetimeAreTakenOutWhenItEnds) {
    // A plain BaseNode, so a LifeTime handed to its copies is not kept by them, unlike in a Spark.
    RefHandle<BaseNode> glint = makeRef<BaseNode>(ResourceKey(), templates_.get());
    glint->setName(NameId("Glint"));
    templates_->afterLoad();
    struct Case {
        const char* what;
        const char* templates;
        vector2d lifetime;
        u32 mostAlive;  // at any tick of six seconds, ten copies a second
        u32 leftAfter;  // copies half a second after the spawning stops
    };
    // At ten a second with 30 ms ticks, and the remainder carried over, copies come at 120, 210,
    // 300 and 420 ms. With 250 ms to live, the first three overlap at 300, and the one from 120 is
    // gone before 420, hence three at most. Copies that stay add up to 6000 / 100 = 60.
    const Case cases[] = {
        {"ordinary copies live their lifetime", "Glint", {250, 250}, 3, 0},
        {"a lifetime of nothing ends at the next tick", "Glint", {0, 0}, 1, 0},
        {"copies that keep their lifetime stay", "Leaf", {250, 250}, 60, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RefHandle<SpawnerNode> spawner = attached(c.templates);
        spawner->rateRange = vector2d(10, 10);
        spawner->lifetimeRange = c.lifetime;
        spawner->setEnabled(true);
        u32 mostAlive = 0;
        for (u32 t = 0; t < 6000; t += 30) {
            EXPECT_TRUE(spawner->onTimer(30));
            // Counted after the tick, so a copy with a lifetime of zero is seen once, on the tick
            // that made it.
            mostAlive = std::max<u32>(mostAlive, spawner->getChildren().size());
        }
        EXPECT_EQ(mostAlive, c.mostAlive);
        // A rate of zero stops new copies while the ticks go on, so those still alive can run out.
        // The 17 ticks below make 510 ms, more than the longest lifetime in the table.
        spawner->rateRange = vector2d(0, 0);
        for (u32 t = 0; t < 500; t += 30) EXPECT_TRUE(spawner->onTimer(30));
        EXPECT_EQ(spawner->getChildren().size(), c.leftAfter);
        spawner->setEnabled(false);
        spawner->setSceneManager(nullptr, nullptr);
    }
}

TEST_F(SpawnerTest, EachCopyGetsItsDrawnPlaceTurnAndLifetime) {
    RefHandle<SpawnerNode> spawner = attached("Leaf;Petal");
    spawner->lifetimeRange = vector2d(500, 1500);
    spawner->xOffsetRange = vector2d(-10, 10);
    spawner->yOffsetRange = vector2d(20, 40);
    spawner->rotationRange = vector2d(0, 90);
    RefHandle<PropertySet> extra = makeRef<PropertySet>();
    extra->add("TintColor", CPropertyDataColor::create(color(0xFF00FF00u)));
    // Spark adds no property of this name. It must not keep the copy from getting its other
    // values.
    extra->add("NoSuchProperty", CPropertyDataInt::create(3));
    spawner->setObjectProperties(extra.get());
    // Spawns directly, without enabling first: a start delay drawn before the copies would put the
    // services' generator ahead of twin_.
    spawner->spawn(4);
    ASSERT_EQ(spawner->getChildren().size(), 4u);
    for (u32 i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // The twin repeats the spawner's draws for each copy in order: template, lifetime, y
        // offset, x offset, rotation. Y comes before x. Each draw is a statement of its own
        // because C++ does not fix the order in which function arguments are evaluated. A change
        // to the spawner's order has to be followed here.
        const char* name = twin_->randRange(0, 1) == 0 ? "Leaf" : "Petal";
        // The lifetime is drawn as a fraction and cut to whole milliseconds.
        const s32 lifetime = static_cast<s32>(twin_->randomRange(500, 1500));
        const f32 dy = twin_->randomRange(20, 40);
        const f32 dx = twin_->randomRange(-10, 10);
        const f32 r = twin_->randomRange(0, 90);
        auto* copy = dynamic_cast<Spark*>(spawner->getChildren()[i]);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->getName(), NameId(name));
        EXPECT_EQ(copy->lifetime, lifetime);
        EXPECT_EQ(copy->getPosition(), vector3d(dx, dy, 0.75f));
        EXPECT_EQ(copy->getRotation(), vector3d(0, 0, r));
        EXPECT_EQ(copy->getTintColor().value, 0xFF00FF00u);
        EXPECT_TRUE(copy->isVisible()) << "the template is hidden, the copy shown";
        EXPECT_EQ(copy->getParent(), spawner.get());
    }
    // The shared template is never changed: each copy takes its values.
    for (const char* name : {"Leaf", "Petal"}) {
        SCOPED_TRACE(name);
        Spark* shared = templateNamed(name);
        EXPECT_EQ(shared->getTintColor().value, 0xFFFFFFFFu);
        EXPECT_FALSE(shared->isVisible());
        EXPECT_EQ(shared->lifetime, -1);
        EXPECT_EQ(shared->getPosition(), vector3d(0, 0, 0.75f));
        EXPECT_EQ(shared->getRotation(), vector3d(0, 0, 0));
    }
    // Both generators must now stand at the same place. A draw too many or too few in the spawner
    // shows up here even if all four copies matched.
    EXPECT_EQ(getServices().getRandomGenerator()->randRange(0, 0xFFFFFFFEu), twin_->randRange(0, 0xFFFFFFFEu));
    spawner->setSceneManager(nullptr, nullptr);
}

TEST_F(SpawnerTest, TemplateNamesAreTrimmedAndOnlyKnownOnesResolve) {
    RefHandle<SpawnerNode> spawner = attached(" Leaf ; Missing ;; Petal ");
    // Names are split at semicolons, trimmed, and dropped when nothing is left. Missing stays in
    // the text although it resolves to no template, so the text has three names and the list two.
    EXPECT_EQ(std::string(spawner->getObjTemplate().c_str()), "Leaf;Missing;Petal");
    ASSERT_EQ(spawner->getTemplates().size(), 2u);
    EXPECT_EQ(spawner->getTemplates()[0].get(), templateNamed("Leaf"));
    EXPECT_EQ(spawner->getTemplates()[1].get(), templateNamed("Petal"));

    // Nothing to copy: time is still used up.
    RefHandle<SpawnerNode> idle = attached("Missing");
    EXPECT_TRUE(idle->getTemplates().empty());
    // 40 ticks make 1200 ms. An accumulator that merely grew would end above the 1000 checked
    // below.
    for (int i = 0; i < 40; ++i) EXPECT_TRUE(idle->onTimer(30));
    EXPECT_TRUE(idle->getChildren().empty());
    EXPECT_LT(idle->getAccumulator(), 1000.0f);

    // A spawner made before it joins a scene resolves on the attach event
    // and again when the templates change.
    RefHandle<SpawnerNode> early = makeRef<SpawnerNode>(ResourceKey());
    early->setObjTemplate("Petal");
    EXPECT_TRUE(early->getTemplates().empty());
    RefHandle<CEventSceneAttached> attach = makeRef<CEventSceneAttached>(scenes_.get());
    EXPECT_FALSE(early->handleEvent(attach.get()));
    ASSERT_EQ(early->getTemplates().size(), 1u);
    // This collection has no Petal, so the list must become empty rather than keep the template
    // found before.
    RefHandle<TemplateCollectionNode> other = makeRef<TemplateCollectionNode>(ResourceKey());
    RefHandle<CEventSceneTemplatesChanged> changed = makeRef<CEventSceneTemplatesChanged>(other.get());
    EXPECT_FALSE(early->handleEvent(changed.get()));
    EXPECT_TRUE(early->getTemplates().empty());
    spawner->setSceneManager(nullptr, nullptr);
    idle->setSceneManager(nullptr, nullptr);
}

TEST_F(SpawnerTest, EnablingDrawsANewStartDelayAndJoinsTheSceneClock) {
    RefHandle<SpawnerNode> spawner = attached("Leaf");
    spawner->startDelayRange = vector2d(100, 900);
    // Disabling draws no delay, so the accumulator stays at zero and the clock is not joined.
    spawner->setEnabled(false);
    EXPECT_EQ(spawner->getAccumulator(), 0.0f);
    EXPECT_EQ(spawner->getTimerManager(), nullptr);
    array<RenderItem> items;
    spawner->collectRenderItems(items);
    EXPECT_EQ(spawner->getTimerManager(), nullptr) << "a disabled spawner stays off the clock";

    spawner->setEnabled(true);
    // A start delay is kept as a negative accumulator that the ticks count up: a delay of 500 ms
    // starts at -500 and reaches 1000 after 50 ticks of 30 ms.
    const f32 first = spawner->getAccumulator();
    EXPECT_EQ(spawner->getTimerManager(), timers_.get());
    spawner->setEnabled(false);
    spawner->setEnabled(true);
    // Two draws could be equal by chance, but the fixed seed makes the result the same on every
    // run.
    EXPECT_NE(spawner->getAccumulator(), first);
    EXPECT_LE(spawner->getAccumulator(), -100.0f);
    EXPECT_GE(spawner->getAccumulator(), -900.0f);

    // On the scene's clock, copies come by themselves.
    spawner->startDelayRange = vector2d(0, 0);
    // Changing the range does not touch the delay already drawn. Enabling again, though the
    // spawner is already enabled, draws it anew, now as zero.
    spawner->setEnabled(true);
    // Ticks the clock instead of calling onTimer, so copies appear only if enabling really joined
    // it. The 70 ticks make 2100 ms.
    for (int i = 0; i < 70; ++i) timers_->tick(30);
    EXPECT_EQ(spawner->getChildren().size(), 2u);
    spawner->setEnabled(false);
    spawner->setSceneManager(nullptr, nullptr);
}

TEST_F(SpawnerTest, GhostCopiesStayOutOfSceneFiles) {
    struct Case {
        bool ghost;
        size_t writtenNodes;
    };
    // A ghost's copies are left out, so the spawner is written alone; otherwise it is written with
    // its three copies, four nodes in all.
    const Case cases[] = {{true, 1}, {false, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ghost);
        RefHandle<SpawnerNode> spawner = attached("Leaf");
        // Set before spawning, so the copies are made under this setting.
        spawner->setGhost(c.ghost);
        spawner->spawn(3);
        ASSERT_EQ(spawner->getChildren().size(), 3u);
        EXPECT_EQ(spawner->getChildren()[0]->isWrittenToFiles(), !c.ghost);
        // A copy of the spawner keeps its copies' mark.
        RefHandle<BaseNode> twin = spawner->clone(nullptr);
        ASSERT_EQ(twin->getChildren().size(), 3u);
        EXPECT_EQ(twin->getChildren()[2]->isWrittenToFiles(), !c.ghost);
        test::XmlBuffer buffer;
        writeSceneNode(*spawner, buffer.writerPointer());
        const std::string text = buffer.text();
        size_t count = 0;
        // Counts opening tags, nested ones included; a closing tag starts with "</" and does not
        // match. Searching on from at + 1 keeps the same tag from being found twice.
        for (size_t at = text.find("<SceneNode"); at != std::string::npos; at = text.find("<SceneNode", at + 1)) {
            ++count;
        }
        EXPECT_EQ(count, c.writtenNodes) << text;
        spawner->setSceneManager(nullptr, nullptr);
    }
}

TEST_F(SpawnerTest, SceneFileValuesAndCopies) {
    RefHandle<SpawnerNode> spawner = attached("Leaf;Petal");
    spawner->setGhost(false);
    spawner->rateRange = vector2d(2, 3);
    spawner->rotationRange = vector2d(-5, 5);
    RefHandle<PropertySet> extra = makeRef<PropertySet>();
    extra->add("Visible", CPropertyDataBool::create(true));
    spawner->setObjectProperties(extra.get());
    RefHandle<PropertySet> set = makeRef<PropertySet>();
    spawner->writeProperties(*set);
    for (const char* name : {"ObjTemplate", "IsSpawnedObjectGhost", "ObjectsPerSecRange", "ObjectsRotationDeltaRange",
                             "ObjectsProperties"}) {
        EXPECT_GE(set->indexOf(name), 0) << name;
    }
    // Values left at their defaults are not written, and indexOf gives a negative number for a
    // name that is absent.
    for (const char* name : {"Enabled", "ObjectsSpawnStartDelayRange", "ObjectsLifeTimeRange", "ObjectsXDeltaRange"}) {
        EXPECT_LT(set->indexOf(name), 0) << name;
    }
    // The order of the written properties is checked too, not just their presence.
    EXPECT_LT(set->indexOf("IsSpawnedObjectGhost"), set->indexOf("ObjectsPerSecRange"));
    EXPECT_LT(set->indexOf("ObjectsRotationDeltaRange"), set->indexOf("ObjectsProperties"));

    // Added by hand because an enabled spawner writes no such entry, and reading has to be seen to
    // switch one off.
    set->add("Enabled", CPropertyDataBool::create(false));
    RefHandle<SpawnerNode> read = attached("");
    read->readProperties(*set);
    EXPECT_EQ(std::string(read->getObjTemplate().c_str()), "Leaf;Petal");
    EXPECT_EQ(read->getTemplates().size(), 2u);
    EXPECT_FALSE(read->isGhost());
    EXPECT_FALSE(read->isEnabled());
    EXPECT_EQ(read->rateRange, vector2d(2, 3));
    // Compares pointers: the spawner that reads the set holds the same property set, not a copy of
    // it.
    EXPECT_EQ(read->getObjectProperties(), extra.get());

    // The scene is passed along so that the copy can resolve its template names as well.
    RefHandle<BaseNode> copy = read->clone(nullptr, scenes_.get());
    auto* copied = static_cast<SpawnerNode*>(copy.get());
    EXPECT_EQ(copied->getTemplates().size(), 2u);
    EXPECT_EQ(copied->rotationRange, vector2d(-5, 5));
    EXPECT_EQ(copied->getObjectProperties(), extra.get()) << "shared";
    EXPECT_FALSE(copied->isEnabled());
    EXPECT_TRUE(copied->isKindOf(NodeTypeId::Spawner));

    // An int where a vector2d is expected sets the range to zero instead of keeping (2, 3), and a
    // spawner with a zero rate makes no copies.
    read->setProperty("ObjectsPerSecRange", CPropertyDataInt::create(4));
    EXPECT_EQ(read->rateRange, vector2d(0, 0)) << "a value of the wrong type";
    copied->setSceneManager(nullptr, nullptr);
    read->setSceneManager(nullptr, nullptr);
    spawner->setSceneManager(nullptr, nullptr);
}

}  // namespace
}  // namespace kyr

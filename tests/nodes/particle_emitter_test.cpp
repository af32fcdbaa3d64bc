// The particle emitters: how many particles a rate gives over ticks, the
// order in which one particle draws its random values (checked against a
// twin generator), the emit positions, the registry, and the emitter XML.
#include "engine/core/property_data.h"
#include "engine/core/property_set.h"
#include "engine/core/random.h"
#include "engine/core/text_convert.h"
#include "engine/device/engine_services.h"
#include "engine/nodes/particles/base_emitter.h"
#include "engine/nodes/particles/emitter_registry.h"
#include "tests/support/xml_buffer.h"

#include <gtest/gtest.h>

#include <cmath>

#include <string>
#include <vector>

namespace kyr {
namespace {

// Predicts what an emitter will do by running a second random generator beside the one it draws
// from. Both start from the same seed, so a test that repeats the emitter's draws on the twin, in
// the same order and with the same ranges, gets the values to expect; one call too many or too few
// shifts everything after it. Emitters are made by type name through the registry and write their
// particles into a pool given by setTargetPool, with onTimer as the clock. Further tests cover
// fade-in limits, property names, XML and cloning.
class EmitterTest : public ::testing::Test {
protected:
    // Both generators start from the same fixed state and seed.
    EmitterTest() {
        // Seeding sets only one of the generator's words, so the services are reset first to give
        // a new generator whose other words match those of the new twin_.
        test::resetServices();
        getServices().getRandomGenerator()->seed(kSeed);
        twin_->seed(kSeed);
    }
    ~EmitterTest() override { test::resetServices(); }

    // Gives an empty handle for a type that is not registered. The empty key leaves the emitter
    // without a content manager.
    static RefHandle<BaseEmitter> make(const char* type) {
        return getEmitterTypeRegistry().create(fromUtf8(type), ResourceKey());
    }

    static constexpr u32 kSeed = 20260;
    RefHandle<RandomGenerator> twin_ = makeRef<RandomGenerator>();
};

TEST_F(EmitterTest, RatesGiveParticlesAsTheirTimeAccumulates) {
    struct Case {
        const char* what;
        vector2d rate;
        u32 tickMs;
        u32 ticks;
        std::vector<u32> poolSizes;  // after each tick
    };
    // In the first row the waiting time runs 30, 60, 90, 120, which makes one particle and leaves
    // 20; then 50, 80, 110 makes the second and leaves 10; then 40, 70, 100 makes the third on
    // tick ten. At 1000 per second a 30 ms tick makes 30, and at 100000 it would make 3000 but
    // stops at the pool's 500.
    const Case cases[] = {
        // One per 100 ms: on the fourth tick, then every third as the rest carries.
        {"ten per second", {10, 10}, 30, 10, {0, 0, 0, 1, 1, 1, 2, 2, 2, 3}},
        {"a thousand per second", {1000, 1000}, 30, 3, {30, 60, 90}},
        {"the pool is full", {100000, 100000}, 30, 2, {500, 500}},
        {"zero rate", {0, 0}, 30, 3, {0, 0, 0}},
        {"negative rate", {-5, -5}, 30, 3, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RefHandle<BaseEmitter> emitter = make("PointEmitter");
        emitter->rateRange = c.rate;
        emitter->lifetimeRange = vector2d(5000, 5000);
        ParticlePool pool;
        emitter->setTargetPool(&pool);
        std::vector<u32> sizes;
        for (u32 t = 0; t < c.ticks; ++t) {
            EXPECT_TRUE(emitter->onTimer(c.tickMs));
            // No node runs here to age or remove particles, so the pool size counts what was
            // emitted so far.
            sizes.push_back(pool.size());
        }
        EXPECT_EQ(sizes, c.poolSizes);
    }
}

TEST_F(EmitterTest, WithoutAPoolTheTimerDetaches) {
    RefHandle<BaseEmitter> emitter = make("PointEmitter");
    EXPECT_FALSE(emitter->onTimer(30));
}

TEST_F(EmitterTest, AParticleDrawsItsValuesInTheDocumentedOrder) {
    RefHandle<BaseEmitter> emitter = make("PointEmitter");
    auto* point = static_cast<PointEmitter*>(emitter.get());
    emitter->rateRange = vector2d(1000, 1000);
    emitter->lifetimeRange = vector2d(1000, 2000);
    emitter->velocityXRange = vector2d(-10, 10);
    emitter->velocityYRange = vector2d(5, 5);  // equal ends: no draw
    emitter->velocityRotationRange = vector2d(0, 90);
    emitter->accelerationXRange = vector2d(1, 2);
    emitter->accelerationYRange = vector2d(3, 4);
    emitter->angleRange = vector2d(0, 360);
    emitter->angularVelocityRange = vector2d(-30, 30);
    emitter->startColor = color(0xFF000000u);
    emitter->endColor = color(0x00FFFFFFu);
    // Unlike the ranges around it, this one is not drawn from: X is the size at birth and Y the
    // size at the end of life, so the twin makes no call for it.
    emitter->scaleRange = vector2d(2, 4);
    emitter->fadeInRange = vector2d(100, 300);
    point->radiusRange = vector2d(10, 20);
    emitter->setPosition(vector2d(50, 60));
    ParticlePool pool;
    emitter->setTargetPool(&pool);
    ASSERT_TRUE(emitter->onTimer(1));  // one particle per millisecond
    ASSERT_EQ(pool.size(), 1u);
    const Particle& p = pool[0];

    // One call per statement keeps the draws in sequence; as arguments of a single call their
    // order would be unspecified. The rate and the vertical velocity have equal ends and use
    // nothing up.
    RandomGenerator& r = *twin_;
    (void)r.randomRange(1000, 1000);  // the rate
    const u32 lifetime = static_cast<u32>(r.randomRange(1000, 2000));
    const f32 radius = r.randomRange(10, 20);
    // The angle comes from the integer draw and is a whole degree from 0 to 359.
    const s32 degrees = static_cast<s32>(r.randRange(0, 359));
    const f32 vx = r.randomRange(-10, 10);
    const f32 turn = r.randomRange(0, 90);
    // The turn is rounded to the nearest whole degree, so 44.6 becomes floor(45.1) = 45, and it
    // rotates both velocity components together; 5 is the fixed vertical value.
    const vector2d v = rotateByDegrees(vector2d(vx, 5), static_cast<s32>(std::floor(turn + 0.5f)));
    const f32 ax = r.randomRange(1, 2);
    const f32 ay = r.randomRange(3, 4);
    const f32 angle = r.randomRange(0, 360);
    const f32 spin = r.randomRange(-30, 30);
    const f32 fade = r.randomRange(100, 300);

    EXPECT_EQ(p.age, 0u);
    EXPECT_EQ(p.lifetime, lifetime);
    EXPECT_FLOAT_EQ(p.x, 50 + radius * cosDegrees(degrees));
    EXPECT_FLOAT_EQ(p.y, 60 + radius * sinDegrees(degrees));
    EXPECT_FLOAT_EQ(p.velocityX, v.X);
    EXPECT_FLOAT_EQ(p.velocityY, v.Y);
    EXPECT_FLOAT_EQ(p.accelerationX, ax);
    EXPECT_FLOAT_EQ(p.accelerationY, ay);
    EXPECT_FLOAT_EQ(p.angle, angle);
    EXPECT_FLOAT_EQ(p.angularVelocity, spin);
    EXPECT_EQ(p.angularAcceleration, 0.0f);
    EXPECT_EQ(p.colour, colorf(0, 0, 0, 1));
    const f32 seconds = static_cast<f32>(lifetime) * 0.001f;
    // The colour goes from opaque black to transparent white over the whole life, so with a
    // lifetime of 2000 ms red gains 0.5 and alpha loses 0.5 per second.
    EXPECT_FLOAT_EQ(p.colourChange.R, 1.0f / seconds);
    EXPECT_FLOAT_EQ(p.colourChange.A, -1.0f / seconds);
    EXPECT_EQ(p.size, 2.0f);
    EXPECT_EQ(p.startSize, 2.0f);
    EXPECT_EQ(p.fadeInTotal, fade);
    EXPECT_EQ(p.fadeInLeft, fade);
    // Growth is spread over the time left after the fade-in: with a lifetime of 1500 ms and a
    // fade-in of 300 ms the size gains 2 in 1.2 seconds, about 1.67 per second.
    EXPECT_FLOAT_EQ(p.sizeRate, (4.0f - 2.0f) / ((static_cast<f32>(lifetime) - fade) * 0.001f));
    // Nothing else was drawn.
    EXPECT_EQ(getServices().getRandomGenerator()->randRange(0, 0xFFFFFFFEu), r.randRange(0, 0xFFFFFFFEu));
}

TEST_F(EmitterTest, EmitPositionsDrawOnlyWhatTheirRangesNeed) {
    struct Case {
        const char* what;
        const char* type;
        vector2d radius;  // point emitters
        vector2d x, y;  // rectangle emitters
        f32 variation;
    };
    const Case cases[] = {
        {"a point of radius zero makes no angle draw", "PointEmitter", {0, 0}, {}, {}, 0},
        {"a point on a ring", "PointEmitter", {5, 8}, {}, {}, 0},
        {"an empty rectangle still picks a side", "RectangleEmitter", {}, {0, 0}, {0, 0}, 0},
        {"a rectangular ring with a scale variation", "RectangleEmitter", {}, {10, 20}, {5, 15}, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous case used up draws, so each case starts with a fresh generator and a twin
        // of its own.
        test::resetServices();
        getServices().getRandomGenerator()->seed(kSeed);
        RefHandle<RandomGenerator> twin = makeRef<RandomGenerator>();
        twin->seed(kSeed);
        RefHandle<BaseEmitter> emitter = make(c.type);
        emitter->setPosition(vector2d(100, 200));
        emitter->scaleVariation = c.variation;
        vector2d expected(100, 200);
        f32 expectedScale = 1.0f;
        if (auto* point = dynamic_cast<PointEmitter*>(emitter.get())) {
            point->radiusRange = c.radius;
            const f32 r = twin->randomRange(c.radius.X, c.radius.Y);
            // At radius zero the angle would make no difference, and the emitter saves the draw; a
            // twin that made it would be one step ahead.
            if (r > 0) {
                const s32 n = static_cast<s32>(twin->randRange(0, 359));
                expected = vector2d(100 + r * cosDegrees(n), 200 + r * sinDegrees(n));
            }
        } else {
            auto* ring = static_cast<RectangleEmitter*>(emitter.get());
            ring->xRange = c.x;
            ring->yRange = c.y;
            // The side is drawn before anything else, also when the ranges are empty: 0 is the
            // band towards positive Y, 1 positive X, 2 negative Y and 3 negative X.
            const u32 side = twin->randRange(0, 3);
            const f32 xi = c.x.X, xo = c.x.Y, yi = c.y.X, yo = c.y.Y;
            f32 dx = 0, dy = 0;
            // The comma operator finishes the X draw before the Y draw starts. On sides 2 and 3
            // the ends run outwards from the inner edge, such as -5 to -15, and the twin has to
            // pass them in the same order as the emitter.
            if (side == 0) dx = twin->randomRange(-xo, xo), dy = twin->randomRange(yi, yo);
            if (side == 1) dx = twin->randomRange(xi, xo), dy = twin->randomRange(-yo, yo);
            if (side == 2) dx = twin->randomRange(-xo, xo), dy = twin->randomRange(-yi, -yo);
            if (side == 3) dx = twin->randomRange(-xi, -xo), dy = twin->randomRange(-yo, yo);
            expected = vector2d(100 + dx, 200 + dy);
            expectedScale = twin->randomRange(1 - c.variation, 1 + c.variation);
        }
        // The position is asked for before the scale, in the order of the twin's calls; the other
        // way round the draws would no longer match.
        const vector2d at = emitter->getEmitPosition();
        EXPECT_FLOAT_EQ(at.X, expected.X);
        EXPECT_FLOAT_EQ(at.Y, expected.Y);
        EXPECT_FLOAT_EQ(emitter->getStartScale(), expectedScale);
        // Equal next values show that both generators have come equally far, which a spare or
        // missing draw inside the emitter would break.
        EXPECT_EQ(getServices().getRandomGenerator()->randRange(0, 0xFFFFFFFEu), twin->randRange(0, 0xFFFFFFFEu));
    }
}

TEST_F(EmitterTest, ARectangleRingKeepsToItsFourBands) {
    RefHandle<BaseEmitter> emitter = make("RectangleEmitter");
    auto* ring = static_cast<RectangleEmitter*>(emitter.get());
    ring->xRange = vector2d(10, 20);
    ring->yRange = vector2d(5, 15);
    // One flag for each band, in the order positive Y, positive X, negative Y, negative X. A point
    // in a corner, such as (15, 12), lies in two bands and sets two flags.
    bool seen[4] = {false, false, false, false};
    for (int i = 0; i < 400; ++i) {
        const vector2d at = emitter->getEmitPosition();
        ASSERT_LE(std::abs(at.X), 20.0f);
        ASSERT_LE(std::abs(at.Y), 15.0f);
        // Outside the inner rectangle, in at least one band.
        ASSERT_TRUE(std::abs(at.X) >= 10.0f || std::abs(at.Y) >= 5.0f) << at.X << " " << at.Y;
        if (at.Y >= 5.0f) seen[0] = true;
        if (at.X >= 10.0f) seen[1] = true;
        if (at.Y <= -5.0f) seen[2] = true;
        if (at.X <= -10.0f) seen[3] = true;
    }
    for (bool side : seen) EXPECT_TRUE(side);
}

TEST_F(EmitterTest, FadeInsThatReachTheLifetimeAreDropped) {
    struct Case {
        vector2d fadeIn;
        f32 total;
    };
    // A fade-in of 500 in a life of 1000 ms leaves half a second to grow by 2, a rate of 4. At
    // exactly 1000 no time would be left to divide by, so from there on the fade-in becomes 0 and
    // the rate 2; a negative one is dropped the same way.
    const Case cases[] = {{{500, 500}, 500}, {{1000, 1000}, 0}, {{1500, 1500}, 0}, {{-10, -10}, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fadeIn.X);
        RefHandle<BaseEmitter> emitter = make("PointEmitter");
        emitter->rateRange = vector2d(1000, 1000);
        emitter->lifetimeRange = vector2d(1000, 1000);
        emitter->fadeInRange = c.fadeIn;
        emitter->scaleRange = vector2d(1, 3);
        ParticlePool pool;
        emitter->setTargetPool(&pool);
        ASSERT_TRUE(emitter->onTimer(1));
        ASSERT_EQ(pool.size(), 1u);
        EXPECT_EQ(pool[0].fadeInTotal, c.total);
        EXPECT_EQ(pool[0].fadeInLeft, c.total);
        EXPECT_FLOAT_EQ(pool[0].sizeRate, 2.0f / ((1000.0f - c.total) * 0.001f));
    }
}

TEST_F(EmitterTest, TheRegistryMakesOnlyTheRegisteredTypes) {
    EXPECT_EQ(make("PointEmitter")->typeId(), EmitterTypeId::Point);
    EXPECT_EQ(make("RectangleEmitter")->typeId(), EmitterTypeId::Rectangle);
    // Kinds follow inheritance: a rectangle emitter is also a base emitter, but not a point
    // emitter.
    EXPECT_TRUE(make("RectangleEmitter")->isKindOf(EmitterTypeId::Base));
    EXPECT_FALSE(make("RectangleEmitter")->isKindOf(EmitterTypeId::Point));
    EXPECT_FALSE(make("BaseEmitter"));
    EXPECT_FALSE(make("pointemitter"));
    EXPECT_FALSE(make(""));
    // The services made the registry once and keep it.
    EXPECT_EQ(&getEmitterTypeRegistry(), &getEmitterTypeRegistry());
}

TEST_F(EmitterTest, ReflectedValuesReachTheirFields) {
    RefHandle<BaseEmitter> emitter = make("RectangleEmitter");
    // The property table and the XML use different names: the table has AccelXRange, while the
    // written form spells the word out, as in AccelerationYRange.
    emitter->setProperty("AccelXRange", CPropertyDataVector2d::create(vector2d(1, 2)));
    emitter->setProperty("AccelerationXRange", CPropertyDataVector2d::create(vector2d(7, 7)));  // not a table name
    emitter->setProperty("PPSRange", CPropertyDataInt::create(3));  // wrong type
    emitter->setProperty("XRange", CPropertyDataVector2d::create(vector2d(4, 5)));
    emitter->setProperty("Name", RefHandle<CPropertyData>::adopt(new CPropertyDataString(stringc("Smoke"))));
    EXPECT_EQ(emitter->accelerationXRange, vector2d(1, 2));
    EXPECT_EQ(emitter->rateRange, vector2d(0, 0));
    EXPECT_EQ(static_cast<RectangleEmitter*>(emitter.get())->xRange, vector2d(4, 5));
    EXPECT_EQ(emitter->getName(), stringc("Smoke"));
}

TEST_F(EmitterTest, EmitterXmlKeepsEveryValueAndSkipsDefaults) {
    RefHandle<BaseEmitter> emitter = make("PointEmitter");
    emitter->setName("Sparks");
    emitter->rateRange = vector2d(25, 30);
    emitter->accelerationYRange = vector2d(-9, -8);
    emitter->startColor = color(0x80FF0000u);
    emitter->colorVariation = 0.25f;
    static_cast<PointEmitter*>(emitter.get())->radiusRange = vector2d(3, 4);
    RefHandle<PropertySet> keys = makeRef<PropertySet>();
    // Keys are hexadecimal alpha, red, green and blue, parted by semicolons. Either letter case is
    // read and lower case is written, which is why 80FFFFFF is looked for below as 80ffffff.
    keys->add("ColorsRange", RefHandle<CPropertyData>::adopt(new CPropertyDataString(stringc("ff0000ff;80FFFFFF"))));
    // Reading a set that lacks a value leaves the field as it was, so what was assigned above is
    // still there to be written.
    emitter->readProperties(*keys);
    ASSERT_EQ(emitter->getColorKeys().size(), 2u);
    EXPECT_EQ(emitter->getColorKeys()[0].value, 0xFF0000FFu);
    EXPECT_EQ(emitter->getColorKeys()[1].value, 0x80FFFFFFu);

    test::XmlBuffer buffer;
    emitter->writeXml(buffer.writerPointer());
    const std::string text = buffer.text();
    EXPECT_NE(text.find("Type=\"PointEmitter\""), std::string::npos) << text;
    EXPECT_NE(text.find("ff0000ff;80ffffff"), std::string::npos) << text;
    EXPECT_NE(text.find("AccelerationYRange"), std::string::npos) << text;
    EXPECT_EQ(text.find("LifeTimeRange"), std::string::npos) << text;

    RefHandle<XmlReader> reader = buffer.reader();
    ASSERT_TRUE(test::readToElement(*reader));
    RefHandle<BaseEmitter> copy = make("PointEmitter");
    copy->readXml(reader.get());
    test::XmlBuffer again;
    copy->writeXml(again.writerPointer());
    EXPECT_EQ(again.text(), text);

    test::XmlBuffer plain;
    // An untouched emitter has nothing but defaults, so even the enclosing Properties element is
    // left out.
    make("RectangleEmitter")->writeXml(plain.writerPointer());
    EXPECT_EQ(plain.text().find("Properties"), std::string::npos) << plain.text();
}

TEST_F(EmitterTest, ClonesCopyTheSettingsButNotThePlace) {
    RefHandle<BaseEmitter> emitter = make("RectangleEmitter");
    emitter->setName("Rain");
    emitter->lifetimeRange = vector2d(10, 20);
    static_cast<RectangleEmitter*>(emitter.get())->yRange = vector2d(1, 2);
    emitter->setPosition(vector2d(5, 5));
    ParticlePool pool;
    emitter->setTargetPool(&pool);
    // The settings are copied, but position, target pool and content flags belong to one
    // particular emitter, so the copy starts at the origin, without a pool and with its flags
    // clear.
    RefHandle<BaseEmitter> copy = emitter->cloneEmitter();
    EXPECT_EQ(copy->typeId(), EmitterTypeId::Rectangle);
    EXPECT_EQ(copy->getName(), stringc("Rain"));
    EXPECT_EQ(copy->lifetimeRange, vector2d(10, 20));
    EXPECT_EQ(static_cast<RectangleEmitter*>(copy.get())->yRange, vector2d(1, 2));
    EXPECT_EQ(copy->getPosition(), vector2d(0, 0));
    EXPECT_EQ(copy->getTargetPool(), nullptr);
    EXPECT_EQ(copy->getContentFlags(), 0u);
}

}  // namespace
}  // namespace kyr

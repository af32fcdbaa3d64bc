// The particle system node: the particle update over hand-stepped time, the
// quads it draws into the recording driver, pregeneration, where new
// particles start, and its timers and emitter on the scene manager's clock.
#include "engine/core/property_data.h"
#include "engine/core/property_set.h"
#include "engine/core/text_convert.h"
#include "engine/device/engine_services.h"
#include "engine/nodes/particles/emitter_registry.h"
#include "engine/nodes/particles/particle_system_node.h"
#include "engine/scene/scene_manager.h"
#include "engine/video/image/color_format.h"
#include "tests/support/fake_content.h"
#include "tests/support/recording_driver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace kyr {
namespace {

// A 64 x 32 texture whose atlas frame is its middle upper half: 32 x 16
// pixels at texture units (0.25, 0) to (0.75, 0.5).
struct TestTexture {
    // The members build on one another in declaration order: the atlas takes the image's pointer
    // and the image takes the driver texture's, so reordering them would use handles not yet
    // constructed.
    RefHandle<test::MemoryTexture> driverTexture =
        makeRef<test::MemoryTexture>(Dimension2D{64, 32}, ColorFormat::A8R8G8B8);
    RefHandle<ImageTexture> image = makeRef<ImageTexture>(ResourceKey(), stringw(u"sheet.png"), driverTexture.get());
    RefHandle<AtlasTexture> atlas = makeRef<AtlasTexture>(ResourceKey(), image.get(), rect(0.25f, 0.0f, 0.75f, 0.5f),
                                                          vector2d(0, 0), vector2d(0, 0));
};

// Fields not set here keep their defaults. At the default size the 32 x 16 frame is drawn at its
// own size.
Particle particle(f32 x, f32 y, u32 lifetime) {
    Particle p;
    p.x = x;
    p.y = y;
    p.lifetime = lifetime;
    p.colour = colorf(1, 1, 1, 1);
    return p;
}

std::string utf8(const stringw& text) { return toUtf8(text); }

class ParticleNodeTest : public ::testing::Test {
protected:
    ParticleNodeTest() {
        test::resetServices();
        node_->setParticleTexture(texture_.atlas.get());
    }
    ~ParticleNodeTest() override { test::resetServices(); }

    TestTexture texture_;
    RefHandle<ParticleSystemNode> node_ = makeRef<ParticleSystemNode>(ResourceKey());
};

TEST_F(ParticleNodeTest, ParticlesMoveRecolourAndResizeOverTime) {
    struct Case {
        const char* what;
        Particle start;
        std::vector<color> keys;
        std::vector<u32> stepsMs;
        Particle expected;
    };
    // Half a second: the vertical velocity becomes 20 * 0.5 = 10 first, and y then moves by 10 *
    // 0.5 = 5; with the old velocity it would stay at 0. The spin works alike: 90 + 40 * 0.5 = 110
    // degrees per second, then 110 * 0.5 = 55 degrees.
    Particle moving = particle(0, 0, 10000);
    moving.velocityX = 10;
    moving.accelerationY = 20;
    moving.angularVelocity = 90;
    moving.angularAcceleration = 40;
    Particle moved = moving;
    moved.velocityY = 10;
    moved.x = 5;
    moved.y = 5;
    moved.angularVelocity = 110;
    moved.angle = 55;
    moved.age = 500;

    Particle fading = particle(0, 0, 1000);
    fading.colour = colorf(1, 0, 0, 1);
    // Per second: after 500 ms red has fallen from 1 to 0.5 and blue has risen from 0 to 0.5.
    fading.colourChange = colorf(-1, 0, 1, 0);
    Particle faded = fading;
    faded.colour = colorf(0.5f, 0, 0.5f, 1);
    faded.age = 500;

    Particle keyed = particle(0, 0, 1000);
    Particle keyedHalf = keyed;
    keyedHalf.age = 500;
    keyedHalf.colour = colorf(color(0xFF7F7F7Fu));  // halfway from black to white, truncated
    // Three keys split the life into two segments of 500 ms. Age 750 lies in the middle of the
    // second, between yellow and cyan, where red and blue come to 127.5, cut to 0x7F, and green
    // stays full.
    Particle threeKeys = keyed;
    threeKeys.age = 750;
    threeKeys.colour = colorf(color(0xFF7FFF7Fu));  // halfway through the second segment

    Particle growing = particle(0, 0, 10000);
    growing.startSize = 2;
    growing.size = 2;
    growing.fadeInTotal = 400;
    growing.fadeInLeft = 400;
    growing.sizeRate = 1;
    // A step that uses up the fade-in leaves the size at the start size; its spare 100 ms do not
    // count for growth. The next 500 ms step then adds 1 * 0.5, for 2.5.
    Particle grown = growing;
    grown.age = 500;
    grown.fadeInLeft = -100;  // the last 100 ms of the step ran past the fade-in
    grown.size = 2;
    Particle grownLater = grown;
    grownLater.age = 1000;
    grownLater.size = 2.5f;  // the size rate once the fade-in is over

    // Each step first sizes by the share of the fade-in already done and then takes its time off.
    // The first step sees 400 of 400 left, size 0; the second sees 300 left, so 2 * 100 / 400 =
    // 0.5, and then leaves 200.
    Particle midFade = growing;
    midFade.age = 200;
    midFade.fadeInLeft = 200;
    midFade.size = 0.5f;  // sized before the second step's time is taken off

    const Case cases[] = {
        {"velocity, then position with the new velocity, then spin", moving, {}, {500}, moved},
        {"one key: the change per second applies", fading, {color(0xFF000000u)}, {500}, faded},
        {"two keys blend by age", keyed, {color(0xFF000000u), color(0xFFFFFFFFu)}, {500}, keyedHalf},
        {"three keys: the second segment",
         keyed,
         {color(0xFF000000u), color(0xFFFFFF00u), color(0xFF00FFFFu)},
         {750},
         threeKeys},
        {"a fade-in ends at the start size", growing, {}, {500}, grown},
        {"after the fade-in the size rate applies", growing, {}, {500, 500}, grownLater},
        {"within the fade-in", growing, {}, {100, 100}, midFade},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RefHandle<ParticleSystemNode> node = makeRef<ParticleSystemNode>(ResourceKey());
        node->setParticleTexture(texture_.atlas.get());
        array<color> keys;
        for (color k : c.keys) keys.push_back(k);
        node->setColorKeys(keys);
        node->getParticles().push_back(c.start);
        for (u32 ms : c.stepsMs) ASSERT_TRUE(node->onTimer(ms));
        ASSERT_EQ(node->getParticles().size(), 1u);
        const Particle& p = node->getParticles()[0];
        const Particle& e = c.expected;
        EXPECT_FLOAT_EQ(p.x, e.x);
        EXPECT_FLOAT_EQ(p.y, e.y);
        EXPECT_FLOAT_EQ(p.velocityX, e.velocityX);
        EXPECT_FLOAT_EQ(p.velocityY, e.velocityY);
        EXPECT_FLOAT_EQ(p.angle, e.angle);
        EXPECT_FLOAT_EQ(p.angularVelocity, e.angularVelocity);
        EXPECT_FLOAT_EQ(p.colour.R, e.colour.R);
        EXPECT_FLOAT_EQ(p.colour.G, e.colour.G);
        EXPECT_FLOAT_EQ(p.colour.B, e.colour.B);
        EXPECT_FLOAT_EQ(p.colour.A, e.colour.A);
        EXPECT_FLOAT_EQ(p.size, e.size);
        EXPECT_FLOAT_EQ(p.fadeInLeft, e.fadeInLeft);
        EXPECT_EQ(p.age, e.age);
    }
}

TEST_F(ParticleNodeTest, AParticleThatTakesADeadOnesSlotIsUpdatedInTheSameTick) {
    ParticlePool& pool = node_->getParticles();
    pool.push_back(particle(1, 0, 100));   // dies now
    pool.push_back(particle(2, 0, 1000));  // survives
    pool.push_back(particle(3, 0, 50));    // moves into slot 0, dies too
    pool.push_back(particle(4, 0, 1000));  // moves into slot 0 after that
    pool[3].velocityX = 10;
    // The first particle comes to an age of 100 with a lifetime of 100, so reaching the lifetime
    // already counts as dead.
    ASSERT_TRUE(node_->onTimer(100));
    ASSERT_EQ(pool.size(), 2u);
    // The fourth ends up ahead of the second: a dead slot is filled from further back, not closed
    // by shifting the rest down. It has moved by 10 * 0.1, from 4 to 5, so the newcomer is updated
    // exactly once.
    EXPECT_EQ(pool[0].x, 5.0f);  // the fourth, moved and aged this tick
    EXPECT_EQ(pool[0].age, 100u);
    EXPECT_EQ(pool[1].x, 2.0f);
    EXPECT_EQ(pool[1].age, 100u);
    // Once every particle has died the tick still succeeds, with nothing to draw.
    ASSERT_TRUE(node_->onTimer(1000));
    EXPECT_EQ(pool.size(), 0u);
    EXPECT_EQ(node_->getMesh()->primitiveCount, 0u);
    // With nothing live, the timer lets go.
    EXPECT_FALSE(node_->onTimer(30));
}

TEST_F(ParticleNodeTest, WithoutADrawableTextureParticlesAgeAndDieButNothingIsDrawn) {
    RefHandle<ParticleSystemNode> bare = makeRef<ParticleSystemNode>(ResourceKey());
    bare->getParticles().push_back(particle(0, 0, 1000));
    // They still age, or an emitter would fill the pool with particles that
    // never die while the texture is missing.
    EXPECT_TRUE(bare->onTimer(30));
    EXPECT_EQ(bare->getParticles()[0].age, 30u);
    EXPECT_EQ(bare->getMesh()->primitiveCount, 0u) << "no quads without a texture";
    // The tick in which the last particle dies still returns true; the next one, with an empty
    // pool, returns false.
    EXPECT_TRUE(bare->onTimer(1000));
    EXPECT_EQ(bare->getParticles().size(), 0u);
    EXPECT_FALSE(bare->onTimer(30)) << "with nothing live, the timer lets go";
    array<RenderItem> items;
    bare->collectRenderItems(items);
    EXPECT_EQ(items.size(), 0u);

    node_->collectRenderItems(items);
    EXPECT_EQ(items.size(), 0u) << "no live particle";
    node_->getParticles().push_back(particle(0, 0, 1000));
    node_->setPosition(vector3d(0, 0, 0.5f));
    node_->collectRenderItems(items);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].node, node_.get());
    EXPECT_EQ(items[0].depth, 0.5f);
}

TEST_F(ParticleNodeTest, QuadsAreDrawnInOneCallInTheNodesSpace) {
    ParticlePool& pool = node_->getParticles();
    Particle straight = particle(10, 20, 1000);
    straight.colour = colorf(1, 1, 1, 0.5f);
    Particle turned = particle(100, 100, 1000);
    turned.angle = 90.5f;  // drawn at 90
    Particle almostRound = particle(0, 0, 1000);
    almostRound.angle = 359.9f;  // drawn at 359
    almostRound.size = 2;
    pool.push_back(straight);
    pool.push_back(turned);
    pool.push_back(almostRound);
    // The tint multiplies each particle's colour. The first particle has alpha 0.5, and 0.5 * 255
    // = 127.5 is cut to 0x7F, giving 0x7F808080; the other two keep alpha 0xFF.
    node_->setTintColor(color(0xFF808080u));
    // The node stands far from the origin, yet the vertices expected below ignore that: the
    // position reaches the driver through the world matrix.
    node_->setPosition(vector3d(300, 200, 0.5f));
    node_->setAdditiveBlending(true);
    node_->updateIfDirty();
    // A step of 0 ms lays out the quads without moving, ageing or turning anything.
    ASSERT_TRUE(node_->onTimer(0));

    RefHandle<test::RecordingDriver> driver = makeRef<test::RecordingDriver>();
    node_->render(driver.get());
    ASSERT_EQ(driver->draws().size(), 1u);
    const test::RecordedDraw& draw = driver->draws()[0];
    // Three quads make six triangles over twelve vertices. Quad q uses vertices 4q to 4q + 3, and
    // its two triangles share the diagonal from the first to the third.
    EXPECT_EQ(draw.primitiveCount, 6u);
    EXPECT_EQ(draw.primitiveType, PrimitiveType::Triangles);
    ASSERT_EQ(draw.vertices.size(), 12u);
    EXPECT_EQ(draw.indices, (std::vector<u32>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7, 8, 9, 10, 8, 10, 11}));

    struct Corner {
        f32 x, y;
    };
    // At size 2 the frame measures 64 x 32, so the half extents are 32 and 16. The quad is centred
    // on the origin, where opposite corners are negatives of each other; two rotated corners thus
    // give all four.
    const vector2d a359 = rotateByDegrees(vector2d(-32, -16), 359);
    const vector2d b359 = rotateByDegrees(vector2d(32, -16), 359);
    // Corners start at the one with the smallest x and y before turning. For the turned quad the
    // offset (-16, -8) becomes (8, -16) after 90 degrees, which around (100, 100) is (108, 84).
    const Corner expected[12] = {
        {-6, 12}, {26, 12}, {26, 28}, {-6, 28},  // 32 x 16 around (10, 20)
        {108, 84}, {108, 116}, {92, 116}, {92, 84},  // turned a quarter
        {a359.X, a359.Y}, {b359.X, b359.Y}, {-a359.X, -a359.Y}, {-b359.X, -b359.Y},
    };
    const vector2d frame[4] = {{0.25f, 0}, {0.75f, 0}, {0.75f, 0.5f}, {0.25f, 0.5f}};
    for (u32 i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(draw.vertices[i].pos.X, expected[i].x, 1e-4);
        EXPECT_NEAR(draw.vertices[i].pos.Y, expected[i].y, 1e-4);
        EXPECT_EQ(draw.vertices[i].pos.Z, 0.0f);
        EXPECT_EQ(draw.vertices[i].tcoords, frame[i % 4]);
        EXPECT_EQ(draw.vertices[i].colour.value, i < 4 ? 0x7F808080u : 0xFF808080u);
    }
    // Drawn with the node's world matrix, its depth taken out.
    matrix4 world = node_->getWorldMatrix();
    world.M[14] = 0;
    EXPECT_EQ(draw.world, world);
    EXPECT_EQ(draw.material.materialType, 24);
    EXPECT_TRUE(draw.material.additiveBlend);
    EXPECT_FALSE(draw.material.lighting);
    EXPECT_FALSE(draw.material.depthWrite);
    EXPECT_EQ(draw.material.depthTest, 0);
    EXPECT_EQ(draw.material.layers[0].texture, texture_.image.get());
    // Rendering leaves the identity behind as the last transform, so the node's matrix does not
    // carry over to what is drawn next.
    ASSERT_FALSE(driver->transforms().empty());
    EXPECT_EQ(driver->transforms().back().matrix, identityMatrix());

    // A texture set later re-frames the quads already made.
    TestTexture whole;
    RefHandle<AtlasTexture> full = makeRef<AtlasTexture>(ResourceKey(), whole.image.get(), rect(0, 0, 1, 1),
                                                          vector2d(0, 0), vector2d(0, 0));
    node_->setParticleTexture(full.get());
    // No tick runs between setting the texture and this check, so the setter itself must rewrite
    // the texture coordinates. Vertex 2 is the corner at the far end of the frame, now (1, 1).
    EXPECT_EQ(node_->getMesh()->vertices[2].tcoords, vector2d(1, 1));
    EXPECT_EQ(node_->getMaterial().layers[0].texture, whole.image.get());
}

TEST_F(ParticleNodeTest, TheMeshOnlyGrows) {
    ParticlePool& pool = node_->getParticles();
    // Lifetimes of 100, 200, 300, 400 and 500 ms, so the step of 250 ms below ends the first two
    // and leaves three quads, six primitives.
    for (int i = 0; i < 5; ++i) pool.push_back(particle(0, 0, 100 * (i + 1)));
    ASSERT_TRUE(node_->onTimer(0));
    EXPECT_EQ(node_->getMesh()->getVertexCount(), 20u);
    EXPECT_EQ(node_->getMesh()->getIndexCount(), 30u);
    ASSERT_TRUE(node_->onTimer(250));  // two die
    EXPECT_EQ(node_->getMesh()->primitiveCount, 6u);
    // The buffers keep room for five quads, so code that reads the mesh must go by primitiveCount
    // and not by the vertex count; vertices past it are left over.
    EXPECT_EQ(node_->getMesh()->getVertexCount(), 20u);
}

// Emitter content the node finds by name, through a stand-in content manager.
class BoundNodeTest : public ParticleNodeTest {
protected:
    // The base class made a node with an empty key, which cannot find content; this one's key
    // leads to content_. The emitter is created after the base constructor has reset the services
    // that hold the registry.
    BoundNodeTest() {
        emitter_ = getEmitterTypeRegistry().create(u"PointEmitter", makeContentKey(&content_, u"fx/sparks.xml"));
        // Ten per second is one particle per 100 ms, the figure behind the counts in the tests
        // below, and the lifetime outlasts their runs, so none is lost to age.
        emitter_->rateRange = vector2d(10, 10);
        emitter_->lifetimeRange = vector2d(1000000, 1000000);
        content_.add(kContentParticleEmitter, "fx/sparks.xml", emitter_);
        node_ = makeRef<ParticleSystemNode>(makeContentKey(&content_, u"scene.kscn"));
        node_->setParticleTexture(texture_.atlas.get());
    }

    test::FakeContent content_;
    RefHandle<BaseEmitter> emitter_;
};

// Whole steps run until the time is used up: 450 ms takes three, down to 250, 50 and -150, which
// makes 600 ms and six particles. The huge time is cut to 600 steps, or 120000 ms; that would give
// 1200 particles, but the pool holds 500. The oldest age equals the full run, since a step emits
// before it updates.
TEST_F(BoundNodeTest, PregenerationRunsOnceInStepsOf200Ms) {
    struct Case {
        s32 pregenMs;
        u32 particles;
        u32 oldestAge;
    };
    // A huge time is cut to the step limit instead of stalling the frame.
    const Case cases[] = {{450, 6, 600}, {0, 0, 0}, {200, 2, 200}, {2000000000, 500, 600 * 200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pregenMs);
        RefHandle<ParticleSystemNode> node = makeRef<ParticleSystemNode>(makeContentKey(&content_, u"scene.kscn"));
        node->setParticleTexture(texture_.atlas.get());
        node->setPregenTime(c.pregenMs);
        node->setEmitterName(u"fx/sparks.xml");
        ASSERT_NE(node->getEmitter(), nullptr);
        array<RenderItem> items;
        node->collectRenderItems(items);
        EXPECT_EQ(node->getParticles().size(), c.particles);
        EXPECT_LE(node->getPregenLeft(), 0);
        u32 oldest = 0;
        for (const Particle& p : node->getParticles()) oldest = std::max(oldest, p.age);
        EXPECT_EQ(oldest, c.oldestAge);
        node->collectRenderItems(items);
        EXPECT_EQ(node->getParticles().size(), c.particles) << "pregenerated once only";
    }
}

TEST_F(BoundNodeTest, TheEmitterBindsToTheNodesPoolAndLooks) {
    emitter_->setName("Sparks");
    array<color> keys;
    keys.push_back(color(0xFF112233u));
    keys.push_back(color(0xFF445566u));
    emitter_->setColorKeys(keys);
    TestTexture own;
    emitter_->setTexture(own.atlas.get());
    RefHandle<ParticleSystemNode> node = makeRef<ParticleSystemNode>(makeContentKey(&content_, u"scene.kscn"));
    node->setEmitterName(u"fx/sparks.xml");
    ASSERT_EQ(node->getEmitter(), emitter_.get());
    EXPECT_EQ(emitter_->getTargetPool(), &node->getParticles());
    EXPECT_EQ(node->getColorKeys().size(), 2u);
    EXPECT_EQ(node->getEmitterTexture(), own.atlas.get());
    EXPECT_EQ(node->getDrawnTexture(), own.atlas.get());
    node->setParticleTexture(texture_.atlas.get());
    EXPECT_EQ(node->getDrawnTexture(), texture_.atlas.get()) << "the particle texture wins";
    // The node keeps the name it was given for the lookup, not Sparks, the emitter's own.
    EXPECT_EQ(utf8(node->getEmitterName()), "fx/sparks.xml");

    // A copy takes its own emitter, bound to its own pool and not running.
    RefHandle<BaseNode> copy = node->clone(nullptr);
    auto* copied = static_cast<ParticleSystemNode*>(copy.get());
    ASSERT_NE(copied->getEmitter(), nullptr);
    // An emitter feeds one target pool, so a shared one would leave one of the two nodes without
    // new particles.
    EXPECT_NE(copied->getEmitter(), emitter_.get());
    EXPECT_EQ(copied->getEmitter()->getTargetPool(), &copied->getParticles());
    EXPECT_EQ(copied->getDrawnTexture(), texture_.atlas.get());
    EXPECT_EQ(copied->getColorKeys().size(), 2u);

    node->setEmitterName(u"fx/missing.xml");
    EXPECT_EQ(node->getEmitter(), nullptr);
    // The fixture still holds emitter_, so it lives on after the release; a pool pointer kept in
    // it would outlast the node that owns the pool.
    EXPECT_EQ(emitter_->getTargetPool(), nullptr) << "the released emitter forgets the pool";
    EXPECT_EQ(node->getEmitterName(), stringw());
}

TEST_F(ParticleNodeTest, GlobalParticlesStartWhereTheNodeIsInTheNamedSpace) {
    struct Case {
        const char* what;
        bool global;
        const char* parentName;
        vector3d layerScale;
        vector3d expected;
    };
    // The layer stands at (100, 50) with scale 2 and the node at (10, 5) below it, so its world
    // position is 100 + 2 * 10 = 120 and 50 + 2 * 5 = 60. In the layer's own space that turns back
    // into (10, 5). Scale 0 has no inverse: x and y become 0, and the depth is kept.
    const Case cases[] = {
        {"local: at the node's origin", false, "", {2, 2, 1}, {0, 0, 0}},
        {"global: the world position", true, "", {2, 2, 1}, {120, 60, 0.25f}},
        {"global in a named ancestor's space", true, "Layer", {2, 2, 1}, {10, 5, 0.25f}},
        {"an ancestor that cannot be inverted counts as zero", true, "Layer", {0, 0, 1}, {0, 0, 0.25f}},
        {"a name no ancestor has: the world position", true, "Nobody", {2, 2, 1}, {120, 60, 0.25f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RefHandle<BaseNode> layer = makeRef<BaseNode>(ResourceKey());
        layer->setName(NameId("Layer"));
        layer->setPosition(vector3d(100, 50, 0));
        layer->setScale(c.layerScale);
        // The unnamed node in between makes the search go past the direct parent.
        RefHandle<BaseNode> middle = makeRef<BaseNode>(ResourceKey(), layer.get());
        RefHandle<ParticleSystemNode> node = makeRef<ParticleSystemNode>(ResourceKey(), middle.get());
        node->setPosition(vector3d(10, 5, 0.25f));
        node->setGlobal(c.global);
        node->setGlobalParentName(c.parentName[0] ? NameId(c.parentName) : NameId());
        layer->updateIfDirty();
        const vector3d at = node->getEmitterPosition();
        if (c.layerScale.X != 0) {
            EXPECT_NEAR(at.X, c.expected.X, 1e-4);
            EXPECT_NEAR(at.Y, c.expected.Y, 1e-4);
        } else {
            EXPECT_EQ(at.X, 0.0f);
            EXPECT_EQ(at.Y, 0.0f);
        }
        EXPECT_FLOAT_EQ(at.Z, c.expected.Z);
        EXPECT_EQ(node->getGlobalParent(), c.global && std::string(c.parentName) == "Layer" ? layer.get() : nullptr);
    }
}

TEST_F(ParticleNodeTest, TheCachedAncestorIsForgottenWhenItDies) {
    RefHandle<BaseNode> layer = makeRef<BaseNode>(ResourceKey());
    layer->setName(NameId("Layer"));
    RefHandle<ParticleSystemNode> node = makeRef<ParticleSystemNode>(ResourceKey(), layer.get());
    node->setGlobal(true);
    node->setGlobalParentName(NameId("Layer"));
    (void)node->getEmitterPosition();
    // The call above is made for its side effect: it looks the ancestor up and stores it, which
    // getGlobalParent then reports.
    ASSERT_EQ(node->getGlobalParent(), layer.get());
    ASSERT_TRUE(layer->removeChild(node.get()));
    layer = nullptr;
    EXPECT_EQ(node->getGlobalParent(), nullptr);
    RefHandle<test::RecordingDriver> driver = makeRef<test::RecordingDriver>();
    node->render(driver.get());  // identity, no dangling ancestor
    // A draw is issued even though the pool is empty; keeping nodes without particles out of the
    // frame is left to collectRenderItems.
    ASSERT_EQ(driver->draws().size(), 1u);
    EXPECT_EQ(driver->draws()[0].world, identityMatrix());
}

TEST_F(ParticleNodeTest, ANodeMovedToAnotherParentFindsItsNewAncestor) {
    auto layerAt = [](f32 x) {
        RefHandle<BaseNode> layer = makeRef<BaseNode>(ResourceKey());
        layer->setName(NameId("Layer"));
        layer->setPosition(vector3d(x, 0, 0));
        return layer;
    };
    RefHandle<BaseNode> first = layerAt(100);
    RefHandle<BaseNode> second = layerAt(300);
    RefHandle<BaseNode> elsewhere = makeRef<BaseNode>(ResourceKey());
    RefHandle<BaseNode> holder = makeRef<BaseNode>(ResourceKey(), first.get());
    RefHandle<ParticleSystemNode> node = makeRef<ParticleSystemNode>(ResourceKey(), holder.get());
    node->setPosition(vector3d(10, 5, 0));
    node->setGlobal(true);
    node->setGlobalParentName(NameId("Layer"));
    for (BaseNode* root : {first.get(), second.get(), elsewhere.get()}) root->updateIfDirty();
    EXPECT_EQ(node->getEmitterPosition(), vector3d(10, 5, 0));
    ASSERT_EQ(node->getGlobalParent(), first.get());

    // The holder moves, and the node with it, from the first layer to the
    // second: the cached first layer is no ancestor any more.
    second->addChild(holder.get());
    second->updateWorldTransform();
    // The node now stands at x = 310 in the world. Measured from the second layer at 300 that is
    // 10 again, while the stale first layer at 100 would give 210.
    EXPECT_EQ(node->getEmitterPosition(), vector3d(10, 5, 0));
    EXPECT_EQ(node->getGlobalParent(), second.get());
    RefHandle<test::RecordingDriver> driver = makeRef<test::RecordingDriver>();
    node->render(driver.get());
    ASSERT_EQ(driver->draws().size(), 1u);
    EXPECT_EQ(driver->draws()[0].world, second->getWorldMatrix()) << "drawn in the new ancestor's space";

    // Under a parent without such an ancestor: the world position.
    elsewhere->addChild(node.get());
    elsewhere->updateWorldTransform();
    EXPECT_EQ(node->getEmitterPosition(), vector3d(10, 5, 0));
    EXPECT_EQ(node->getGlobalParent(), nullptr);
    second->addChild(node.get());
    second->updateWorldTransform();
    EXPECT_EQ(node->getEmitterPosition(), vector3d(10, 5, 0));
    EXPECT_EQ(node->getGlobalParent(), second.get()) << "found again once it is back under one";
}

// A running hash of 32-bit words: every particle field and every vertex the
// node laid out, bit for bit.
struct StateHash {
    u64 value = 1469598103934665603ull;
    // Takes the word's bytes from low to high by shifting, so the result does not depend on the
    // machine's byte order. The multiplication wraps around at 64 bits, which is defined for
    // unsigned numbers.
    void word(u32 w) {
        for (u32 i = 0; i < 4; ++i) {
            value ^= (w >> (8 * i)) & 0xFFu;
            value *= 1099511628211ull;
        }
    }
    // Hashing the bits tells apart values that compare equal, such as 0 and -0, and makes the
    // smallest rounding difference count.
    void number(f32 f) {
        u32 bits = 0;
        std::memcpy(&bits, &f, sizeof(bits));
        word(bits);
    }
};

// Runs an emitter of each kind into a node for 300 ticks of 30 ms from the
// seed, and hashes the pool and the mesh after every tick. The generator is
// a fresh one: seeding sets only one of its multiply-with-carry words.
u64 runParticles(u32 seed, const TestTexture& texture) {
    test::resetServices();
    getServices().getRandomGenerator()->seed(seed);
    StateHash hash;
    for (const char16_t* type : {u"PointEmitter", u"RectangleEmitter"}) {
        RefHandle<BaseEmitter> emitter = getEmitterTypeRegistry().create(type, ResourceKey());
        emitter->rateRange = vector2d(80, 300);
        emitter->lifetimeRange = vector2d(400, 2500);
        emitter->velocityXRange = vector2d(-50, 50);
        emitter->velocityYRange = vector2d(-120, -20);
        emitter->velocityRotationRange = vector2d(-30, 30);
        emitter->accelerationYRange = vector2d(20, 90);
        emitter->angleRange = vector2d(0, 360);
        emitter->angularVelocityRange = vector2d(-180, 180);
        emitter->scaleRange = vector2d(1.5f, 0.2f);
        emitter->scaleVariation = 0.4f;
        emitter->fadeInRange = vector2d(0, 300);
        array<color> keys;
        for (u32 k : {0xFFFFF0C0u, 0xC0FF8040u, 0x00FF2000u}) keys.push_back(color(k));
        emitter->setColorKeys(keys);
        if (auto* point = dynamic_cast<PointEmitter*>(emitter.get())) point->radiusRange = vector2d(0, 12);
        if (auto* ring = dynamic_cast<RectangleEmitter*>(emitter.get())) {
            ring->xRange = vector2d(4, 20);
            ring->yRange = vector2d(2, 10);
        }
        RefHandle<ParticleSystemNode> node = makeRef<ParticleSystemNode>(ResourceKey());
        node->setParticleTexture(texture.atlas.get());
        // The emitter is bound to the pool directly and not through setEmitterName, so both are
        // ticked by hand in a fixed order, without a scene or timer manager.
        emitter->setTargetPool(&node->getParticles());
        // The run lasts 9 seconds against lifetimes of at most 2.5, so slots are emptied and
        // filled again many times and the order of removal enters the hash as well.
        for (u32 tick = 0; tick < 300; ++tick) {
            (void)emitter->onTimer(30);
            (void)node->onTimer(30);
            for (const Particle& p : node->getParticles()) {
                for (f32 f : {p.x, p.y, p.velocityX, p.velocityY, p.accelerationX, p.accelerationY, p.angle,
                              p.angularVelocity, p.size, p.startSize, p.fadeInLeft, p.fadeInTotal, p.sizeRate,
                              p.colour.R, p.colour.G, p.colour.B, p.colour.A}) {
                    hash.number(f);
                }
                hash.word(p.age);
                hash.word(p.lifetime);
            }
            const ParticleMeshBuffer* mesh = node->getMesh();
            // Two primitives make one quad of four vertices, hence two vertices for each
            // primitive. Vertices past that may stem from earlier ticks with more particles.
            for (u32 v = 0; v < mesh->primitiveCount * 2; ++v) {
                hash.number(mesh->vertices[v].pos.X);
                hash.number(mesh->vertices[v].pos.Y);
                hash.word(mesh->vertices[v].colour.value);
            }
        }
        // The node is declared after the emitter and so is destroyed first, taking the pool with
        // it; the emitter must let go of the pool before that.
        emitter->setTargetPool(nullptr);
    }
    return hash.value;
}

TEST_F(ParticleNodeTest, TheSameSeedAndStepsGiveTheSameParticlesTwice) {
    const u64 first = runParticles(4242, texture_);
    const u64 second = runParticles(4242, texture_);
    EXPECT_EQ(first, second);
    EXPECT_NE(runParticles(4243, texture_), first) << "the hash sees what the draws decide";
}

TEST_F(BoundNodeTest, TimersFollowTheSwitchesOnTheSceneManagersClock) {
    RefHandle<CTimerManager> timers = makeRef<CTimerManager>();
    RefHandle<SceneManager> scenes = makeRef<SceneManager>(ResourceKey(), nullptr);
    scenes->setTimerManager(timers.get());
    node_->setSceneManager(scenes.get(), nullptr);
    node_->setEmitterName(u"fx/sparks.xml");
    EXPECT_EQ(node_->getTimerManager(), nullptr);
    EXPECT_FALSE(emitter_->isRunning()) << "binding does not start the emitter";

    array<RenderItem> items;
    // Collecting attaches the node and its emitter to the scene manager's timers; binding by name
    // did not.
    node_->collectRenderItems(items);
    EXPECT_EQ(node_->getTimerManager(), timers.get());
    EXPECT_EQ(emitter_->getTimerManager(), timers.get());
    for (int i = 0; i < 10; ++i) timers->tick(30);
    EXPECT_EQ(node_->getParticles().size(), 3u);
    // Its first calls found nothing to update and let go; the next
    // collection attaches it again.
    EXPECT_EQ(node_->getTimerManager(), nullptr);
    EXPECT_EQ(node_->getParticles()[0].age, 0u);
    node_->collectRenderItems(items);
    EXPECT_EQ(node_->getTimerManager(), timers.get());
    for (int i = 0; i < 2; ++i) timers->tick(30);
    // The exact age is left open here, as long as the node has been updated; it is kept to show
    // below that a disabled node does not age.
    const u32 age = node_->getParticles()[0].age;
    EXPECT_GE(age, 30u);

    // Disabled: frozen but still drawn.
    node_->setEnabled(false);
    EXPECT_EQ(node_->getTimerManager(), nullptr);
    node_->setEmitterEnabled(false);
    EXPECT_FALSE(emitter_->isRunning());
    // Another 300 ms would add three particles and 300 ms of age if both timers still ran.
    for (int i = 0; i < 10; ++i) timers->tick(30);
    EXPECT_EQ(node_->getParticles().size(), 3u);
    EXPECT_EQ(node_->getParticles()[0].age, age);
    items.clear();
    node_->collectRenderItems(items);
    EXPECT_EQ(items.size(), 1u);
    EXPECT_EQ(node_->getTimerManager(), nullptr);

    // Once a scene manager with timers is set, the switches attach at once, without waiting for
    // another collection.
    node_->setEnabled(true);
    node_->setEmitterEnabled(true);
    EXPECT_EQ(node_->getTimerManager(), timers.get());
    EXPECT_TRUE(emitter_->isRunning());
    // The locals timers and scenes go before the fixture's node_ and emitter_, so the node is
    // taken off the clock first.
    node_->setSceneManager(nullptr, nullptr);
    node_->setEnabled(false);
    node_->setEmitterName(u"");
    scenes->setTimerManager(nullptr);
}

TEST_F(BoundNodeTest, SceneFileValuesRoundTripInTheirOrder) {
    node_->setPregenTime(300);
    node_->setGlobal(true);
    node_->setGlobalParentName(NameId("World"));
    node_->setEmitterEnabled(false);
    node_->setAdditiveBlending(true);
    node_->setEmitterName(u"fx/sparks.xml");
    RefHandle<PropertySet> set = makeRef<PropertySet>();
    node_->writeProperties(*set);
    std::vector<std::string> names;
    for (u32 i = 0; i < set->getCount(); ++i) names.push_back(set->getName(i).c_str());
    // With fewer than seven names the iterator below would point before the start of the vector,
    // so this check has to be a fatal one.
    ASSERT_GE(names.size(), 7u);
    // The values under test are the last seven in the set, behind whatever else the node writes,
    // so the tail is compared, order included.
    const std::vector<std::string> own(names.end() - 7, names.end());
    EXPECT_EQ(own, (std::vector<std::string>{"EmitterName", "ParticleTexture", "AdditiveBlending", "EmitterEnabled",
                                             "PregenTime", "Global", "GlobalParentName"}));
    EXPECT_LT(set->indexOf("AtlasTexture"), 0) << "the texture is stored as ParticleTexture";

    RefHandle<ParticleSystemNode> read = makeRef<ParticleSystemNode>(makeContentKey(&content_, u"scene.kscn"));
    read->readProperties(*set);
    EXPECT_EQ(read->getPregenTime(), 300);
    // Reading the pregeneration time also sets the countdown to its full length, so a loaded node
    // still has the whole run ahead of it.
    EXPECT_EQ(read->getPregenLeft(), 300);
    EXPECT_TRUE(read->isGlobal());
    EXPECT_EQ(read->getGlobalParentName(), NameId("World"));
    EXPECT_FALSE(read->isEmitterEnabled());
    EXPECT_TRUE(read->getAdditiveBlending());
    EXPECT_EQ(read->getEmitter(), emitter_.get());
    EXPECT_EQ(read->getParticleTexture(), texture_.atlas.get());

    // The property table: a value of the wrong type clears.
    read->setProperty("AtlasTexture", CPropertyDataInt::create(1));
    EXPECT_EQ(read->getParticleTexture(), nullptr);
    // A bool is not converted to 1 for the integer time; the value falls back to 0 instead.
    read->setProperty("PregenTime", CPropertyDataBool::create(true));
    EXPECT_EQ(read->getPregenTime(), 0);
    read->setEmitterName(u"");
}

}  // namespace
}  // namespace kyr

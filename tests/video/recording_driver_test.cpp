// The recording test driver keeps what later tests assert on: the call
// list, transforms, clip planes, scissor state and each draw's context.
#include "tests/support/recording_driver.h"

#include "engine/video/quad_batch.h"

#include <gtest/gtest.h>

namespace kyr {
namespace {

// Drives one quad through a run of state changes, then reads back both the ordered call strings
// and the typed records. The order of the setup calls matters, since the string list is compared
// whole.
TEST(RecordingDriver, RecordsStateChangesAndTheContextOfEachDraw) {
    RefHandle<test::RecordingDriver> driver = makeRef<test::RecordingDriver>();
    EXPECT_EQ(driver->getMaterialRendererCount(), kBuiltInMaterialTypeCount);

    matrix4 world;
    world.M[12] = 10.0f;
    driver->setTransform(TransformState::World, world);
    EXPECT_TRUE(driver->getTransform(TransformState::World) == world);
    driver->setScissorRect({1, 2, 3, 4});
    driver->enableScissor(true);
    EXPECT_TRUE(driver->setClipPlane(2, ClipPlane{1, 0, 0, -5}, true));
    // Index 4 is refused, yet the attempt is still recorded: it appears in the call strings and
    // takes a slot in clipPlanes().
    EXPECT_FALSE(driver->setClipPlane(4, ClipPlane{}, true));
    driver->enableClipPlane(2, false);

    Material sprite;
    sprite.materialType = 24;
    QuadRecord quad;
    quad.material = &sprite;
    // Adding only queues the quad. setMaterial and the draw reach the driver at flush(), which is
    // why they come last in the expected calls.
    driver->getQuadBatch()->addQuad(quad);
    driver->getQuadBatch()->flush();

    EXPECT_EQ(driver->calls(), (std::vector<std::string>{
                                   "setTransform 1", "setScissorRect 1 2 3 4", "enableScissor on",
                                   "setClipPlane 2 on", "setClipPlane 4 on", "enableClipPlane 2 off",
                                   "setMaterial 24", "drawPrimitives v4 p2 t6"}));
    ASSERT_EQ(driver->transforms().size(), 1u);
    EXPECT_EQ(driver->transforms()[0].state, TransformState::World);
    // One entry per clip plane call, refused ones included: set 2, set 4, then enable 2 off. The
    // subscripts below count calls, not planes, so entry 2 is the enableClipPlane call and its set
    // flag is false.
    ASSERT_EQ(driver->clipPlanes().size(), 3u);
    EXPECT_EQ(driver->clipPlanes()[0].plane, (ClipPlane{1, 0, 0, -5}));
    EXPECT_TRUE(driver->clipPlanes()[0].set);
    EXPECT_FALSE(driver->clipPlanes()[2].set);
    EXPECT_FALSE(driver->isClipPlaneEnabled(2));
    ASSERT_EQ(driver->draws().size(), 1u);
    const test::RecordedDraw& draw = driver->draws()[0];
    EXPECT_TRUE(draw.world == world);
    EXPECT_TRUE(draw.scissorEnabled);
    EXPECT_EQ(draw.scissor, (IntRect{1, 2, 3, 4}));
    EXPECT_EQ(draw.material.materialType, 24);
    EXPECT_EQ(driver->materials().size(), 1u);
    // The two triangles just drawn do not show in the last-frame count, as the test has not ended
    // a frame.
    EXPECT_EQ(driver->getDrawnPrimitiveCount(kPrimitivesLastFrame), 0u);

    driver->clearRecord();
    EXPECT_TRUE(driver->calls().empty());
    EXPECT_TRUE(driver->draws().empty());
    EXPECT_TRUE(driver->isScissorEnabled());  // the state stays
}

TEST(RecordingDriver, RecordsCirclesAndTwoLayerVertices) {
    RefHandle<test::RecordingDriver> driver = makeRef<test::RecordingDriver>();
    matrix4 world;
    world.M[13] = 4.0f;
    driver->setTransform(TransformState::World, world);
    // Ten segments need eleven points, because the strip repeats its start to close the ring:
    // hence v11 p10 below. The circle is recorded once as a circle and again as the draw it
    // issues.
    driver->drawCircle(vector2d(3.0f, 5.0f), 2.5f, color(0xFF00FF00u), 10);
    DriverVertex2TCoords quad[4] = {};
    quad[2].tcoords2 = vector2d(4.0f, 1.0f);
    // Without indices the four vertices are taken in order, and a fan of four gives two triangles.
    driver->drawPrimitives(quad, 4, nullptr, 2, VertexType::TwoTCoords, IndexType::Bits16, PrimitiveType::TriangleFan);

    EXPECT_EQ(driver->calls(), (std::vector<std::string>{"setTransform 1", "drawCircle", "apply2DRenderStates",
                                                          "drawPrimitives v11 p10 t1", "drawPrimitives v4 p2 t5"}));
    ASSERT_EQ(driver->circles().size(), 1u);
    const test::RecordedCircle& circle = driver->circles()[0];
    EXPECT_EQ(circle.centre, vector2d(3.0f, 5.0f));
    EXPECT_EQ(circle.radius, 2.5f);
    EXPECT_EQ(circle.colour, color(0xFF00FF00u));
    EXPECT_EQ(circle.segments, 10);
    EXPECT_TRUE(circle.world == world);
    ASSERT_EQ(driver->draws().size(), 2u);  // the circle's line strip, then the quad
    // Two-layer vertices are kept in vertices2 and leave vertices empty, so a test must read the
    // list that matches the vertex type it drew.
    EXPECT_TRUE(driver->draws()[1].vertices.empty());
    ASSERT_EQ(driver->draws()[1].vertices2.size(), 4u);
    EXPECT_EQ(driver->draws()[1].vertices2[2].tcoords2, vector2d(4.0f, 1.0f));
    driver->clearRecord();
    EXPECT_TRUE(driver->circles().empty());
}

TEST(RecordingDriver, ABatchHeldPastItsDriverDrawsNothing) {
    RefHandle<QuadBatch> batch;
    Material sprite;
    QuadRecord quad;
    quad.material = &sprite;
    {
        RefHandle<test::RecordingDriver> driver = makeRef<test::RecordingDriver>();
        // The shared handle keeps the batch alive after the driver's own handle goes out of scope.
        batch = RefHandle<QuadBatch>::share(driver->getQuadBatch());
        // One quad is far from filling the batch, so it is still pending when the driver is
        // destroyed.
        batch->addQuad(quad);
    }
    batch->flush();  // would reach the destroyed driver
    batch->begin();
    batch->addQuad(quad);
    batch->end();
    EXPECT_EQ(batch->getPrimitiveCount(), 0u);
}

}  // namespace
}  // namespace kyr

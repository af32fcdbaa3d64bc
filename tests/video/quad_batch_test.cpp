// The 2D batch against the recording driver: when it draws, what each draw
// holds, and how quads and meshes share or break a batch.
#include "engine/video/quad_batch.h"

#include "tests/support/recording_driver.h"

#include <gtest/gtest.h>

#include <vector>

namespace kyr {
namespace {

class QuadBatchTest : public testing::Test {
protected:
    QuadBatchTest() {
        sprite.materialType = 24;
        glow.materialType = 25;
    }

    QuadBatch& batch() { return *driver->getQuadBatch(); }

    // Quad n: corners at x = n, colour n, so draws can be traced to quads.
    QuadRecord quad(const Material& material, u32 n) {
        QuadRecord q;
        q.material = &material;
        for (u32 i = 0; i < 4; ++i) {
            q.vertices[i].pos = vector3d(static_cast<f32>(n), static_cast<f32>(i), 1.0f);
            q.vertices[i].colour = color(n);
        }
        return q;
    }

    u32 drawCount() const { return static_cast<u32>(driver->draws().size()); }

    RefHandle<test::RecordingDriver> driver = makeRef<test::RecordingDriver>();
    Material sprite;
    Material glow;
};

TEST_F(QuadBatchTest, FullBatchDrawsOnceAndTheNextQuadFlushesFirst) {
    for (u32 n = 0; n < 1023; ++n) batch().addQuad(quad(sprite, n));
    EXPECT_EQ(drawCount(), 0u);

    batch().addQuad(quad(sprite, 1023));
    ASSERT_EQ(drawCount(), 1u);
    const test::RecordedDraw& full = driver->draws()[0];
    EXPECT_EQ(full.vertexCount, 4092u);
    EXPECT_EQ(full.primitiveCount, 2046u);
    EXPECT_EQ(full.primitiveType, PrimitiveType::Triangles);
    EXPECT_EQ(full.vertexType, VertexType::Standard);
    EXPECT_EQ(full.indexType, IndexType::Bits16);
    EXPECT_EQ(full.material.materialType, 24);
    EXPECT_EQ(full.vertices.back().colour.value, 1022u);
    // The fixed quad indices: 0 1 2 0 2 3, then the same + 4 per quad.
    ASSERT_EQ(full.indices.size(), 6138u);
    const u32 firstQuads[] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    for (u32 i = 0; i < 12; ++i) EXPECT_EQ(full.indices[i], firstQuads[i]);
    EXPECT_EQ(full.indices[6137], 4091u);
    EXPECT_EQ(driver->calls(), (std::vector<std::string>{"setMaterial 24", "drawPrimitives v4092 p2046 t6"}));

    // The 1024th quad waits in the emptied batch.
    EXPECT_EQ(batch().getVertexCount(), 4u);
    batch().flush();
    ASSERT_EQ(drawCount(), 2u);
    EXPECT_EQ(driver->draws()[1].vertexCount, 4u);
    EXPECT_EQ(driver->draws()[1].vertices[0].colour.value, 1023u);
}

TEST_F(QuadBatchTest, AlternatingMaterialsFlushAtEveryQuad) {
    for (u32 n = 0; n < 6; ++n) batch().addQuad(quad(n % 2 ? glow : sprite, n));
    batch().end();
    ASSERT_EQ(drawCount(), 6u);
    for (u32 n = 0; n < 6; ++n) {
        const test::RecordedDraw& d = driver->draws()[n];
        EXPECT_EQ(d.material.materialType, n % 2 ? 25 : 24);
        EXPECT_EQ(d.primitiveCount, 2u);
        EXPECT_EQ(d.vertices[0].colour.value, n);
    }
    // Equal materials in a row share one draw whatever object holds them.
    driver->clearRecord();
    Material sameAsSprite = sprite;
    batch().addQuad(quad(sprite, 0));
    batch().addQuad(quad(sameAsSprite, 1));
    batch().flush();
    EXPECT_EQ(drawCount(), 1u);
}

TEST_F(QuadBatchTest, BuiltQuadsCarryCornersTexturesDepthAndColour) {
    const vector2d corners[4] = {{0, 0}, {10, 0}, {10, 5}, {0, 5}};
    const vector2d uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    batch().addQuad(&sprite, corners, uv, 0.25f, color(0xFF112233u));
    batch().addQuad(nullptr, corners, uv, 0.0f, color(0u));  // no material: nothing
    QuadRecord none;
    batch().addQuad(none);
    batch().flush();
    ASSERT_EQ(drawCount(), 1u);
    const std::vector<DriverVertex>& v = driver->draws()[0].vertices;
    ASSERT_EQ(v.size(), 4u);
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_EQ(v[i].pos, vector3d(corners[i].X, corners[i].Y, 0.25f));
        EXPECT_EQ(v[i].tcoords, uv[i]);
        EXPECT_EQ(v[i].colour.value, 0xFF112233u);
    }
}

// A strip of n vertices and their triangle-list indices 0 1 2, 0 2 3, ...
struct MeshData {
    std::vector<DriverVertex> vertices;
    std::vector<u16> indices;
    BatchMesh mesh;

    MeshData(const Material& material, u32 vertexCount, u32 tag) {
        vertices.resize(vertexCount);
        for (u32 i = 0; i < vertexCount; ++i) vertices[i].colour = color(tag);
        for (u32 i = 2; i < vertexCount; ++i) {
            indices.push_back(0);
            indices.push_back(static_cast<u16>(i - 1));
            indices.push_back(static_cast<u16>(i));
        }
        mesh.material = material;
        mesh.primitiveType = PrimitiveType::Triangles;
        mesh.primitiveCount = vertexCount >= 2 ? vertexCount - 2 : 0;
        mesh.vertices = vertices.data();
        mesh.vertexCount = vertexCount;
        mesh.indices = indices.data();
        mesh.indexCount = static_cast<u32>(indices.size());
    }
};

TEST_F(QuadBatchTest, MeshesShareADrawAndShiftTheirIndices) {
    MeshData first(sprite, 3, 1);
    MeshData second(sprite, 3, 2);
    batch().addMesh(&first.mesh);
    batch().addMesh(&second.mesh);
    EXPECT_FALSE(batch().isQuadMode());
    batch().flush();
    ASSERT_EQ(drawCount(), 1u);
    const test::RecordedDraw& d = driver->draws()[0];
    EXPECT_EQ(d.vertexCount, 6u);
    EXPECT_EQ(d.primitiveCount, 2u);
    EXPECT_EQ(d.indices, (std::vector<u32>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(d.vertices[3].colour.value, 2u);

    // A mesh of another primitive type breaks the run.
    driver->clearRecord();
    MeshData fan(sprite, 4, 3);
    fan.mesh.primitiveType = PrimitiveType::TriangleFan;
    batch().addMesh(&first.mesh);
    batch().addMesh(&fan.mesh);
    batch().flush();
    ASSERT_EQ(drawCount(), 2u);
    EXPECT_EQ(driver->draws()[1].primitiveType, PrimitiveType::TriangleFan);
}

// Strips, fans and loops cannot be appended to each other: two strips in one
// draw would join the last vertex of the first to the start of the second.
// Each is drawn on its own, in order, between the lists around it.
TEST_F(QuadBatchTest, StripsFansAndLoopsAreDrawnOnTheirOwn) {
    // Each kind with the primitive count that uses four vertices.
    const struct {
        PrimitiveType type;
        u32 primitives;
    } joined[] = {{PrimitiveType::TriangleStrip, 2}, {PrimitiveType::TriangleFan, 2}, {PrimitiveType::LineStrip, 3},
                  {PrimitiveType::LineLoop, 4},      {PrimitiveType::QuadStrip, 1},   {PrimitiveType::Polygon, 4}};
    for (const auto& [type, primitives] : joined) {
        SCOPED_TRACE(static_cast<int>(type));
        driver->clearRecord();
        MeshData list(sprite, 3, 1);
        MeshData first(sprite, 4, 2);
        MeshData second(sprite, 4, 3);
        for (MeshData* strip : {&first, &second}) {
            strip->indices = {0, 1, 2, 3};
            strip->mesh.indices = strip->indices.data();
            strip->mesh.indexCount = 4;
            strip->mesh.primitiveType = type;
            strip->mesh.primitiveCount = primitives;
        }
        batch().addMesh(&list.mesh);
        batch().addMesh(&first.mesh);
        batch().addMesh(&second.mesh);
        batch().addMesh(&list.mesh);
        batch().flush();
        ASSERT_EQ(drawCount(), 4u);
        const auto& draws = driver->draws();
        EXPECT_EQ(draws[0].primitiveType, PrimitiveType::Triangles);
        for (u32 i : {1u, 2u}) {
            EXPECT_EQ(draws[i].primitiveType, type);
            EXPECT_EQ(draws[i].vertexCount, 4u);
            EXPECT_EQ(draws[i].primitiveCount, primitives);
            EXPECT_EQ(draws[i].indices, (std::vector<u32>{0, 1, 2, 3}));
        }
        EXPECT_EQ(draws[1].vertices[0].colour.value, 2u);
        EXPECT_EQ(draws[2].vertices[0].colour.value, 3u);
        EXPECT_EQ(draws[3].primitiveType, PrimitiveType::Triangles);
    }
    // Lists of one kind still share a draw.
    driver->clearRecord();
    MeshData a(sprite, 3, 4);
    MeshData b(sprite, 3, 5);
    a.mesh.primitiveType = b.mesh.primitiveType = PrimitiveType::Points;
    batch().addMesh(&a.mesh);
    batch().addMesh(&b.mesh);
    batch().flush();
    ASSERT_EQ(drawCount(), 1u);
    EXPECT_EQ(driver->draws()[0].vertexCount, 6u);
}

TEST_F(QuadBatchTest, QuadsAndMeshesNeverShareADraw) {
    MeshData mesh(sprite, 3, 7);
    batch().addQuad(quad(sprite, 0));
    batch().addMesh(&mesh.mesh);  // flushes the quad
    batch().addQuad(quad(sprite, 1));  // equal material, but needs quad mode
    batch().flush();
    ASSERT_EQ(drawCount(), 3u);
    EXPECT_EQ(driver->draws()[0].vertexCount, 4u);
    EXPECT_EQ(driver->draws()[1].vertexCount, 3u);
    EXPECT_EQ(driver->draws()[1].indices, (std::vector<u32>{0, 1, 2}));
    EXPECT_EQ(driver->draws()[2].vertexCount, 4u);
    EXPECT_EQ(driver->draws()[2].indices.size(), 6u);
}

TEST_F(QuadBatchTest, MeshesThatDoNotFitFlushOrGoStraightToTheDriver) {
    struct Case {
        u32 pendingVertices;  // a mesh of the same material and type first
        u32 meshVertices;
        u32 expectedDraws;  // after the mesh is added and the batch flushed
        bool direct;        // the mesh is drawn from its own arrays
    };
    const Case cases[] = {
        {3, 4000, 1, false},
        {400, 3695, 1, false},
        {400, 3696, 2, false},  // 400 + 3696 reaches 4096: flush first
        {0, 4096, 1, true},     // never fits
        {40, 5000, 2, true},    // the pending mesh first, then the big one by itself
        // Few enough vertices, but 6294 indices: too many for the batch all the same.
        {0, 2100, 1, true},
        {40, 2100, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pendingVertices << " pending, mesh of " << c.meshVertices);
        driver->clearRecord();
        batch().begin();
        driver->clearRecord();
        MeshData pending(sprite, c.pendingVertices, 1);
        pending.indices.resize(3);
        pending.mesh.indexCount = c.pendingVertices ? 3 : 0;
        pending.mesh.primitiveCount = c.pendingVertices ? 1 : 0;
        if (c.pendingVertices) batch().addMesh(&pending.mesh);
        MeshData mesh(sprite, c.meshVertices, 9);
        // Keep the index count inside the batch unless the vertices alone
        // overflow it.
        if (!c.direct) {
            mesh.indices.resize(3);
            mesh.mesh.indexCount = 3;
            mesh.mesh.primitiveCount = 1;
        }
        batch().addMesh(&mesh.mesh);
        batch().flush();
        ASSERT_EQ(drawCount(), c.expectedDraws);
        const test::RecordedDraw& last = driver->draws().back();
        EXPECT_EQ(last.vertexCount, c.expectedDraws == 1 ? c.pendingVertices + c.meshVertices
                                                         : c.meshVertices);
        EXPECT_EQ(last.material.materialType, 24);
        EXPECT_EQ(last.vertexData == mesh.vertices.data(), c.direct);
        if (c.expectedDraws == 2) {
            EXPECT_EQ(driver->draws()[0].vertexCount, c.pendingVertices);
        }
    }
}

TEST_F(QuadBatchTest, EmptyFlushLeavesTheDriverAloneAndBeginDiscards) {
    batch().flush();
    batch().end();
    EXPECT_TRUE(driver->calls().empty());

    batch().addQuad(quad(sprite, 0));
    batch().begin();
    batch().flush();
    EXPECT_EQ(driver->calls(), (std::vector<std::string>{"apply2DRenderStates"}));

    // Meshes the driver could not draw in one call are ignored; so is none.
    MeshData mesh(sprite, 3, 1);
    mesh.mesh.primitiveCount = 0xFFFFFFFFu;
    batch().addMesh(&mesh.mesh);
    batch().addMesh(nullptr);
    batch().flush();
    EXPECT_EQ(drawCount(), 0u);
}

}  // namespace
}  // namespace kyr

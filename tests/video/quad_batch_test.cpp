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

// A run of equal materials is one draw however long, up to what the driver
// takes in one call; 16-bit indices while they reach every vertex, 32-bit
// beyond.
TEST_F(QuadBatchTest, ARunIsOneDrawUpToTheDriversPrimitiveLimit) {
    struct Case {
        u32 maxPrimitives;
        u32 quads;
        std::vector<u32> drawnQuads;  // per draw
        std::vector<IndexType> indexTypes;
    };
    const Case cases[] = {
        {0xFFFFFFFFu, 1024, {1024}, {IndexType::Bits16}},  // more than the batch starts with room for
        {0xFFFFFFFFu, QuadBatch::kQuadIndices16, {QuadBatch::kQuadIndices16}, {IndexType::Bits16}},
        {0xFFFFFFFFu, QuadBatch::kQuadIndices16 + 1, {QuadBatch::kQuadIndices16 + 1}, {IndexType::Bits32}},
        {0xFFFFFFFFu, 50000, {50000}, {IndexType::Bits32}},
        // OpenGL's limit: two triangles a quad, so 32767 quads a draw.
        {65535, 50000, {32767, 17233}, {IndexType::Bits32, IndexType::Bits32}},
        {65535, 20000, {20000}, {IndexType::Bits32}},
        {9, 10, {4, 4, 2}, {IndexType::Bits16, IndexType::Bits16, IndexType::Bits16}},
        {1, 2, {1, 1}, {IndexType::Bits16, IndexType::Bits16}},  // a limit below one quad still draws each
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.quads << " quads, limit " << c.maxPrimitives);
        driver = makeRef<test::RecordingDriver>();
        driver->setMaxPrimitiveCount(c.maxPrimitives);
        for (u32 n = 0; n < c.quads; ++n) batch().addQuad(quad(sprite, n));
        // Whatever the driver could not take in one draw was drawn already.
        ASSERT_EQ(drawCount(), c.drawnQuads.size() - 1);
        batch().flush();
        ASSERT_EQ(drawCount(), c.drawnQuads.size());
        u32 first = 0;
        for (size_t i = 0; i < c.drawnQuads.size(); ++i) {
            const test::RecordedDraw& d = driver->draws()[i];
            const u32 quads = c.drawnQuads[i];
            EXPECT_EQ(d.vertexCount, quads * 4);
            EXPECT_EQ(d.primitiveCount, quads * 2);
            EXPECT_EQ(d.primitiveType, PrimitiveType::Triangles);
            EXPECT_EQ(d.vertexType, VertexType::Standard);
            EXPECT_EQ(d.indexType, c.indexTypes[i]);
            EXPECT_EQ(d.material.materialType, 24);
            ASSERT_EQ(d.vertices.size(), quads * 4u);
            EXPECT_EQ(d.vertices.front().colour.value, first);
            EXPECT_EQ(d.vertices.back().colour.value, first + quads - 1);
            // The quad indices: 0 1 2 0 2 3, then the same + 4 per quad, to
            // the last vertex.
            ASSERT_EQ(d.indices.size(), quads * 6u);
            const u32 firstQuad[] = {0, 1, 2, 0, 2, 3};
            for (u32 k = 0; k < 6; ++k) EXPECT_EQ(d.indices[k], firstQuad[k]);
            const u32 last = (quads - 1) * 4;
            const u32 lastQuad[] = {last, last + 1, last + 2, last, last + 2, last + 3};
            for (u32 k = 0; k < 6; ++k) EXPECT_EQ(d.indices[(quads - 1) * 6 + k], lastQuad[k]);
            first += quads;
        }
        EXPECT_EQ(batch().getVertexCount(), 0u);
    }
    // A batch that grew keeps drawing short runs right, with the 16-bit list.
    driver = makeRef<test::RecordingDriver>();
    for (u32 n = 0; n < 20000; ++n) batch().addQuad(quad(sprite, n));
    batch().addQuad(quad(glow, 7));
    batch().addQuad(quad(glow, 8));
    batch().flush();
    ASSERT_EQ(drawCount(), 2u);
    const test::RecordedDraw& shortRun = driver->draws()[1];
    EXPECT_EQ(shortRun.indexType, IndexType::Bits16);
    EXPECT_EQ(shortRun.indices, (std::vector<u32>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
    EXPECT_EQ(shortRun.vertices[4].colour.value, 8u);
    EXPECT_EQ(driver->calls(), (std::vector<std::string>{"setMaterial 24", "drawPrimitives v80000 p40000 t6",
                                                         "setMaterial 25", "drawPrimitives v8 p4 t6"}));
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
    constexpr u32 kLimit = QuadBatch::kMeshVertexLimit;
    struct Case {
        u32 pendingVertices;  // a mesh of the same material and type first
        u32 meshVertices;
        u32 meshPrimitives;
        u32 maxPrimitives;  // the driver's limit
        u32 expectedDraws;  // after the mesh is added and the batch flushed
        bool direct;        // the mesh is drawn from its own arrays
    };
    const Case cases[] = {
        {3, 4000, 1, 0xFFFFFFFFu, 1, false},  // more than the batch starts with room for
        {400, kLimit - 400, 1, 0xFFFFFFFFu, 1, false},
        {400, kLimit - 399, 1, 0xFFFFFFFFu, 2, false},  // beyond what 16-bit indices reach: flush first
        {0, kLimit, 1, 0xFFFFFFFFu, 1, false},
        {0, kLimit + 1, 1, 0xFFFFFFFFu, 1, true},  // never fits
        {40, kLimit + 1, 1, 0xFFFFFFFFu, 2, true},  // the pending mesh first, then the big one by itself
        // Many indices are fine while the primitives stay within the driver's limit.
        {0, 2100, 2098, 0xFFFFFFFFu, 1, false},
        {40, 2100, 2099, 2100, 1, false},  // 1 + 2099 primitives: the driver's limit itself
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pendingVertices << " pending, mesh of " << c.meshVertices << " with "
                                        << c.meshPrimitives << " primitives, limit " << c.maxPrimitives);
        driver = makeRef<test::RecordingDriver>();
        driver->setMaxPrimitiveCount(c.maxPrimitives);
        batch().begin();
        driver->clearRecord();
        MeshData pending(sprite, c.pendingVertices, 1);
        pending.indices.resize(3);
        pending.mesh.indexCount = c.pendingVertices ? 3 : 0;
        pending.mesh.primitiveCount = c.pendingVertices ? 1 : 0;
        if (c.pendingVertices) batch().addMesh(&pending.mesh);
        MeshData mesh(sprite, c.meshVertices, 9);
        mesh.indices.resize(static_cast<size_t>(c.meshPrimitives) * 3);
        mesh.mesh.indexCount = c.meshPrimitives * 3;
        mesh.mesh.primitiveCount = c.meshPrimitives;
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
        } else if (c.pendingVertices) {
            // Shifted past the pending vertices, the last index still reaches its vertex.
            EXPECT_EQ(last.indices.back(), c.pendingVertices + mesh.indices.back());
        }
    }
    // Meshes that would pass the driver's primitive limit together are drawn apart.
    driver = makeRef<test::RecordingDriver>();
    driver->setMaxPrimitiveCount(1000);
    MeshData a(sprite, 602, 1);
    MeshData b(sprite, 602, 2);
    batch().addMesh(&a.mesh);
    batch().addMesh(&b.mesh);
    batch().flush();
    ASSERT_EQ(drawCount(), 2u);
    EXPECT_EQ(driver->draws()[0].primitiveCount, 600u);
    EXPECT_EQ(driver->draws()[1].primitiveCount, 600u);
    EXPECT_EQ(driver->draws()[1].indices.back(), 601u);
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

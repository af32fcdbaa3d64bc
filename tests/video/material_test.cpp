// Materials: deep copies of texture layers and the field-by-field compare.
#include "engine/video/material.h"

#include <gtest/gtest.h>

namespace kyr {
namespace {

// Makes distinct texture pointers with no texture behind them. The tests only compare them, and
// they must never be dereferenced. Numbers start at 1, because 0 would give null, which is the
// default of a layer.
ImageTexture* fakeTexture(uintptr_t n) { return reinterpret_cast<ImageTexture*>(n * 16); }

// Changes two diagonal elements of a default matrix, so that matrices with different factors
// compare as different.
matrix4 scaled(f32 s) {
    matrix4 m;
    m.M[0] = s;
    m.M[5] = s;
    return m;
}

TEST(Material, DefaultsCompareEqualAndEachFieldBreaksEquality) {
    EXPECT_TRUE(Material() == Material());
    EXPECT_FALSE(Material() != Material());

    using Change = void (*)(Material&);
    // Each entry sets one field to a value other than its default. If a default is changed to the
    // value used here, its entry stops testing anything and fails, so pick another value then.
    const Change changes[] = {
        [](Material& m) { m.materialType = 24; },
        [](Material& m) { m.ambientColor = color(1u); },
        [](Material& m) { m.diffuseColor = color(1u); },
        [](Material& m) { m.emissiveColor = color(1u); },
        [](Material& m) { m.specularColor = color(1u); },
        [](Material& m) { m.shininess = 1.0f; },
        [](Material& m) { m.typeParam = 0.5f; },
        [](Material& m) { m.typeParam2 = 0.5f; },
        [](Material& m) { m.thickness = 2.0f; },
        [](Material& m) { m.wireframe = true; },
        [](Material& m) { m.pointCloud = true; },
        [](Material& m) { m.gouraudShading = false; },
        [](Material& m) { m.lighting = false; },
        [](Material& m) { m.depthTest = 0; },
        [](Material& m) { m.depthWrite = false; },
        [](Material& m) { m.cullBack = false; },
        [](Material& m) { m.cullFront = true; },
        [](Material& m) { m.fogEnabled = true; },
        [](Material& m) { m.normalizeNormals = true; },
        [](Material& m) { m.additiveBlend = true; },
        [](Material& m) { m.antiAliasing = 0; },
        [](Material& m) { m.colorMask = 7; },
        [](Material& m) { m.layerCount = 1; },
        [](Material& m) { m.colorMaterial = 0; },
        [](Material& m) { m.layers[0].texture = fakeTexture(1); },
        [](Material& m) { m.layers[1].wrapMode = 1; },
        [](Material& m) { m.layers[2].bilinearFilter = false; },
        [](Material& m) { m.layers[3].trilinearFilter = true; },
        [](Material& m) { m.layers[0].anisotropy = 8; },
        [](Material& m) { m.layers[0].lodBias = -2; },
        [](Material& m) { m.layers[0].setTextureMatrix(matrix4()); },
    };
    for (size_t i = 0; i < std::size(changes); ++i) {
        Material changed;
        changes[i](changed);
        // Checked in both directions, so that the result can't depend on which side holds the
        // change.
        EXPECT_TRUE(changed != Material()) << "change " << i;
        EXPECT_TRUE(Material() != changed) << "change " << i;
        // A copy carries the change over (the matrix case excepted: a copy
        // has a matrix object of its own).
        Material copy;
        copy = changed;
        // Leaves out the last entry, so the matrix change must stay at the end of the list; add
        // new ones before it.
        if (i + 1 != std::size(changes)) {
            EXPECT_TRUE(copy == changed) << "change " << i;
        }
    }
}

TEST(Material, CopiesOwnTheirTextureMatrices) {
    Material source;
    source.layers[0].setTextureMatrix(scaled(2.0f));
    Material target;
    target = source;
    ASSERT_TRUE(target.layers[0].hasTextureMatrix());
    // Two materials sharing one matrix object would both think they own it, and freeing it in one
    // would leave the other with a dangling pointer.
    EXPECT_NE(target.layers[0].textureMatrix, source.layers[0].textureMatrix);
    EXPECT_TRUE(target.layers[0].getTextureMatrix() == scaled(2.0f));
    // Equal values, different objects: the compare tells them apart.
    EXPECT_TRUE(target != source);
    // Both sides hold the same matrix pointer here, so a material with a matrix still equals
    // itself.
    EXPECT_TRUE(target == target);

    // Copying a layer without a matrix frees the target's.
    Material plain;
    target = plain;
    EXPECT_FALSE(target.layers[0].hasTextureMatrix());
    // A layer without a matrix answers with the default one, so a reader needs no check of its
    // own.
    EXPECT_TRUE(target.layers[0].getTextureMatrix() == matrix4());

    // Both with a matrix: values copied into the target's own object.
    Material other;
    other.layers[0].setTextureMatrix(scaled(3.0f));
    // Remembered before the assignment, to show that the object is reused and not replaced.
    const matrix4* own = other.layers[0].textureMatrix;
    other = source;
    EXPECT_EQ(other.layers[0].textureMatrix, own);
    // Read through the old pointer: the factor went from 3 to 2 in the same object.
    EXPECT_TRUE(*own == scaled(2.0f));

    // The copy constructor must copy as deeply as the assignment does.
    Material copied(source);
    EXPECT_NE(copied.layers[0].textureMatrix, source.layers[0].textureMatrix);
}

TEST(Material, LayerCountBoundsCopyAndCompare) {
    Material target;
    for (uintptr_t i = 0; i < 4; ++i) target.layers[i].texture = fakeTexture(i + 1);
    Material one;
    one.layerCount = 1;
    // The source's count of 1 decides how much is copied: the first layer is overwritten with an
    // empty one, and the other three keep what the target had.
    target = one;
    EXPECT_EQ(target.layerCount, 1u);
    EXPECT_EQ(target.layers[0].texture, nullptr);
    for (uintptr_t i = 1; i < 4; ++i) EXPECT_EQ(target.layers[i].texture, fakeTexture(i + 1));

    // Differences beyond the used layers do not count.
    Material a;
    Material b;
    b.layers[3].texture = fakeTexture(9);
    // The difference is in the layer with index 3, which is outside the used range for each of
    // these counts.
    for (u32 count : {0u, 1u, 3u}) {
        a.layerCount = count;
        b.layerCount = count;
        EXPECT_TRUE(a == b) << count;
    }
    // With a count of 4 the same layer is in range, and the difference must now show.
    a.layerCount = 4;
    b.layerCount = 4;
    EXPECT_TRUE(a != b);
}

TEST(Material, LayerCountsAboveTheLayersAreClamped) {
    Material source;
    source.layerCount = 1000;
    source.layers[3].texture = fakeTexture(3);
    Material target;
    target = source;  // would read past the four layers unclamped
    // The stored count is clamped as well, so later loops over the target stay within its layers.
    EXPECT_EQ(target.layerCount, kMaxMaterialLayers);
    EXPECT_EQ(target.layers[3].texture, fakeTexture(3));
    Material other = source;
    // Sets the large count again after the copy, so that both sides hold 1000 and the compare has
    // to clamp by itself.
    other.layerCount = 1000;
    EXPECT_TRUE(source == other);
    // Shows that clamping still includes the last layer and doesn't skip the layers altogether.
    other.layers[3].texture = nullptr;
    EXPECT_TRUE(source != other);
}

TEST(Material, SelfAssignmentKeepsEverything) {
    Material m;
    m.layers[1].setTextureMatrix(scaled(4.0f));
    matrix4* before = m.layers[1].textureMatrix;
    // Going through a reference makes this a self-assignment without the compiler warning that a
    // plain m = m can cause.
    Material& same = m;
    m = same;
    // An assignment that freed the target's matrix before reading the source would lose it here,
    // as both are the same object.
    EXPECT_EQ(m.layers[1].textureMatrix, before);
    EXPECT_TRUE(*before == scaled(4.0f));
}

}  // namespace
}  // namespace kyr

// The node transform: construction modes, inverses and 2D composition.
#include "engine/core/matrix4.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace kyr {
namespace {

// A matrix from its 2D part: X' = a X + c Y + tx, Y' = b X + d Y + ty.
matrix4 make2D(f32 a, f32 b, f32 c, f32 d, f32 tx, f32 ty) {
    // A default matrix is the identity, so the elements not set here leave the depth unchanged.
    matrix4 m;
    m.M[0] = a;
    m.M[1] = b;
    m.M[4] = c;
    m.M[5] = d;
    m.M[12] = tx;
    m.M[13] = ty;
    return m;
}

matrix4 filled(f32 value) {
    matrix4 m;
    for (f32& e : m.M) e = value;
    return m;
}

matrix4 fromElements(std::initializer_list<f32> elements) {
    matrix4 m;
    int i = 0;
    // Values go in storage order, with the translation at indices 12 to 14. At most 16 may be
    // passed; a shorter list would keep the identity's remaining elements.
    for (f32 e : elements) m.M[i++] = e;
    return m;
}

bool nearlyEqual(const matrix4& a, const matrix4& b, f32 tolerance = 1e-5f) {
    for (int i = 0; i < 16; ++i) {
        // The comparison is phrased as a negated success so that a NaN, for which both tests are
        // false, counts as unequal.
        if (!(a.M[i] - b.M[i] <= tolerance && b.M[i] - a.M[i] <= tolerance)) return false;
    }
    return true;
}

TEST(Matrix4, InvertibleExamples) {
    struct Case {
        const char* what;
        matrix4 m;
        matrix4 inverse;
    } cases[] = {
        {"scale 2, translate (10, 20)", make2D(2, 0, 0, 2, 10, 20), make2D(0.5f, 0, 0, 0.5f, -5, -10)},
        {"quarter turn, translate (3, 4)", make2D(0, 1, -1, 0, 3, 4), make2D(0, -1, 1, 0, -4, 3)},
        {"skew", make2D(1, 0, 2, 1, 0, 0), make2D(1, 0, -2, 1, 0, 0)},
        {"identity", matrix4(), matrix4()},
    };
    // The expected inverses follow from solving for X and Y. The first case maps X to 2X + 10, so
    // the way back is 0.5X - 5. The quarter turn gives X' = -Y + 3 and Y' = X + 4, so X = Y' - 4
    // and Y = -X' + 3.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starting from 42 exposes any element that a successful inverse fails to write.
        matrix4 general = filled(42.0f);
        ASSERT_TRUE(c.m.getInverse(general));
        EXPECT_TRUE(nearlyEqual(general, c.inverse));
        matrix4 flat = filled(42.0f);
        ASSERT_TRUE(c.m.getInverse2D(flat));
        EXPECT_TRUE(nearlyEqual(flat, c.inverse));
        EXPECT_TRUE(nearlyEqual(matrix4(c.m, MatrixInverse), c.inverse));
        EXPECT_TRUE(nearlyEqual(matrix4(c.m, MatrixInverse2D), c.inverse));

        // Inverting in place gives the same result.
        matrix4 inPlace = c.m;
        // Source and result are the same object here, so no element may be overwritten while it is
        // still needed for another.
        ASSERT_TRUE(inPlace.getInverse(inPlace));
        EXPECT_TRUE(nearlyEqual(inPlace, c.inverse));
    }
}

TEST(Matrix4, GeneralInverseUndoesAFullTransform) {
    // The upper 3x3 part has determinant 28.5, far from singular, and all three axes are mixed.
    // The flat 2D cases above cannot exercise that.
    const matrix4 m = fromElements({2, 1, 0, 0, -1, 3, 1, 0, 0.5f, 0, 4, 0, 7, -2, 5, 1});
    matrix4 inverse;
    ASSERT_TRUE(m.getInverse(inverse));
    for (const vector3d p : {vector3d(1, 2, 3), vector3d(-4, 0.5f, 10), vector3d(0, 0, 0)}) {
        vector3d v = p;
        m.transformVect(v);
        // Applying the matrix and then its inverse must return each point, within a tolerance for
        // rounding in both steps.
        inverse.transformVect(v);
        EXPECT_TRUE(v.equals(p, 1e-4f)) << p.X << " " << p.Y << " " << p.Z;
    }
}

TEST(Matrix4, SingularMatricesLeaveOutUntouchedAndConstructZero) {
    // For these 2D matrices the determinant is a * d - b * c, so the first element alone sets it.
    // The limit itself is rejected: 1e-6 has no inverse, while 2e-6 has one.
    struct Case {
        const char* what;
        matrix4 m;
    } cases[] = {
        {"determinant 1e-7", make2D(1e-7f, 0, 0, 1, 0, 0)},
        {"determinant exactly 1e-6", make2D(1e-6f, 0, 0, 1, 0, 0)},
        {"determinant -1e-7", make2D(-1e-7f, 0, 0, 1, 5, 5)},
        {"zero", filled(0.0f)},
    };
    const matrix4 zero = filled(0.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The two getters report failure by returning false and must keep the caller's 42s. The
        // constructors have no return value, so they yield a zero matrix instead.
        matrix4 out = filled(42.0f);
        EXPECT_FALSE(c.m.getInverse(out));
        EXPECT_EQ(out, filled(42.0f));
        EXPECT_FALSE(c.m.getInverse2D(out));
        EXPECT_EQ(out, filled(42.0f));
        EXPECT_EQ(matrix4(c.m, MatrixInverse), zero);
        EXPECT_EQ(matrix4(c.m, MatrixInverse2D), zero);
        EXPECT_EQ(matrix4(c.m, MatrixInverseTransposed), zero);
    }
    // Just above the threshold an inverse exists.
    matrix4 out;
    EXPECT_TRUE(make2D(2e-6f, 0, 0, 1, 0, 0).getInverse(out));
    EXPECT_TRUE(make2D(2e-6f, 0, 0, 1, 0, 0).getInverse2D(out));
}

TEST(Matrix4, ConstructionModes) {
    // This maps X to 2X + 6 and Y to 4Y + 8. The inverse is therefore 0.5X - 3 and 0.25Y - 2, as
    // written out below.
    const matrix4 source = make2D(2, 0, 0, 4, 6, 8);
    // Only the mirrored pairs 1/4, 3/12 and 7/13 are swapped by hand. The other off-diagonal pairs
    // are zero in the source, so the copy already has them right. Reading from source avoids using
    // an element already replaced.
    matrix4 transposed = source;
    transposed.M[1] = source.M[4];
    transposed.M[4] = source.M[1];
    transposed.M[3] = source.M[12];
    transposed.M[12] = source.M[3];
    transposed.M[7] = source.M[13];
    transposed.M[13] = source.M[7];
    const matrix4 inverse = make2D(0.5f, 0, 0, 0.25f, -3, -2);
    matrix4 inverseTransposed = inverse.getTransposed();
    const matrix4 zero = filled(0.0f);

    // The mode is a plain integer, so values outside the named modes, such as 7 and -1, can be
    // passed and must give the zero matrix.
    struct Case {
        s32 mode;
        matrix4 expected;
    } cases[] = {
        {MatrixNothing, zero},  // never left undefined
        {MatrixCopy, source},
        {MatrixIdentity, matrix4()},
        {MatrixTransposed, transposed},
        {MatrixInverse, inverse},
        {MatrixInverse2D, inverse},
        {MatrixInverseTransposed, inverseTransposed},
        {7, zero},
        {-1, zero},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode);
        EXPECT_TRUE(nearlyEqual(matrix4(source, c.mode), c.expected));
    }
    EXPECT_EQ(identityMatrix(), matrix4());
    // Equal addresses show that the identity is one shared object and not a fresh copy per call.
    EXPECT_EQ(&identityMatrix(), &identityMatrix());
}

TEST(Matrix4, TransposeMovesElementRowColumn) {
    matrix4 m;
    // Each element holds its own index, so a misplaced one is recognisable: element 1 of the
    // transpose must be 4.
    for (int i = 0; i < 16; ++i) m.M[i] = static_cast<f32>(i);
    const matrix4 t = m.getTransposed();
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(t.M[r * 4 + c], m.M[c * 4 + r]);
        }
    }
}

TEST(Matrix4, TransformsPoints) {
    const matrix4 m = fromElements({1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 1});
    // The coordinates 1, 10 and 100 keep the contribution of each column apart: X becomes 1 + 40 +
    // 700 + 10 = 751. These whole numbers are exact in floating point, so plain equality works.
    vector3d v(1, 10, 100);
    m.transformVect(v);
    EXPECT_EQ(v, vector3d(1 + 40 + 700 + 10, 2 + 50 + 800 + 11, 3 + 60 + 900 + 12));
    vector2d p(1, 10);
    // The 2D form leaves out the third column, so X is 1 + 40 + 10 = 51.
    m.transformVect2D(p);
    EXPECT_EQ(p, vector2d(1 + 40 + 10, 2 + 50 + 11));
}

TEST(Matrix4, TwoDMultiplyAppliesBThenA) {
    const matrix4 a = make2D(0, 1, -1, 0, 3, 4);  // quarter turn, then translate
    matrix4 b = make2D(2, 0, 0, 3, -1, 5);        // scale, then translate
    b.M[14] = 0.25f;
    // The depth goes on a copy, leaving the plain a for the step-by-step transform below.
    matrix4 aDeep = a;
    aDeep.M[14] = 0.5f;

    matrix4 out = filled(42.0f);
    matrix2dMultiply(aDeep, b, out);
    // For (1, 2), b gives (1, 11) and a then gives (-8, 5). Applying a first would end at (1, 20),
    // so a swapped order cannot pass.
    for (const vector2d p : {vector2d(0, 0), vector2d(1, 2), vector2d(-3, 0.5f)}) {
        vector2d sequential = p;
        b.transformVect2D(sequential);
        a.transformVect2D(sequential);
        vector2d composed = p;
        out.transformVect2D(composed);
        EXPECT_EQ(composed, sequential) << p.X << ", " << p.Y;
    }
    EXPECT_EQ(out.M[14], 0.75f);  // depths add
    // The product writes seven elements only. A caller that needs a complete matrix must fill in
    // the other nine beforehand.
    for (int i : {2, 3, 6, 7, 8, 9, 10, 11, 15}) {
        EXPECT_EQ(out.M[i], 42.0f) << "element " << i << " must not be written";
    }

    // The result may be written over an operand.
    matrix4 alias = aDeep;
    matrix2dMultiply(alias, b, alias);
    // The comparison is limited to the written elements because the remaining ones hold the values
    // of aDeep here but 42 in out.
    for (int i : {0, 1, 4, 5, 12, 13, 14}) {
        EXPECT_EQ(alias.M[i], out.M[i]) << "element " << i;
    }
}

}  // namespace
}  // namespace kyr

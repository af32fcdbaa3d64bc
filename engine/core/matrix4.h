// The node transform: a 4x4 float matrix M[0..15]. A point maps as
//   X' = M0 X + M4 Y + M8 Z + M12,  Y' = M1 X + M5 Y + M9 Z + M13,
//   Z' = M2 X + M6 Y + M10 Z + M14,
// so the translation sits in M12..M14 and M0, M1, M4, M5 carry the 2D
// rotation, scale and skew.
#pragma once

#include "engine/core/types.h"
#include "engine/core/vector.h"

namespace kyr {

// How matrix4(other, mode) builds the new matrix from other.
enum MatrixConstruction : s32 {
    MatrixNothing = 0,  // the zero matrix
    MatrixCopy = 1,
    MatrixIdentity = 2,
    MatrixTransposed = 3,
    MatrixInverse = 4,            // the zero matrix when there is no inverse
    MatrixInverse2D = 5,          // likewise
    MatrixInverseTransposed = 6,  // likewise
};

class matrix4 {
public:
    f32 M[16];

    // The identity.
    matrix4();
    // Any mode outside MatrixConstruction behaves as MatrixNothing.
    matrix4(const matrix4& other, s32 mode);
    matrix4(const matrix4& other) = default;
    matrix4& operator=(const matrix4& other);

    bool operator==(const matrix4& other) const;

    void makeIdentity();

    [[nodiscard]] matrix4 getTransposed() const;

    void transformVect(vector3d& v) const;
    // Only X and Y: M0, M1, M4, M5, M12 and M13.
    void transformVect2D(vector2d& v) const;

    // The general inverse. False, with out untouched, when |determinant| is
    // at most 1e-6. out may be this matrix.
    [[nodiscard]] bool getInverse(matrix4& out) const;

    // The inverse of a node transform: the 2D part and the translation, with
    // the depth handling of M11, M14 and M15 folded into the determinant.
    // False, with out untouched, when |determinant| is at most 1e-6.
    [[nodiscard]] bool getInverse2D(matrix4& out) const;

    // The scale factors of a transform: the lengths of its first three
    // columns (x axis M0..M2, y axis M4..M6, depth axis M8..M10), so a
    // rotation does not change them.
    [[nodiscard]] vector3d getScale() const;
};

// A shared identity for callers that return a reference.
const matrix4& identityMatrix();

// Composes two 2D transforms: transforming by out equals transforming by b,
// then by a; depths (M14) add. Only out's elements 0, 1, 4, 5, 12, 13 and 14
// are written. out may be a or b.
void matrix2dMultiply(const matrix4& a, const matrix4& b, matrix4& out);

}  // namespace kyr

// Matrix construction modes, inverses and 2D composition.
#include "engine/core/matrix4.h"

#include "engine/core/scalar.h"

namespace kyr {

namespace {

// Below this (inclusive) a determinant counts as zero.
constexpr f32 kSingularDeterminant = 1e-6f;

void setZero(matrix4& m) {
    for (f32& e : m.M) {
        e = 0.0f;
    }
}

}  // namespace

matrix4::matrix4() { makeIdentity(); }

// A failed inverse ends as the zero matrix, not as an identity or a copy of other, so a caller
// can't tell a singular source from MatrixNothing. Use getInverse or getInverse2D directly where
// the difference matters.
matrix4::matrix4(const matrix4& other, s32 mode) {
    // Every mode starts from zero so that no element is left undefined.
    setZero(*this);
    switch (mode) {
    case MatrixCopy:
        *this = other;
        break;
    case MatrixIdentity:
        makeIdentity();
        break;
    case MatrixTransposed:
        *this = other.getTransposed();
        break;
    case MatrixInverse:
        // A failing getInverse leaves its output untouched, so this matrix still holds the zeros
        // set at the top; clearing it again makes the result independent of that promise.
        if (!other.getInverse(*this)) {
            setZero(*this);
        }
        break;
    case MatrixInverse2D:
        if (!other.getInverse2D(*this)) {
            setZero(*this);
        }
        break;
    case MatrixInverseTransposed: {
        // The local starts as the identity, so it may be transposed into this matrix only after
        // getInverse succeeds. On failure the zeros from the top stay.
        matrix4 inverse;
        if (other.getInverse(inverse)) {
            *this = inverse.getTransposed();
        }
        break;
    }
    default:
        break;
    }
}

matrix4& matrix4::operator=(const matrix4& other) {
    if (this != &other) {
        for (int i = 0; i < 16; ++i) {
            M[i] = other.M[i];
        }
    }
    return *this;
}

// Compares exactly, without tolerance: matrices that differ by one rounding step are unequal, and
// a NaN element makes a matrix unequal even to itself.
bool matrix4::operator==(const matrix4& other) const {
    for (int i = 0; i < 16; ++i) {
        if (M[i] != other.M[i]) {
            return false;
        }
    }
    return true;
}

void matrix4::makeIdentity() {
    setZero(*this);
    M[0] = M[5] = M[10] = M[15] = 1.0f;
}

matrix4 matrix4::getTransposed() const {
    matrix4 t;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            t.M[r * 4 + c] = M[c * 4 + r];
        }
    }
    return t;
}

void matrix4::transformVect(vector3d& v) const {
    // The old coordinates are saved because v is overwritten one axis at a time, while each result
    // needs all three. M3, M7, M11 and M15 are ignored, so there is no perspective division.
    const f32 x = v.X;
    const f32 y = v.Y;
    const f32 z = v.Z;
    v.X = M[0] * x + M[4] * y + M[8] * z + M[12];
    v.Y = M[1] * x + M[5] * y + M[9] * z + M[13];
    v.Z = M[2] * x + M[6] * y + M[10] * z + M[14];
}

void matrix4::transformVect2D(vector2d& v) const {
    const f32 x = v.X;
    const f32 y = v.Y;
    v.X = M[0] * x + M[4] * y + M[12];
    v.Y = M[1] * x + M[5] * y + M[13];
}

bool matrix4::getInverse(matrix4& out) const {
    // Laplace expansion over the 2x2 minors of the first two rows (s) and
    // of the last two rows (c); element (r, k) is M[r * 4 + k].
    const f32* m = M;
    const f32 s0 = m[0] * m[5] - m[1] * m[4];
    const f32 s1 = m[0] * m[6] - m[2] * m[4];
    const f32 s2 = m[0] * m[7] - m[3] * m[4];
    const f32 s3 = m[1] * m[6] - m[2] * m[5];
    const f32 s4 = m[1] * m[7] - m[3] * m[5];
    const f32 s5 = m[2] * m[7] - m[3] * m[6];

    const f32 c0 = m[8] * m[13] - m[9] * m[12];
    const f32 c1 = m[8] * m[14] - m[10] * m[12];
    const f32 c2 = m[8] * m[15] - m[11] * m[12];
    const f32 c3 = m[9] * m[14] - m[10] * m[13];
    const f32 c4 = m[9] * m[15] - m[11] * m[13];
    const f32 c5 = m[10] * m[15] - m[11] * m[14];

    // The identity gives s0 = 1 and c5 = 1 with the other minors 0, hence 1. The limit is
    // absolute: a scale of 0.005 on three axes gives s0 = 0.000025, c5 = 0.005 and a determinant
    // of 1.25e-7, which counts as singular.
    const f32 determinant = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    if (absf(determinant) <= kSingularDeterminant) {
        return false;
    }
    const f32 r = 1.0f / determinant;

    // The whole adjugate is built before out is written, since m points into this matrix and out
    // may be the same one. For an identity with M12 = 5, c1 is -5, so adj[12] = m[5] * c1 = -5,
    // which undoes the move.
    f32 adj[16];
    adj[0] = m[5] * c5 - m[6] * c4 + m[7] * c3;
    adj[1] = -m[1] * c5 + m[2] * c4 - m[3] * c3;
    adj[2] = m[13] * s5 - m[14] * s4 + m[15] * s3;
    adj[3] = -m[9] * s5 + m[10] * s4 - m[11] * s3;

    adj[4] = -m[4] * c5 + m[6] * c2 - m[7] * c1;
    adj[5] = m[0] * c5 - m[2] * c2 + m[3] * c1;
    adj[6] = -m[12] * s5 + m[14] * s2 - m[15] * s1;
    adj[7] = m[8] * s5 - m[10] * s2 + m[11] * s1;

    adj[8] = m[4] * c4 - m[5] * c2 + m[7] * c0;
    adj[9] = -m[0] * c4 + m[1] * c2 - m[3] * c0;
    adj[10] = m[12] * s4 - m[13] * s2 + m[15] * s0;
    adj[11] = -m[8] * s4 + m[9] * s2 - m[11] * s0;

    adj[12] = -m[4] * c3 + m[5] * c1 - m[6] * c0;
    adj[13] = m[0] * c3 - m[1] * c1 + m[2] * c0;
    adj[14] = -m[12] * s3 + m[13] * s1 - m[14] * s0;
    adj[15] = m[8] * s3 - m[9] * s1 + m[10] * s0;

    for (int i = 0; i < 16; ++i) {
        out.M[i] = adj[i] * r;
    }
    return true;
}

bool matrix4::getInverse2D(matrix4& out) const {
    const f32* m = M;
    // With M11 = 0 and M15 = 1, c is 1; with M3 and M7 also 0, d shrinks to M0 * M5 - M4 * M1.
    const f32 c = m[15] - m[14] * m[11];
    const f32 d = (m[0] * m[5] - m[4] * m[1]) * c + (m[0] * m[7] - m[4] * m[3]) * m[13] -
                  (m[1] * m[7] - m[5] * m[3]) * m[12];
    if (absf(d) <= kSingularDeterminant) {
        return false;
    }
    const f32 r = 1.0f / d;

    // For a scale of 2 and a translation of (10, 6), d is 4 and r is 0.25, giving scales of 0.5
    // and a translation of (-5, -3). Element 14 stays 0, so the result carries no depth offset.
    f32 inv[16] = {};
    inv[0] = (c * m[5] - m[13] * m[7]) * r;
    inv[1] = (m[13] * m[3] - m[1] * c) * r;
    inv[4] = (m[7] * m[12] - c * m[4]) * r;
    inv[5] = (c * m[0] - m[12] * m[3]) * r;
    inv[12] = (m[4] * m[13] - m[5] * m[12]) * r;
    inv[13] = (m[1] * m[12] - m[0] * m[13]) * r;
    inv[10] = 1.0f;
    inv[15] = 1.0f;
    for (int i = 0; i < 16; ++i) {
        out.M[i] = inv[i];
    }
    return true;
}

const matrix4& identityMatrix() {
    static const matrix4 identity;
    return identity;
}

void matrix2dMultiply(const matrix4& a, const matrix4& b, matrix4& out) {
    const f32* x = a.M;
    const f32* y = b.M;
    // Computed first, so that out may be one of the operands.
    const f32 m0 = x[0] * y[0] + x[4] * y[1];
    const f32 m1 = x[1] * y[0] + x[5] * y[1];
    const f32 m4 = x[0] * y[4] + x[4] * y[5];
    const f32 m5 = x[1] * y[4] + x[5] * y[5];
    // With a scaling by 2 and moving by 10, and b moving by 3, this gives 2 * 3 + 10 = 16: b's
    // translation passes through a's 2D part before a's own is added.
    const f32 m12 = x[0] * y[12] + x[4] * y[13] + x[12];
    const f32 m13 = x[1] * y[12] + x[5] * y[13] + x[13];
    const f32 m14 = x[14] + y[14];
    out.M[0] = m0;
    out.M[1] = m1;
    out.M[4] = m4;
    out.M[5] = m5;
    out.M[12] = m12;
    out.M[13] = m13;
    out.M[14] = m14;
}

vector3d matrix4::getScale() const {
    // Lengths carry no sign, so a mirrored axis with M0 = -2 and M1 = M2 = 0 reports 2.
    return vector3d(std::sqrt(M[0] * M[0] + M[1] * M[1] + M[2] * M[2]),
                    std::sqrt(M[4] * M[4] + M[5] * M[5] + M[6] * M[6]),
                    std::sqrt(M[8] * M[8] + M[9] * M[9] + M[10] * M[10]));
}

}  // namespace kyr

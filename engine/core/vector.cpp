// Vector arithmetic and the reading of vectors from their text forms.
#include "engine/core/vector.h"

#include "engine/core/scalar.h"
#include "engine/core/text_convert.h"

#include <cmath>

namespace kyr {

namespace {

constexpr f32 kVectorTolerance = 1e-6f;

bool startsNumber(c8 c) { return c == '-' || (c >= '0' && c <= '9'); }
bool startsNumber(c16 c) { return c == u'-' || (c >= u'0' && c <= u'9'); }

const c8* readFloat(const c8* text, f32* out) { return parseFloat(text, out); }
const c16* readFloat(const c16* text, f32* out) { return parseFloatW(text, out); }

// Fills components in order; each number starts at the next '-' or digit.
// Components without a number stay 0.
template <class C>
void readComponents(const C* text, f32* components, int count) {
    for (int i = 0; i < count; ++i) {
        components[i] = 0.0f;
    }
    const C* p = text;
    for (int i = 0; i < count && p; ++i) {
        while (*p && !startsNumber(*p)) {
            ++p;
        }
        if (!*p) {
            return;
        }
        const C* end = readFloat(p, &components[i]);
        // The parser always consumes the '-' or digit it starts at; the guard
        // keeps a misbehaving end position from stalling the scan.
        p = end > p ? end : p + 1;
    }
}

}  // namespace

vector2d& vector2d::normalize() {
    const f32 lengthSquared = X * X + Y * Y;
    if (lengthSquared == 0.0f) {
        return *this;
    }
    const f32 inverse = static_cast<f32>(1.0 / std::sqrt(static_cast<f64>(lengthSquared)));
    X *= inverse;
    Y *= inverse;
    return *this;
}

bool vector2d::equals(const vector2d& other) const {
    return absf(other.X - X) <= kVectorTolerance && absf(other.Y - Y) <= kVectorTolerance;
}

vector2d vector2d::fromStringc(const stringc& text) {
    f32 c[2];
    readComponents(text.c_str(), c, 2);
    return {c[0], c[1]};
}

vector2d vector2d::fromStringw(const stringw& text) {
    f32 c[2];
    readComponents(text.c_str(), c, 2);
    return {c[0], c[1]};
}

bool vector3d::equals(const vector3d& other, f32 tolerance) const {
    auto within = [tolerance](f32 self, f32 value) {
        return value >= self - tolerance && value <= self + tolerance;
    };
    return within(X, other.X) && within(Y, other.Y) && within(Z, other.Z);
}

vector3d vector3d::fromStringc(const stringc& text) {
    f32 c[3];
    readComponents(text.c_str(), c, 3);
    return {c[0], c[1], c[2]};
}

vector3d vector3d::fromStringw(const stringw& text) {
    f32 c[3];
    readComponents(text.c_str(), c, 3);
    return {c[0], c[1], c[2]};
}

const vector3d& vector3dZero() {
    static const vector3d zero;
    return zero;
}

}  // namespace kyr

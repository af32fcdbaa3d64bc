// Points and sizes: the 2D and 3D float vectors used for positions, scales
// and bounds throughout the scene graph.
#pragma once

#include "engine/core/string_types.h"
#include "engine/core/types.h"

namespace kyr {

class vector2d {
public:
    f32 X = 0.0f;
    f32 Y = 0.0f;

    constexpr vector2d() = default;
    constexpr vector2d(f32 x, f32 y) : X(x), Y(y) {}

    // Scales to unit length; the zero vector is left as it is.
    vector2d& normalize();

    bool operator==(const vector2d& other) const { return X == other.X && Y == other.Y; }

    // Each component within 1e-6, inclusive.
    [[nodiscard]] bool equals(const vector2d& other) const;

    vector2d operator+(const vector2d& other) const { return {X + other.X, Y + other.Y}; }
    vector2d operator-(const vector2d& other) const { return {X - other.X, Y - other.Y}; }
    vector2d operator*(f32 scale) const { return {X * scale, Y * scale}; }

    // Reads two numbers; anything before a number that is not '-' or a digit
    // is skipped, so any separator works. Missing numbers are 0.
    [[nodiscard]] static vector2d fromStringc(const stringc& text);
    [[nodiscard]] static vector2d fromStringw(const stringw& text);
};

class vector3d {
public:
    f32 X = 0.0f;
    f32 Y = 0.0f;
    f32 Z = 0.0f;

    constexpr vector3d() = default;
    constexpr vector3d(f32 x, f32 y, f32 z) : X(x), Y(y), Z(z) {}

    bool operator==(const vector3d& other) const {
        return X == other.X && Y == other.Y && Z == other.Z;
    }

    // Each component of other within [this - tolerance, this + tolerance].
    [[nodiscard]] bool equals(const vector3d& other, f32 tolerance = 1e-6f) const;

    vector3d operator+(const vector3d& other) const {
        return {X + other.X, Y + other.Y, Z + other.Z};
    }
    vector3d operator-(const vector3d& other) const {
        return {X - other.X, Y - other.Y, Z - other.Z};
    }
    vector3d operator*(f32 scale) const { return {X * scale, Y * scale, Z * scale}; }

    // Three numbers, read as vector2d::fromStringc reads two.
    [[nodiscard]] static vector3d fromStringc(const stringc& text);
    [[nodiscard]] static vector3d fromStringw(const stringw& text);
};

// A shared zero vector for callers that return a reference.
const vector3d& vector3dZero();

}  // namespace kyr

// The sine table behind whole-degree rotations.
#include "engine/nodes/particles/particle.h"

#include <cmath>

namespace kyr {

namespace {

constexpr s32 kDegreesPerTurn = 360;

const f32* sineTable() {
    static const struct Table {
        f32 values[kDegreesPerTurn];
        Table() {
            for (s32 k = 0; k < kDegreesPerTurn; ++k) {
                values[k] = static_cast<f32>(std::sin(static_cast<f64>(k) * 3.14159265358979323846 / 180.0));
            }
        }
    } table;
    return table.values;
}

s32 turnIndex(s32 degrees) {
    s32 index = degrees % kDegreesPerTurn;
    if (index < 0) index += kDegreesPerTurn;
    return index;
}

}  // namespace

f32 sinDegrees(s32 degrees) { return sineTable()[turnIndex(degrees)]; }

f32 cosDegrees(s32 degrees) { return sineTable()[turnIndex(turnIndex(degrees) + 90)]; }

vector2d rotateByDegrees(const vector2d& v, s32 degrees) {
    const f32 s = sinDegrees(degrees);
    const f32 c = cosDegrees(degrees);
    return vector2d(v.X * c - v.Y * s, v.X * s + v.Y * c);
}

s32 wholeDegrees(f32 angle) {
    if (!std::isfinite(angle)) return 0;
    // fmod is exact, so this equals the truncated angle modulo 360 without
    // converting a huge angle to an integer.
    return turnIndex(static_cast<s32>(std::fmod(angle, static_cast<f32>(kDegreesPerTurn))));
}

}  // namespace kyr

// The game's numeric limits: the range every number read from game content
// (configurations, level and scene files, tutorial scripts) or the profile
// is held to, and the budgets of what content can make the game allocate.
// A number outside its range is clamped to it by the readers in
// game/base/clamped_read.h, with one warning naming the file, the element and
// the value; arithmetic on amounts saturates (addAmount, subAmount) so that a
// hostile start value cannot overflow later.
//
// Self-contained: only the standard library and fixed-width types, so that
// any folder of the game (and the fuzz harnesses) can include it.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace game::limits {

// A closed range of whole numbers.
struct IntRange {
    std::int32_t min;
    std::int32_t max;
    [[nodiscard]] constexpr bool contains(std::int64_t v) const { return v >= min && v <= max; }
    [[nodiscard]] constexpr std::int32_t clamp(std::int64_t v) const {
        return v < min ? min : (v > max ? max : static_cast<std::int32_t>(v));
    }
};

// A closed range of real numbers; NaN lies outside every range.
struct FloatRange {
    float min;
    float max;
    [[nodiscard]] constexpr bool contains(float v) const { return v >= min && v <= max; }
};

// ---- Counts ----
// Workers one level may have in all (start workers, personages, hired and
// moved ones); every new worker is checked against the others, so the count
// must stay small.
inline constexpr std::int32_t kMaxWorkers = 2000;
inline constexpr IntRange kWorkerCount{0, kMaxWorkers};
// Objectives in one level, and goals of one objective (the goals panel makes
// one mark per goal).
inline constexpr std::int32_t kMaxObjectives = 64;
inline constexpr IntRange kObjectiveCount{0, kMaxObjectives};
inline constexpr std::int32_t kMaxGoalValue = 100;
inline constexpr IntRange kGoalValue{0, kMaxGoalValue};
// Resource piles a level may hold at once.
inline constexpr std::int32_t kMaxPiles = 512;
// Micro-tutorial overlays one level may make.
inline constexpr std::int32_t kMaxOverlays = 16;
// Hints (micro-tutorial holes and the hint boxes of a tutorial script).
inline constexpr std::int32_t kMaxHints = 256;
// Stages of one level.
inline constexpr std::int32_t kMaxStages = 32;
inline constexpr IntRange kStageCount{0, kMaxStages};

// ---- Times, in milliseconds of game time ----
// Any duration content gives: a logo, a build, a delivery, a tutorial wait.
// A day of game time is far above any of them and far below 2^31.
inline constexpr std::int32_t kMaxTimeMs = 24 * 60 * 60 * 1000;
inline constexpr IntRange kTimeMs{0, kMaxTimeMs};
inline constexpr IntRange kTimeSeconds{0, kMaxTimeMs / 1000};
// A stage's time limit, in seconds: as long as milliseconds can count.
inline constexpr IntRange kStageSeconds{0, std::numeric_limits<std::int32_t>::max() / 1000};
// Settings of the global configuration that are neither times nor amounts
// (indices, levels, counts of a kind the file names).
inline constexpr IntRange kSetting{-kMaxTimeMs, kMaxTimeMs};
// A number that is only compared, never counted or added.
inline constexpr IntRange kAnyInt{std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()};
// Real-valued settings: multipliers, speeds, distances.
inline constexpr FloatRange kFactor{-1.0e6f, 1.0e6f};
// A logo showing longer than this is a mistake, not a choice.
inline constexpr IntRange kLogoTimeMs{0, 60 * 1000};

// ---- Amounts of a resource (food, materials, stone, gold, happiness) ----
// Start stock, costs, rewards and prices; negative start stock is allowed
// (a debt), but no amount comes near the 32-bit ends, so sums of a few
// amounts cannot overflow.
inline constexpr std::int32_t kMaxAmount = 100000000;
inline constexpr IntRange kAmount{-kMaxAmount, kMaxAmount};
inline constexpr IntRange kCost{0, kMaxAmount};

// ---- Coordinates and sizes, in pixels of the level ----
inline constexpr float kMaxCoordinate = 1.0e6f;
inline constexpr FloatRange kCoordinate{-kMaxCoordinate, kMaxCoordinate};
inline constexpr float kMaxSize = 16384.0f;
inline constexpr FloatRange kSize{0.0f, kMaxSize};
// A walk-grid cell is at least a pixel a side.
inline constexpr FloatRange kCellSize{1.0f, 4096.0f};

// ---- Budgets of what content can make the game allocate ----
// A micro-tutorial overlay's side, and all overlay pixels alive at once.
inline constexpr std::uint32_t kMaxOverlaySide = 4096;
inline constexpr std::uint64_t kMaxOverlayPixels = 16u * 1024u * 1024u;
// Nodes one level scene file (with the files it names) may create.
inline constexpr std::uint32_t kMaxLevelSceneNodes = 4096;

// ---- Saturating arithmetic on amounts ----
[[nodiscard]] constexpr std::int32_t saturate(std::int64_t v) {
    constexpr std::int64_t lo = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t hi = std::numeric_limits<std::int32_t>::max();
    return v < lo ? static_cast<std::int32_t>(lo) : (v > hi ? static_cast<std::int32_t>(hi) : static_cast<std::int32_t>(v));
}
[[nodiscard]] constexpr std::int32_t addAmount(std::int32_t a, std::int32_t b) {
    return saturate(static_cast<std::int64_t>(a) + b);
}
[[nodiscard]] constexpr std::int32_t subAmount(std::int32_t a, std::int32_t b) {
    return saturate(static_cast<std::int64_t>(a) - b);
}

// A real number to a whole one without undefined behaviour: NaN gives
// `ifNaN`, values past the 32-bit ends give those ends.
[[nodiscard]] inline std::int32_t toInt32(float v, std::int32_t ifNaN) {
    if (std::isnan(v)) return ifNaN;
    if (v >= 2147483647.0f) return std::numeric_limits<std::int32_t>::max();
    if (v <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

}  // namespace game::limits

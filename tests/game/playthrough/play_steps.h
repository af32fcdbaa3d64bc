// The step macros every playthrough is written in: a run that cannot start
// fails (or skips without a display), and a step that fails keeps the scene
// trees and a screenshot beside the run's other pictures.
#pragma once

#include "tests/game/playthrough/play_session.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace game::playthrough {

// The most game time one step of a level may take.
inline constexpr u32 kStepMs = 180000;
// The most game time a clip may take to end (its sound plays in real time).
inline constexpr u32 kClipMs = 600000;

}  // namespace game::playthrough

#define START_OR_SKIP(session)                                                           \
    do {                                                                                 \
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display for the game's window"; \
        std::string why;                                                                 \
        if (!(session).start(&why)) {                                                    \
            if (!(session).log().fault().empty()) FAIL() << (session).problem();         \
            FAIL() << why;                                                               \
        }                                                                                \
    } while (false)

#define STEP(game, condition)                                   \
    do {                                                        \
        if (!(condition)) {                                     \
            (game).dumpInterface("failed-interface");           \
            (game).dumpWorld("failed-world");                   \
            (void)(game).screenshot("failed");                  \
            FAIL() << #condition << ": " << (game).problem()    \
                   << " (" << (game).levelState() << ")";        \
        }                                                       \
    } while (false)

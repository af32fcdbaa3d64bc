// What the game has to tell the player beside what a scene asks: a save
// that failed, content that could not be read, profiles that were damaged.
// Each notice is a message box with one button over whatever scene is up,
// shown one at a time as soon as a scene can draw it. Before any scene can
// (start-up), a failure is told through the platform layer's message box.
#pragma once

#include "engine/core/string_types.h"
#include "engine/core/types.h"

namespace kyr {
class ProfileManager;
class SceneManager;
struct ProfileLoadReport;
}  // namespace kyr

namespace game {

using namespace ::kyr;

// The longest player name the name entry takes; longer names read from a
// profile are cut to it.
inline constexpr u32 kMaxPlayerNameLength = 16;
// Sound and music volumes are percentages.
inline constexpr f32 kMaxVolume = 100.0f;

// Queues a notice whose body is the dictionary text of key with parameter
// filled in (already escaped where it came from outside).
void raiseNotice(const c8* key, const stringw& parameter = stringw());
// A notice naming a file the game could not read: the file and the content
// roots it was looked for in. An error line says the same unless the caller
// has written its own.
void raiseContentNotice(const stringw& file, bool logged = false);
// Takes the profile manager's latest save failure: the first of a run
// becomes a notice ("Your progress could not be saved: ..."); the manager
// has logged each one.
void noticeSaveFailures();
// Shows the oldest pending notice over the active scene of ui once that
// scene has stayed active and still for a moment and no box is up; called on
// every update with the step's milliseconds.
void showPendingNotices(SceneManager* ui, s32 elapsedMs);
[[nodiscard]] u32 pendingNoticeCount();
// Forgets every notice and the once-per-run marks (for a new run in tests).
void resetNotices();

// The words for the content roots, as "assets, assets.kca", or "no content
// folder" when none is mounted.
[[nodiscard]] stringw contentRootsText();
// Why start-up could not go on, for the one error line and the platform's
// box; empty when it did not fail or gave no reason.
void setStartupFailure(const stringw& text);
[[nodiscard]] const stringw& startupFailure();

// True the first time in a run it is asked: the damaged profiles are told
// once, on the first arrival at the menu.
[[nodiscard]] bool takeProfileReportTurn();

// The text telling the player what the load recovered from damaged profile
// files (with references for the dictionary); empty when nothing was damaged.
[[nodiscard]] stringw profileRecoveryText(const ProfileLoadReport& report);

// Holds the values read from the profiles to their ranges: volumes 0..100,
// level indices -1..maxLevelIndex. Each value changed is logged once.
// The number of values changed.
u32 clampProfileValues(ProfileManager& profiles, s32 maxLevelIndex);

}  // namespace game

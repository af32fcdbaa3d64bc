// How an on-road location shows itself and when it may be used: the short
// lock after it appears, the activation after a dropped pile's flight, the
// first-on-road marker, the fade-out once done, the respawn wait of an
// infinite location, the unwalkable points it blocks, its tutorials and its
// quest hint. The location plays the looks; the part keeps the timers, the
// flags and the scene file's names.
#pragma once

#include "engine/core/array.h"
#include "engine/core/string_types.h"
#include "engine/core/types.h"
#include "engine/core/vector.h"
#include "engine/scene/base_node.h"
#include "engine/scene/typed_node_ref.h"

namespace kyr {
class BaseProgressBarNode;
}

namespace game {

using namespace ::kyr;

class GOnRoadAppearance {
public:
    // The lock after appearing when the scene file names none.
    static constexpr s32 kDefaultLockTimeOnAppear = 0;
    static constexpr s32 kDefaultQuestCharacterTime = 3000;

    // Starts the lock after appearing.
    void lock() { appearLockTimer = 0; }
    // Counts the lock down; true once it is over.
    [[nodiscard]] bool lockRunsOut(s32 elapsedMs);
    // True on the tick a dropped pile's flight has ended.
    [[nodiscard]] bool activationDue(s32 elapsedMs);
    // One step of the fade-out of a done location that hides: the alpha to
    // tint with, or -1 while it waits or once it is hidden.
    [[nodiscard]] s32 fadeStep(s32 elapsedMs, s32 fadeTime);
    // The first tutorial is still to be shown.
    [[nodiscard]] bool firstTutorialPending() const;
    [[nodiscard]] bool hasTutorialToShow(bool includeCommon) const;
    [[nodiscard]] BaseProgressBarNode* respawnBar() const;

    // ---- Scene-file values ----
    s32 lockTimeOnAppear = kDefaultLockTimeOnAppear;
    stringw appearGroupName;
    stringw objectsToHide;
    bool hideUnreachableAfterBuild = true;
    stringw managedOnRoad;
    bool lockRoadForManaged = false;
    bool sendBuildStateOnLevel = false;
    stringw displayName;
    stringw firstTutorialFileName;
    stringw tutorialFileName;
    stringw commonTutorialFileName;
    bool onlyShowTutorial = false;
    stringw hintReplica;
    s32 questCharacterTime = kDefaultQuestCharacterTime;

    // ---- Timers and flags ----
    s32 appearLockTimer = 0;
    bool activatePending = false;
    s32 activateDelay = -1;
    bool shownReachable = false;
    // Set from the level's globals when the location is made.
    s32 hideDelay = 0;
    s32 fadeTimeLeft = 0;
    bool hidden = false;
    s32 respawnTimer = 0;
    TypedNodeRef<BaseProgressBarNode, NodeTypeId::BaseProgressBar> respawnBarRef;
    bool firstTutorialShown = false;
    bool tutorialShown = false;
    // A click that cannot be paid plays the common tutorial every second time.
    bool commonTutorialToggle = true;
    BaseNodeRef questHint;

    // ---- Unwalkable points ----
    // As the template places them.
    array<vector2d> templateBlockPoints;
    // In the walk grid's space once converted.
    array<vector2d> blockPoints;
};

}  // namespace game

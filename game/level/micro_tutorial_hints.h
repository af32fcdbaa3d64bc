// The level's micro-tutorial hints: the overlays under its "MicroTutorial"
// node, one shown at a time, shown after a delay and hidden again after the
// configured time; and the tutorial hooks the game-play scene hands the
// level: the layer its guidelines hang under and the player of a level
// tutorial file.
#pragma once

#include "engine/core/name_id.h"
#include "engine/core/string_types.h"
#include "engine/core/types.h"
#include "engine/scene/typed_node_ref.h"

#include <functional>

namespace kyr {
class BaseNode;
}

namespace game {

using namespace ::kyr;

class GLevelSceneView;
class GMultipleHolesNode;

class GMicroTutorialHints {
public:
    using TutorialPlayer = std::function<void(const stringw& file, NameId subject)>;

    // The overlays under root read the level through the view; each starts
    // hidden. A null root leaves the level without hints.
    void bind(BaseNode* root, GLevelSceneView* level);
    // Shows the hint of that name after delayMs (0: now); the hint shown
    // already is refreshed and kept for the hide time again.
    void show(NameId id, s32 delayMs);
    // Hides the shown hint, unless it is still within its time and the hide
    // is not forced.
    void hide(bool force);
    // Counts the show and hide delays down.
    void advance(s32 dt);

    [[nodiscard]] BaseNode* root() const { return root_; }
    [[nodiscard]] GMultipleHolesNode* shown() const { return shown_; }
    [[nodiscard]] NameId shownId() const { return shownId_; }
    [[nodiscard]] NameId pendingId() const { return pendingId_; }
    [[nodiscard]] s32 showCountdown() const { return showCountdown_; }
    [[nodiscard]] s32 hideCountdown() const { return hideCountdown_; }

    // ---- The tutorial hooks ----
    // The game-play scene's hint layer ("HintNode"), a plain container the
    // tutorial hangs its guideline under: any node, not only a control.
    void setHintLayer(BaseNode* layer) { hintLayer_ = layer; }
    [[nodiscard]] BaseNode* hintLayer() const { return hintLayer_.get(); }
    // Plays a tutorial file of the level folder for a subject (an on-road
    // location's configuration name); the game-play scene sets it, and
    // without it nothing is played.
    void setTutorialPlayer(TutorialPlayer player) { tutorialPlayer_ = std::move(player); }
    [[nodiscard]] bool hasTutorialPlayer() const { return static_cast<bool>(tutorialPlayer_); }
    void playTutorial(const stringw& file, NameId subject) const {
        if (tutorialPlayer_) tutorialPlayer_(file, subject);
    }

private:
    BaseNode* root_ = nullptr;
    GMultipleHolesNode* shown_ = nullptr;
    NameId pendingId_;
    NameId shownId_;
    s32 showCountdown_ = 0;
    s32 hideCountdown_ = 0;
    BaseNodeRef hintLayer_;
    TutorialPlayer tutorialPlayer_;
};

}  // namespace game

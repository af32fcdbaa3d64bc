// Showing and hiding the level's micro-tutorial overlays.
#include "game/level/micro_tutorial_hints.h"

#include "game/base/game_ids.h"
#include "game/level/level_globals.h"
#include "game/nodes/multiple_holes_node.h"

namespace game {

void GMicroTutorialHints::bind(BaseNode* root, GLevelSceneView* level) {
    root_ = root;
    if (!root_) return;
    for (BaseNode* child : root_->getChildren()) {
        if (!child->isKindOf(GameTypeId::MultipleHolesNode)) continue;
        static_cast<GMultipleHolesNode*>(child)->setLevelScene(level);
        child->setVisible(false);
    }
}

void GMicroTutorialHints::advance(s32 dt) {
    if (showCountdown_ > 0) {
        showCountdown_ -= dt;
        if (showCountdown_ <= 0) show(pendingId_, 0);
    }
    if (hideCountdown_ > 0) {
        hideCountdown_ -= dt;
        if (hideCountdown_ <= 0) hide(false);
    }
}

void GMicroTutorialHints::show(NameId id, s32 delayMs) {
    if (!root_) return;
    const s32 hideTime = levelGlobals().microTutorialHideTime;
    if (delayMs > 0) {
        pendingId_ = id;
        hideCountdown_ = 0;
        showCountdown_ = delayMs;
        return;
    }
    if (id == shownId_ && shown_) {
        shown_->updateOverlay();
        hideCountdown_ = hideTime;
        return;
    }
    pendingId_ = id;
    showCountdown_ = 0;
    hideCountdown_ = 0;
    if (shown_) shown_->hide();
    shown_ = nullptr;
    shownId_ = NameId();
    for (BaseNode* child : root_->getChildren()) {
        if (child->getName() != id) continue;
        if (child->isKindOf(GameTypeId::MultipleHolesNode)) {
            shown_ = static_cast<GMultipleHolesNode*>(child);
            shownId_ = id;
            shown_->updateOverlay();
            shown_->appear();
            showCountdown_ = 0;
            hideCountdown_ = hideTime;
        }
        break;
    }
}

void GMicroTutorialHints::hide(bool force) {
    if (!force && showCountdown_ <= 0 && hideCountdown_ > 0) return;
    showCountdown_ = 0;
    hideCountdown_ = 0;
    if (shown_) shown_->hide();
    shown_ = nullptr;
    shownId_ = NameId();
}

}  // namespace game

// The tutorial controller as far as it is built: it keeps what its owner
// gives it and finishes at once.
#include "game/tutorial/tutorial_controller.h"

namespace game {

TutorialController::TutorialController(BaseNode* uiParent, TemplateCollectionNode*, RefCounted* keepAlive,
                                       GGameLevelScene* levelScene, EventReceiver* hintShownSink)
    : EventReceiver(kCategoryMask),
      keepAlive_(RefHandle<RefCounted>::share(keepAlive)),
      uiParent_(uiParent),
      levelScene_(levelScene),
      hintShownSink_(hintShownSink) {}

TutorialController::~TutorialController() = default;

void TutorialController::load(XmlReader*, EventReceiver* sink) {
    actionSink_ = sink;
    skipButtonText_ = stringw(u"%GamePlay_SkipTutorialBtn%");
}

void TutorialController::loadCodedHint(const stringw&, EventReceiver* sink, const stringw&) {
    actionSink_ = sink;
    smallWindows_ = true;
}

void TutorialController::setMarkers(const map<NameId, BaseNode*>&) {}

void TutorialController::skipTips() {}

void TutorialController::setSkipEnabled(bool enabled) { skipEnabled_ = enabled; }

void TutorialController::setSkipButtonText(const stringw& text) { skipButtonText_ = text; }

void TutorialController::start(s32) { started_ = true; }

void TutorialController::stop() { stopped_ = true; }

bool TutorialController::update(s32) { return false; }

bool TutorialController::handleEvent(CEvent*) { return false; }

}  // namespace game

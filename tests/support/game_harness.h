// What every game test program shares about the game's own process state:
// its node classes in the services' factory (the game's registration, then
// a test's few classes of its own) and the process-wide flags and class
// statics that one test may leave set for the next. GameTestContext undoes
// the latter when it goes. Header only: the game test programs link the
// game.
#pragma once

#include "engine/device/engine_services.h"
#include "engine/scene/node_factory.h"
#include "game/app/game_app.h"
#include "game/app/game_node_classes.h"
#include "game/play/game_play_scene.h"
#include "game/scenes/intro_scene.h"
#include "game/scenes/map_scene.h"

#include <initializer_list>

namespace game::test {

// A node class only tests use (a probe, a recorder, a container that draws
// differently), named as scene files in the test name it.
struct TestNodeClass {
    const c8* name;
    NodeCreator creator;
};

template <class T>
TestNodeClass testNodeClass() {
    return {T::kNodeClassName, &createNodeOf<T>};
}

// The start-up classes, every class the game registers, then the test's own.
// A name registered first keeps its creator, so a test class cannot replace
// one of the game's.
inline void registerGameTestClasses(std::initializer_list<TestNodeClass> testOnly = {}) {
    NodeFactory* factory = getServices().getNodeFactory();
    if (!factory) return;
    registerStartupNodeClasses();
    registerGameNodeClasses();
    for (const TestNodeClass& c : testOnly) factory->registerNode(stringw(c.name), c.creator);
}

// The game's process-wide flags and class statics back to their values at
// start-up.
inline void resetGameProcessState() {
    developerMode = false;
    archiveMounted = false;
    thousandsDelimiter = 0;
    GIntroScene::resetFirstMenuLoad();
    GMapScene::resetSpeechState();
    GGamePlayScene::resetSharedState();
}

}  // namespace game::test

/*
 * Keeps one plain pointer, which setCurrent replaces and theApp hands out without owning it.
 */
#include "game/config/game_services.h"

namespace game {

namespace {

GameServices* gCurrent = nullptr;

}  // namespace

void GameServices::setCurrent(GameServices* services) { gCurrent = services; }

GameServices* theApp() { return gCurrent; }

}  // namespace game

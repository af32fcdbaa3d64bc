// Whether a window test has a display to open its window on: SDL's video
// starts (an X server, or SDL's offscreen driver), or it says why not.
#pragma once

#include <SDL2/SDL.h>

#include <string>

namespace kyr::test {

inline bool displayAvailable(std::string* why) {
    if (SDL_WasInit(SDL_INIT_VIDEO) || SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
    *why = SDL_GetError();
    return false;
}

}  // namespace kyr::test

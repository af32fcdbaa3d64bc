// What the window, display and instance files of the layer share among
// themselves; nothing outside the layer includes it.
#pragma once

#include "engine/core/types.h"
#include "engine/platform/win_messages.h"
#include "engine/platform/window_handle.h"

#include <vector>

struct SDL_Window;

namespace kyr::platform::detail {

// Starts SDL2's video unless windows are headless; false when there is no
// display to start it on.
[[nodiscard]] bool ensureVideo();
[[nodiscard]] bool videoRunning();
[[nodiscard]] std::vector<WindowHandle> windowHandles();
[[nodiscard]] SDL_Window* sdlWindowOf(WindowHandle window);
[[nodiscard]] u32 windowStyleOf(WindowHandle window);
// Sends the message to every window the layer has.
void broadcastMessage(u32 message, WPARAM wParam, LPARAM lParam);

// A request from another copy of the program to bring one of this copy's
// windows forward; kNoWindow when none is waiting.
[[nodiscard]] WindowHandle takeRaiseRequest();

}  // namespace kyr::platform::detail

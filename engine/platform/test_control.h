// The control interface of the window, display, shell, module and crash
// parts of the platform layer, for tests: windows without a display, input
// injected as the system would deliver it, the display-mode list, answers to
// message boxes, shell opens recorded instead of carried out, and which
// modules exist. The clock is stepped through time_services.h and failures
// are arranged through last_error.h.
#pragma once

#include "engine/core/types.h"
#include "engine/platform/display_services.h"
#include "engine/platform/last_error.h"
#include "engine/platform/time_services.h"
#include "engine/platform/window_handle.h"

#include <functional>
#include <string>
#include <vector>

namespace kyr::platform {

// ---- Windows ----

// Headless windows exist in the layer only: no display is needed, and
// their input comes from the inject calls below.
void setHeadlessWindows(bool on);
[[nodiscard]] bool headlessWindows();
// Destroys every window (without messages), forgets every class, queued
// message, capture and key state.
void resetWindowSystem();

// Input, queued as system events and turned into messages by the next
// PeekMessageA or GetMessageA. Keys are SDL key codes with SDL modifier
// bits (KMOD_*); buttons are SDL_BUTTON_LEFT, _MIDDLE or _RIGHT; positions
// are client coordinates; a wheel notch is +1 away from the user.
void injectKey(WindowHandle window, s32 sdlKey, bool down, u16 modifiers = 0, bool repeat = false);
// A key of another keyboard layout: the key at sdlKey's place on a US board,
// on which the current layout puts character (as the system names such a key
// by the layout's character, U+0444 for the Russian key on the place of A).
void injectKey(WindowHandle window, s32 sdlKey, char16_t character, bool down, u16 modifiers = 0,
               bool repeat = false);
// The text the system types for the key pressed just before (Shift, Caps
// Lock and the layout applied: U+2116 for Shift+3 under a Russian layout).
void injectText(WindowHandle window, const char16_t* text);
// A key of another layout: its SDL code (for a Cyrillic layout, the letter
// itself) at the position on the keyboard given by its SDL scan code.
void injectLayoutKey(WindowHandle window, s32 sdlKey, s32 sdlScancode, bool down, u16 modifiers = 0);
// Holds a key down (or lets it go) for GetAsyncKeyState alone, as a key
// held before any window saw it: no message is queued.
void setAsyncKeyState(u32 virtualKey, bool down);
void injectMouseMove(WindowHandle window, s32 x, s32 y);
void injectMouseButton(WindowHandle window, u8 button, bool down, s32 x, s32 y);
void injectMouseWheel(WindowHandle window, s32 notches, s32 x, s32 y);
// An SDL_WINDOWEVENT_* with its two data words (a size, a position).
void injectWindowEvent(WindowHandle window, u8 windowEvent, s32 data1 = 0, s32 data2 = 0);
// Drops the focus losses the window system reports (injected ones still
// arrive): games run side by side on one X server take the focus from each
// other, and a game that loses it pauses behind its in-game menu.
void setSystemFocusLossIgnored(bool ignored);

// Called whenever GetMessageA finds no message; it may inject one. Headless,
// GetMessageA returns 0 (as for WM_QUIT) when the hook left the queue empty,
// so a test never hangs.
void setIdleHook(std::function<void()> hook);
[[nodiscard]] u32 getIdleWaitCount();
// Requests from other copies of the program that raised a window here.
[[nodiscard]] u32 getRaiseCount();

// ---- Display ----

// Replaces the system's display modes (index order as given) and the
// current mode; an empty list goes back to the system's.
void setDisplayModes(const std::vector<DisplayMode>& modes, const DisplayMode& current);
// Successful ChangeDisplaySettingsA calls so far.
[[nodiscard]] u32 getDisplayChangeCount();
// Back to the identity ramp.
void resetGamma();
// The last picture StretchDIBits drew into the window, as 0xAARRGGBB rows
// top first at the window's client size; false when none was drawn.
bool getPresentedFrame(WindowHandle window, s32* width, s32* height, std::vector<u32>* pixels);

// ---- Message boxes ----

// Every following message box returns answer (IDOK, IDYES, IDNO ...)
// without showing; 0 shows them again.
void answerMessageBoxes(s32 answer);
[[nodiscard]] u32 getMessageBoxCount();
[[nodiscard]] std::string getLastMessageBoxText();

// ---- Shell ----

// While on, ShellExecuteA records what it was asked to open and starts
// nothing; on by default whenever windows are headless.
void recordShellOpens(bool on);
[[nodiscard]] std::vector<std::string> getShellOpens();
void clearShellOpens();

// ---- Modules ----

// Whether a module the layer provides can be loaded; the Direct3D ones are
// absent unless a test (or a setting) makes them present.
void setModulePresent(const std::string& name, bool present);

}  // namespace kyr::platform

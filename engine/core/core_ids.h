// Ids of the engine foundation: event type ids and categories, the type ids
// of property values and the content codes that the foundation itself refers
// to. The numbers are fixed: event maps and kind tests in the engine and the
// game name them, so they must not be renumbered. The game's own events start
// at GameFirst.
#pragma once

#include "engine/core/types.h"

namespace kyr {

// Bits of an event's category; every event carries exactly one.
namespace EventCategory {
enum : u32 {
    Device = 1,
    System = 2,
    Keyboard = 4,
    Mouse = 8,
    Scene = 32,
    Sound = 64,
    Game = 4096,
};
}  // namespace EventCategory

// Type ids. Kinds that have no instances of their own only ever appear as
// answers of isKindOf; ids missing here are unused by the engine.
namespace EventId {
enum : u32 {
    Event = 0,  // every event is a kind of it

    Device = 1,
    System = 2,
    Input = 3,
    InputKeyboard = 4,
    InputMouse = 5,
    Scene = 8,
    Sound = 9,

    DeviceVideoDriverDestroyed = 11,
    DeviceVideoDriverCreated = 12,
    DeviceAudioDriverDestroyed = 13,
    DeviceAudioDriverCreated = 14,
    DeviceDisplayChanged = 15,
    DeviceWindowResized = 16,

    SystemFlowUpdate = 19,
    SystemFlowRender = 20,
    SystemWindowFocus = 22,
    SystemApplicationActivate = 23,
    SystemFlowCloseRequest = 24,
    SystemFlowWindowDestroyed = 25,

    InputMouseMove = 26,
    InputMouseLeftDown = 27,
    InputMouseRightDown = 28,
    InputMouseMiddleDown = 29,
    InputMouseLeftUp = 30,
    InputMouseRightUp = 31,
    InputMouseMiddleUp = 32,
    InputMouseWheel = 36,
    InputKeyDown = 37,
    InputKeyUp = 38,

    SceneAttached = 42,
    SceneTemplatesChanged = 43,
    SceneLanguageChanged = 44,
    SceneNavigation = 45,
    SceneNavigationFinished = 46,
    SceneNavigationStarted = 47,
    SceneMessageBoxClosed = 48,
    SceneTabChange = 49,
    SceneTabChangeFinished = 50,
    SceneTabChangeStarted = 51,
    SceneControlPress = 52,  // kind only
    SceneControlPressed = 53,
    SceneControlRelease = 54,  // kind only
    SceneControlReleased = 55,
    SceneControlHover = 56,
    SceneControlHoverGained = 57,
    SceneControlUnhover = 58,
    SceneControlHoverLost = 59,
    SceneControlFocus = 60,
    SceneControlFocusGained = 61,
    SceneControlKillFocus = 62,
    SceneControlFocusLost = 63,
    SceneControlClick = 64,  // kind only
    SceneControlClickStarted = 65,
    SceneControlActivate = 66,
    SceneControlClicked = 67,
    SceneControlValueChanged = 68,
    SceneListSelectionChanged = 69,
    SceneListItemClicked = 70,
    SceneListItemChecked = 71,
    SceneListItemHovered = 72,
    SceneListItemUnhovered = 73,
    Scene74 = 74,  // named in the node maps; no engine event carries it
    SceneAnimatorFinished = 75,
    SceneNodeStateStarted = 76,
    SceneNodeStateEnded = 77,
    SceneNodeStateMissing = 78,
    SceneNodeStateFinished = 80,
    SceneChildrenStateStarted = 82,
    SceneChildrenStateFinished = 84,

    SoundCueFinished = 88,

    GameFirst = 4096,
};
}  // namespace EventId

// Type ids of the sixteen property value classes. 0 is the root kind: every
// value answers isKindOf(0) with true.
enum PropertyTypeId : u32 {
    kPropertyTypeAny = 0,
    kPropertyTypeInt = 1,
    kPropertyTypeBool = 2,
    kPropertyTypeFloat = 3,
    kPropertyTypeColor = 4,
    kPropertyTypeColorf = 5,
    kPropertyTypeVector2d = 6,
    kPropertyTypeVector3d = 7,
    kPropertyTypeRect = 8,
    kPropertyTypeString = 9,
    kPropertyTypeStringW = 10,
    kPropertyTypeStringWArray = 11,
    kPropertyTypeProperties = 12,
    kPropertyTypeAtlasTexture = 13,
    kPropertyTypeFilePath = 14,
    kPropertyTypeFont = 15,
    kPropertyTypeSound = 16,
};

// Content codes that property values load or create, and the software
// image that the video library's images answer with.
inline constexpr u32 kContentImage = fourcc("imag");
inline constexpr u32 kContentAtlasTexture = fourcc("atex");
inline constexpr u32 kContentFont = fourcc("font");
inline constexpr u32 kContentSound = fourcc("isnd");
// A file path carried by a "filePath" value; never loaded from a file.
inline constexpr u32 kContentFilePath = fourcc("fpth");

// Content flags of a Resource.
inline constexpr u32 kContentFlagShared = 1;
inline constexpr u32 kContentFlagNeverCache = 2;

}  // namespace kyr

// The game's process-wide flags, the names it gives itself and the
// game-wide helpers over the player's profile and nodes.
#pragma once

#include "engine/core/name_id.h"
#include "engine/core/types.h"
#include "engine/core/vector.h"

namespace kyr {
class BaseNode;
class ParameterSet;
}  // namespace kyr

namespace game {

using namespace ::kyr;

// The process-wide flags of the game (plain globals, owned by nobody).
// Unlocks the debug keys and the statistics overlay.
extern bool developerMode;
// The content archive was mounted (and no "cheats" file found): the
// developer code cannot be typed.
extern bool archiveMounted;
// Digit-group separator of numbers shown to the player; 0 means none.
extern c16 thousandsDelimiter;

// The application settings the game names itself with.
inline constexpr const c16* kPublisherName = u"TressikEntertainment";
inline constexpr const c16* kStudioName = u"TressikHarrowgate";
inline constexpr const c16* kTitleName = u"Wendmire";

// A window needs a desktop higher than this; on a lower one the game runs
// full screen.
inline constexpr s32 kMinWindowedDesktopHeight = 850;

// The digit-group separator the dictionary's "ThousandsDelimiter" gives:
// ',' without a text, the first character of the text (a line break read
// as a space), or 0 (none) for an empty text.
[[nodiscard]] c16 thousandsDelimiterFromDictionary();

// ---- Game-wide helpers ----
// How long a hint of that many characters stays: (length / 12) s, at least 4 s.
[[nodiscard]] s32 hintDisplayTime(s32 length);
// "Materials", "Gold", "Workers", "Stone" or "Food".
[[nodiscard]] bool isResourceKind(NameId name);
// The active player's "HeroicMode"; false without a player.
[[nodiscard]] bool isHeroicMode();
// Stores and saves the active player's "HeroicMode"; nothing without a player.
void setHeroicMode(bool on);
// The width of the node's "Bounds"; nothing for null.
void setNodeWidth(BaseNode* node, f32 width);
// The "Bounds" of the frame node's direct child "Bg"; zero without either.
[[nodiscard]] vector3d bgChildSize(const BaseNode* frame);
// The active player's parameters, else the "CommonProfile" set; null
// without either.
[[nodiscard]] ParameterSet* playerOrCommonSettings();
[[nodiscard]] ParameterSet* activePlayerSettings();

}  // namespace game

// Names of the profile values that several parts of the game read or write:
// options, player progress and the video settings.
#pragma once

namespace game::ProfileKey {

// Options and video (common and player sets).
inline constexpr const char* FullScreen = "FullScreen";
inline constexpr const char* WindowsCursor = "WindowsCursor";
inline constexpr const char* SoundOn = "SoundOn";
inline constexpr const char* MusicOn = "MusicOn";
inline constexpr const char* SoundVolume = "SoundVolume";
inline constexpr const char* MusicVolume = "MusicVolume";
inline constexpr const char* VSync = "VSync";
inline constexpr const char* AntiAlias = "AntiAlias";
inline constexpr const char* VideoDriver = "VideoDriver";
inline constexpr const char* AutoWideMode = "AutoWideMode";
inline constexpr const char* ShowTutorialOn = "ShowTutorialOn";

// Player progress.
inline constexpr const char* MaxUnlockedLevelIndex = "MaxUnlockedLevelIndex";
inline constexpr const char* LevelIndex = "LevelIndex";
inline constexpr const char* FirstPassedLevelNum = "FirstPassedLevelNum";
inline constexpr const char* IsLevelLastScene = "IsLevelLastScene";
inline constexpr const char* PlayFirstLevel = "PlayFirstLevel";
inline constexpr const char* ShowFinalCredits = "ShowFinalCredits";
inline constexpr const char* HeroicMode = "HeroicMode";
inline constexpr const char* LevelsRanksAdventure = "LevelsRanksAdventure";
inline constexpr const char* LevelsRanksHeroic = "LevelsRanksHeroic";
inline constexpr const char* LevelsStages = "LevelsStages";

}  // namespace game::ProfileKey

// The names that game code compares or sets (nodes, states, cues, resources,
// dictionary keys), each interned on its first use and kept: never during
// static initialisation, so name ids keep the order in which the game first
// meets them. The content set is written against these names.
//
// Each subsystem keeps its names in its own section below; add a name where
// its users live.
#pragma once

#include "engine/core/name_id.h"

// Declares `NameId function()` answering the interned text.
#define KYR_GAME_NAME(function, text)                \
    [[nodiscard]] inline ::kyr::NameId function() { \
        static const ::kyr::NameId id(text);        \
        return id;                                  \
    }

namespace game::names {

// ---- Shared: resources and character kinds ----
KYR_GAME_NAME(Materials, "Materials")
KYR_GAME_NAME(Gold, "Gold")
KYR_GAME_NAME(Stone, "Stone")
KYR_GAME_NAME(Food, "Food")
KYR_GAME_NAME(Workers, "Workers")
KYR_GAME_NAME(Worker1, "Worker1")
KYR_GAME_NAME(Player1, "Player1")

// ---- Shared: scene layout ----
KYR_GAME_NAME(Scene, "Scene")

// ---- Application and front-end scenes ----
// Navigation states: the engine's four defaults, then the game's own.
KYR_GAME_NAME(NavTo, "NavTo")
KYR_GAME_NAME(NavBackTo, "NavBackTo")
KYR_GAME_NAME(NavFrom, "NavFrom")
KYR_GAME_NAME(NavBackFrom, "NavBackFrom")
KYR_GAME_NAME(NavToFirst, "NavToFirst")
KYR_GAME_NAME(NoTransTo, "NoTransTo")
KYR_GAME_NAME(NavToSlide, "NavToSlide")
KYR_GAME_NAME(NavFromSlide, "NavFromSlide")
KYR_GAME_NAME(NavBackToSlide, "NavBackToSlide")
KYR_GAME_NAME(NavBackFromSlide, "NavBackFromSlide")
KYR_GAME_NAME(NavToCredits, "NavToCredits")
// Aspect-ratio states of scene layouts.
KYR_GAME_NAME(Ratio4x3, "Ratio_4/3")
KYR_GAME_NAME(Ratio3x2, "Ratio_3/2")
KYR_GAME_NAME(Ratio16x10, "Ratio_16/10")
KYR_GAME_NAME(Ratio16x9, "Ratio_16/9")
// Sound cues of the front end.
KYR_GAME_NAME(ButtonClick, "ButtonClick")
KYR_GAME_NAME(ButtonOver, "ButtonOver")
KYR_GAME_NAME(MenuMusic, "MenuMusic")
// Nodes the front-end scenes bind and the buttons they answer.
KYR_GAME_NAME(DebugStatsSceneName, "GDebugStatsScene")
KYR_GAME_NAME(Logo1, "Logo1")
KYR_GAME_NAME(Logo2, "Logo2")
KYR_GAME_NAME(Bg, "Bg")
KYR_GAME_NAME(Logo, "Logo")
KYR_GAME_NAME(Swap, "Swap")
KYR_GAME_NAME(Swap0, "Swap0")
KYR_GAME_NAME(ProgressBg, "ProgressBg")
KYR_GAME_NAME(Progress, "Progress")
KYR_GAME_NAME(InfoText, "InfoText")
KYR_GAME_NAME(YesButton, "YesButton")
KYR_GAME_NAME(NoButton, "NoButton")
KYR_GAME_NAME(SceneBubble, "Scene_bubl")
KYR_GAME_NAME(WelcomeText, "WelcomeText")
KYR_GAME_NAME(BgScene, "BgScene")
KYR_GAME_NAME(ParallaxLayers, "ParallaxLayers")
KYR_GAME_NAME(NewGameButton, "NewGameButton")
KYR_GAME_NAME(ChangePlayerButton, "ChangePlayerButton")
KYR_GAME_NAME(OptionsButton, "OptionsButton")
KYR_GAME_NAME(QuitButton, "QuitButton")
KYR_GAME_NAME(MessageBox1Button, "MessageBox1Button")
// The front-end scenes over the menus and the level: options, in-game
// menu, credits, video, map, player and mode selection, level completed.
KYR_GAME_NAME(NoSuchState, "NoSuchState")
KYR_GAME_NAME(MessageBox2Buttons, "MessageBox2Buttons")
KYR_GAME_NAME(OkButton, "OkButton")
KYR_GAME_NAME(BackButton, "BackButton")
KYR_GAME_NAME(CancelButton, "CancelButton")
KYR_GAME_NAME(Text, "Text")
KYR_GAME_NAME(Error, "Error")
KYR_GAME_NAME(OnOffButtonGreen, "Options_OnOffButtonGreen")
KYR_GAME_NAME(OnOffButtonRed, "Options_OnOffButtonRed")
KYR_GAME_NAME(SoundVolumeChange, "SoundVolumeChange")
KYR_GAME_NAME(SoundSlider, "SoundSlider")
KYR_GAME_NAME(MusicSlider, "MusicSlider")
KYR_GAME_NAME(MuteSoundButton, "MuteSoundButton")
KYR_GAME_NAME(MuteMusicButton, "MuteMusicButton")
KYR_GAME_NAME(FullscreenButton, "FullscreenButton")
KYR_GAME_NAME(CursorButton, "CursorButton")
KYR_GAME_NAME(TutorialButton, "TutorialButton")
KYR_GAME_NAME(AutoWideButton, "AutoWideButton")
KYR_GAME_NAME(CreditsButton, "CreditsButton")
KYR_GAME_NAME(Lvl, "Lvl")
KYR_GAME_NAME(ResumeButton, "ResumeButton")
KYR_GAME_NAME(RestartButton, "RestartButton")
KYR_GAME_NAME(MainMenuButton, "MainMenuButton")
KYR_GAME_NAME(ReturnToMapButton, "ReturnToMapButton")
KYR_GAME_NAME(ExitGameButton, "ExitGameButton")
KYR_GAME_NAME(CreditsPages, "CreditsPages")
KYR_GAME_NAME(CreditsEnd, "CreditsEnd")
KYR_GAME_NAME(Clip1, "Clip1")
KYR_GAME_NAME(Clip2, "Clip2")
KYR_GAME_NAME(PlayClip1, "PlayClip1")
KYR_GAME_NAME(PlayClip2, "PlayClip2")
KYR_GAME_NAME(PlayersList, "PlayersList")
KYR_GAME_NAME(NewPlayerButton, "NewPlayerButton")
KYR_GAME_NAME(DeletePlayerButton, "DeletePlayerButton")
KYR_GAME_NAME(NameEdit, "NameEdit")
KYR_GAME_NAME(AdventureModeButton, "AdventureModeButton")
KYR_GAME_NAME(HeroicModeButton, "HeroicModeButton")
KYR_GAME_NAME(TextDescription, "TextDescription")
KYR_GAME_NAME(TimeProgressBar, "TimeProgressBar")
KYR_GAME_NAME(TitleText, "TitleText")
KYR_GAME_NAME(NumbersControl, "NumbersControl")
KYR_GAME_NAME(Nomber, "Nomber")
KYR_GAME_NAME(ArrowControl, "ArrowControl")
KYR_GAME_NAME(RangText, "RangText")
KYR_GAME_NAME(PassedOk, "PassedOk")
KYR_GAME_NAME(PassedFail, "PassedFail")
KYR_GAME_NAME(Rank, "Rank")
KYR_GAME_NAME(Star, "Star")
KYR_GAME_NAME(Fail, "Fail")
// The level-select map and its location buttons.
KYR_GAME_NAME(MapMusic, "MapMusic")
KYR_GAME_NAME(MenuButton, "MenuButton")
KYR_GAME_NAME(PlayButton, "PlayButton")
KYR_GAME_NAME(SelectModeButton, "SelectModeButton")
KYR_GAME_NAME(LocationButtons, "LocationButtons")
KYR_GAME_NAME(HintHolder, "HintHolder")
KYR_GAME_NAME(Hint1, "Hint1")
KYR_GAME_NAME(Stars, "Stars")
KYR_GAME_NAME(Arrow, "Arrow")
KYR_GAME_NAME(Star0, "Star0")
KYR_GAME_NAME(Star1, "Star1")
KYR_GAME_NAME(Star2, "Star2")
KYR_GAME_NAME(Star3, "Star3")
KYR_GAME_NAME(None, "None")
KYR_GAME_NAME(Silver, "Silver")
KYR_GAME_NAME(SettingsScroller, "SettingsScroller")
KYR_GAME_NAME(LeftScrollButton, "LeftScrollButton")
KYR_GAME_NAME(RightScrollButton, "RightScrollButton")
KYR_GAME_NAME(TutorialHolder, "TutorialHolder")
KYR_GAME_NAME(ShowButtons, "ShowButtons")
KYR_GAME_NAME(HideButtons, "HideButtons")
KYR_GAME_NAME(Locked, "Locked")
KYR_GAME_NAME(Passed, "Passed")
KYR_GAME_NAME(FirstPassed, "FirstPassed")
KYR_GAME_NAME(HintPosition, "HintPosition")
KYR_GAME_NAME(HintTarget, "HintTarget")
KYR_GAME_NAME(LevelMarker, "LevelMarker")
KYR_GAME_NAME(Unavailable, "Unavailable")
KYR_GAME_NAME(Default, "Default")
KYR_GAME_NAME(DefaultHover, "DefaultHover")
KYR_GAME_NAME(DefaultPressed, "DefaultPressed")
KYR_GAME_NAME(GoldHover, "GoldHover")
KYR_GAME_NAME(GoldPressed, "GoldPressed")
KYR_GAME_NAME(SilverHover, "SilverHover")
KYR_GAME_NAME(SilverPressed, "SilverPressed")
KYR_GAME_NAME(Selected, "Selected")
KYR_GAME_NAME(NormalHover, "NormalHover")
KYR_GAME_NAME(LastUnlocked, "LastUnlocked")
KYR_GAME_NAME(HeroicOn, "HeroicOn")
KYR_GAME_NAME(HeroicOff, "HeroicOff")
KYR_GAME_NAME(HeroicGold, "HeroicGold")
KYR_GAME_NAME(HeroicSilver, "HeroicSilver")

// ---- Level world ----
// Level layout.
KYR_GAME_NAME(WGrid, "WGrid")
KYR_GAME_NAME(SplineRoads, "SplineRoads")
KYR_GAME_NAME(Buildings, "Buildings")
KYR_GAME_NAME(OnRoadLocations, "OnRoadLocations")
KYR_GAME_NAME(Cargos, "Cargos")
KYR_GAME_NAME(Effects, "Effects")
KYR_GAME_NAME(MicroTutorial, "MicroTutorial")
KYR_GAME_NAME(PathPoint, "PathPoint")
KYR_GAME_NAME(DestinationPoint, "DestinationPoint")
KYR_GAME_NAME(DestinationPointWS, "DestinationPointWS")
KYR_GAME_NAME(SourcePoint, "SourcePoint")
KYR_GAME_NAME(SourcePointWS, "SourcePointWS")
KYR_GAME_NAME(CraftGnome, "CraftGnome")
KYR_GAME_NAME(BuildingPlace, "BuildingPlace")
KYR_GAME_NAME(Smoke, "Smoke")
// Character kinds beside the shared ones.
KYR_GAME_NAME(CharacterWizard1, "CharacterWizard1")
KYR_GAME_NAME(CharacterTroll1, "CharacterTroll1")
KYR_GAME_NAME(Dilizhans1, "Dilizhans1")
// States the level enters.
KYR_GAME_NAME(Appear, "Appear")
KYR_GAME_NAME(Disappear, "Disappear")
KYR_GAME_NAME(ImpendingOff, "ImpendingOff")
KYR_GAME_NAME(NormalHighlight, "NormalHighlight")
KYR_GAME_NAME(DeficitHighlight, "DeficitHighlight")
KYR_GAME_NAME(Normal, "Normal")
KYR_GAME_NAME(Place, "Place")
KYR_GAME_NAME(Built, "Built")
KYR_GAME_NAME(Activate, "Activate")
KYR_GAME_NAME(FirstOnRoad, "FirstOnRoad")
KYR_GAME_NAME(FirstOnRoadOff, "FirstOnRoadOff")
KYR_GAME_NAME(Stand, "Stand")
KYR_GAME_NAME(Joy, "Joy")
KYR_GAME_NAME(AppearMove, "AppearMove")
// Cues the level plays.
KYR_GAME_NAME(NewResources, "NewResources")
KYR_GAME_NAME(HeroCrossing, "HeroCrossing")
KYR_GAME_NAME(ObjectInaccessible, "ObjectInaccessible")
KYR_GAME_NAME(ClickBrokenBuilding, "ClickBrokenBuilding")
KYR_GAME_NAME(ClickBurningBuilding, "ClickBurningBuilding")
// Pile configurations of the four resources.
KYR_GAME_NAME(OnRoadMaterials, "OnRoadMaterials")
KYR_GAME_NAME(OnRoadFood, "OnRoadFood")
KYR_GAME_NAME(OnRoadGold, "OnRoadGold")
KYR_GAME_NAME(OnRoadStone, "OnRoadStone")
KYR_GAME_NAME(RandomResource, "RandomResource")

// ---- Game play and objectives ----
KYR_GAME_NAME(ObjectiveComplete, "ObjectiveComplete")  // cue of a completed objective or stage
// Default names of the tree's inner objectives.
KYR_GAME_NAME(GLevelObjectiveName, "GLevelObjective")
KYR_GAME_NAME(GStageObjectiveName, "GStageObjective")
KYR_GAME_NAME(GGroupObjectiveName, "GGroupObjective")
// Kind names of the objective kinds: class names for the player's goals,
// type texts for the rest. The game-play scene tells the four hidden kinds
// by these.
KYR_GAME_NAME(GWorkersLevelObjectiveName, "GWorkersLevelObjective")
KYR_GAME_NAME(GCraftItemObjectiveName, "GCraftItemObjective")
KYR_GAME_NAME(GTypedHistoryActionsCountLevelObjectiveName, "GTypedHistoryActionsCountLevelObjective")
KYR_GAME_NAME(TypedHistoryActionsCountWithTutorial, "TypedHistoryActionsCountWithTutorial")
KYR_GAME_NAME(UserStageCompleteObjective, "UserStageCompleteObjective")
KYR_GAME_NAME(FirstPhantomObjective, "FirstPhantomObjective")
KYR_GAME_NAME(MajorCompressedObjectiveName, "MajorCompressedObjectiveName")
KYR_GAME_NAME(LeaveDilizhansObjectiveName, "LeaveDilizhansObjectiveName")

// ---- Game node classes ----
// In a namespace of their own, so that a name other sections also use
// ("Appear", "Text", "Bg") is declared once here without clashing there.
namespace nodes {
// The cost hint's parts and looks.
KYR_GAME_NAME(Build, "Build")
KYR_GAME_NAME(Produce, "Produce")
KYR_GAME_NAME(Equal, "Equal")
KYR_GAME_NAME(UpperText, "UpperText")
KYR_GAME_NAME(LowerText, "LowerText")
KYR_GAME_NAME(Arrow, "Arrow")
KYR_GAME_NAME(ItemsBg, "ItemsBg")
KYR_GAME_NAME(Bg, "Bg")
KYR_GAME_NAME(Text, "Text")
KYR_GAME_NAME(Replica, "Replica")
KYR_GAME_NAME(HintUp, "HintUp")
KYR_GAME_NAME(HintDown, "HintDown")
KYR_GAME_NAME(Small, "Small")
KYR_GAME_NAME(Big, "Big")
KYR_GAME_NAME(NoSingle, "NoSingle")
KYR_GAME_NAME(Single, "Single")
KYR_GAME_NAME(Enabled, "Enabled")
KYR_GAME_NAME(Disabled, "Disabled")
KYR_GAME_NAME(Multiline, "Multiline")
KYR_GAME_NAME(Singleline, "Singleline")
// The tutorial dialog's parts.
KYR_GAME_NAME(Darkening, "Darkening")
KYR_GAME_NAME(Tarvin, "TARVIN")
KYR_GAME_NAME(Character, "Character")
KYR_GAME_NAME(HintWindow, "HintWindow")
KYR_GAME_NAME(SkipTutorialButton, "SkipTutorialButton")
// The micro-tutorial overlay's states.
KYR_GAME_NAME(Appear, "Appear")
KYR_GAME_NAME(Hide, "Hide")
// The marker's template and part.
KYR_GAME_NAME(CenterMarker, "CenterMarker")
KYR_GAME_NAME(Marker, "Marker")
// The states a moving spline plays on its children.
KYR_GAME_NAME(MoveBegin, "MoveBegin")
KYR_GAME_NAME(MoveEnd, "MoveEnd")
// The state whose end removes a self-destructing node.
KYR_GAME_NAME(ForSelfDestruct, "ForSelfDestruct")
}  // namespace nodes

// ---- Tutorial ----

}  // namespace game::names

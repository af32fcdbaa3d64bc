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

// ---- Level world ----
// In a namespace of their own, so that names other sections also use
// ("Appear", "Hide", "Bg") are declared here without clashing there.
namespace level {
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
// The states, children and cues of the places and their workers.
KYR_GAME_NAME(Press, "Press")
KYR_GAME_NAME(Jump, "Jump")
KYR_GAME_NAME(Pressed, "Pressed")
KYR_GAME_NAME(KillPressed, "KillPressed")
KYR_GAME_NAME(NormalHover, "NormalHover")
KYR_GAME_NAME(DeficitHover, "DeficitHover")
KYR_GAME_NAME(DisableHover, "DisableHover")
KYR_GAME_NAME(NormalKillHover, "NormalKillHover")
KYR_GAME_NAME(Selected, "Selected")
KYR_GAME_NAME(UnSelect, "UnSelect")
KYR_GAME_NAME(Foreign, "Foreign")
KYR_GAME_NAME(Repaired, "Repaired")
KYR_GAME_NAME(Broken, "Broken")
KYR_GAME_NAME(Fire, "Fire")
KYR_GAME_NAME(Produce, "Produce")
KYR_GAME_NAME(StopProduce, "StopProduce")
KYR_GAME_NAME(Upgrade, "Upgrade")
KYR_GAME_NAME(Build, "Build")
KYR_GAME_NAME(Enabled, "Enabled")
KYR_GAME_NAME(Disabled, "Disabled")
KYR_GAME_NAME(Enable, "Enable")
KYR_GAME_NAME(Disable, "Disable")
KYR_GAME_NAME(Small, "Small")
KYR_GAME_NAME(Big, "Big")
KYR_GAME_NAME(Hide, "Hide")
KYR_GAME_NAME(Flip, "Flip")
KYR_GAME_NAME(BrightAppear, "BrightAppear")
KYR_GAME_NAME(Fight, "Fight")
// The children a building binds.
KYR_GAME_NAME(ProduceProgressBar, "ProduceProgressBar")
KYR_GAME_NAME(StarIcons, "StarIcons")
KYR_GAME_NAME(SpawnSpline, "SpawnSpline")
KYR_GAME_NAME(BuildStateIcon, "BuildStateIcon")
KYR_GAME_NAME(ProducePlate, "ProducePlate")
KYR_GAME_NAME(WorkerArrivalPosition, "WorkerArrivalPosition")
KYR_GAME_NAME(WorkerLookPosition, "WorkerLookPosition")
KYR_GAME_NAME(ResourceAppearPosition, "ResourceAppearPosition")
KYR_GAME_NAME(ResourceWorkerArrivalPosition, "ResourceWorkerArrivalPosition")
KYR_GAME_NAME(Container, "Container")
KYR_GAME_NAME(Bg, "Bg")
KYR_GAME_NAME(Icon, "Icon")
KYR_GAME_NAME(Text, "Text")
KYR_GAME_NAME(Amount, "Amount")
KYR_GAME_NAME(ProgressBar, "ProgressBar")
KYR_GAME_NAME(FightCloud, "FightCloud")
KYR_GAME_NAME(Under, "Under")
KYR_GAME_NAME(HoverGlow, "HoverGlow")
KYR_GAME_NAME(Border, "Border")
}  // namespace level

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

// The game-play scene's HUD, its looks, cues and the two panels. In a
// namespace of their own, so that "Appear", "Text", "Bg" and the other
// names several sections use are declared here without clashing there.
namespace play {
// The nodes the scene binds.
KYR_GAME_NAME(GameMenu, "GameMenu")
KYR_GAME_NAME(RightPanel, "RightPanel")
KYR_GAME_NAME(NextStageButton, "NextStageButton")
KYR_GAME_NAME(MenuButton, "MenuButton")
KYR_GAME_NAME(HintNode, "HintNode")
KYR_GAME_NAME(GameHint, "GameHint")
KYR_GAME_NAME(PersonageHint, "PersonageHint")
KYR_GAME_NAME(InventoryHint, "InventoryHint")
KYR_GAME_NAME(PauseText, "PauseText")
KYR_GAME_NAME(StartLevelButton, "StartLevelButton")
KYR_GAME_NAME(UpperPanel, "UpperPanel")
KYR_GAME_NAME(LeftPanel, "LeftPanel")
KYR_GAME_NAME(PressClickNode, "PressClickNode")
KYR_GAME_NAME(Inventory, "Inventory")
KYR_GAME_NAME(CraftWindow, "CraftWindow")
KYR_GAME_NAME(TimeNode, "TimeNode")
KYR_GAME_NAME(TimeProgressBar, "TimeProgressBar")
KYR_GAME_NAME(TutorialWindow, "TutorialWindow")
KYR_GAME_NAME(SkipTutorialButton, "SkipTutorialButton")
KYR_GAME_NAME(TextLevel, "TextLevel")
KYR_GAME_NAME(ShowHintButton, "ShowHintButton")
KYR_GAME_NAME(BottomPanel, "BottomPanel")
KYR_GAME_NAME(RenderRect, "RenderRect")
KYR_GAME_NAME(HintOrigin, "HintOrigin")
KYR_GAME_NAME(PersonageHintTroll, "PersonageHintTroll")
KYR_GAME_NAME(PersonageHintTarvin, "PersonageHintTarvin")
KYR_GAME_NAME(PersonageHintWizard, "PersonageHintWizard")
KYR_GAME_NAME(Text, "Text")
KYR_GAME_NAME(Bg, "Bg")
// Looks the scene enters.
KYR_GAME_NAME(TimeOn, "TimeOn")
KYR_GAME_NAME(TimeOff, "TimeOff")
KYR_GAME_NAME(Appear, "Appear")
KYR_GAME_NAME(Disappear, "Disappear")
KYR_GAME_NAME(Hide, "Hide")
KYR_GAME_NAME(Show, "Show")
KYR_GAME_NAME(NotPress, "NotPress")
KYR_GAME_NAME(Up, "Up")
KYR_GAME_NAME(Right, "Right")
KYR_GAME_NAME(Left, "Left")
KYR_GAME_NAME(Down, "Down")
KYR_GAME_NAME(Locked, "Locked")
KYR_GAME_NAME(NotLocked, "NotLocked")
KYR_GAME_NAME(Marked, "Marked")
KYR_GAME_NAME(NotMarked, "NotMarked")
KYR_GAME_NAME(Impending, "Impending")
KYR_GAME_NAME(DeficitHover, "DeficitHover")
KYR_GAME_NAME(Neutral, "Neutral")
KYR_GAME_NAME(Disable, "Disable")
KYR_GAME_NAME(Active, "Active")
// Cues the scene plays.
KYR_GAME_NAME(AlmostEnd, "AlmostEnd")
KYR_GAME_NAME(TimeOver, "TimeOver")
KYR_GAME_NAME(LevelComplete, "LevelComplete")
KYR_GAME_NAME(CharacterSatisfied, "CharacterSatisfied")
KYR_GAME_NAME(CharacterUnsatisfied, "CharacterUnsatisfied")
KYR_GAME_NAME(HideObject, "HideObject")
KYR_GAME_NAME(ResourcesAppear, "ResourcesAppear")
KYR_GAME_NAME(EndTask, "EndTask")
KYR_GAME_NAME(NewTask, "NewTask")
KYR_GAME_NAME(TaskComplete, "TaskComplete")
KYR_GAME_NAME(Tutorial, "Tutorial")
// The resources panel.
KYR_GAME_NAME(ResourcesPanel, "ResourcesPanel")
KYR_GAME_NAME(BgHighlight, "BgHighlight")
KYR_GAME_NAME(Highlight, "Highlight")
// The goals panel.
KYR_GAME_NAME(GoalsNode, "GoalsNode")
KYR_GAME_NAME(GoalTemplate, "GoalTemplate")
KYR_GAME_NAME(Arrow, "Arrow")
KYR_GAME_NAME(ProgressText, "ProgressText")
KYR_GAME_NAME(ProgressList, "ProgressList")
KYR_GAME_NAME(Passed, "Passed")
KYR_GAME_NAME(NotPassed, "NotPassed")
KYR_GAME_NAME(NominalGoalWidth, "NominalGoalWidth")
KYR_GAME_NAME(MinimumGoalWidth, "MinimumGoalWidth")
KYR_GAME_NAME(OneLineHeight, "OneLineHeight")
KYR_GAME_NAME(TwoLinesHeight, "TwoLinesHeight")
}  // namespace play

// ---- Game node classes ----
// In a namespace of their own, so that a name other sections also use
// ("Appear", "Text", "Bg") is declared once here without clashing there.
namespace nodes {
// The progress bars' parts, the checkpoints' looks and cue.
KYR_GAME_NAME(Checkpoint, "Checkpoint")
KYR_GAME_NAME(Time, "Time")
KYR_GAME_NAME(WithTime, "WithTime")
KYR_GAME_NAME(WithoutTime, "WithoutTime")
KYR_GAME_NAME(Flashed, "Flashed")
KYR_GAME_NAME(PauseOn, "PauseOn")
KYR_GAME_NAME(PauseOff, "PauseOff")
KYR_GAME_NAME(PassedOk, "PassedOk")
KYR_GAME_NAME(PassedFail, "PassedFail")
KYR_GAME_NAME(AlmostEnd, "AlmostEnd")
KYR_GAME_NAME(SlidingArea, "SlidingArea")
KYR_GAME_NAME(SlidingSignArea, "SlidingSignArea")
KYR_GAME_NAME(ScalingSignArea, "ScalingSignArea")
KYR_GAME_NAME(Sign, "Sign")
// The inventory strip's slot parts and looks.
KYR_GAME_NAME(Show, "Show")
KYR_GAME_NAME(AddItem, "AddItem")
KYR_GAME_NAME(RemoveItem, "RemoveItem")
KYR_GAME_NAME(AddAmount, "AddAmount")
KYR_GAME_NAME(RemoveAmount, "RemoveAmount")
KYR_GAME_NAME(AmountVisible, "AmountVisible")
KYR_GAME_NAME(AmountNotVisible, "AmountNotVisible")
KYR_GAME_NAME(Icon, "Icon")
KYR_GAME_NAME(TextCount, "TextCount")
KYR_GAME_NAME(RemoveDelay, "RemoveDelay")
// The scroll view's moving child.
KYR_GAME_NAME(Scroller, "Scroller")
// The discrete slider's looks, by value.
KYR_GAME_NAME(State0, "State0")
KYR_GAME_NAME(State1, "State1")
KYR_GAME_NAME(State2, "State2")
KYR_GAME_NAME(State3, "State3")
KYR_GAME_NAME(State4, "State4")
// The video node's subtitle reset.
KYR_GAME_NAME(HideSubtitle, "HideSubtitle")
// The craft window's parts, looks and cues, and its spider's.
KYR_GAME_NAME(CollectContainer, "CollectContainer")
KYR_GAME_NAME(RecipeContainer, "RecipeContainer")
KYR_GAME_NAME(CollectList, "CollectList")
KYR_GAME_NAME(CollectButtonsList, "CollectButtonsList")
KYR_GAME_NAME(ButtonClose, "ButtonClose")
KYR_GAME_NAME(Item, "Item")
KYR_GAME_NAME(NormalState, "NormalState")
KYR_GAME_NAME(Shortage, "Shortage")
KYR_GAME_NAME(Ready, "Ready")
KYR_GAME_NAME(Idle, "Idle")
KYR_GAME_NAME(Default, "Default")
KYR_GAME_NAME(ObjectiveWindow, "ObjectiveWindow")
KYR_GAME_NAME(PaukHolder, "PaukHolder")
KYR_GAME_NAME(PaukLinkPoint, "PaukLinkPoint")
KYR_GAME_NAME(Pauk, "Pauk")
KYR_GAME_NAME(SpiderForward, "SpiderForward")
KYR_GAME_NAME(SpiderBackward, "SpiderBackward")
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

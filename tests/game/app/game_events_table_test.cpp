// The event table in docs/game-events.md, made from the code: the ids each
// class's event map names (every class the node factory makes, engine and
// game, and the other receivers that declare a map), who installs pre- and
// post-handlers on whom, and, where two receivers act on one event, which
// acts first and why. The last two come from the notes kept below, which the
// test merges in and checks against the code: a new shared event, a new
// installer or a note that no longer matches fails until it is written down.
// The test fails when the kept file differs; KYR_WRITE_EVENT_TABLE=1 writes
// it instead, for a maintainer to review with the change.
#include "engine/audio/null_audio_driver.h"
#include "engine/audio/sound_manager.h"
#include "engine/core/event.h"
#include "engine/core/text_convert.h"
#include "engine/device/engine_services.h"
#include "engine/device/timer_manager.h"
#include "engine/nodes/message_box_node.h"
#include "engine/scene/content_manager.h"
#include "engine/scene/content_processor.h"
#include "engine/scene/node_factory.h"
#include "engine/scene/node_state.h"
#include "engine/scene/scene_manager.h"
#include "game/app/game_app.h"
#include "game/app/game_node_classes.h"
#include "game/level/game_level_scene.h"
#include "game/level/objects/dilizhans_node.h"
#include "game/play/game_play_scene.h"
#include "game/play/goals_panel.h"
#include "game/tutorial/tutorial_action.h"
#include "tests/support/game_context.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace game {
namespace {

namespace fs = std::filesystem;

// ---- Notes kept beside the generator ----

// Where two receivers act on one game event: which acts first and why.
// Every game event that two or more classes map needs a note (the tutorial
// actions are left out of the count: they are reached through their
// controller, whose place the installer notes give). A note for an id that
// fewer than two classes map fails as stale. Engine events may have notes.
//
// How a game event travels, for the notes: postGameEvent(target, e) offers
// e to target's handleEvent, then routes it from target's parent up to the
// root (SelfThenUp); the first handler that answers true ends it. The
// objectives, the random events and the places post to the level scene,
// which is the world's root and hangs under the game-play scene's "Scene"
// node, so what the level lets through reaches the game-play scene next.
struct OrderNote {
    u32 id;
    const char* text;
};

const OrderNote kOrderNotes[] = {
    {EventId::SceneControlClicked,
     "A click starts at the control and climbs to the root (SelfThenUp): the control's own map first, then each "
     "parent's. A place's click passes the level scene before the game-play scene. A tutorial controller "
     "installed on one of these receivers (a pre-handler) sees the click before that receiver's map and may "
     "swallow it; the goals panel, a post-handler of the game-play scene, sees it only when the scene's map lets "
     "it through."},
    {EventId::SceneControlHoverGained,
     "Climbs from the control as a click does; the goals panel (post-handler of the game-play scene) last."},
    {EventId::SceneControlHoverLost,
     "Climbs from the control as a click does; the goals panel (post-handler of the game-play scene) last."},
    {GameEventId::ObjectivesChecked,
     "Posted to the level by the objectives: the level first (in the completion phase it stops idle buildings; "
     "answers false), then it climbs to the game-play scene, whose map does not name it, so its post-handler, "
     "the goals panel, updates the goals' counts from the checked objectives."},
    {GameEventId::StageActivated,
     "Posted to the level by the stage objective: the level first resets its stage state and enters the "
     "pre-start locations (answers false); the game-play scene then sets the HUD up for the stage and passes "
     "the event to the craft window. The world is ready before the HUD reads it."},
    {GameEventId::StageGroupStarted,
     "The level first sets the stage up once and announces the availability (answers false); then the game-play "
     "scene, which hands it to the craft window, reads the level's fresh state."},
    {GameEventId::StageComplete,
     "The level first records whether the stage was in time (answers false); the game-play scene then shows the "
     "result from that record and hands the event to the craft window."},
    {GameEventId::GroupActivated,
     "The level first hides and shows the group's locations and starts its random events (answers false); the "
     "game-play scene then updates the HUD and hands the event to the craft window."},
    {GameEventId::GroupComplete,
     "The level first clears its history and crafted counts for the next group (answers false); the game-play "
     "scene then moves the HUD on and hands the event to the craft window."},
    {GameEventId::ObjectiveActivated,
     "The level maps it only to let it through (answers false); the game-play scene acts and hands it to the "
     "craft window (answers false), so the goals panel, its post-handler, shows the new goal last."},
    {GameEventId::ObjectiveComplete,
     "The level first applies the objective's world effects: built locations, groups shown and hidden, the "
     "office compressed (answers false); the game-play scene then acts and hands it to the craft window (answers "
     "false), and the goals panel, its post-handler, marks the goal last."},
    {GameEventId::AvailabilityChanged,
     "The level sends it up to the game-play scene (HUD refresh) and then down its own tree, where every "
     "building and on-road location refreshes its icon and answers false, so that all of them hear it."},
    {GameEventId::StockChanged,
     "The level sends it up; the game-play scene takes it (answers true) and hands it to the inventory strip, "
     "which hears it only through the scene."},
    {GameEventId::BuildingCompleted,
     "Posted to the level by the finished build task: the level first writes the history, checks the "
     "objectives and rebuilds the path grid (answers false); the game-play scene then refreshes the HUD and ends "
     "it. An event without a building ends at the level."},
    {GameEventId::OnRoadLocationCompleted,
     "Posted to the level by the location: the level first writes the history, shows and hides groups, applies "
     "the modifiers and checks the objectives (answers false); the game-play scene then takes the tutorial "
     "controllers off the location. An event without a location ends at the level."},
    {GameEventId::DilizhansArrived,
     "Posted to the level first (input back on, objectives checked; answers false), then the game-play scene "
     "ends it; the office hears it afterwards from whoever posted it, which hands it to the office directly to "
     "free its workers."},
    {GameEventId::PauseRequest,
     "Posted to the level (random events, tutorial requests, the craft window): the level pauses its clock, "
     "timers and random events (answers false), then the game-play scene updates the pause display and ends it."},
    {GameEventId::TimeStopRequest,
     "The level stops its stage clock (answers false), then the game-play scene updates the pause display and "
     "ends it."},
    {GameEventId::TutorialFinished,
     "The finished controller posts one event to the level, which lets it through, to the game-play scene (which "
     "frees the slot and ends it), and a second one down the level's tree to its places and objectives, where "
     "the on-road locations hear it."},
};

// One pre- or post-handler installation in the sources, found by its file
// name and the call as written there.
struct InstallerNote {
    const char* file;
    const char* call;
    const char* text;
};

const InstallerNote kInstallerNotes[] = {
    {"tutorial_slots.cpp", "addPreHandler(controller)",
     "A tutorial controller on the game-play scene: it sees the scene's clicks, hovers and game events before the "
     "scene's map, so a waiting hint can swallow a click the player may not make yet."},
    {"tutorial_slots.cpp", "level->addPreHandler(controller)",
     "The same controller on the level scene: the world's events are seen at the level, before the level acts and "
     "before they climb to the game-play scene."},
    {"tutorial_slots.cpp", "place->addPreHandler(controller)",
     "The same controller on every place: a click or an arrival posted at a building reaches the controller before "
     "the building's own map."},
    {"tutorial_slots.cpp", "window->addPreHandler(controller)",
     "The same controller on the craft window: its clicks are checked before the window acts on them."},
    {"game_play_scene.cpp", "addPostHandler(goalsPanel_.get())",
     "The goals panel after the game-play scene's map: it shows objectives and counts only once the scene has let "
     "the event through."},
    {"objective.cpp", "node->addPreHandler(receiver)",
     "Stage and group objectives on the level's \"Scene\" node: they hear its state ends before the node's own "
     "map (once per receiver)."},
    {"level_completed_scene.cpp", "addPreHandler(commentary_.get())",
     "The results commentary ahead of the results scene's map: its click-to-continue is taken before the scene's "
     "buttons."},
    {"map_scene.cpp", "addPreHandler(tutorial_.get())",
     "The map tutorial ahead of the map scene's map: it may hold the location buttons until its hint is done."},
    {"select_player_scene.cpp", "edit->addPreHandler(enterGuard_.get())",
     "The Enter guard before the name field: the key that accepts the name never reaches the field."},
};

// ---- Reading the sources ----

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Source {
    fs::path path;
    std::string text;
};

// The engine's and the game's sources, in path order, read once.
std::vector<Source> sourceFiles() {
    std::vector<fs::path> paths;
    for (const char* folder : {"engine", "game"}) {
        for (const auto& entry : fs::recursive_directory_iterator(fs::path(KYR_SOURCE_DIR) / folder)) {
            const std::string ext = entry.path().extension().string();
            if (entry.is_regular_file() && (ext == ".h" || ext == ".cpp")) paths.push_back(entry.path());
        }
    }
    std::sort(paths.begin(), paths.end());
    std::vector<Source> files;
    for (const fs::path& path : paths) files.push_back({path, readText(path)});
    return files;
}

std::vector<std::string> linesWith(const std::string& text, const char* needle) {
    std::vector<std::string> found;
    if (text.find(needle) == std::string::npos) return found;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.find(needle) != std::string::npos) found.push_back(line);
    }
    return found;
}

// The names of the engine's and the game's event ids, from their enums.
std::map<u32, std::string> eventNames(const std::vector<Source>& files) {
    std::map<u32, std::string> names;
    const std::regex entry(R"(^\s*(\w+) = (\d+),)");
    for (const Source& file : files) {
        for (const char* head : {"namespace EventId {", "namespace GameEventId {"}) {
            const size_t start = file.text.find(head);
            if (start == std::string::npos) continue;
            const size_t end = file.text.find("}", file.text.find("enum", start));
            std::istringstream lines(file.text.substr(start, end - start));
            std::smatch m;
            for (std::string line; std::getline(lines, line);) {
                if (!std::regex_search(line, m, entry)) continue;
                std::string& name = names[static_cast<u32>(std::stoul(m[2]))];
                name += (name.empty() ? "" : " / ") + std::string(m[1]);
            }
        }
    }
    return names;
}

// The classes declared with KYR_EVENT_MAP anywhere in the sources.
std::set<std::string> declaredMapClasses(const std::vector<Source>& files) {
    std::set<std::string> classes;
    const std::regex use(R"(^\s*KYR_EVENT_MAP\((\w+),)");
    for (const Source& file : files) {
        std::smatch m;
        for (const std::string& line : linesWith(file.text, "KYR_EVENT_MAP(")) {
            if (std::regex_search(line, m, use)) classes.insert(m[1]);
        }
    }
    return classes;
}

struct Installation {
    std::string file;  // the file name
    std::string call;  // receiver->addPreHandler(argument), as written
    bool pre;
};

std::vector<Installation> installations(const std::vector<Source>& files) {
    std::vector<Installation> found;
    const std::regex call(R"(((?:\w+(?:\(\))?->)?)add(Pre|Post)Handler\(([^;]*)\);)");
    for (const Source& file : files) {
        // The lists' own definitions.
        if (file.path.parent_path().filename() == "core" && file.path.stem() == "event") continue;
        for (const std::string& line : linesWith(file.text, "Handler(")) {
            for (std::sregex_iterator m(line.begin(), line.end(), call), end; m != end; ++m) {
                const std::string kind = (*m)[2];
                found.push_back({file.path.filename().string(),
                                 std::string((*m)[1]) + "add" + kind + "Handler(" + std::string((*m)[3]) + ")",
                                 kind == "Pre"});
            }
        }
    }
    return found;
}

// The classes that write handleEvent by hand instead of through a map.
std::set<std::string> handWrittenHandlers(const std::vector<Source>& files) {
    std::set<std::string> classes;
    const std::regex defined(R"(bool (\w+)::handleEvent\(CEvent\*)");
    const std::regex inlineDefined(R"(bool handleEvent\(CEvent\*[^)]*\) override \{)");
    const std::regex classHead(R"(^\s*(?:class|struct) (\w+)[^;]*\{)");
    for (const Source& file : files) {
        if (file.text.find("handleEvent(CEvent") == std::string::npos) continue;
        std::istringstream lines(file.text);
        std::string owner;
        std::smatch m;
        for (std::string line; std::getline(lines, line);) {
            if (std::regex_search(line, m, classHead)) owner = m[1];
            if (line.find("handleEvent(CEvent") == std::string::npos) continue;
            if (std::regex_search(line, m, defined)) {
                if (m[1] != "EventReceiver") classes.insert(m[1]);
            } else if (std::regex_search(line, inlineDefined) && !owner.empty()) {
                classes.insert(owner);
            }
        }
    }
    return classes;
}

// ---- Reading the maps ----

struct MapClass {
    const EventMapClass* info;
    std::set<std::string> madeByFactory;  // the registered names whose nodes use this map
};

// The ids a class's own map adds or changes over its base's.
std::vector<u32> ownIds(const EventMapClass& info) {
    std::vector<u32> ids;
    const EventMap& mine = info.getMap();
    for (auto it = mine.begin(); it != mine.end(); ++it) {
        if (info.base) {
            auto inherited = info.base->getMap().find(it->key);
            if (!inherited.atEnd() && inherited->value == it->value) continue;
        }
        ids.push_back(it->key);
    }
    return ids;
}

// A class's map holds every id of the map it names as its base: a macro that
// names the wrong base would list the class as mapping what it inherits.
bool extendsBase(const EventMapClass& info) {
    if (!info.base) return true;
    const EventMap& base = info.base->getMap();
    for (auto it = base.begin(); it != base.end(); ++it) {
        if (info.getMap().find(it->key).atEnd()) return false;
    }
    return true;
}

// The receivers among the classes that map an id: the tutorial actions
// count as none, their controller being the receiver.
size_t receiversOf(const std::vector<std::string>& classes) {
    return static_cast<size_t>(std::count_if(classes.begin(), classes.end(), [](const std::string& c) {
        return c.rfind("TutorialAction", 0) != 0;
    }));
}

std::string joined(const std::vector<std::string>& parts, const char* separator) {
    std::string out;
    for (const std::string& p : parts) out += (out.empty() ? "" : separator) + p;
    return out;
}

const fs::path kKeptFile = fs::path(KYR_SOURCE_DIR) / "docs" / "game-events.md";

TEST(GameEventsTable, KeptFileMatchesTheCode) {
    test::GameTestContext context;
    ASSERT_TRUE(context.ready());
    registerStartupNodeClasses();
    registerGameNodeClasses();
    NodeFactory* factory = getServices().getNodeFactory();
    ASSERT_NE(factory, nullptr);

    // Every class with a map, by its name; the registered classes through
    // the nodes the factory makes, the rest by their declarations.
    std::map<std::string, MapClass> classes;
    auto addChain = [&classes](const EventMapClass* info, const std::string& madeAs) {
        for (bool first = true; info; info = info->base, first = false) {
            MapClass& entry = classes[info->className];
            entry.info = info;
            if (first && !madeAs.empty()) entry.madeByFactory.insert(madeAs);
        }
    };
    for (const stringw& name : factory->nodeClassNames()) {
        RefHandle<BaseNode> node = factory->createNode(name, ResourceKey());
        ASSERT_TRUE(node) << toUtf8(name);
        addChain(&node->eventMapClass(), toUtf8(name));
    }
    for (const EventMapClass* other : {
             &SceneManager::kyrEventMapClass(),
             &NodeState::kyrEventMapClass(),
             &CContentManager::kyrEventMapClass(),
             &IContentProcessor::kyrEventMapClass(),
             &CContentProcessorsManager::kyrEventMapClass(),
             &SoundManager::kyrEventMapClass(),
             &CNullAudioDriver::kyrEventMapClass(),
             &CTimerManager::kyrEventMapClass(),
             &GGameApp::kyrEventMapClass(),
             &GGoalsPanel::kyrEventMapClass(),
             &GDilizhansNode::kyrEventMapClass(),
             &MessageBoxNode::kyrEventMapClass(),
             &TutorialActionMouseClick::kyrEventMapClass(),
             &TutorialActionBuildingPress::kyrEventMapClass(),
             &TutorialActionControlPress::kyrEventMapClass(),
             &TutorialActionFreePress::kyrEventMapClass(),
             &TutorialActionControlHover::kyrEventMapClass(),
             &TutorialActionListItemPress::kyrEventMapClass(),
             &TutorialActionListItemHovered::kyrEventMapClass(),
             &TutorialActionResourcesProduced::kyrEventMapClass(),
             &TutorialActionWorkerArrived::kyrEventMapClass(),
             &TutorialActionWorkerLeaved::kyrEventMapClass(),
             &TutorialActionBuildingCompleted::kyrEventMapClass(),
             &TutorialActionBuildingCompletedOrExist::kyrEventMapClass(),
             &TutorialActionObjectiveGroupCompleted::kyrEventMapClass(),
             &TutorialActionRandomResourceAppear::kyrEventMapClass(),
         }) {
        addChain(other, std::string());
    }

    const std::vector<Source> files = sourceFiles();
    ASSERT_FALSE(files.empty()) << "no sources under " << KYR_SOURCE_DIR;
    // A class that declares a map but that neither the factory makes nor the
    // list above names would be missing from the table.
    for (const std::string& declared : declaredMapClasses(files)) {
        EXPECT_TRUE(classes.count(declared))
            << declared << " declares an event map that the table does not read: add it to the list in this test";
    }
    for (const auto& [name, entry] : classes) {
        EXPECT_TRUE(extendsBase(*entry.info)) << name << "'s map lacks ids of the base its KYR_EVENT_MAP names";
    }

    // id -> the classes whose own map names it.
    std::map<u32, std::vector<std::string>> mappedBy;
    for (const auto& [name, entry] : classes) {
        for (u32 id : ownIds(*entry.info)) mappedBy[id].push_back(name);
    }

    const std::map<u32, std::string> names = eventNames(files);
    std::map<u32, std::string> notes;
    for (const OrderNote& note : kOrderNotes) {
        EXPECT_TRUE(notes.emplace(note.id, note.text).second) << "two notes for event " << note.id;
        auto mapped = mappedBy.find(note.id);
        EXPECT_TRUE(mapped != mappedBy.end() && receiversOf(mapped->second) >= 2)
            << "the order note for event " << note.id << " is stale: fewer than two classes map it";
    }

    std::ostringstream doc;
    doc << "# Game events: who maps them, who acts first\n\n"
           "Made by the test `GameEventsTable.KeptFileMatchesTheCode`\n"
           "(`tests/game/app/game_events_table_test.cpp`) from the event maps of every class\n"
           "the node factory makes (the engine's and the game's) and of the other receivers\n"
           "that declare a map with `KYR_EVENT_MAP`; the order notes and the installer notes\n"
           "are kept in that test. Do not edit this file: change the code or the notes and run\n\n"
           "    KYR_WRITE_EVENT_TABLE=1 ctest -R GameEventsTable\n\n"
           "from the build folder, then review the difference with the change.\n\n"
           "## How an event travels\n\n"
           "- `handleEvent` offers the event to the receiver's pre-handlers in order, then to\n"
           "  the class's map, then to its post-handlers; the first that answers true ends it.\n"
           "- `postGameEvent(target, e)` offers `e` to `target` and then routes it from\n"
           "  `target`'s parent up to the root (`SelfThenUp`).\n"
           "- The level scene hangs under the game-play scene's \"Scene\" node, so what climbs\n"
           "  out of the level reaches the game-play scene next.\n"
           "- \"Mapped by\" names the classes whose own map adds or changes the entry; the\n"
           "  classes under them inherit it (and may change the handling by overriding the\n"
           "  virtual operation the entry calls).\n\n"
           "## Event ids\n\n"
           "| id | event | mapped by | who acts first, and why |\n"
           "|---|---|---|---|\n";
    for (const auto& [id, owners] : mappedBy) {
        auto name = names.find(id);
        EXPECT_TRUE(name != names.end()) << "event " << id << " is mapped but has no name in an id enum";
        auto note = notes.find(id);
        if (id >= GameEventId::Game && receiversOf(owners) >= 2) {
            EXPECT_TRUE(note != notes.end()) << "event " << id << " ("
                                             << (name != names.end() ? name->second : "?") << ") is mapped by "
                                             << joined(owners, ", ")
                                             << ": say in kOrderNotes which acts first and why";
        }
        doc << "| " << id << " | " << (name != names.end() ? name->second : "?") << " | " << joined(owners, ", ")
            << " | " << (note != notes.end() ? note->second : "") << " |\n";
    }
    std::vector<std::string> unmapped;
    for (const auto& [id, name] : names) {
        if (!mappedBy.count(id)) unmapped.push_back(std::to_string(id) + " " + name);
    }
    doc << "\nIds no map names (kinds, or events that receivers test by hand): " << joined(unmapped, ", ")
        << ".\n";

    doc << "\n## Pre- and post-handlers\n\n"
           "| file | call | kind | why |\n"
           "|---|---|---|---|\n";
    std::set<std::string> described;
    for (const Installation& found : installations(files)) {
        const InstallerNote* note = nullptr;
        for (const InstallerNote& n : kInstallerNotes) {
            if (found.file == n.file && found.call == n.call) note = &n;
        }
        EXPECT_NE(note, nullptr) << found.file << ": " << found.call
                                 << " installs a handler: say in kInstallerNotes why it goes there";
        described.insert(found.file + " " + found.call);
        doc << "| " << found.file << " | `" << found.call << "` | " << (found.pre ? "pre" : "post") << " | "
            << (note ? note->text : "") << " |\n";
    }
    for (const InstallerNote& n : kInstallerNotes) {
        EXPECT_TRUE(described.count(std::string(n.file) + " " + n.call))
            << "the installer note for " << n.file << ": " << n.call << " is stale: no such call";
    }

    doc << "\n## Receivers without a map\n\n"
           "These write `handleEvent` by hand: "
        << [&] {
               std::vector<std::string> list;
               for (const std::string& c : handWrittenHandlers(files)) list.push_back("`" + c + "`");
               return joined(list, ", ");
           }()
        << ".\n";

    doc << "\n## Classes and their maps\n\n"
           "| class | extends the map of | registered names that use it |\n"
           "|---|---|---|\n";
    for (const auto& [name, entry] : classes) {
        doc << "| " << name << " | " << (entry.info->base ? entry.info->base->className : "") << " | "
            << joined(std::vector<std::string>(entry.madeByFactory.begin(), entry.madeByFactory.end()), ", ")
            << " |\n";
    }

    const std::string made = doc.str();
    const char* write = std::getenv("KYR_WRITE_EVENT_TABLE");
    if (write && std::string(write) == "1") {
        std::ofstream(kKeptFile, std::ios::binary) << made;
        GTEST_SKIP() << "wrote " << kKeptFile.string();
    }
    const std::string kept = readText(kKeptFile);
    if (kept == made) return;
    // The first line that differs, rather than both files whole.
    std::istringstream keptLines(kept), madeLines(made);
    std::string keptLine, madeLine;
    int line = 1;
    for (;; ++line) {
        const bool moreKept = static_cast<bool>(std::getline(keptLines, keptLine));
        const bool moreMade = static_cast<bool>(std::getline(madeLines, madeLine));
        if (!moreKept) keptLine = "(end of file)";
        if (!moreMade) madeLine = "(end of file)";
        if (keptLine != madeLine || (!moreKept && !moreMade)) break;
    }
    ADD_FAILURE() << kKeptFile.string() << " differs from the code's event maps at line " << line
                  << ":\n  kept: " << keptLine << "\n  made: " << madeLine
                  << "\nReview the change and write the file anew with\n"
                     "    KYR_WRITE_EVENT_TABLE=1 ctest -R GameEventsTable\n"
                     "from the build folder.";
}

}  // namespace
}  // namespace game

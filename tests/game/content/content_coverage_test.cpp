// What the code accepts against what the content set uses: every kind the
// readers take (from the readers' own tables), every node class the scene
// files may name, every sound cue the code plays by its own name, and the
// uses of each in the source content folder. A kind no content uses is a
// gap unless the kept list below names it with the reason; a kept entry the
// content does use is stale and fails too, so the list stays honest. The
// table of used / accepted per kind is printed on every run.
//
// While the content set is being made, KYR_COVERAGE_REPORT_ONLY=1 prints the
// table and the gaps without failing.
#include "engine/core/text_convert.h"
#include "engine/core/xml_reader.h"
#include "engine/device/engine_services.h"
#include "engine/scene/node_factory.h"
#include "game/app/game_node_classes.h"
#include "game/base/config_xml.h"
#include "game/config/building_config.h"
#include "game/config/level_description.h"
#include "game/level/objects/major_office_node.h"
#include "game/level/objects/on_road_location_node.h"
#include "game/level/tasks/task_kinds.h"
#include "game/rules/objective_kinds.h"
#include "game/rules/random_events.h"
#include "game/tutorial/tutorial_action.h"
#include "game/tutorial/tutorial_script.h"
#include "tests/support/game_context.h"
#include "tests/support/xml_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace game {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> namesOf(const NameTable& table) {
    std::vector<std::string> names;
    for (u32 i = 0; i < table.count; ++i) names.push_back(toUtf8(stringw(table.names[i])));
    return names;
}

// One element of a content file as the walk meets it: the file (relative
// to the content folder), the names of the open elements above it, its own
// name and its attributes.
struct Element {
    std::string file;
    std::vector<std::string> above;
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;

    [[nodiscard]] std::string attribute(const std::string& key) const {
        for (const auto& [k, v] : attributes) {
            if (k == key) return v;
        }
        return std::string();
    }
    [[nodiscard]] std::string parent() const { return above.empty() ? std::string() : above.back(); }
    [[nodiscard]] bool inFile(const char* fileName) const {
        return fs::path(file).filename().string() == fileName;
    }
};

// Every element of every XML and scene file under the content folder.
std::vector<Element> contentElements(const fs::path& root, std::vector<std::string>* unreadable) {
    std::vector<Element> all;
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        const std::string ext = entry.path().extension().string();
        if (ext == ".xml" || ext == ".kscn") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& path : files) {
        RefHandle<XmlReader> reader = kyr::test::xmlReaderFor(readFile(path));
        if (!reader) {
            unreadable->push_back(path.string());
            continue;
        }
        const std::string file = fs::relative(path, root).generic_string();
        std::vector<std::string> open;
        while (reader->read()) {
            if (reader->getNodeType() == XmlNodeType::ElementEnd) {
                if (!open.empty()) open.pop_back();
                continue;
            }
            if (reader->getNodeType() != XmlNodeType::Element) continue;
            Element element{file, open, toUtf8(reader->getNodeName()), {}};
            for (s32 i = 0; i < reader->getAttributeCount(); ++i) {
                element.attributes.emplace_back(toUtf8(reader->getAttributeName(i)), toUtf8(reader->getAttributeValue(i)));
            }
            all.push_back(element);
            if (!reader->isEmptyElement()) open.push_back(element.name);
        }
    }
    return all;
}

// The cue names the game's code plays by name: the names of the game's
// name list handed to the play operations in the sources.
std::vector<std::string> cuesTheCodePlays(const fs::path& gameSources) {
    std::map<std::string, std::string> textOf;
    const std::regex declared(R"(KYR_GAME_NAME\((\w+), \"([^\"]+)\"\))");
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(gameSources)) {
        if (!entry.is_regular_file() || entry.path().filename() != "game_names.h") continue;
        const std::string text = readFile(entry.path());
        for (std::sregex_iterator it(text.begin(), text.end(), declared), end; it != end; ++it) {
            textOf.emplace((*it)[1].str(), (*it)[2].str());
        }
    }
    std::set<std::string> cues;
    const std::regex played(R"(\b(playCue|playOnce|playTutorialCue)\(\s*names::(?:\w+::)*(\w+)\(\))");
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(gameSources)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".cpp") continue;
        const std::string text = readFile(entry.path());
        for (std::sregex_iterator it(text.begin(), text.end(), played), end; it != end; ++it) {
            auto found = textOf.find((*it)[2].str());
            cues.insert(found != textOf.end() ? found->second : (*it)[2].str());
        }
    }
    return {cues.begin(), cues.end()};
}

struct Kind {
    std::string what;
    std::vector<std::string> accepted;
    std::set<std::string> used;
};

struct Kept {
    const char* kind;
    const char* name;
    const char* reason;
};

// Kinds the code accepts that no content has to use, each with its reason.
const Kept kKept[] = {
    // Objectives every stage adds by itself: content never writes them.
    {"objective kinds", "UserStageCompleteObjective", "added by every stage itself"},
    {"objective kinds", "FirstPhantomObjective", "added by every stage itself"},
    {"objective kinds", "MajorCompressedObjectiveName", "added by every stage itself"},
    {"objective kinds", "LeaveDilizhansObjectiveName", "added by every stage itself"},
    // A hint keeps the name of its picture, but no window shows one.
    {"hint children", "ImageFilename", "read and kept, no window shows it"},
    // Read into the level description, which nothing asks for them.
    {"level-description elements", "DayLength", "read, no consumer"},
    {"level-description elements", "InitHappiness", "read, no consumer"},
    {"level-description elements", "InitWorkersLimit", "read, no consumer"},
    {"level-description elements", "ForbiddenBuildings", "read, no consumer"},
    {"level-description elements", "IsRatingOn", "read, no consumer"},
    {"level-description elements", "IsBuildingLevelOn", "read, no consumer"},
    {"level-description elements", "NoBrokenBuildingsToCompleteLevel", "read, no consumer"},
    {"level-description elements", "NoDirtyBuildingsToCompleteLevel", "read, no consumer"},
    {"level-description elements", "AllowDestroy", "read, no consumer"},
    // Read into the building record, which nothing shows.
    {"building-record elements", "ButtonTemplate", "read, no consumer"},
    {"building-record elements", "Description", "read, no consumer (the hint shows DisplayName)"},
    {"building-record elements", "FullDescription", "read, no consumer"},
    // Library classes no game scene calls for.
    {"node-library classes", "CheckBoxNode", "no game scene calls for one: the options' toggles are buttons"},
    {"node-library classes", "TabSceneNode", "no game scene is tabbed"},
    {"node-library classes", "BackButtonNode", "the game's back buttons are buttons their scenes handle"},
    // Node classes that only code makes, or that no code opens.
    {"game node classes", "GDebugStatsScene", "the developer's statistics overlay, made by code"},
    {"game node classes", "GWorkerNode", "every walker is made by code from its record's template"},
    {"game node classes", "GBetaMessageScene", "no code opens it; only a test build's own scene would"},
};

// Kinds the code accepts and a level could use, but no content uses yet:
// each says why. Unlike the kept list this one is meant to shrink; an entry
// that content comes to use fails the test as stale, like a kept one.
const Kept kNotYetUsed[] = {
    {"building-record elements", "FightCloud", "no record has a fight to show"},
    {"on-road modes", "HideUnreachableAfterBuild", "no level has places cut off by a build"},
    {"on-road keys", "HideUnreachableAfterBuild", "no level has places cut off by a build"},
    {"on-road keys", "Quest", "no on-road place holds quest items of its own"},
    {"game node classes", "GOptimizedViewNode", "no level draws enough off-screen objects to cull"},
};

bool reportOnly() {
    const char* flag = std::getenv("KYR_COVERAGE_REPORT_ONLY");
    return flag && std::string(flag) == "1";
}

TEST(ContentCoverage, EveryKindTheCodeAcceptsIsUsedByTheContentOrKeptWithAReason) {
    test::GameTestContext context;
    ASSERT_TRUE(context.ready());
    NodeFactory* factory = getServices().getNodeFactory();
    ASSERT_NE(factory, nullptr);
    std::set<std::string> engineClasses;
    for (const stringw& name : factory->nodeClassNames()) engineClasses.insert(toUtf8(name));
    registerStartupNodeClasses();
    registerGameNodeClasses();
    std::vector<std::string> gameClasses;
    for (const stringw& name : factory->nodeClassNames()) {
        if (!engineClasses.count(toUtf8(name))) gameClasses.push_back(toUtf8(name));
    }

    // The on-road location's own scene-file keys (past the building's), and
    // of them the switches (true / false) that choose how it behaves.
    std::vector<std::string> onRoadKeys;
    std::vector<std::string> onRoadModes;
    {
        RefHandle<GOnRoadLocationNode> location = makeRef<GOnRoadLocationNode>(ResourceKey(), nullptr, nullptr);
        const PropertyTable& own = location->getPropertyTable();
        const PropertyTable& base = GBuildingNode::classPropertyTable();
        for (u32 i = base.size(); i < own.size(); ++i) {
            const std::string key = own[i].name.c_str();
            onRoadKeys.push_back(key);
            RefHandle<CPropertyData> value = own[i].getter ? own[i].getter(*location) : RefHandle<CPropertyData>();
            if (value && value->typeId() == kPropertyTypeBool) onRoadModes.push_back(key);
        }
    }

    const fs::path content = fs::path(KYR_SOURCE_DIR) / "content";
    std::vector<std::string> unreadable;
    const std::vector<Element> elements = contentElements(content, &unreadable);
    EXPECT_TRUE(unreadable.empty()) << unreadable.size() << " content files could not be read";
    ASSERT_FALSE(elements.empty());

    std::vector<Kind> kinds = {
        {"objective kinds", namesOf(objectiveKindNames()), {}},
        {"history actions", namesOf(historyActionNames()), {}},
        {"random-event kinds", namesOf(randomEventKindNames()), {}},
        {"task kinds", namesOf(taskKindNames()), {}},
        {"tutorial action kinds", namesOf(tutorialActionKindNames()), {}},
        {"hint attributes", namesOf(hintAttributeNames()), {}},
        {"hint children", namesOf(hintChildNames()), {}},
        {"level modifiers", namesOf(levelModifierTypeNames()), {}},
        {"level-description elements", namesOf(levelDescriptionElementNames()), {}},
        {"building-record elements", namesOf(buildingRecordElementNames()), {}},
        {"on-road modes", onRoadModes, {}},
        {"on-road keys", onRoadKeys, {}},
        {"worker kinds", namesOf(workerKindNames()), {}},
        {"node-library classes", {engineClasses.begin(), engineClasses.end()}, {}},
        {"game node classes", gameClasses, {}},
        {"sound cues the code plays", cuesTheCodePlays(fs::path(KYR_SOURCE_DIR) / "game"), {}},
    };
    auto kind = [&kinds](const std::string& what) -> std::set<std::string>& {
        for (Kind& k : kinds) {
            if (k.what == what) return k.used;
        }
        ADD_FAILURE() << "no kind " << what;
        return kinds.front().used;
    };

    // The uses, as each reader meets them.
    std::set<std::string> onRoadTypes = {"GOnRoadLocationNode"};
    bool inOnRoad = false;
    u32 maxStages = 0;
    bool compressing = false;
    bool expanding = false;
    for (const Element& e : elements) {
        if (e.name == "Objective") {
            kind("objective kinds").insert(e.attribute("Type"));
            if (!e.attribute("Action").empty()) kind("history actions").insert(e.attribute("Action"));
        }
        if (e.name == "Event" && e.parent() == "RandomEvents") kind("random-event kinds").insert(e.attribute("Type"));
        if (e.name == "Action" && !e.attribute("Type").empty()) {
            kind("tutorial action kinds").insert(e.attribute("Type"));
            if (e.attribute("Type") == "LevelModifierRequest") kind("level modifiers").insert(e.attribute("Modifier"));
        }
        if (e.name == "Hint") {
            for (const auto& [key, value] : e.attributes) kind("hint attributes").insert(key);
        }
        if (e.parent() == "Hint") kind("hint children").insert(e.name);
        if (e.name == "Modifier" && e.parent() == "LevelModifiers") kind("level modifiers").insert(e.attribute("Type"));
        if (e.inFile("LevelConfiguration.xml")) kind("level-description elements").insert(e.name);
        if (e.inFile("BuildingsConfiguration.xml") && e.parent() == "Building") {
            kind("building-record elements").insert(e.name);
        }
        if (e.name == "SceneNode") {
            kind("node-library classes").insert(e.attribute("Type"));
            kind("game node classes").insert(e.attribute("Type"));
            inOnRoad = onRoadTypes.count(e.attribute("Type")) > 0;
        }
        if (inOnRoad && e.parent() == "Properties" && !e.attribute("Name").empty()) {
            // Two switches are written in the scene file under another name
            // than the one they have in the property table.
            std::string key = e.attribute("Name");
            if (key == "IsPickUp") key = "PickUp";
            if (key == "IsAltAnimAndDropValue") key = "AltAnimAndDropValue";
            kind("on-road keys").insert(key);
            if (e.name == "bool") kind("on-road modes").insert(key);
        }
        if (e.name == "SoundCue") kind("sound cues the code plays").insert(e.attribute("Name"));
        // A walker kind is used where a level, a building or a scene names it.
        if (!e.inFile("WorkersConfiguration.xml")) {
            kind("worker kinds").insert(e.name);
            for (const auto& [key, value] : e.attributes) kind("worker kinds").insert(value);
        }
        // The tasks follow from what the content lets happen.
        if (e.name == "NextLevelName") kind("task kinds").insert("GGameTaskBuilding");
        if (e.name == "CaptureWork") kind("task kinds").insert("GGameTaskCapture");
        const std::string type = e.attribute("Type");
        if (type.find("Broken") != std::string::npos || type.find("Fire") != std::string::npos) {
            kind("task kinds").insert("GGameTaskRepair");
        }
        if (e.name == "Objectives" && e.inFile("LevelConfiguration.xml")) maxStages = 0;
        if (e.name == "Stage" && e.inFile("LevelConfiguration.xml")) {
            ++maxStages;
            if (maxStages >= 2) {
                compressing = compressing || e.attribute("CompressMajorOffice") != "false";
                expanding = expanding || e.attribute("ExpandingMajorOffice") != "false";
            }
        }
    }
    if (compressing) kind("task kinds").insert("GGameTaskCompressing");
    if (expanding) kind("task kinds").insert("GGameTaskExpanding");

    // The table, the kept entries and the gaps.
    std::ostringstream table;
    std::vector<std::string> gaps;
    std::vector<std::string> stale;
    table << "kind | used / accepted | unused (kept or not yet: reason)\n";
    for (const Kind& k : kinds) {
        u32 used = 0;
        std::string unused;
        for (const std::string& name : k.accepted) {
            const Kept* kept = nullptr;
            for (const Kept& entry : kKept) {
                if (k.what == entry.kind && name == entry.name) kept = &entry;
            }
            const Kept* notYet = nullptr;
            for (const Kept& entry : kNotYetUsed) {
                if (k.what == entry.kind && name == entry.name) notYet = &entry;
            }
            if (k.used.count(name)) {
                ++used;
                if (kept) stale.push_back(k.what + ": " + name + " is kept but used");
                if (notYet) stale.push_back(k.what + ": " + name + " is listed as not yet used but used");
                continue;
            }
            unused += (unused.empty() ? "" : ", ") + name;
            if (kept) unused += std::string(" (kept: ") + kept->reason + ")";
            if (notYet) unused += std::string(" (not yet: ") + notYet->reason + ")";
            if (!kept && !notYet) gaps.push_back(k.what + ": " + name);
        }
        table << k.what << " | " << used << " / " << k.accepted.size() << " | " << unused << "\n";
    }
    std::vector<Kept> listed(std::begin(kKept), std::end(kKept));
    listed.insert(listed.end(), std::begin(kNotYetUsed), std::end(kNotYetUsed));
    for (const Kept& entry : listed) {
        bool accepted = false;
        for (const Kind& k : kinds) {
            if (k.what == entry.kind) accepted = std::count(k.accepted.begin(), k.accepted.end(), entry.name) > 0;
            if (accepted) break;
        }
        if (!accepted) stale.push_back(std::string(entry.kind) + ": " + entry.name + " is kept but not accepted");
    }
    std::cout << table.str();
    std::string gapText;
    for (const std::string& gap : gaps) gapText += "  " + gap + "\n";
    std::string staleText;
    for (const std::string& line : stale) staleText += "  " + line + "\n";
    if (!gaps.empty()) std::cout << gaps.size() << " kinds no content uses:\n" << gapText;
    if (reportOnly()) return;
    EXPECT_TRUE(gaps.empty()) << gaps.size() << " kinds no content uses and the kept list does not name:\n" << gapText;
    EXPECT_TRUE(stale.empty()) << "stale kept entries:\n" << staleText;
}

}  // namespace
}  // namespace game

// The bundled content with one thing changed at a time: every number of a
// text file (configuration, scene file, tutorial script) replaced in turn by
// 0, -1, NaN and the two 32-bit ends, and every element repeated. Each
// change is loaded the way the game loads it (the configurations, the logos,
// the level with its tutorial started, the map, the profile saved and read
// back) in a child process that is watched for a crash, a sanitizer report,
// a hang and its memory. The changes are sampled from a fixed seed, one or
// more from every file; KYR_EXTREMES_CASES and KYR_EXTREMES_SEED choose
// another sample, KYR_EXTREMES_FILE only the files whose path holds it.
#include "engine/core/file_system.h"
#include "engine/core/text_convert.h"
#include "engine/core/xml_reader.h"
#include "engine/device/engine_device.h"
#include "engine/device/engine_services.h"
#include "engine/nodes/text_dictionary.h"
#include "engine/scene/content_manager.h"
#include "engine/scene/dictionary.h"
#include "engine/scene/profile_manager.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/scene_node.h"
#include "engine/scene/template_collection_node.h"
#include "game/app/game_app.h"
#include "game/app/game_node_classes.h"
#include "game/base/profile_keys.h"
#include "game/nodes/base_scene_node.h"
#include "game/play/game_play_scene.h"
#include "tests/support/game_context.h"
#include "tests/support/recording_driver.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

// Present in a build with the leak sanitizer: the child ends with _exit,
// which skips the check a normal exit runs, so it asks for it itself.
extern "C" void __lsan_do_leak_check() __attribute__((weak));

namespace game::test {
namespace {

namespace fs = std::filesystem;

std::string contentTree() {
#ifdef KYR_CONTENT_DIR
    return KYR_CONTENT_DIR;
#else
    return std::string();
#endif
}

std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeAll(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
}

// One change: the bytes [offset, offset + length) of a file replaced.
struct Change {
    std::string file;  // relative to the tree
    size_t offset = 0;
    size_t length = 0;
    std::string replacement;
    std::string label;
};

bool isWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.'; }

// Every change of one file: each number inside an attribute value in turn
// set to each extreme, and each empty-element tag repeated.
void changesOf(const std::string& relative, const std::string& text, std::vector<Change>& out) {
    static const char* const kExtremes[] = {"0", "-1", "NaN", "2147483647", "-2147483648"};
    // Comments and the declaration hold no attributes the game reads.
    std::vector<std::pair<size_t, size_t>> skipped;
    for (const auto& [open, close] : {std::pair<const char*, const char*>{"<!--", "-->"}, {"<?", "?>"}}) {
        for (size_t at = 0; (at = text.find(open, at)) != std::string::npos;) {
            const size_t end = text.find(close, at);
            skipped.push_back({at, end == std::string::npos ? text.size() : end});
            at = end == std::string::npos ? text.size() : end;
        }
    }
    auto inSkipped = [&skipped](size_t at) {
        for (const auto& [from, to] : skipped) {
            if (at >= from && at < to) return true;
        }
        return false;
    };
    size_t i = 0;
    while ((i = text.find("=\"", i)) != std::string::npos) {
        const size_t begin = i + 2;
        if (inSkipped(i)) {
            i = begin;
            continue;
        }
        const size_t end = text.find('"', begin);
        if (end == std::string::npos) break;
        for (size_t p = begin; p < end;) {
            const bool startsNumber = std::isdigit(static_cast<unsigned char>(text[p])) ||
                                      (text[p] == '-' && p + 1 < end && std::isdigit(static_cast<unsigned char>(text[p + 1])));
            if (!startsNumber || (p > begin && isWordChar(text[p - 1]))) {
                ++p;
                continue;
            }
            size_t q = p + 1;
            while (q < end && (std::isdigit(static_cast<unsigned char>(text[q])) || text[q] == '.')) ++q;
            // Part of a word (a hex colour, a name with digits): not a number.
            if (q < end && isWordChar(text[q])) {
                p = q;
                continue;
            }
            for (const char* extreme : kExtremes) {
                out.push_back({relative, p, q - p, extreme,
                               relative + " @" + std::to_string(p) + " " + text.substr(p, q - p) + " -> " + extreme});
            }
            p = q;
        }
        i = end + 1;
    }
    size_t t = 0;
    while ((t = text.find('<', t)) != std::string::npos) {
        const size_t close = text.find('>', t);
        if (close == std::string::npos) break;
        const bool element = t + 1 < text.size() && std::isalpha(static_cast<unsigned char>(text[t + 1])) && !inSkipped(t);
        if (element && text[close - 1] == '/') {
            const std::string tag = text.substr(t, close + 1 - t);
            out.push_back({relative, t, tag.size(), tag + tag,
                           relative + " @" + std::to_string(t) + " repeated " + tag.substr(0, 40)});
        }
        t = close + 1;
    }
}

// The files the game reads as text: configurations, scene files, tutorial
// scripts, dictionaries.
std::vector<std::string> textFiles(const fs::path& root) {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        const std::string ext = entry.path().extension().string();
        if (ext == ".xml" || ext == ".kscn") files.push_back(fs::relative(entry.path(), root).string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

u32 envNumber(const char* name, u32 fallback) {
    const char* text = std::getenv(name);
    if (!text || !*text) return fallback;
    return static_cast<u32>(std::strtoul(text, nullptr, 10));
}

// At least one change from every file, the rest drawn from all of them.
std::vector<Change> sample(const fs::path& root, u32 count, u32 seed) {
    std::mt19937 random(seed);
    std::vector<Change> chosen;
    std::vector<Change> all;
    const char* only = std::getenv("KYR_EXTREMES_FILE");
    for (const std::string& file : textFiles(root)) {
        if (only && *only && file.find(only) == std::string::npos) continue;
        std::vector<Change> own;
        changesOf(file, readAll(root / file), own);
        if (own.empty()) continue;
        chosen.push_back(own[std::uniform_int_distribution<size_t>(0, own.size() - 1)(random)]);
        all.insert(all.end(), own.begin(), own.end());
    }
    while (chosen.size() < count && !all.empty()) {
        chosen.push_back(all[std::uniform_int_distribution<size_t>(0, all.size() - 1)(random)]);
    }
    return chosen;
}

// ---- What the child does for one change ----

// The level folder the changed file belongs to, else the first level.
s32 levelIndexFor(const std::string& file) {
    const std::string marker = "levels/level";
    const size_t at = file.find(marker);
    if (at == std::string::npos) return 0;
    const s32 n = std::atoi(file.c_str() + at + marker.size());
    return n >= 1 ? n - 1 : 0;
}

// Frames of the device's longest step: the loading, the logos and the
// level's first seconds in as few frames as the game's own timing allows.
constexpr u32 kFrameMs = 200;

void stepUntil(GameTestContext& context, u32 limitMs, const std::function<bool()>& done) {
    for (u32 spent = 0; spent < limitMs && !done(); spent += kFrameMs) context.step(kFrameMs);
}

GBaseSceneNode* activeGameScene(SceneManager* ui) {
    SceneNode* scene = ui ? ui->getActiveScene() : nullptr;
    return scene && scene->isKindOf(GameTypeId::BaseScene) ? static_cast<GBaseSceneNode*>(scene) : nullptr;
}

// The game's loading of the tree: the configurations and the logos, then the
// level (its tutorial starts with the first click) and the map, through the
// loading scene as the menus go there; the profile is saved and read back.
void playTree(const std::string& assets, s32 levelIndex) {
    GameTestContext context(assets, 35);
    if (!context.ready()) return;
    // As the application's start and the logos scene register them.
    registerStartupNodeClasses();
    registerGameTestClasses();
    RefHandle<kyr::test::RecordingDriver> driver = makeRef<kyr::test::RecordingDriver>(Dimension2D{1024, 768});
    context.useVideoDriver(driver.get());
    GGameApp* app = context.app();
    EngineDevice* device = context.device();
    CFileSystem* files = device->getFileSystem();
    const fs::path user = fs::path(assets).parent_path() / "user";
    fs::create_directories(user);
    files->setUserDataFolder(fromUtf8(user.string().c_str()));
    if (CDictionary* dictionary = getServices().getDictionary()) {
        if (RefHandle<XmlReader> reader = files->createXmlReader(stringw(u"strings/Dictionary.xml"))) {
            (void)dictionary->load(reader.get());
        }
        setTextDictionary(dictionary);
    }
    ProfileManager* profiles = device->getProfileManager();
    if (profiles && profiles->addProfile(stringw(u"Extremes")) && profiles->selectProfile(0)) {
        profiles->activeProfile->setInt(ProfileKey::LevelIndex, levelIndex);
    }
    app->loadConfigurations();
    app->reloadObjectsConfiguration();

    SceneManager* ui = app->uiScene();
    RefHandle<Resource> logos = app->content()->get(kContentSceneNode, stringw(u"scenes/LogosScene.kscn"), true);
    auto* logosScene = dynamic_cast<SceneNode*>(logos.get());
    if (logosScene && ui) {
        (void)ui->setRootScene(logosScene);
        logos = nullptr;
        // The logos, then the loading scene and the main menu.
        stepUntil(context, 20000, [&] {
            GBaseSceneNode* scene = activeGameScene(ui);
            return scene && scene->isKindOf(GameTypeId::MainMenuScene);
        });
        if (std::getenv("KYR_EXTREMES_VERBOSE")) {
            GBaseSceneNode* scene = activeGameScene(ui);
            std::fprintf(stderr, "  main menu %s\n", scene && scene->isKindOf(GameTypeId::MainMenuScene) ? "reached" : "not reached");
        }
    }
    if (GBaseSceneNode* scene = activeGameScene(ui)) {
        (void)scene->goToLoadingScene(LoadingMode::Level, stringw(), false);
        GGamePlayScene* play = nullptr;
        stepUntil(context, 20000, [&] {
            GBaseSceneNode* active = activeGameScene(ui);
            play = active && active->isKindOf(GameTypeId::GamePlayScene) ? static_cast<GGamePlayScene*>(active) : nullptr;
            return play != nullptr;
        });
        if (std::getenv("KYR_EXTREMES_VERBOSE")) std::fprintf(stderr, "  game-play scene %s\n", play ? "reached" : "not reached");
        if (play) {
            if (BaseNode* start = play->startLevelButton(); start && start->isKindOf(NodeTypeId::Control)) {
                RefHandle<CEvent> clicked = makeRef<CEventSceneControlClicked>(static_cast<ControlNode*>(start));
                (void)start->route(RouteMode::SelfThenUp, clicked.get());
            }
            context.run(3000, kFrameMs);
        }
    }
    if (GBaseSceneNode* scene = activeGameScene(ui)) {
        (void)scene->goToLoadingScene(LoadingMode::Map, stringw(), false);
        stepUntil(context, 20000, [&] {
            GBaseSceneNode* active = activeGameScene(ui);
            return active && active->isKindOf(GameTypeId::MapScene);
        });
        if (std::getenv("KYR_EXTREMES_VERBOSE")) {
            GBaseSceneNode* active = activeGameScene(ui);
            std::fprintf(stderr, "  map %s\n", active && active->isKindOf(GameTypeId::MapScene) ? "reached" : "not reached");
        }
        context.run(400, kFrameMs);
    }
    if (profiles) {
        (void)profiles->saveUser();
        (void)profiles->load();
    }
    if (ui) (void)ui->setRootScene(nullptr);
    if (SceneManager* world = app->worldScene()) (void)world->setRootScene(nullptr);
}

// Runs changes [first, end) in order, telling the parent through `out`
// which one it starts; the file is put back after each.
[[noreturn]] void childRun(const std::vector<Change>& changes, size_t first, const fs::path& assets, int out) {
    for (size_t i = first; i < changes.size(); ++i) {
        const std::string begin = "B " + std::to_string(i) + "\n";
        (void)!write(out, begin.data(), begin.size());
        const Change& c = changes[i];
        const fs::path file = assets / c.file;
        const std::string original = readAll(file);
        std::string changed = original;
        changed.replace(c.offset, c.length, c.replacement);
        writeAll(file, changed);
        const auto started = std::chrono::steady_clock::now();
        playTree(assets.string(), levelIndexFor(c.file));
        writeAll(file, original);
        if (std::getenv("KYR_EXTREMES_VERBOSE")) {
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
            std::fprintf(stderr, "change %zu (%s): %lld ms\n", i, c.label.c_str(), static_cast<long long>(ms.count()));
        }
    }
    std::fflush(nullptr);
    if (__lsan_do_leak_check) __lsan_do_leak_check();
    (void)!write(out, "E\n", 2);
    _exit(0);
}

// The child's resident memory, in megabytes.
u64 residentMb(pid_t pid) {
    std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
    u64 size = 0;
    u64 resident = 0;
    statm >> size >> resident;
    return resident * static_cast<u64>(sysconf(_SC_PAGESIZE)) / (1024u * 1024u);
}

// The changes the test makes: numbers inside attribute values only (not in
// words, comments or the declaration), each to each extreme, and each
// empty-element tag repeated. A generator that found nothing would let the
// test below pass without testing anything.
TEST(ContentExtremesTest, ChangesAreTheNumbersOfAttributeValuesAndTheEmptyElements) {
    const std::string text =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!-- Time=\"5\" -->\n"
        "<Logos><Logo Time=\"2600\" Pos=\"12, -7.5\" BgColor=\"FF0B0F14\" Image=\"a2.png\"/></Logos>";
    std::vector<Change> changes;
    changesOf("logos/Logos.xml", text, changes);
    std::vector<std::string> numbers;
    u32 repeats = 0;
    for (const Change& c : changes) {
        if (c.replacement == "0") numbers.push_back(text.substr(c.offset, c.length));
        if (c.replacement.find("<Logo ") == 0) {
            ++repeats;
            EXPECT_EQ(c.replacement, text.substr(c.offset, c.length) + text.substr(c.offset, c.length));
        }
    }
    EXPECT_EQ(numbers, (std::vector<std::string>{"2600", "12", "-7.5"}));
    EXPECT_EQ(repeats, 1u);
    EXPECT_EQ(changes.size(), 3u * 5u + 1u);
}

// The sampled changes are shared out over several test cases, change i to
// case i mod kShards, so that each runs as its own test in a fraction of the
// time the whole sample takes (its games load the whole tree each time).
constexpr u32 kShards = 8;

class ContentExtremesShardTest : public testing::TestWithParam<u32> {};

TEST_P(ContentExtremesShardTest, EveryFileWithExtremeNumbersAndRepeatedElementsLoadsCleanly) {
    const u32 shard = GetParam();
    const std::string tree = contentTree();
    if (tree.empty() || !fs::exists(fs::path(tree) / "assets/levels/level1/Level.kscn")) {
        GTEST_SKIP() << "The content tree is not built (" << tree << ")";
    }
    // A copy of the tree to change; the built tree stays as it is.
    kyr::test::TempDir dir;
    const fs::path assets = fs::path(dir.path()) / "tree" / "assets";
    fs::create_directories(assets.parent_path());
    fs::copy(fs::path(tree) / "assets", assets, fs::copy_options::recursive);

    const u32 seed = envNumber("KYR_EXTREMES_SEED", 35);
    std::vector<Change> changes = sample(assets, envNumber("KYR_EXTREMES_CASES", 100), seed);
    if (const u32 limit = envNumber("KYR_EXTREMES_LIMIT", 0); limit > 0 && changes.size() > limit) changes.resize(limit);
    ASSERT_FALSE(changes.empty());
    const size_t sampled = changes.size();
    std::vector<Change> own;
    for (size_t i = shard; i < changes.size(); i += kShards) own.push_back(changes[i]);
    changes = std::move(own);
    if (changes.empty()) GTEST_SKIP() << "The sample of " << sampled << " changes leaves this case none";
    // Per change: the time it may take, and the memory the child may hold.
    const auto caseLimit = std::chrono::seconds(envNumber("KYR_EXTREMES_CASE_SECONDS", 60));
    const u64 memoryLimitMb = envNumber("KYR_EXTREMES_MEMORY_MB", 2048);

    std::vector<std::string> failures;
    size_t next = 0;
    while (next < changes.size()) {
        int pipeEnds[2];
        ASSERT_EQ(pipe(pipeEnds), 0);
        std::fflush(nullptr);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(pipeEnds[0]);
            childRun(changes, next, assets, pipeEnds[1]);
        }
        close(pipeEnds[1]);
        long current = -1;
        bool finished = false;
        std::string pending;
        auto started = std::chrono::steady_clock::now();
        std::string fault;
        for (;;) {
            pollfd fd{pipeEnds[0], POLLIN, 0};
            const int ready = poll(&fd, 1, 200);
            if (ready > 0) {
                char buffer[256];
                const ssize_t n = read(pipeEnds[0], buffer, sizeof(buffer));
                if (n <= 0) break;  // the child is gone
                pending.append(buffer, static_cast<size_t>(n));
                size_t line;
                while ((line = pending.find('\n')) != std::string::npos) {
                    const std::string text = pending.substr(0, line);
                    pending.erase(0, line + 1);
                    if (text == "E") finished = true;
                    if (text.size() > 2 && text[0] == 'B') {
                        current = std::atol(text.c_str() + 2);
                        started = std::chrono::steady_clock::now();
                    }
                }
                continue;
            }
            if (std::chrono::steady_clock::now() - started > caseLimit) {
                fault = "took longer than " + std::to_string(caseLimit.count()) + " s";
            } else if (const u64 mb = residentMb(child); mb > memoryLimitMb) {
                fault = "held " + std::to_string(mb) + " MB";
            }
            if (!fault.empty()) {
                kill(child, SIGKILL);
                break;
            }
        }
        close(pipeEnds[0]);
        int status = 0;
        (void)waitpid(child, &status, 0);
        if (finished && WIFEXITED(status) && WEXITSTATUS(status) == 0) break;
        if (fault.empty()) {
            fault = WIFSIGNALED(status) ? "died of signal " + std::to_string(WTERMSIG(status))
                                        : "exited with " + std::to_string(WEXITSTATUS(status));
        }
        const size_t failed = current >= 0 ? static_cast<size_t>(current) : next;
        failures.push_back(changes[failed].label + ": " + fault);
        // The child may have died with the file changed.
        const Change& c = changes[failed];
        const fs::path original = fs::path(tree) / "assets" / c.file;
        fs::copy_file(original, assets / c.file, fs::copy_options::overwrite_existing);
        next = failed + 1;
    }
    for (const std::string& failure : failures) ADD_FAILURE() << failure;
    std::printf("%zu of %zu changes loaded (seed %u, case %u of %u)\n", changes.size(), sampled, seed, shard,
                kShards);
}

INSTANTIATE_TEST_SUITE_P(Shares, ContentExtremesShardTest, testing::Range(0u, kShards));

}  // namespace
}  // namespace game::test

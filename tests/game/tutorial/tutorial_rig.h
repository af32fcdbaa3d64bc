// What the tutorial tests share: the content folder (the kept fixtures of
// this folder, the atlas and the font made when the test runs), the game
// context drawing through the recording driver with the templates and the
// dictionary in place, a stand-in for the game-play scene, recorders for
// the events and sounds the tutorial gives out, a level scene, and an owner
// that ticks a controller on the UI timer as the scenes do.
#pragma once

#include "engine/audio/sound_cue.h"
#include "engine/audio/sound_manager.h"
#include "engine/core/xml_reader.h"
#include "engine/scene/dictionary.h"
#include "game/base/game_events.h"
#include "game/level/game_level_scene.h"
#include "game/tutorial/tutorial_controller.h"
#include "game/tutorial/tutorial_highlight.h"
#include "game/tutorial/tutorial_script.h"
#include "tests/game/nodes/nodes_rig.h"
#include "tests/support/scripted_sound.h"
#include "tests/support/xml_buffer.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace game::test {

// ---- A node that remembers the states entered on it ----

class StateLogNode : public BaseNode {
    KYR_NODE_CLASS(StateLogNode, BaseNode, NodeTypeId::GameFirst + 951, "TestStateLogNode")

public:
    using BaseNode::BaseNode;
    void setState(NameId name, StateFallback fallback, NameId reportName) override {
        states.push_back(name.empty() ? std::string("-") : std::string(name.str().c_str()));
        BaseNode::setState(name, fallback, reportName);
    }
    std::vector<std::string> take() {
        std::vector<std::string> out;
        out.swap(states);
        return out;
    }
    std::vector<std::string> states;

protected:
    ~StateLogNode() override = default;
};

// ---- Event recorders ----

// Writes down the game events it is offered ("4134 true", "4142", ...);
// answers `handles` for every event, and true to a buildings query when
// `buildingsExist` is set.
class GameEventLog : public EventReceiver {
public:
    GameEventLog() : EventReceiver(0xFFFFFFFFu) {}
    bool handleEvent(CEvent* event) override {
        const u32 id = event->typeId();
        if (id < GameEventId::Game) return false;
        std::string line = std::to_string(id);
        if (id == GameEventId::PauseRequest) {
            line += static_cast<GEventPauseRequest*>(event)->pause ? " true" : " false";
        }
        if (id == GameEventId::TimeStopRequest) {
            line += static_cast<GEventTimeStopRequest*>(event)->stop ? " true" : " false";
        }
        if (id == GameEventId::LevelModifierRequest) {
            auto* request = static_cast<GEventLevelModifierRequest*>(event);
            std::ostringstream text;
            text << " " << request->value << " " << request->modifier.str().c_str();
            line += text.str();
        }
        if (id == GameEventId::TutorialHintShown) {
            line += static_cast<GEventTutorialHintShown*>(event)->showMapButton ? " map" : " -";
        }
        if (id == GameEventId::BuildingsQuery) {
            auto* query = static_cast<GEventBuildingsQuery*>(event);
            query->answer = buildingsExist;
        }
        lines.push_back(line);
        return handles;
    }
    std::vector<std::string> take() {
        std::vector<std::string> out;
        out.swap(lines);
        return out;
    }
    std::vector<std::string> lines;
    bool handles = false;
    bool buildingsExist = false;

protected:
    ~GameEventLog() override = default;
};

// Writes down the clicks it is offered.
class ClickWitness : public EventReceiver {
public:
    ClickWitness() : EventReceiver(0xFFFFFFFFu) {}
    bool handleEvent(CEvent* event) override {
        if (event->isKindOf(EventId::SceneControlClicked) || event->isKindOf(EventId::SceneListItemClicked)) {
            lines.push_back(std::to_string(event->typeId()));
        }
        return false;
    }
    std::vector<std::string> lines;

protected:
    ~ClickWitness() override = default;
};

// ---- Sounds ----

// Cues of the given names in the device's sound manager, each over a
// scripted sound; every play is written down by cue name.
class CueLog {
public:
    explicit CueLog(SoundManager* sounds) : sounds_(sounds) {}

    void add(const char* name, bool trackPlayStates = false) {
        RefHandle<SoundCue> cue = makeRef<SoundCue>(NameId(name));
        cue->setGroup(3);
        cue->setTrackPlayStates(trackPlayStates);
        cue->addVariant(makeRef<kyr::test::ScriptedSound>([plays = plays_, played = std::string(name)] {
            plays->push_back(played);
        }).get());
        EXPECT_TRUE(sounds_->addCue(cue.get()));
    }
    // Ends the first playing instance of the cue; its end is noticed at the
    // sound manager's next update.
    bool finish(const char* name) {
        for (const RefHandle<SoundCue>& cue : sounds_->getActiveCues()) {
            if (cue->getName() == NameId(name) && cue->getPlayState() == SoundState::Playing) {
                static_cast<kyr::test::ScriptedSound*>(cue->getCurrentSource())->finish();
                return true;
            }
        }
        return false;
    }
    std::vector<std::string> take() {
        std::vector<std::string> out;
        out.swap(*plays_);
        return out;
    }
    // How often the cue was played since the last take.
    [[nodiscard]] size_t count(const std::string& name) const {
        size_t n = 0;
        for (const std::string& play : *plays_) n += play == name ? 1 : 0;
        return n;
    }

private:
    SoundManager* sounds_;
    std::shared_ptr<std::vector<std::string>> plays_ = std::make_shared<std::vector<std::string>>();
};

// ---- Content ----

// The atlas "art/tutorial.xml": each picture a rectangle of one page, 4
// pixels from its neighbours and the page's edges. The circle pictures are dark with a clear disc.
struct TutorialPicture {
    const char* name;
    s32 x0, y0, x1, y1;
    u32 argb;  // 0: a circle hole; 1: a rectangular hole
};
inline constexpr TutorialPicture kTutorialPictures[] = {
    {"circle_gigant.png", 4, 4, 196, 196, 0},     {"circle_big.png", 200, 4, 328, 132, 0},
    {"circle_medium.png", 332, 4, 428, 100, 0},   {"circle_small.png", 432, 4, 496, 68, 0},
    {"frame.png", 4, 200, 36, 232, 0xFFE8D8A8u},  {"dark.png", 40, 200, 56, 216, 0x90000000u},
    {"hole_rect.png", 60, 200, 84, 224, 1},       {"arrow.png", 88, 200, 112, 216, 0xFFF0C020u},
    {"guide.png", 116, 200, 132, 216, 0xFF305898u}, {"hero.png", 136, 200, 172, 240, 0xFF3070C0u},
    {"character.png", 176, 200, 212, 240, 0xFFC04040u}, {"button.png", 216, 200, 264, 212, 0xFF40A040u},
    {"ground.png", 268, 200, 300, 232, 0xFF607848u},
};
inline constexpr u32 kHoleDarkness = 0xC8101820u;

inline void writeTutorialAtlas(const TempDir& dir) {
    RefHandle<Image> page = makeRef<Image>(ResourceKey(), ColorFormat::A8R8G8B8, Dimension2D{512, 256});
    page->fill(color(0u));
    std::string xml = "<AtlasTextureCollection>\n <a f=\"tutorial.png\"/>\n";
    for (const TutorialPicture& p : kTutorialPictures) {
        const s32 w = p.x1 - p.x0, h = p.y1 - p.y0;
        for (s32 y = 0; y < h; ++y) {
            for (s32 x = 0; x < w; ++x) {
                u32 argb = p.argb;
                if (p.argb == 0) {
                    const f32 dx = static_cast<f32>(x) + 0.5f - w / 2.0f, dy = static_cast<f32>(y) + 0.5f - h / 2.0f;
                    argb = dx * dx + dy * dy < (w / 2.0f - 8.0f) * (w / 2.0f - 8.0f) ? 0u : kHoleDarkness;
                } else if (p.argb == 1) {
                    argb = x < 4 || y < 4 || x >= w - 4 || y >= h - 4 ? kHoleDarkness : 0u;
                } else if (std::string(p.name) == "arrow.png") {
                    // A head pointing left.
                    argb = x * h >= std::abs(2 * y - h + 1) * w / 2 ? p.argb : 0u;
                }
                page->setPixel(static_cast<u32>(p.x0 + x), static_cast<u32>(p.y0 + y), color(argb));
            }
        }
        // The edge pixels repeat into half of the gap, so that filtering at
        // a picture's edge does not fade into its neighbour.
        for (s32 y = -2; y < h + 2; ++y) {
            for (s32 x = -2; x < w + 2; ++x) {
                if (x >= 0 && y >= 0 && x < w && y < h) continue;
                const s32 px = p.x0 + std::clamp(x, 0, w - 1), py = p.y0 + std::clamp(y, 0, h - 1);
                if (p.x0 + x < 0 || p.y0 + y < 0 || p.x0 + x >= 512 || p.y0 + y >= 256) continue;
                page->setPixel(static_cast<u32>(p.x0 + x), static_cast<u32>(p.y0 + y),
                               page->getPixel(static_cast<u32>(px), static_cast<u32>(py)));
            }
        }
        xml += " <t n=\"" + std::string(p.name) + "\" i=\"0\" r=\"" + std::to_string(p.x0) + ", " +
               std::to_string(p.y0) + ", " + std::to_string(p.x1) + ", " + std::to_string(p.y1) + "\"/>\n";
    }
    dir.write("art/tutorial.png", kyr::test::encodePng(page.get()));
    dir.write("art/tutorial.xml", xml + "</AtlasTextureCollection>\n");
}

// The kept fixtures of this folder, copied into the content folder.
inline void copyTutorialFixtures(const TempDir& dir) {
    const std::filesystem::path root = std::filesystem::path(KYR_TEST_DIR) / "fixtures";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        dir.write(std::filesystem::relative(entry.path(), root).generic_string(), bytes.str());
    }
}

inline void writeTutorialContent(const TempDir& dir) {
    copyTutorialFixtures(dir);
    writeTutorialAtlas(dir);
    writeMonoFont(dir);
}

inline void registerTutorialTestClasses() { registerGameTestClasses({testNodeClass<StateLogNode>()}); }

// ---- An owner that ticks its controller on the UI timer ----

// Calls update every 20 ms, as the game-play scene's tick does; when the
// controller reports its end it is stopped and let go.
class TutorialDriver : public TimerClient {
public:
    explicit TutorialDriver(TutorialController* controller)
        : controller_(RefHandle<TutorialController>::share(controller)) {
        interval = 20;
    }
    bool onTimer(u32 elapsedMs) override {
        if (!controller_) return false;
        if (controller_->update(static_cast<s32>(elapsedMs))) return true;
        controller_->stop();
        controller_ = nullptr;
        return false;
    }
    [[nodiscard]] bool finished() const { return !controller_; }

protected:
    ~TutorialDriver() override = default;

private:
    RefHandle<TutorialController> controller_;
};

// ---- The rig ----

class TutorialRig {
public:
    static constexpr Dimension2D kScreen{320, 240};

    // Writes the content, makes the context and enters the game-play
    // scene; false when something could not be made. The voice cue is a
    // scripted one unless the test brings its own.
    [[nodiscard]] bool start(bool scriptedVoice = true) {
        writeTutorialContent(nodes_.dir);
        if (!nodes_.start(kScreen)) return false;
        registerTutorialTestClasses();
        if (!nodes_.useTemplates("TutorialTemplates.kscn")) return false;
        templates_ = nodes_.scenes()->getTemplateCollection();
        RefHandle<XmlReader> words =
            context()->device()->getFileSystem()->createXmlReader(stringw(u"strings/Dictionary.xml"));
        if (!words || !getServices().getDictionary()->load(words.get())) return false;
        scene_ = nodes_.enter("GamePlay.kscn");
        if (!scene_) return false;
        uiParent_ = scene_->findChild(NameId("Scene"), 1);
        sounds_ = context()->device()->getSoundManager();
        if (!uiParent_ || !sounds_) return false;
        cues_ = std::make_unique<CueLog>(sounds_);
        for (const char* cue : {"Dialogues", "TutorialWindow", "Tutorial", "ButtonMissed"}) cues_->add(cue);
        if (scriptedVoice) cues_->add("Hint_Voice", true);
        scene_->updateWorldTransform();
        return true;
    }

    ~TutorialRig() {
        for (const RefHandle<TutorialDriver>& driver : drivers_) driver->setTimerManager(nullptr);
        drivers_.clear();
        level_ = nullptr;
        scene_ = nullptr;
    }

    [[nodiscard]] GameTestContext* context() const { return nodes_.context(); }
    [[nodiscard]] SceneNode* scene() const { return scene_.get(); }
    [[nodiscard]] BaseNode* uiParent() const { return uiParent_; }
    [[nodiscard]] BaseNode* node(const char* name) const { return uiParent_->findChild(NameId(name), -1); }
    [[nodiscard]] ControlNode* control(const char* name) const { return static_cast<ControlNode*>(node(name)); }
    [[nodiscard]] TemplateCollectionNode* templates() const { return templates_; }
    [[nodiscard]] CueLog& cues() const { return *cues_; }
    [[nodiscard]] SoundManager* sounds() const { return sounds_; }
    [[nodiscard]] const TempDir& dir() const { return nodes_.dir; }

    // A level scene under a node of its own, whose hint layer is the
    // scene's "HintLayer"; `above` and `below` write down the game events
    // that reach the node over it and the node under it.
    GGameLevelScene* makeLevel() {
        levelParent_ = makeRef<BaseNode>(ResourceKey());
        levelParent_->categoryMask |= EventCategory::Game;
        levelParent_->addPreHandler(above.get());
        level_ = makeRef<GGameLevelScene>(ResourceKey(), levelParent_.get());
        levelChild_ = makeRef<BaseNode>(ResourceKey(), level_.get());
        levelChild_->categoryMask |= EventCategory::Game;
        levelChild_->addPreHandler(below.get());
        level_->hints().setHintLayer(node("HintLayer"));
        return level_.get();
    }
    // The level marks an objective complete, as its objectives report it.
    void completeObjective(const char* name) {
        RefHandle<CEvent> done = makeRef<GEventObjectiveComplete>(nullptr, NameId(name), stringw(), stringw(),
                                                                  stringw(), stringw(), false, stringc(), false);
        (void)level_->handleEvent(done.get());
    }

    [[nodiscard]] RefHandle<XmlReader> script(const std::string& name) const {
        return context()->device()->getFileSystem()->createXmlReader(fromUtf8(("scripts/" + name).c_str()));
    }

    // A controller of the stand-in scene, loaded with the script (sink: the
    // sink given, else the level scene when there is one), installed as a
    // pre-handler of the "Scene" node.
    RefHandle<TutorialController> controller(const std::string& scriptName, EventReceiver* sink = nullptr,
                                             EventReceiver* hintSink = nullptr) {
        RefHandle<TutorialController> made = makeRef<TutorialController>(
            uiParent_, templates_, context()->app()->content(), level_.get(), hintSink);
        RefHandle<XmlReader> reader = script(scriptName);
        EXPECT_TRUE(reader) << scriptName;
        made->load(reader.get(), sink ? sink : level_.get());
        uiParent_->addPreHandler(made.get());
        // The witness stays behind every controller.
        uiParent_->removePreHandler(witness_.get());
        uiParent_->addPreHandler(witness_.get());
        return made;
    }
    // Ticks the controller on the UI timer from now on.
    void drive(TutorialController* controller) {
        RefHandle<TutorialDriver> driver = makeRef<TutorialDriver>(controller);
        driver->setTimerManager(context()->app()->uiTimers());
        drivers_.push_back(driver);
    }

    // A click on the control as the engine raises it: from the control up
    // to the root. True when a controller of the "Scene" node swallowed it.
    bool click(ControlNode* control) {
        witness_->lines.clear();
        RefHandle<CEvent> clicked = makeRef<CEventSceneControlClicked>(control);
        (void)control->route(RouteMode::SelfThenUp, clicked.get());
        return witness_->lines.empty();
    }

    void step(u32 ms) { nodes_.step(ms); }
    void run(u32 totalMs, u32 frameMs = 20) { nodes_.run(totalMs, frameMs); }

    RefHandle<GameEventLog> above = makeRef<GameEventLog>();
    RefHandle<GameEventLog> below = makeRef<GameEventLog>();

private:
    NodesRig nodes_;
    TemplateCollectionNode* templates_ = nullptr;
    RefHandle<SceneNode> scene_;
    BaseNode* uiParent_ = nullptr;
    SoundManager* sounds_ = nullptr;
    std::unique_ptr<CueLog> cues_;
    RefHandle<BaseNode> levelParent_;
    RefHandle<GGameLevelScene> level_;
    RefHandle<BaseNode> levelChild_;
    std::vector<RefHandle<TutorialDriver>> drivers_;
    // Hears what the controllers of the "Scene" node let through.
    RefHandle<ClickWitness> witness_ = makeRef<ClickWitness>();
};

// A node found by a path of names, each a direct child.
inline BaseNode* part(BaseNode* node, std::initializer_list<const char*> names) {
    for (const char* name : names) {
        if (!node) return nullptr;
        node = node->findChild(NameId(name), 1);
    }
    return node;
}

inline std::string currentState(const BaseNode* node) {
    const NodeState* state = node ? node->getCurrentState() : nullptr;
    return state ? std::string(state->getName().c_str()) : std::string("-");
}

}  // namespace game::test

// The tutorial actions as a table: the actions of a hint read from their
// "Actions" element, a row of real events offered to them as the controller
// offers them (every action hears every event; a click one swallows is
// swallowed), and what each event did and whether the hint is complete
// afterwards.
#include "engine/nodes/list_node.h"
#include "game/config/building_config.h"
#include "game/level/objects/building_node.h"
#include "game/level/objects/on_road_location_node.h"
#include "game/tutorial/request_actions.h"
#include "tests/game/tutorial/tutorial_rig.h"

#include <gtest/gtest.h>

namespace game::test {
namespace {

using kyr::test::readToElement;
using kyr::test::xmlReaderFor;

RefHandle<GBuildingConfig> buildingConfig(const std::string& type, const std::string& name) {
    RefHandle<XmlReader> reader = xmlReaderFor("<Building><Type Value=\"" + type + "\"/><Name Value=\"" + name +
                                               "\"/></Building>");
    EXPECT_TRUE(readToElement(*reader));
    RefHandle<GBuildingConfig> config = makeRef<GBuildingConfig>();
    EXPECT_TRUE(config->readXml(*reader));
    return config;
}

class TutorialActionTable : public ::testing::Test {
protected:
    void SetUp() override {
        context_ = std::make_unique<GameTestContext>();
        ASSERT_TRUE(context_->ready());
        auto control = [this](const char* name) {
            RefHandle<ControlNode> node = makeRef<ControlNode>(ResourceKey());
            node->setName(NameId(name));
            controls_.push_back(node);
        };
        control("Board");
        control("Other");
        control("Shop");
        // A place's building type is its record's "Name"; the record's
        // "Type" says only its kind, which "Buildings" lists never match.
        auto place = [this](RefHandle<GBuildingNode> node, const char* name, const char* type) {
            node->setName(NameId(name));
            const std::string kind = std::string(type).rfind("OnRoad", 0) == 0 ? "OnRoad" : "Produce";
            node->setConfig(buildingConfig(kind, type).get());
            places_.push_back(node);
        };
        place(makeRef<GBuildingNode>(ResourceKey()), "Mill1", "ProduceMill");
        place(makeRef<GBuildingNode>(ResourceKey()), "Farm1", "ProduceFarm");
        place(makeRef<GOnRoadLocationNode>(ResourceKey()), "Rocks1", "OnRoadStone");
        // A building whose configuration names no type.
        bare_ = makeRef<GBuildingNode>(ResourceKey());
        bare_->setName(NameId("Bare1"));
        auto list = [this](const char* name) {
            RefHandle<ListNode> node = makeRef<ListNode>(ResourceKey());
            node->setName(NameId(name));
            node->setItemsCount(3);
            lists_.push_back(node);
        };
        list("GoalList");
        list("QuestItemList");
        list("Shop");
        // The quest list's second item carries the item it shows.
        lists_[1]->getItem(1)->userData = makeRef<TutorialItemData>(NameId("Axe"));
        sink_ = makeRef<GameEventLog>();
    }

    BaseNode* find(const std::string& name) const {
        for (const auto& c : controls_) if (c->getName() == NameId(name.c_str())) return c.get();
        for (const auto& p : places_) if (p->getName() == NameId(name.c_str())) return p.get();
        if (name == "Bare1") return bare_.get();
        return nullptr;
    }
    GBuildingNode* place(const std::string& name) const { return static_cast<GBuildingNode*>(find(name)); }
    BaseListNode* list(const std::string& name) const {
        for (const auto& l : lists_) if (l->getName() == NameId(name.c_str())) return l.get();
        return nullptr;
    }

    // One step: "click:X", "list:L:i", "hover:X", "lhover:L:i", "built:P",
    // "location:P", "repaired:P", "fire:P", "arrived:P", "left:P",
    // "produced:P", "group:G", "resource:P:R", "tick:ms", "exists:yes|no"
    // (the sink's answer to buildings queries), "shown" (the hint is shown:
    // the sink is given). Events answer 's' (swallowed) or '-', the rest '.'.
    char run(TutorialHint& hint, const std::string& step) {
        std::vector<std::string> f;
        std::stringstream in(step);
        for (std::string piece; std::getline(in, piece, ':');) f.push_back(piece);
        RefHandle<CEvent> event;
        const std::string& kind = f[0];
        if (kind == "tick") {
            hint.updateActions(std::stoi(f[1]));
            return '.';
        }
        if (kind == "shown") {
            hint.attachActions(sink_.get());
            return '.';
        }
        if (kind == "exists") {
            sink_->buildingsExist = f[1] == "yes";
            return '.';
        }
        if (kind == "click") event = makeRef<CEventSceneControlClicked>(static_cast<ControlNode*>(find(f[1])));
        if (kind == "list") event = makeRef<CEventSceneListItemClicked>(list(f[1]), std::stoi(f[2]), NameId());
        if (kind == "hover") {
            event = makeRef<CEventSceneControlHoverGained>(nullptr, static_cast<ControlNode*>(find(f[1])));
        }
        if (kind == "lhover") event = makeRef<CEventSceneListItemHovered>(list(f[1]), std::stoi(f[2]));
        if (kind == "built") event = makeRef<GEventBuildingCompleted>(place(f[1]), place(f[1])->config());
        if (kind == "location") {
            event = makeRef<GEventOnRoadLocationCompleted>(static_cast<GOnRoadLocationNode*>(place(f[1])), nullptr,
                                                           map<NameId, s32>());
        }
        if (kind == "repaired") event = makeRef<GEventBuildingRepaired>(place(f[1]));
        if (kind == "fire") event = makeRef<GEventFirePutOut>(place(f[1]));
        if (kind == "arrived") event = makeRef<GEventWorkerArrived>(place(f[1]), nullptr);
        if (kind == "left") event = makeRef<GEventWorkerLeft>(place(f[1]), nullptr);
        if (kind == "produced") event = makeRef<GEventResourcesProduced>(place(f[1]));
        if (kind == "group") event = makeRef<GEventGroupComplete>(NameId(f[1].c_str()), false);
        if (kind == "resource") event = makeRef<GEventRandomResourceAppeared>(place(f[1]), NameId(f[2].c_str()));
        EXPECT_TRUE(event) << step;
        if (!event) return '?';
        bool swallowed = false;
        for (const RefHandle<TutorialAction>& action : hint.actions) {
            swallowed = action->handleEvent(event.get()) || swallowed;
        }
        return swallowed ? 's' : '-';
    }

    std::unique_ptr<GameTestContext> context_;
    std::vector<RefHandle<ControlNode>> controls_;
    std::vector<RefHandle<GBuildingNode>> places_;
    RefHandle<GBuildingNode> bare_;
    std::vector<RefHandle<ListNode>> lists_;
    RefHandle<GameEventLog> sink_;
};

struct ActionCase {
    const char* actions;  // the "Action" elements of one hint
    std::vector<std::string> steps;
    const char* answers;  // one character per step
    bool complete;
};

TEST_F(TutorialActionTable, EachKindSwallowsAndCompletesAsItsRulesSay) {
    const ActionCase cases[] = {
        // No actions: nothing is swallowed and nothing completes.
        {"", {"click:Board", "list:GoalList:0", "built:Mill1"}, "---", false},
        // Timed: complete once the time is counted down, not before.
        {"<Action Type=\"Timed\" Time=\"3000\"/>", {"tick:2990", "click:Board"}, ".-", false},
        {"<Action Type=\"Timed\" Time=\"3000\"/>", {"tick:2990", "tick:10"}, "..", true},
        {"<Action Type=\"Timed\"/>", {}, "", true},
        // MouseClick: any control or list item click.
        {"<Action Type=\"MouseClick\"/>", {"hover:Board", "built:Mill1"}, "--", false},
        {"<Action Type=\"MouseClick\"/>", {"list:Shop:2"}, "s", true},
        {"<Action Type=\"MouseClick\"/>", {"click:Other"}, "s", true},
        // BuildingPress: a matching building passes and completes; anything
        // else is swallowed. Empty lists match every building, even one
        // without a type.
        {"<Action Type=\"BuildingPress\"/>", {"click:Board", "list:Shop:0", "click:Bare1"}, "ss-", true},
        {"<Action Type=\"BuildingPress\" Buildings=\"ProduceFarm\"/>", {"click:Mill1", "click:Bare1"}, "ss", false},
        {"<Action Type=\"BuildingPress\" Buildings=\"ProduceFarm; OnRoadStone\" Places=\"Rocks1\"/>",
         {"click:Farm1", "click:Rocks1"}, "s-", true},
        // A kind word is no building type.
        {"<Action Type=\"BuildingPress\" Buildings=\"Produce\"/>", {"click:Mill1", "click:Farm1"}, "ss", false},
        {"<Action Type=\"BuildingCompleted\" Buildings=\"OnRoad\"/>", {"location:Rocks1"}, "-", false},
        // ControlPress: without names every control click is swallowed; a
        // named control passes; the goal list completes on its index.
        {"<Action Type=\"ControlPress\"/>", {"click:Board", "click:Other", "list:GoalList:0"}, "sss", false},
        {"<Action Type=\"ControlPress\" GoalIndex=\"2\"/>", {"click:Board", "list:GoalList:1", "list:GoalList:2"},
         "ss-", true},
        {"<Action Type=\"ControlPress\" Controls=\"Other;Board\"/>", {"click:Shop", "list:Shop:1", "click:Board"},
         "ss-", true},
        {"<Action Type=\"ControlPress\" Controls=\"Axe\"/>", {"list:QuestItemList:0", "list:QuestItemList:1"}, "s-",
         true},
        {"<Action Type=\"ControlPress\" Controls=\"Board\" GoalIndex=\"\"/>", {"list:GoalList:0"}, "s", false},
        // FreePress: never swallows; only a named control completes it.
        {"<Action Type=\"FreePress\"/>", {"click:Board", "list:Shop:0", "list:GoalList:0"}, "---", false},
        {"<Action Type=\"FreePress\" Controls=\"Board\"/>", {"click:Other", "click:Board"}, "--", true},
        {"<Action Type=\"FreePress\" GoalIndex=\"0\"/>", {"list:GoalList:0"}, "-", true},
        // ControlHover: distinct named controls count once each; clicks are
        // swallowed meanwhile.
        {"<Action Type=\"ControlHover\" Controls=\"Board;Other\" HoverCount=\"2\"/>",
         {"hover:Board", "hover:Board", "click:Board", "list:Shop:0"}, "--ss", false},
        {"<Action Type=\"ControlHover\" Controls=\"Board;Other\" HoverCount=\"2\"/>",
         {"hover:Board", "hover:Shop", "hover:Other"}, "---", true},
        {"<Action Type=\"ControlHover\" Controls=\"Board\"/>", {"hover:Board"}, "-", true},
        {"<Action Type=\"ControlHover\" HoverCount=\"0\"/>", {}, "", true},
        // ListItemPress and ListItemHovered: a listed index of the named list.
        {"<Action Type=\"ListItemPress\" List=\"Shop\" Indices=\"0;2\"/>",
         {"click:Board", "list:GoalList:2", "list:Shop:1", "list:Shop:2"}, "sss-", true},
        {"<Action Type=\"ListItemPress\" List=\"Shop\"/>", {"list:Shop:0"}, "s", false},
        {"<Action Type=\"ListItemHovered\" List=\"Shop\" Indices=\"1\"/>", {"lhover:Shop:0", "lhover:GoalList:1"},
         "--", false},
        {"<Action Type=\"ListItemHovered\" List=\"Shop\" Indices=\"1\"/>", {"lhover:Shop:1"}, "-", true},
        // The place kinds pass everything and complete at a matching place.
        {"<Action Type=\"ResourcesProduced\" Buildings=\"ProduceMill\"/>", {"produced:Farm1", "produced:Mill1"}, "--",
         true},
        {"<Action Type=\"WorkerArrived\" Places=\"Farm1\"/>", {"arrived:Mill1", "left:Farm1"}, "--", false},
        {"<Action Type=\"WorkerArrived\" Places=\"Farm1\"/>", {"arrived:Farm1"}, "-", true},
        {"<Action Type=\"WorkerLeaved\"/>", {"arrived:Farm1", "left:Rocks1"}, "--", true},
        {"<Action Type=\"WorkerLeaved\" Buildings=\"ProduceMill\"/>", {"left:Bare1"}, "-", false},
        // BuildingCompleted: any kind of finished work; with WaitBuilt every
        // control click is swallowed until then.
        {"<Action Type=\"BuildingCompleted\" Places=\"Mill1\" WaitBuilt=\"true\"/>",
         {"click:Board", "built:Farm1", "click:Mill1", "list:Shop:0", "repaired:Mill1", "click:Board"}, "s-s---",
         true},
        {"<Action Type=\"BuildingCompleted\" Buildings=\"OnRoadStone\"/>", {"click:Board", "location:Rocks1"}, "--",
         true},
        {"<Action Type=\"BuildingCompleted\" Buildings=\"ProduceFarm\"/>", {"fire:Farm1"}, "-", true},
        {"<Action Type=\"BuildingCompleted\" WaitBuilt=\"True\"/>", {"click:Board"}, "-", false},
        // BuildingCompletedOrExist: the level's answer on a tick, or a build.
        {"<Action Type=\"BuildingCompletedOrExist\" Buildings=\"ProduceMill\"/>",
         {"shown", "exists:no", "tick:20", "repaired:Mill1"}, "...-", false},
        {"<Action Type=\"BuildingCompletedOrExist\" Buildings=\"ProduceMill\"/>", {"shown", "exists:yes", "tick:20"},
         "...", true},
        {"<Action Type=\"BuildingCompletedOrExist\" Buildings=\"ProduceMill\"/>", {"exists:yes", "tick:20"}, "..",
         false},
        {"<Action Type=\"BuildingCompletedOrExist\" Places=\"Mill1\"/>", {"built:Farm1", "built:Mill1"}, "--", true},
        // ObjectiveGroupCompleted and RandomResourceAppear.
        {"<Action Type=\"ObjectiveGroupCompleted\" Name=\"G2\"/>", {"group:G1", "click:Board", "group:G2"}, "---",
         true},
        {"<Action Type=\"RandomResourceAppear\" Buildings=\"ProduceMill\" Resources=\"Gold\"/>",
         {"resource:Farm1:Gold", "resource:Mill1:Food"}, "--", false},
        {"<Action Type=\"RandomResourceAppear\" Resources=\"Gold\"/>", {"resource:Farm1:Gold"}, "-", true},
        // The requests let everything pass and never complete by themselves.
        {"<Action Type=\"GeneratePauseRequest\"/><Action Type=\"GenerateTimeStopRequest\"/>"
         "<Action Type=\"LevelModifierRequest\"/>",
         {"shown", "click:Board", "list:Shop:0", "tick:1000"}, ".--.", false},
        // An unknown kind makes no action; the hint keeps the others.
        {"<Action Type=\"mouseclick\"/><Action Type=\"Nothing\"/><Action Type=\"FreePress\" Controls=\"Board\"/>",
         {"click:Board"}, "-", true},
        // Two actions: either completes the hint, and a click one swallows
        // is swallowed although the other lets it through.
        {"<Action Type=\"FreePress\" Controls=\"Board\"/><Action Type=\"ControlPress\" Controls=\"Other\"/>",
         {"click:Board"}, "s", true},
        {"<Action Type=\"FreePress\" Controls=\"Board\"/><Action Type=\"ControlPress\" Controls=\"Other\"/>",
         {"click:Other"}, "-", true},
        {"<Action Type=\"Timed\" Time=\"100\"/><Action Type=\"MouseClick\"/>", {"tick:100"}, ".", true},
    };
    for (const ActionCase& c : cases) {
        std::string trace = c.actions;
        for (const std::string& step : c.steps) trace += " " + step;
        SCOPED_TRACE(trace);
        RefHandle<XmlReader> reader = xmlReaderFor(std::string("<Actions>") + c.actions + "</Actions><After/>");
        ASSERT_TRUE(readToElement(*reader));
        RefHandle<TutorialHint> hint = makeRef<TutorialHint>();
        readActions(*reader, *hint);
        ASSERT_TRUE(reader->read());
        EXPECT_TRUE(reader->getNodeName() == u"After") << "the reader stops at the end of \"Actions\"";
        std::string answers;
        for (const std::string& step : c.steps) answers += run(*hint, step);
        EXPECT_EQ(answers, c.answers);
        EXPECT_EQ(hint->isCompleted(nullptr), c.complete);
    }
}

TEST_F(TutorialActionTable, KindsTellTheirTypeIdsAndWhichOnesWait) {
    const struct {
        const char* type;
        s32 id;
        bool waits;
    } kinds[] = {
        {"Timed", 1, true},
        {"MouseClick", 2, false},
        {"BuildingPress", 3, true},
        {"ControlPress", 4, true},
        {"FreePress", 4, true},
        {"ControlHover", 5, true},
        {"ListItemPress", 6, true},
        {"ListItemHovered", 7, false},
        {"ResourcesProduced", 8, false},
        {"WorkerArrived", 9, false},
        {"WorkerLeaved", 10, false},
        {"BuildingCompleted", 11, true},
        {"BuildingCompletedOrExist", 12, false},
        {"GeneratePauseRequest", 14, false},
        {"GenerateTimeStopRequest", 15, false},
        {"LevelModifierRequest", 16, false},
        {"ObjectiveGroupCompleted", 17, false},
        {"RandomResourceAppear", 18, false},
        {"GenerateBrokenBuildingRequest", 0, false},
        {"GenerateFireBuildingRequest", 0, false},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.type);
        RefHandle<TutorialAction> action = createTutorialAction(stringw(kind.type));
        ASSERT_TRUE(action);
        EXPECT_EQ(action->typeId(), kind.id);
        EXPECT_EQ(action->categoryMask, 0u);
        RefHandle<TutorialHint> hint = makeRef<TutorialHint>();
        hint->actions.push_back(action);
        EXPECT_EQ(hint->hasWaitingAction(), kind.waits);
    }
    EXPECT_FALSE(createTutorialAction(stringw(u"timed")));
    EXPECT_FALSE(createTutorialAction(stringw()));
}

TEST_F(TutorialActionTable, RequestsPostToTheSinkWhenShownAndWhenTheHintEnds) {
    RefHandle<XmlReader> reader = xmlReaderFor(
        "<Actions>"
        "<Action Type=\"GeneratePauseRequest\"/>"
        "<Action Type=\"GeneratePauseRequest\" Value=\"false\"/>"
        "<Action Type=\"GeneratePauseRequest\" Value=\"yes\"/>"
        "<Action Type=\"GenerateTimeStopRequest\" Value=\"true\"/>"
        "<Action Type=\"LevelModifierRequest\" Modifier=\"BuildTimeM\"/>"
        "<Action Type=\"LevelModifierRequest\" Modifier=\"OnRoadTimeM\" Value=\"0.25\"/>"
        "<Action Type=\"GenerateBrokenBuildingRequest\" BuildingTypes=\"ProduceMill; ProduceFarm\"/>"
        "<Action Type=\"GenerateFireBuildingRequest\" PlaceNames=\" Mill1 ;;\"/>"
        "</Actions>");
    ASSERT_TRUE(readToElement(*reader));
    RefHandle<TutorialHint> hint = makeRef<TutorialHint>();
    readActions(*reader, *hint);
    ASSERT_EQ(hint->actions.size(), 8u);
    // Without a sink nothing is posted, and the building requests wait.
    hint->attachActions(nullptr);
    hint->updateActions(20);
    EXPECT_FALSE(hint->isCompleted(nullptr));

    hint->attachActions(sink_.get());
    // Shown: the pauses post their value (true without one), the clock stop
    // its value; the modifiers wait for the hint's end.
    EXPECT_EQ(sink_->take(), (std::vector<std::string>{"4134 true", "4134 false", "4134 false", "4135 true"}));
    EXPECT_FALSE(hint->isCompleted(nullptr));
    // The building requests go out once, at the first tick, and then count
    // as complete so that their hint ends.
    hint->updateActions(20);
    EXPECT_EQ(sink_->take(), (std::vector<std::string>{"4131", "4141"}));
    EXPECT_TRUE(hint->isCompleted(nullptr));
    hint->updateActions(20);
    EXPECT_TRUE(sink_->take().empty());
    auto* broken = static_cast<TutorialActionGenerateBrokenBuildingRequest*>(hint->actions[6].get());
    EXPECT_EQ(broken->buildingTypes.size(), 2u);
    auto* fire = static_cast<TutorialActionGenerateFireBuildingRequest*>(hint->actions[7].get());
    ASSERT_EQ(fire->placeNames.size(), 1u);
    EXPECT_EQ(fire->placeNames[0], NameId("Mill1"));
    // The hint ends: only the pause without a value resumes; the modifiers
    // are requested now, 1.0 when no value is given.
    for (const RefHandle<TutorialAction>& action : hint->actions) action->onHintCompleted();
    EXPECT_EQ(sink_->take(), (std::vector<std::string>{"4134 false", "4137 1 BuildTimeM", "4137 0.25 OnRoadTimeM"}));
}

TEST_F(TutorialActionTable, ARequestNobodyTakesTravelsUpFromTheSink) {
    RefHandle<BaseNode> top = makeRef<BaseNode>(ResourceKey());
    top->categoryMask |= EventCategory::Game;
    RefHandle<GameEventLog> heard = makeRef<GameEventLog>();
    top->addPreHandler(heard.get());
    RefHandle<BaseNode> sink = makeRef<BaseNode>(ResourceKey(), top.get());
    sink->categoryMask |= EventCategory::Game;
    RefHandle<TutorialAction> pause = createTutorialAction(stringw(u"GeneratePauseRequest"));
    pause->setEventSink(sink.get());
    EXPECT_EQ(heard->take(), (std::vector<std::string>{"4134 true"}));
    // Taken by the sink, it goes no further.
    RefHandle<GameEventLog> taker = makeRef<GameEventLog>();
    taker->handles = true;
    sink->addPreHandler(taker.get());
    pause->onHintCompleted();
    EXPECT_EQ(taker->take(), (std::vector<std::string>{"4134 false"}));
    EXPECT_TRUE(heard->take().empty());
}

}  // namespace
}  // namespace game::test

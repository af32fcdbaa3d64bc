// The game events' kind tests and the posting rule: offered to the target,
// then routed up from it.
#include "game/base/game_events.h"

#include <gtest/gtest.h>

#include <vector>

namespace game {
namespace {

// An event answers to its own id, to the kinds above it and to 0, but not to a sibling. The stock
// event sits directly under the game kind, while the fire request has the request kind in between.
TEST(GameEventsTest, KindsAnswerOwnIdTheGameKindAndZero) {
    RefHandle<CEvent> stock = makeRef<GEventStockChanged>(map<NameId, s32>());
    EXPECT_EQ(stock->typeId(), GameEventId::StockChanged);
    EXPECT_EQ(stock->category, static_cast<u32>(EventCategory::Game));
    EXPECT_TRUE(stock->isKindOf(GameEventId::StockChanged));
    EXPECT_TRUE(stock->isKindOf(GameEventId::Game));
    EXPECT_TRUE(stock->isKindOf(0));
    EXPECT_FALSE(stock->isKindOf(GameEventId::Request));
    EXPECT_FALSE(stock->isKindOf(GameEventId::AvailabilityChanged));

    RefHandle<CEvent> request = makeRef<GEventFireBuildingRequest>(array<NameId>(), array<NameId>());
    EXPECT_TRUE(request->isKindOf(GameEventId::FireBuildingRequest));
    EXPECT_TRUE(request->isKindOf(GameEventId::Request));
    EXPECT_TRUE(request->isKindOf(GameEventId::Game));
    EXPECT_FALSE(request->isKindOf(GameEventId::BrokenBuildingRequest));

    RefHandle<CEvent> complete = makeRef<GEventLevelComplete>();
    EXPECT_EQ(complete->typeId(), GameEventId::LevelComplete);
    EXPECT_TRUE(complete->isKindOf(GameEventId::Game));
}

// A receiver with a parent that records what reaches it.
class Recorder : public EventReceiver {
public:
    // The log is borrowed and shared by all recorders of a test, so it must outlive them; takes is
    // the answer given to every event.
    Recorder(std::vector<const char*>* log, const char* name, bool takes)
        : EventReceiver(EventCategory::Game), log_(log), name_(name), takes_(takes) {}
    // Writes the name before answering, so refused offers are logged too.
    bool handleEvent(CEvent*) override {
        log_->push_back(name_);
        return takes_;
    }
    // Climbs only in SelfThenUp mode, by handing the event to the parent's own route. Without a
    // parent it returns false, which ends the climb.
    bool routeToParent(u32 mode, CEvent* event) override {
        if (!parent) return false;
        if (mode == RouteMode::SelfThenUp) return parent->route(mode, event);
        return false;
    }
    RefHandle<Recorder> parent;

private:
    std::vector<const char*>* log_;
    const char* name_;
    bool takes_;
};

// The level refuses and the root takes, so the log reads level, root and the post returns true.
TEST(GameEventsTest, PostingOffersTheTargetThenRoutesUp) {
    std::vector<const char*> log;
    RefHandle<Recorder> root = makeRef<Recorder>(&log, "root", true);
    RefHandle<Recorder> level = makeRef<Recorder>(&log, "level", false);
    level->parent = root;
    EXPECT_TRUE(postNewGameEvent<GEventAvailabilityChanged>(level.get()));
    ASSERT_EQ(log.size(), 2u);
    EXPECT_STREQ(log[0], "level");
    EXPECT_STREQ(log[1], "root");

    log.clear();
    RefHandle<Recorder> taker = makeRef<Recorder>(&log, "taker", true);
    taker->parent = root;
    EXPECT_TRUE(postNewGameEvent<GEventPlayerArrived>(taker.get()));
    // One entry: the taker accepted, so its parent root was not asked.
    EXPECT_EQ(log.size(), 1u);
    // A null target is allowed and reports the event as not taken.
    EXPECT_FALSE(postNewGameEvent<GEventPlayerArrived>(nullptr));
}

}  // namespace
}  // namespace game

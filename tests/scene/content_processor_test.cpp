// The processors registry: the stock slots, first registration wins, and
// device events handed to the processors that listen to them.
#include "engine/scene/content_processor.h"

#include "engine/core/engine_events.h"
#include "engine/core/file_system.h"
#include "engine/scene/node_factory.h"
#include "engine/scene/scene_ids.h"
#include "engine/video/null/null_driver.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace kyr {
namespace {

// Logs what reaches it to a shared vector, driver events through the hooks below and input in
// handleEvent. The mask given to the base class decides which event categories it gets; load and
// save only satisfy the interface.
class RecordingProcessor : public IContentProcessor {
public:
    RecordingProcessor(u32 type, u32 mask, std::vector<std::string>* log, const char* name)
        : IContentProcessor(mask), type_(type), log_(log), name_(name) {}

    bool handleEvent(CEvent* event) override {
        // Input has no hook in this class, so it is noted here; the base class then calls the
        // hooks for the driver events.
        if (event->isKindOf(EventId::Input)) log_->push_back(std::string(name_) + " input");
        return IContentProcessor::handleEvent(event);
    }
    u32 getContentType() const override { return type_; }
    RefHandle<Resource> load(CContentManager*, IInputFile*, const ResourceKey&) override { return nullptr; }
    bool save(CContentManager*, Resource*, IOutputFile*, void*) override { return false; }
    void onCachedContentEvent(CEvent*, ContentCache&) override {}
    bool onVideoDriverDestroyed(CEventDeviceVideoDriverDestroyed*) override { return note("video-"); }
    bool onVideoDriverCreated(CEventDeviceVideoDriverCreated*) override { return note("video+"); }
    bool onAudioDriverDestroyed(CEventDeviceAudioDriverDestroyed*) override { return note("audio-"); }
    bool onAudioDriverCreated(CEventDeviceAudioDriverCreated*) override { return note("audio+"); }

protected:
    ~RecordingProcessor() override = default;

private:
    bool note(const char* what) {
        log_->push_back(std::string(name_) + " " + what);
        // Even a processor that claims the event does not stop the others.
        return true;
    }

    u32 type_;
    std::vector<std::string>* log_;
    const char* name_;
};

RefHandle<IContentProcessor> makeRecordingImage(const ContentProcessorServices&) {
    // Static because the processor keeps the pointer after this function returns.
    static std::vector<std::string> ignored;
    return RefHandle<IContentProcessor>(makeRef<RecordingProcessor>(kContentImage, 0, &ignored, "stock image"));
}

class ProcessorsTest : public ::testing::Test {
protected:
    // Makers are set for the whole process, not for one registry. Left in place, this file's image
    // maker would fill the image slot in later tests, and a processor they register for that type
    // would be refused.
    ~ProcessorsTest() override { resetStockProcessorMakers(); }

    RefHandle<CFileSystem> fileSystem_ = makeRef<CFileSystem>();
    RefHandle<NodeFactory> factory_ = makeRef<NodeFactory>();
};

TEST_F(ProcessorsTest, StockSlotsAndFirstRegistrationWins) {
    RefHandle<CContentProcessorsManager> bare =
        makeRef<CContentProcessorsManager>(nullptr, nullptr, fileSystem_.get(), factory_.get());
    ASSERT_NE(bare->getProcessor(kContentSceneNode), nullptr);
    EXPECT_EQ(bare->getProcessor(kContentSceneNode)->getContentType(), kContentSceneNode);
    // A type nobody serves gives null. With no maker set by a later subsystem, the scene node
    // processor is the only one.
    EXPECT_EQ(bare->getProcessor(kContentFilePath), nullptr);
    EXPECT_EQ(bare->getProcessorCount(), 1u);

    // A later subsystem fills its slot before the registry is made.
    EXPECT_FALSE(setStockProcessorMaker(fourcc("none"), &makeRecordingImage));
    // True means the type has a stock slot; an unknown code such as the one above is refused. The
    // maker runs when a registry is constructed, so it has to be set before the next statement.
    EXPECT_TRUE(setStockProcessorMaker(kContentImage, &makeRecordingImage));
    RefHandle<CContentProcessorsManager> registry =
        makeRef<CContentProcessorsManager>(nullptr, nullptr, fileSystem_.get(), factory_.get());
    EXPECT_EQ(registry->getProcessorCount(), 2u);
    IContentProcessor* stockImage = registry->getProcessor(kContentImage);
    ASSERT_NE(stockImage, nullptr);

    std::vector<std::string> log;
    RefHandle<RecordingProcessor> second = makeRef<RecordingProcessor>(kContentImage, 1, &log, "second");
    registry->registerProcessor(second.get());
    registry->registerProcessor(nullptr);
    EXPECT_EQ(registry->getProcessor(kContentImage), stockImage);
    // Only the local handle counts: a refused processor is not referenced by the registry.
    EXPECT_EQ(second->getReferenceCount(), 1);
    EXPECT_EQ(registry->getProcessorCount(), 2u);
}

TEST_F(ProcessorsTest, DeviceEventsReachListeningProcessorsInRegistrationOrder) {
    // adopt takes over the reference createNullDriver returns instead of adding one, so the counts
    // below hold no stray reference.
    RefHandle<IGraphicsDriver> first = RefHandle<IGraphicsDriver>::adopt(createNullDriver(fileSystem_.get(), {64, 64}, 32));
    RefHandle<IGraphicsDriver> next = RefHandle<IGraphicsDriver>::adopt(createNullDriver(fileSystem_.get(), {64, 64}, 32));
    // Taken as a baseline, as the count of a driver on its own need not be one.
    const s32 unheld = first->getReferenceCount();
    RefHandle<CContentProcessorsManager> registry =
        makeRef<CContentProcessorsManager>(first.get(), nullptr, fileSystem_.get(), factory_.get());
    EXPECT_EQ(registry->getVideoDriver(), first.get());
    // The registry and the scene processor hold it.
    EXPECT_EQ(first->getReferenceCount(), unheld + 2);

    std::vector<std::string> log;
    // The elements must all have one tuple type for the braced list, hence the explicit u32
    // values. "deaf" has an empty mask and is registered between the other two to show that it is
    // passed over.
    for (const auto& [type, mask, name] : {std::tuple{fourcc("tstb"), u32{EventCategory::Device}, "b"},
                                           std::tuple{fourcc("tsta"), 0u, "deaf"},
                                           std::tuple{fourcc("tstc"), EventCategory::Device | EventCategory::Keyboard, "c"}}) {
        RefHandle<RecordingProcessor> processor = makeRef<RecordingProcessor>(type, mask, &log, name);
        registry->registerProcessor(processor.get());
    }

    RefHandle<CEvent> destroyed = makeRef<CEventDeviceVideoDriverDestroyed>();
    RefHandle<CEvent> created = makeRef<CEventDeviceVideoDriverCreated>(next.get());
    RefHandle<CEvent> audioGone = makeRef<CEventDeviceAudioDriverDestroyed>();
    RefHandle<CEvent> key = makeRef<CEventInputKeyDown>(u'a', 65u, false, false, false, false);
    EXPECT_FALSE(registry->route(RouteMode::SelfThenChildren, destroyed.get()));
    // The registry drops its own pointer on the event, and the reference count checked next shows
    // that the scene processor did too.
    EXPECT_EQ(registry->getVideoDriver(), nullptr);
    // Nothing keeps the destroyed driver alive.
    EXPECT_EQ(first->getReferenceCount(), unheld);
    EXPECT_FALSE(registry->route(RouteMode::SelfThenChildren, created.get()));
    EXPECT_EQ(registry->getVideoDriver(), next.get());
    EXPECT_FALSE(registry->route(RouteMode::SelfThenChildren, audioGone.get()));
    EXPECT_FALSE(registry->route(RouteMode::SelfThenChildren, key.get()));
    // Registration order holds within each event, "deaf" is absent, and the key press reaches only
    // "c", whose mask has the Keyboard bit.
    EXPECT_EQ(log, (std::vector<std::string>{"b video-", "c video-", "b video+", "c video+", "b audio-", "c audio-",
                                             "c input"}));
}

}  // namespace
}  // namespace kyr

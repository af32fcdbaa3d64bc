// The processor base's device-event map, the stock processor slots and the
// processors registry.
#include "engine/scene/content_processor.h"

#include "engine/audio/audio_driver.h"
#include "engine/core/file_system.h"
#include "engine/scene/node_factory.h"
#include "engine/scene/scene_ids.h"
#include "engine/scene/scene_processor.h"
#include "engine/video/graphics_driver.h"

namespace kyr {

// --- IContentProcessor -------------------------------------------------------

const EventMap& IContentProcessor::getEventMap() {
    // Built once, on the first call, on top of the base's entries. The four handlers are virtual,
    // so a processor that holds a driver overrides the operation it needs and adds no map entry of
    // its own.
    static const EventMap eventMap = extendEventMap(
        EventReceiver::getEventMap(),
        {
            {EventId::DeviceVideoDriverDestroyed, eventHandler<&IContentProcessor::onVideoDriverDestroyed>},
            {EventId::DeviceVideoDriverCreated, eventHandler<&IContentProcessor::onVideoDriverCreated>},
            {EventId::DeviceAudioDriverDestroyed, eventHandler<&IContentProcessor::onAudioDriverDestroyed>},
            {EventId::DeviceAudioDriverCreated, eventHandler<&IContentProcessor::onAudioDriverCreated>},
        });
    return eventMap;
}

// --- Stock processor slots ---------------------------------------------------

namespace {

// An entry's position here is also its slot in StockMakers::makers, and the order in which a new
// registry makes its processors. Each type may stand here only once, since slotOf stops at the
// first match.
constexpr u32 kStockOrder[kStockProcessorCount] = {
    kContentImageTexture, kContentAtlasTexture, kContentAtlasTextureCollection, kContentImage,
    kContentSceneNode,    kContentFont,         kContentParticleCollection,     kContentParticleEmitter,
    kContentSound,        kContentSoundPack,
};

// Runs parallel to kStockOrder: makers[i] makes the processor for kStockOrder[i], and a null maker
// means that a new registry skips that type.
struct StockMakers {
    ContentProcessorMaker makers[kStockProcessorCount] = {};

    StockMakers() { reset(); }
    void reset() {
        for (ContentProcessorMaker& maker : makers) maker = nullptr;
        // The slot, 4 in the present order, is used without a check for -1, so kContentSceneNode
        // has to stay in kStockOrder.
        makers[slotOf(kContentSceneNode)] = &makeSceneNodeProcessor;
    }
    static s32 slotOf(u32 contentType) {
        for (u32 i = 0; i < kStockProcessorCount; ++i) {
            if (kStockOrder[i] == contentType) return static_cast<s32>(i);
        }
        return -1;
    }
};

StockMakers& stockMakers() {
    // Created on first use, so a maker can be installed even during static initialization of
    // another source file.
    static StockMakers makers;
    return makers;
}

}  // namespace

const u32* stockProcessorOrder() { return kStockOrder; }

bool setStockProcessorMaker(u32 contentType, ContentProcessorMaker maker) {
    const s32 slot = StockMakers::slotOf(contentType);
    if (slot < 0) return false;
    // A null maker empties the slot. Registries that already exist don't change, because they read
    // the makers only in their constructor.
    stockMakers().makers[slot] = maker;
    return true;
}

ContentProcessorMaker getStockProcessorMaker(u32 contentType) {
    const s32 slot = StockMakers::slotOf(contentType);
    // Null stands for two cases: a type outside the stock order and a slot with no maker
    // installed.
    return slot < 0 ? nullptr : stockMakers().makers[slot];
}

void resetStockProcessorMakers() { stockMakers().reset(); }

// --- CContentProcessorsManager -----------------------------------------------

CContentProcessorsManager::CContentProcessorsManager(IGraphicsDriver* videoDriver, IAudioDriver* audioDriver,
                                                     CFileSystem* fileSystem, NodeFactory* nodeFactory)
    : EventReceiver(EventCategory::Device),
      videoDriver_(RefHandle<IGraphicsDriver>::share(videoDriver)),
      audioDriver_(RefHandle<IAudioDriver>::share(audioDriver)),
      fileSystem_(RefHandle<CFileSystem>::share(fileSystem)),
      nodeFactory_(RefHandle<NodeFactory>::share(nodeFactory)) {
    const ContentProcessorServices services{videoDriver, audioDriver, fileSystem, nodeFactory};
    for (u32 i = 0; i < kStockProcessorCount; ++i) {
        const ContentProcessorMaker maker = stockMakers().makers[i];
        if (!maker) continue;
        RefHandle<IContentProcessor> processor = maker(services);
        // A maker may return null, which registerProcessor ignores. The local handle keeps the
        // processor alive until the registry has taken its own reference.
        registerProcessor(processor.get());
    }
}

CContentProcessorsManager::~CContentProcessorsManager() {
    // The processors go before the services they were made with.
    processors_.clear();
}

const EventMap& CContentProcessorsManager::getEventMap() {
    static const EventMap eventMap = extendEventMap(
        EventReceiver::getEventMap(),
        {
            {EventId::DeviceVideoDriverDestroyed, eventHandler<&CContentProcessorsManager::onVideoDriverDestroyed>},
            {EventId::DeviceVideoDriverCreated, eventHandler<&CContentProcessorsManager::onVideoDriverCreated>},
        });
    return eventMap;
}

bool CContentProcessorsManager::routeToChildren(u32, CEvent* event) {
    if (!event) return false;
    // Held for the delivery: a processor's handler may not take the list
    // away under the walk.
    const array<RefHandle<IContentProcessor>> processors = processors_;
    // Keeps the event alive to the end of the loop, even if a handler lets go of the last other
    // reference.
    RefHandle<CEvent> keepEvent = RefHandle<CEvent>::share(event);
    for (const RefHandle<IContentProcessor>& processor : processors) {
        // The result is dropped on purpose: a processor that returns true doesn't keep the event
        // from those after it.
        if (processor->accepts(event)) (void)processor->handleEvent(event);
    }
    return false;
}

IContentProcessor* CContentProcessorsManager::getProcessor(u32 contentType) const {
    for (const RefHandle<IContentProcessor>& processor : processors_) {
        if (processor->getContentType() == contentType) return processor.get();
    }
    return nullptr;
}

void CContentProcessorsManager::registerProcessor(IContentProcessor* processor) {
    // The first processor of a type wins, so a stock one can't be replaced by registering another
    // later; its maker has to be set before the registry is constructed.
    if (!processor || getProcessor(processor->getContentType())) return;
    processors_.push_back(RefHandle<IContentProcessor>::share(processor));
}

bool CContentProcessorsManager::onVideoDriverDestroyed(CEventDeviceVideoDriverDestroyed*) {
    // Gives up only the registry's own reference; processors with the device category in their
    // mask get the event through routeToChildren and let go of theirs in their own handlers.
    videoDriver_ = nullptr;
    return false;
}

bool CContentProcessorsManager::onVideoDriverCreated(CEventDeviceVideoDriverCreated* event) {
    videoDriver_.reset(event->driver);
    return false;
}

}  // namespace kyr

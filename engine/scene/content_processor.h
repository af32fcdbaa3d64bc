// Content processors load and save one kind of content each; the registry
// holds them, finds the one of a content type for the content manager, and
// hands device events on to those that hold a driver.
#pragma once

#include "engine/core/array.h"
#include "engine/core/engine_events.h"
#include "engine/core/event.h"
#include "engine/core/map.h"
#include "engine/core/name_id.h"
#include "engine/core/ref_counted.h"
#include "engine/core/resource.h"
#include "engine/core/types.h"

namespace kyr {

class CContentManager;
class CFileSystem;
class IAudioDriver;
class IGraphicsDriver;
class IInputFile;
class IOutputFile;
class NodeFactory;

// The content manager's cache of one content type: name id of the content's
// key to the cached object, one reference each.
using ContentCache = map<NameIdW, RefHandle<Resource>>;

class IContentProcessor : public EventReceiver {
    // Events 11 to 14 call the four driver operations below.
    KYR_EVENT_MAP(IContentProcessor, EventReceiver)
public:
    // The rank in which the content manager hands device events to the
    // processors' caches, lowest first.
    [[nodiscard]] virtual s32 getPriority() const { return 0; }
    [[nodiscard]] virtual u32 getContentType() const = 0;
    // A new object carrying key, one reference for the caller; null on failure.
    [[nodiscard]] virtual RefHandle<Resource> load(CContentManager* manager, IInputFile* file,
                                                   const ResourceKey& key) = 0;
    // The parameter is passed through from the content manager's save.
    [[nodiscard]] virtual bool save(CContentManager* manager, Resource* content, IOutputFile* file,
                                    void* parameter) = 0;
    // A device event with the content manager's cache of this processor's type.
    virtual void onCachedContentEvent(CEvent* event, ContentCache& cache) = 0;

    virtual bool onVideoDriverDestroyed(CEventDeviceVideoDriverDestroyed*) { return false; }
    virtual bool onVideoDriverCreated(CEventDeviceVideoDriverCreated*) { return false; }
    virtual bool onAudioDriverDestroyed(CEventDeviceAudioDriverDestroyed*) { return false; }
    virtual bool onAudioDriverCreated(CEventDeviceAudioDriverCreated*) { return false; }

protected:
    // A processor hears device events only when its mask includes the device
    // category; those that hold a driver set it.
    explicit IContentProcessor(u32 categoryMask = 0) : EventReceiver(categoryMask) {}
    ~IContentProcessor() override = default;
};

// What the stock processors are made with.
struct ContentProcessorServices {
    IGraphicsDriver* videoDriver = nullptr;
    IAudioDriver* audioDriver = nullptr;
    CFileSystem* fileSystem = nullptr;
    NodeFactory* nodeFactory = nullptr;
};

// Makes one stock processor (one reference for the caller), or null.
using ContentProcessorMaker = RefHandle<IContentProcessor> (*)(const ContentProcessorServices& services);

// The stock processors are made in this order of content types by every new
// registry. The scene-tree processor is built in; the subsystems of the other
// kinds (images, textures, fonts, particles, sounds) install their makers at
// start-up, before the registry is created.
inline constexpr u32 kStockProcessorCount = 10;
[[nodiscard]] const u32* stockProcessorOrder();
// False for a type outside the stock order.
bool setStockProcessorMaker(u32 contentType, ContentProcessorMaker maker);
[[nodiscard]] ContentProcessorMaker getStockProcessorMaker(u32 contentType);
// Back to the built-in makers only (for tests).
void resetStockProcessorMakers();

class CContentProcessorsManager : public EventReceiver {
    // Events 11 and 12 update the held video driver.
    KYR_EVENT_MAP(CContentProcessorsManager, EventReceiver)
public:
    // The device listens it at this priority, ahead of every other listener.
    static constexpr s32 kListenerPriority = -1;

    // Holds a reference to each of the four (any may be null), then makes and
    // registers the stock processors.
    CContentProcessorsManager(IGraphicsDriver* videoDriver, IAudioDriver* audioDriver, CFileSystem* fileSystem,
                              NodeFactory* nodeFactory);

    CContentProcessorsManager(const CContentProcessorsManager&) = delete;
    CContentProcessorsManager& operator=(const CContentProcessorsManager&) = delete;

    // Offers the event to every processor, in registration order, whose mask
    // matches its category. False, so that delivery goes on.
    bool routeToChildren(u32 mode, CEvent* event) override;

    // The processor of the type, or null; no reference is added.
    [[nodiscard]] IContentProcessor* getProcessor(u32 contentType) const;
    // Null is ignored, and so is a second processor of a registered type.
    void registerProcessor(IContentProcessor* processor);
    [[nodiscard]] u32 getProcessorCount() const { return processors_.size(); }

    virtual bool onVideoDriverDestroyed(CEventDeviceVideoDriverDestroyed* event);
    virtual bool onVideoDriverCreated(CEventDeviceVideoDriverCreated* event);

    [[nodiscard]] IGraphicsDriver* getVideoDriver() const { return videoDriver_.get(); }
    [[nodiscard]] IAudioDriver* getAudioDriver() const { return audioDriver_.get(); }
    [[nodiscard]] CFileSystem* getFileSystem() const { return fileSystem_.get(); }
    [[nodiscard]] NodeFactory* getNodeFactory() const { return nodeFactory_.get(); }

protected:
    ~CContentProcessorsManager() override;

private:
    RefHandle<IGraphicsDriver> videoDriver_;
    RefHandle<IAudioDriver> audioDriver_;
    RefHandle<CFileSystem> fileSystem_;
    RefHandle<NodeFactory> nodeFactory_;
    array<RefHandle<IContentProcessor>> processors_;
};

}  // namespace kyr

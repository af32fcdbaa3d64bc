// Where every piece of loadable content comes from: asked for by content type
// and path, it is answered from the cache or loaded through the type's
// processor, cached, and handed out as the cached object itself, a clone of
// it, or on its own, by the content's flags.
#pragma once

#include "engine/core/array.h"
#include "engine/core/event.h"
#include "engine/core/engine_events.h"
#include "engine/core/map.h"
#include "engine/core/name_id.h"
#include "engine/core/ref_counted.h"
#include "engine/core/resource.h"
#include "engine/core/string_types.h"
#include "engine/core/types.h"
#include "engine/scene/content_processor.h"

#include <set>
#include <utility>

namespace kyr {

class CFileSystem;
class IGraphicsDriver;
class IInputFile;

class CContentManager : public EventReceiver, public ContentLookup {
    // Events 11 and 12 update the held video driver; delivery goes on.
    KYR_EVENT_MAP(CContentManager, EventReceiver)
public:
    // The game listens it to the device at this priority.
    static constexpr s32 kListenerPriority = 1;

    // Holds a reference to each of the three (any may be null).
    CContentManager(IGraphicsDriver* videoDriver, CFileSystem* fileSystem, CContentProcessorsManager* processors);

    CContentManager(const CContentManager&) = delete;
    CContentManager& operator=(const CContentManager&) = delete;

    // Offers the event, with each type's cache, to the processors by their
    // priority. False.
    bool routeToChildren(u32 mode, CEvent* event) override;

    virtual void setCachingEnabled(bool enabled) { cachingEnabled_ = enabled; }
    [[nodiscard]] virtual bool isCachingEnabled() const { return cachingEnabled_; }

    // Content read from an open file, keyed by the file's name.
    [[nodiscard]] virtual RefHandle<Resource> getFromFile(u32 type, IInputFile* file);
    // Content by path; relative names are resolved against the top of the
    // directory stack first, and '\' in them is taken as '/'. Null for an
    // empty name, a missing file (one warning per name, naming the file that
    // asked for it and any name that differs only in case), a type without
    // processor (one warning per type) or a failed load (the processor's to
    // report).
    [[nodiscard]] RefHandle<Resource> get(u32 type, const stringw& name, bool relative) override;
    // The cached object of that type under the key's name; no reference added.
    [[nodiscard]] virtual Resource* findCached(u32 type, const ResourceKey& key) const;
    // Writes content through the type's processor. The old file is replaced
    // only when the processor produced all of its data; otherwise it stays
    // as it was and the result is false.
    [[nodiscard]] virtual bool save(u32 type, Resource* content, const stringw& path, void* parameter);
    // False for null, with caching off, for never-cached content and when
    // the place is taken (the stored object stays).
    virtual bool addToCacheAs(const ResourceKey& key, Resource* content);
    virtual bool addToCache(Resource* content);
    // Drops whatever is cached under the content's type and key name.
    virtual void removeFromCache(Resource* content);
    // Drops every cached object that only the cache holds. That includes the
    // atlas textures of a collection that "Uses" loaded and let go, once no
    // node shows them: code that asks for atlas textures by name later keeps
    // their collection loaded itself.
    virtual void releaseUnused();
    virtual void clear();

    virtual void pushDirectory(const stringw& path);
    // The top entry, removed; empty text (and nothing removed) when only the
    // bottom entry is left.
    virtual stringw popDirectory();
    [[nodiscard]] stringw absolutePath(const stringw& path) const override;
    [[nodiscard]] stringw relativePath(const stringw& path) const override;
    [[nodiscard]] const stringw& getCurrentDirectory() const;

    virtual bool onVideoDriverDestroyed(CEventDeviceVideoDriverDestroyed* event);
    virtual bool onVideoDriverCreated(CEventDeviceVideoDriverCreated* event);

    [[nodiscard]] IGraphicsDriver* getVideoDriver() const { return videoDriver_.get(); }
    [[nodiscard]] CFileSystem* getFileSystem() const { return fileSystem_.get(); }
    [[nodiscard]] CContentProcessorsManager* getProcessors() const { return processors_.get(); }
    // How many objects of a type are cached.
    [[nodiscard]] u32 getCachedCount(u32 type) const;

protected:
    ~CContentManager() override;

private:
    [[nodiscard]] RefHandle<Resource> load(u32 type, const ResourceKey& key, IInputFile* file);
    [[nodiscard]] IContentProcessor* processorFor(u32 type, const stringw& path);
    void reportMissing(u32 type, const stringw& path);
    // A path on disk as the name it has below a mounted folder; the path
    // itself when it lies in none.
    [[nodiscard]] stringw contentNameOf(const stringw& path) const;
    [[nodiscard]] RefHandle<Resource> handOut(Resource* content) const;

    RefHandle<IGraphicsDriver> videoDriver_;
    RefHandle<CFileSystem> fileSystem_;
    bool cachingEnabled_ = true;
    RefHandle<CContentProcessorsManager> processors_;
    array<stringw> directories_;
    map<u32, ContentCache> cache_;
    // What was already reported, so each is said once.
    std::set<u32> unprocessedTypes_;
    std::set<std::pair<u32, s32>> reportedMissing_;
};

}  // namespace kyr

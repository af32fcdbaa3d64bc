// The content cache, the directory stack and the handing out of content by
// its flags.
#include "engine/scene/content_manager.h"

#include "engine/core/archive_folder.h"
#include "engine/core/core_ids.h"
#include "engine/core/file_objects.h"
#include "engine/core/file_system.h"
#include "engine/core/logger.h"
#include "engine/scene/file_replacement.h"
#include "engine/scene/scene_ids.h"
#include "engine/video/graphics_driver.h"

#include <algorithm>
#include <vector>

namespace kyr {

namespace {

// Image-like content whose file may have been converted to the engine's own
// image format under the same name.
bool mayFallBackToKimg(u32 type) {
    return type == kContentImage || type == kContentImageTexture || type == kContentAtlasTexture;
}

stringw withKimgExtension(const stringw& path) {
    const s32 dot = path.findLast(u'.');
    stringw stem = dot >= 0 ? path.subString(0, dot) : path;
    return stem + u".kimg";
}

bool isAbsoluteName(const stringw& path) {
    return !path.empty() && (isPathSeparator(path[0]) || !getPathRoot(path).empty());
}

// A content code as its four letters, first letter in the lowest byte.
stringw contentCodeText(u32 type) {
    c16 text[5] = {};
    for (u32 i = 0; i < 4; ++i) {
        const c16 c = static_cast<c16>((type >> (8 * i)) & 0xFFu);
        text[i] = c >= 0x20 && c < 0x7F ? c : u'?';
    }
    return stringw(text);
}

}  // namespace

CContentManager::CContentManager(IGraphicsDriver* videoDriver, CFileSystem* fileSystem,
                                 CContentProcessorsManager* processors)
    : EventReceiver(EventCategory::Device),
      videoDriver_(RefHandle<IGraphicsDriver>::share(videoDriver)),
      fileSystem_(RefHandle<CFileSystem>::share(fileSystem)),
      processors_(RefHandle<CContentProcessorsManager>::share(processors)) {
    // The bottom of the stack, never removed.
    directories_.push_back(stringw());
}

CContentManager::~CContentManager() { clear(); }

const EventMap& CContentManager::getEventMap() {
    static const EventMap eventMap = extendEventMap(
        EventReceiver::getEventMap(),
        {
            {EventId::DeviceVideoDriverDestroyed, eventHandler<&CContentManager::onVideoDriverDestroyed>},
            {EventId::DeviceVideoDriverCreated, eventHandler<&CContentManager::onVideoDriverCreated>},
        });
    return eventMap;
}

bool CContentManager::onVideoDriverDestroyed(CEventDeviceVideoDriverDestroyed*) {
    videoDriver_ = nullptr;
    return false;
}

bool CContentManager::onVideoDriverCreated(CEventDeviceVideoDriverCreated* event) {
    videoDriver_.reset(event->driver);
    return false;
}

bool CContentManager::routeToChildren(u32, CEvent* event) {
    if (!event || !processors_) return false;
    struct Offer {
        RefHandle<IContentProcessor> processor;
        u32 type;
        s32 priority;
    };
    std::vector<Offer> offers;
    // The type map is ordered by code, so the offers start in ascending order.
    for (auto it = cache_.getIterator(); !it.atEnd(); ++it) {
        IContentProcessor* processor = processors_->getProcessor(it.getKey());
        if (!processor || it->value.empty()) continue;
        offers.push_back({RefHandle<IContentProcessor>::share(processor), it.getKey(), processor->getPriority()});
    }
    std::stable_sort(offers.begin(), offers.end(),
                     [](const Offer& a, const Offer& b) { return a.priority < b.priority; });
    RefHandle<CEvent> keepEvent = RefHandle<CEvent>::share(event);
    for (Offer& offer : offers) {
        // Looked up again: an earlier processor may have cleared the cache.
        auto typeIt = cache_.find(offer.type);
        if (!typeIt.atEnd()) offer.processor->onCachedContentEvent(event, typeIt->value);
    }
    return false;
}

RefHandle<Resource> CContentManager::handOut(Resource* content) const {
    const u32 flags = content->getContentFlags();
    if (flags & (kContentFlagNeverCache | kContentFlagShared)) return RefHandle<Resource>::share(content);
    return content->clone();
}

IContentProcessor* CContentManager::processorFor(u32 type, const stringw& path) {
    IContentProcessor* processor = processors_ ? processors_->getProcessor(type) : nullptr;
    // Usually an installation forgotten, or done after the device made its
    // registry: said once per type, since every later request fails alike.
    if (!processor && unprocessedTypes_.insert(type).second) {
        getLogger()->write(u"No content processor for the type '" + contentCodeText(type) + u"': \"" + path +
                               u"\" could not be loaded",
                           2);
    }
    return processor;
}

void CContentManager::reportMissing(u32 type, const stringw& path) {
    // Once per name: a missing frame asked for on every tick says it once.
    const ResourceKey key = makeContentKey(this, path);
    if (!reportedMissing_.insert({type, key.nameId.getId()}).second) return;
    stringw line = u"Missing file \"" + path + u"\"";
    const stringw& namedIn = getCurrentDirectory();
    if (!namedIn.empty()) line.append(u" named in \"" + namedIn + u"\"");
    if (fileSystem_) {
        const stringw other = fileSystem_->findNameInOtherCase(path);
        if (!other.empty()) line.append(u": it differs in case from \"" + other + u"\"");
    }
    getLogger()->write(line, 2);
}

RefHandle<Resource> CContentManager::load(u32 type, const ResourceKey& key, IInputFile* file) {
    IContentProcessor* processor = processorFor(type, key.name());
    if (!processor) return nullptr;
    RefHandle<Resource> loaded = processor->load(this, file, key);
    if (!loaded) return nullptr;
    (void)addToCache(loaded.get());
    // Caching off: the caller gets what was loaded, whatever its flags.
    if (!cachingEnabled_) return loaded;
    return handOut(loaded.get());
}

RefHandle<Resource> CContentManager::getFromFile(u32 type, IInputFile* file) {
    if (!file) return nullptr;
    const ResourceKey key = makeContentKey(this, file->getFileName());
    if (Resource* cached = findCached(type, key)) return handOut(cached);
    return load(type, key, file);
}

RefHandle<Resource> CContentManager::get(u32 type, const stringw& asked, bool relative) {
    if (asked.empty()) return nullptr;
    // Names from content may be written with '\'; taken as '/' here, once,
    // so loose files and archive entries are found and cached alike.
    const stringw name = toForwardSlashes(asked);
    const stringw path = relative ? absolutePath(name) : name;
    // Relative names are the ones content files carry (image, page, sound and
    // property file names): they stay inside the content folders. A name
    // that is absolute, or whose ".." climbs out, is refused.
    if (relative && (isAbsoluteName(name) || !(isAbsoluteName(path) || isNameInsideRoot(path)))) {
        getLogger()->write(u"Refused a content name outside the content folders: " + asked, 3);
        return nullptr;
    }
    const ResourceKey key = makeContentKey(this, path);
    if (Resource* cached = findCached(type, key)) return handOut(cached);
    if (!fileSystem_ || !processorFor(type, path)) return nullptr;
    RefHandle<IInputFile> file = fileSystem_->openFile(path);
    if (!file && mayFallBackToKimg(type)) file = fileSystem_->openFile(withKimgExtension(path));
    if (!file) {
        reportMissing(type, path);
        return nullptr;
    }
    return load(type, key, file.get());
}

stringw CContentManager::contentNameOf(const stringw& path) const {
    if (!fileSystem_ || path.empty()) return path;
    const stringw full = isAbsoluteName(path) ? toForwardSlashes(path) : toForwardSlashes(getAbsolutePath(path));
    for (u32 i = 0; i < fileSystem_->getArchiveCount(); ++i) {
        const auto* folder = dynamic_cast<const CVirtualFilesReaderFolder*>(fileSystem_->getArchive(i));
        if (!folder) continue;
        const stringw& root = folder->getRoot();
        if (full.size() > root.size() && full.subString(0, root.size()) == root) return full.subString(root.size());
    }
    return path;
}

Resource* CContentManager::findCached(u32 type, const ResourceKey& key) const {
    auto typeIt = cache_.find(type);
    if (typeIt.atEnd()) return nullptr;
    auto it = typeIt->value.find(key.nameId);
    return it.atEnd() ? nullptr : it->value.get();
}

bool CContentManager::save(u32 type, Resource* content, const stringw& path, void* parameter) {
    IContentProcessor* processor = processors_ ? processors_->getProcessor(type) : nullptr;
    if (!processor || !fileSystem_) return false;
    // The old file stays until the new one is complete. Its content names
    // others relative to where it lies among the content folders, so the
    // file answers that name.
    FileReplacement replacement(fileSystem_.get(), path, contentNameOf(path));
    if (!replacement.begin()) return false;
    const bool ok = processor->save(this, content, replacement.file(), parameter);
    if (!ok || replacement.hasWriteError()) {
        replacement.abandon();
        return false;
    }
    return replacement.commit(false);
}

bool CContentManager::addToCacheAs(const ResourceKey& key, Resource* content) {
    if (!content || !cachingEnabled_ || (content->getContentFlags() & kContentFlagNeverCache)) return false;
    ContentCache& typeCache = cache_[content->contentType()];
    return typeCache.insert(key.nameId, RefHandle<Resource>::share(content)).inserted;
}

bool CContentManager::addToCache(Resource* content) {
    return content && addToCacheAs(content->getResourceKey(), content);
}

void CContentManager::removeFromCache(Resource* content) {
    if (!content) return;
    auto typeIt = cache_.find(content->contentType());
    if (typeIt.atEnd()) return;
    auto it = typeIt->value.find(content->getResourceKey().nameId);
    if (it.atEnd()) return;
    // Released after the entry is gone: its destruction may come back here.
    RefHandle<Resource> released = std::move(it->value);
    typeIt->value.erase(it);
}

void CContentManager::releaseUnused() {
    std::vector<RefHandle<Resource>> released;
    for (auto typeIt = cache_.getIterator(); !typeIt.atEnd(); ++typeIt) {
        ContentCache& typeCache = typeIt->value;
        for (auto it = typeCache.getIterator(); !it.atEnd();) {
            if (it->value && it->value->getReferenceCount() == 1) {
                released.push_back(std::move(it->value));
                it = typeCache.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Destroyed once the cache is consistent again.
    released.clear();
}

void CContentManager::clear() {
    std::vector<RefHandle<Resource>> released;
    for (auto typeIt = cache_.getIterator(); !typeIt.atEnd(); ++typeIt) {
        for (auto it = typeIt->value.getIterator(); !it.atEnd(); ++it) released.push_back(std::move(it->value));
    }
    cache_.clear();
    released.clear();
}

u32 CContentManager::getCachedCount(u32 type) const {
    auto typeIt = cache_.find(type);
    return typeIt.atEnd() ? 0 : typeIt->value.size();
}

void CContentManager::pushDirectory(const stringw& path) { directories_.push_back(path); }

stringw CContentManager::popDirectory() {
    if (directories_.size() <= 1) return stringw();
    const u32 top = directories_.size() - 1;
    stringw path = directories_[top];
    directories_.erase(top);
    return path;
}

const stringw& CContentManager::getCurrentDirectory() const { return directories_[directories_.size() - 1]; }

stringw CContentManager::absolutePath(const stringw& path) const {
    return combinePath(getCurrentDirectory(), toForwardSlashes(path));
}

stringw CContentManager::relativePath(const stringw& path) const {
    return makeRelativePath(getCurrentDirectory(), path);
}

}  // namespace kyr

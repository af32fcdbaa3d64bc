// Loading sounds and sound packs as content.
#include "engine/nodes/sound_processors.h"

#include "engine/audio/sound_pack.h"
#include "engine/core/engine_events.h"
#include "engine/core/file_objects.h"
#include "engine/core/file_system.h"
#include "engine/core/xml_reader.h"
#include "engine/scene/content_manager.h"

namespace kyr {

// --- 'isnd' ------------------------------------------------------------------

SoundProcessor::SoundProcessor(IAudioDriver* audioDriver)
    : IContentProcessor(EventCategory::Device), audioDriver_(RefHandle<IAudioDriver>::share(audioDriver)) {}

SoundProcessor::~SoundProcessor() = default;

u32 SoundProcessor::getContentType() const { return kContentSound; }

RefHandle<Resource> SoundProcessor::load(CContentManager*, IInputFile* file, const ResourceKey& key) {
    if (!file || !audioDriver_) return nullptr;
    return audioDriver_->createSound(file, key);
}

void SoundProcessor::onCachedContentEvent(CEvent* event, ContentCache& cache) {
    // Other events leave the cache alone. The sounds were made by the driver that is going away,
    // so none may be handed out afterwards.
    if (event && event->typeId() == EventId::DeviceAudioDriverDestroyed) cache.clear();
}

bool SoundProcessor::onAudioDriverDestroyed(CEventDeviceAudioDriverDestroyed*) {
    // Releases the processor's reference to the driver. Until onAudioDriverCreated supplies
    // another, load returns null.
    audioDriver_ = nullptr;
    return false;
}

bool SoundProcessor::onAudioDriverCreated(CEventDeviceAudioDriverCreated* event) {
    audioDriver_.reset(event->driver);
    return false;
}

// --- 'sndp' ------------------------------------------------------------------

SoundPackProcessor::SoundPackProcessor(CFileSystem* fileSystem, IAudioDriver* audioDriver)
    : IContentProcessor(EventCategory::Device),
      fileSystem_(RefHandle<CFileSystem>::share(fileSystem)),
      audioDriver_(RefHandle<IAudioDriver>::share(audioDriver)) {}

SoundPackProcessor::~SoundPackProcessor() = default;

u32 SoundPackProcessor::getContentType() const { return kContentSoundPack; }

RefHandle<Resource> SoundPackProcessor::load(CContentManager* manager, IInputFile* file, const ResourceKey& key) {
    // The audio driver is not required here, unlike for single sounds: a pack can be read without
    // one.
    if (!file || !fileSystem_) return nullptr;
    RefHandle<XmlReader> reader = fileSystem_->createXmlReaderFromFile(file);
    if (!reader) return nullptr;
    auto pack = makeRef<SoundPack>(key);
    // While the XML is read, the manager's current directory is set from the pack's file name.
    // Push and pop must stay paired, so a return added between them would have to pop as well.
    if (manager) manager->pushDirectory(file->getFileName());
    pack->readXml(reader.get(), audioDriver_.get());
    if (manager) (void)manager->popDirectory();
    return pack;
}

bool SoundPackProcessor::onAudioDriverDestroyed(CEventDeviceAudioDriverDestroyed*) {
    // Packs already loaded stay cached, as this processor ignores cache events; only later loads
    // see the missing driver.
    audioDriver_ = nullptr;
    return false;
}

bool SoundPackProcessor::onAudioDriverCreated(CEventDeviceAudioDriverCreated* event) {
    // Packs loaded from now on are read with the new driver.
    audioDriver_.reset(event->driver);
    return false;
}

// --- Installation ------------------------------------------------------------

void installSoundContentProcessors() {
    (void)setStockProcessorMaker(kContentSound, [](const ContentProcessorServices& s) {
        // The lambda captures nothing and takes the driver from the services passed when the
        // processor is made, so installing needs no audio driver yet.
        return RefHandle<IContentProcessor>(makeRef<SoundProcessor>(s.audioDriver));
    });
    (void)setStockProcessorMaker(kContentSoundPack, [](const ContentProcessorServices& s) {
        return RefHandle<IContentProcessor>(makeRef<SoundPackProcessor>(s.fileSystem, s.audioDriver));
    });
}

}  // namespace kyr
